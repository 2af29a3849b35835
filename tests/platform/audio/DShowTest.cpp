// The music filter graph on libmpg123 and OpenAL Soft (null output).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include "platform/audio/DShow.h"
#include "platform/system/Win32File.h"
#include "tests/SpecialFiles.h"
#include "tests/TestDir.h"

namespace {

// Copies each char into a wchar_t, which keeps ASCII paths unchanged.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
// Built from the source directory, so the path does not depend on the working directory.
std::wstring Fixture(const char* name) {
    return Wide(std::string(QM_SOURCE_DIR) + "/tests/platform/data/" + name);
}

using Clock = std::chrono::steady_clock;

// Polls until done() holds; false once the limit (far beyond what the state
// takes on an idle machine) has passed.
template <typename Done>
bool WaitUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    // done() is checked before the clock, so a state that already holds returns true at once, even
    // with a zero limit.
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Music plays no faster than the clock: the position reached, counted from
// where playing started, is at most the time since (and a little for the
// rounding of the position).
constexpr double kPositionSlack = 0.1;

// Owns one filter graph and four interfaces taken from it for one test's scope. The environment
// variable is set before the graph is created, so OpenAL Soft picks the null driver. The
// destructor releases the interfaces, then calls Abort before releasing the graph.
struct Graph {
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    IMediaPosition* position = nullptr;
    IBasicAudio* audio = nullptr;
    Graph() {
        setenv("ALSOFT_DRIVERS", "null", 1);
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position));
        graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio));
    }
    ~Graph() {
        audio->Release();
        position->Release();
        events->Release();
        control->Release();
        graph->Abort();
        graph->Release();
    }
    double Position() {
        // If the read fails, -1 is returned, so a failed read shows up as a position below any
        // expected one.
        REFTIME t = -1;
        position->get_CurrentPosition(&t);
        return t;
    }
    // Waits up to ms for one event.
    long WaitEvent(long ms) {
        long code = 0;
        LONG_PTR a = 0, b = 0;
        // A failed or timed-out wait yields 0, which the tests read as no event; the parameters
        // are freed only for an event that was taken.
        if (FAILED(events->GetEvent(&code, &a, &b, ms))) return 0;
        events->FreeEventParams(code, a, b);
        return code;
    }
};

TEST(MusicGraph, RendersAnMp3AndReportsItsLength) {
    Graph g;
    ASSERT_EQ(g.graph->RenderFile(Fixture("tone440.mp3").c_str(), nullptr), S_OK);
    REFTIME length = 0;
    ASSERT_EQ(g.position->get_Duration(&length), S_OK);
    EXPECT_NEAR(length, 3.0, 0.05);
    OAFilterState state = -1;
    EXPECT_EQ(g.control->GetState(1, &state), S_OK);
    // The 1 ms timeout on GetState is enough because nothing has run yet.
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(g.Position(), 0.0);
    // A second file cannot be added to the same graph.
    EXPECT_EQ(g.graph->RenderFile(Fixture("tone440.mp3").c_str(), nullptr), VFW_E_WRONG_STATE);
}

TEST(MusicGraph, PlaysStopsWhereItIsAndResumes) {
    Graph g;
    ASSERT_EQ(g.graph->RenderFile(Fixture("tone440.mp3").c_str(), nullptr), S_OK);
    const auto start = Clock::now();
    ASSERT_EQ(g.control->Run(), S_OK);
    double playing = 0.0;
    // The lambda stores each reading in playing, so the failure message shows the last position
    // seen.
    EXPECT_TRUE(WaitUntil([&] { return (playing = g.Position()) > 0.5; })) << "the position stays at " << playing;
    // For example, 0.6 s after Run the position may be at most 0.7.
    EXPECT_LE(playing, SecondsSince(start) + kPositionSlack) << "ahead of the clock";
    ASSERT_EQ(g.control->Stop(), S_OK);
    double stopped = g.Position();
    // Stopped, it stays where it stopped (a while later, however long).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // 0.02 s of tolerance covers position rounding only, not playback.
    EXPECT_NEAR(g.Position(), stopped, 0.02);
    OAFilterState state = -1;
    g.control->GetState(1, &state);
    EXPECT_EQ(state, State_Stopped);
    const auto resumed = Clock::now();
    ASSERT_EQ(g.control->Run(), S_OK);
    // Read right after Run, before any waiting, so a restart from 0 would fail here.
    EXPECT_GE(g.Position(), stopped - 0.02) << "it did not resume where it stopped";
    EXPECT_TRUE(WaitUntil([&] { return (playing = g.Position()) > stopped + 0.05; }))
        << "it did not resume from " << stopped << ": " << playing;
    // For example, stopped at 0.55 and read 0.3 s after resuming, it may be at most 0.95.
    EXPECT_LE(playing, stopped + SecondsSince(resumed) + kPositionSlack) << "ahead of the clock";
}

TEST(MusicGraph, EndOfStreamIsReportedOnceAndRewindPlaysAgain) {
    Graph g;
    ASSERT_EQ(g.graph->RenderFile(Fixture("tone440.mp3").c_str(), nullptr), S_OK);
    // Starting 0.3 s before the end of the 3 s tone makes EC_COMPLETE arrive soon.
    ASSERT_EQ(g.position->put_CurrentPosition(2.7), S_OK);
    EXPECT_NEAR(g.Position(), 2.7, 0.01);
    ASSERT_EQ(g.control->Run(), S_OK);
    EXPECT_EQ(g.WaitEvent(30000), EC_COMPLETE);
    // A second wait of 300 ms with nothing in the queue shows the completion was queued only once.
    EXPECT_EQ(g.WaitEvent(300), 0);  // taken once
    OAFilterState state = -1;
    g.control->GetState(1, &state);
    EXPECT_EQ(state, State_Running);  // the graph runs on until stopped
    // After completion the position rests at the end, about 3.0.
    EXPECT_NEAR(g.Position(), 3.0, 0.05);

    g.control->Stop();
    // Seeking is done while stopped, and playback then starts from 0.
    ASSERT_EQ(g.position->put_CurrentPosition(0.0), S_OK);
    const auto start = Clock::now();
    ASSERT_EQ(g.control->Run(), S_OK);
    double playing = 0.0;
    EXPECT_TRUE(WaitUntil([&] { return (playing = g.Position()) > 0.1; })) << "the position stays at " << playing;
    EXPECT_LE(playing, SecondsSince(start) + kPositionSlack) << "it did not play from the start";
    // A zero wait finds no event, so the earlier completion is not delivered again after the
    // rewind.
    EXPECT_EQ(g.WaitEvent(0), 0);
}

// An mp3 made of two parts in different layouts back to back (ffmpeg at
// test time): its length covers both parts, and played from shortly before
// the change it runs on through the second part, converted.
TEST(MusicGraph, TrackThatChangesLayoutMidwayPlaysToItsEnd) {
    struct Part {
        int rate, channels;
    };
    struct Case {
        const char* label;
        Part first, second;
    };
    const Case cases[] = {
        {"44.1 kHz stereo, then 22.05 kHz mono", {44100, 2}, {22050, 1}},
        {"22.05 kHz mono, then 44.1 kHz stereo", {22050, 1}, {44100, 2}},
        {"32 kHz stereo, then 48 kHz stereo", {32000, 2}, {48000, 2}},
        {"44.1 kHz mono, then 44.1 kHz stereo", {44100, 1}, {44100, 2}},
    };
    // Each part lasts 0.6 s, and playing starts 0.2 s before the join, at 0.4.
    const double part = 0.6, before = 0.2;
    // The generated files are written in the test directory, not in the source tree.
    EnterTestDir();
    for (const Case& c : cases) {
        int n = 0;
        // n numbers the outputs part0.mp3 and part1.mp3 in order.
        for (const Part& p : {c.first, c.second}) {
            std::string command = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=" +
                                  std::to_string(p.rate) + ":duration=" + std::to_string(part) + " -ac " +
                                  std::to_string(p.channels) + " -c:a libmp3lame -b:a 64k part" +
                                  std::to_string(n++) + ".mp3";
            ASSERT_EQ(0, std::system(command.c_str())) << c.label;
        }
        // The two streams are joined byte for byte, so the layout changes with no marker in
        // between.
        ASSERT_EQ(0, std::system("cat part0.mp3 part1.mp3 > both.mp3")) << c.label;
        Graph g;
        ASSERT_EQ(g.graph->RenderFile(L"both.mp3", nullptr), S_OK) << c.label;
        REFTIME length = 0;
        ASSERT_EQ(g.position->get_Duration(&length), S_OK);
        // Each part brings its own encoder delay and padding.
        EXPECT_NEAR(length, 2 * part, 0.15) << c.label;
        ASSERT_EQ(g.position->put_CurrentPosition(part - before), S_OK);
        const auto start = Clock::now();
        ASSERT_EQ(g.control->Run(), S_OK);
        EXPECT_EQ(g.WaitEvent(30000), EC_COMPLETE) << c.label;
        const double heard = SecondsSince(start);
        // At least 0.2 + 0.6 - 0.15 = 0.65 s must pass, so the second part was played and not
        // skipped.
        EXPECT_GT(heard, before + part - 0.15) << c.label;
        EXPECT_NEAR(g.Position(), length, 0.05) << c.label;
    }
}

TEST(MusicGraph, VolumeIsInHundredthsOfADecibel) {
    Graph g;
    ASSERT_EQ(g.graph->RenderFile(Fixture("tone440.mp3").c_str(), nullptr), S_OK);
    // -437 must come back unchanged, which shows the value is stored in hundredths of a decibel.
    EXPECT_EQ(g.audio->put_Volume(-437), S_OK);
    long v = 0;
    g.audio->get_Volume(&v);
    EXPECT_EQ(v, -437);
    // The valid range runs from -10000 to 0: 1 and -10001 are refused, and -10000 is accepted.
    EXPECT_EQ(g.audio->put_Volume(1), E_INVALIDARG);
    EXPECT_EQ(g.audio->put_Volume(-10001), E_INVALIDARG);
    EXPECT_EQ(g.audio->put_Volume(-10000), S_OK);
}

TEST(MusicGraph, FilesThatCannotBePlayed) {
    {
        Graph g;
        // A missing file leaves the graph unconnected, so Run and seeking both report
        // VFW_E_NOT_CONNECTED.
        EXPECT_EQ(g.graph->RenderFile(L"Data\\Music\\none_such.mp3", nullptr), VFW_E_NOT_FOUND);
        EXPECT_EQ(g.control->Run(), VFW_E_NOT_CONNECTED);
        EXPECT_EQ(g.position->put_CurrentPosition(0.0), VFW_E_NOT_CONNECTED);
    }
    {
        // 5000 bytes of 'x' with no audio frames; only failure is required, not a particular code.
        std::ofstream("notmusic.mp3") << std::string(5000, 'x');
        Graph g;
        HRESULT hr = g.graph->RenderFile(L"notmusic.mp3", nullptr);
        EXPECT_TRUE(FAILED(hr));
    }
    {
        // A zero-length file is created and closed when the temporary stream goes away.
        std::ofstream("empty.mp3");
        Graph g;
        EXPECT_TRUE(FAILED(g.graph->RenderFile(L"empty.mp3", nullptr)));
    }
    {
        // A named pipe with no writer is refused at once, not waited on.
        ::unlink("pipe.mp3");
        // Any pipe left by an earlier run is removed first, so mkfifo does not fail because the
        // file exists.
        ASSERT_EQ(::mkfifo("pipe.mp3", 0600), 0);
        Graph g;
        {
            testfiles::PipeWatch watch({"pipe.mp3"});
            EXPECT_EQ(g.graph->RenderFile(L"pipe.mp3", nullptr), kFileUnreadable);
        }
        ::unlink("pipe.mp3");
    }
}

TEST(MusicGraph, NoEventWithoutPlaying) {
    Graph g;
    ASSERT_EQ(g.graph->RenderFile(Fixture("tone440.mp3").c_str(), nullptr), S_OK);
    long code = 5;
    LONG_PTR a = 1, b = 1;
    // A zero timeout with nothing queued gives E_ABORT, and code set to 5 beforehand shows that
    // GetEvent writes 0 into it.
    EXPECT_EQ(g.events->GetEvent(&code, &a, &b, 0), E_ABORT);
    EXPECT_EQ(code, 0);
}

TEST(MusicGraph, UnknownClassIsRefused) {
    void* object = nullptr;
    GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Any unregistered class id gives REGDB_E_CLASSNOTREG, and the output pointer stays null.
    EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

}  // namespace
