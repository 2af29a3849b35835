// CKMusic against a recording filter graph put behind CoCreateInstance.
#include <gtest/gtest.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "tests/TestDir.h"
#include "engine/audio/KMusic.h"
#include "engine/core/KFrameClock.h"
#include "engine/core/KLog.h"
#include "platform/audio/DShow.h"
#include "tests/TestFiles.h"

namespace {

// One object answers for all five interfaces, so every QueryInterface on a graph returns this same
// instance. It plays nothing; it records the calls it gets in the counters and vectors below for
// the tests to check.
struct FakeGraph final : IGraphBuilder, IMediaControl, IMediaEvent, IMediaPosition, IBasicAudio {
    int refs = 1;
    std::string file;
    HRESULT renderResult = S_OK;
    OAFilterState state = State_Stopped;
    // Starts away from zero, so a position of 0.0 shows that put_CurrentPosition(0) was called.
    double position = 5.0;
    std::vector<long> volumes;
    std::vector<long> events;
    int runs = 0, stops = 0, rewinds = 0, eventsTaken = 0;
    bool aborted = false;

    // Each interface handed out adds a reference. An unknown id returns E_NOINTERFACE and leaves
    // *object as it was.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IGraphBuilder) *object = static_cast<IGraphBuilder*>(this);
        else if (iid == IID_IMediaControl) *object = static_cast<IMediaControl*>(this);
        else if (iid == IID_IMediaEvent) *object = static_cast<IMediaEvent*>(this);
        else if (iid == IID_IMediaPosition) *object = static_cast<IMediaPosition*>(this);
        else if (iid == IID_IBasicAudio) *object = static_cast<IBasicAudio*>(this);
        else return E_NOINTERFACE;
        ++refs;
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }  // the test owns the object
    // Keeps the requested path as UTF-8 for the tests to compare, and returns the result
    // FakeCoCreate copied from g_NextRender.
    HRESULT RenderFile(LPCWSTR f, LPCWSTR) override {
        file = PlatformWideToUtf8(f);
        return renderResult;
    }
    HRESULT Abort() override {
        aborted = true;
        return S_OK;
    }
    HRESULT Run() override {
        ++runs;
        state = State_Running;
        return S_OK;
    }
    HRESULT Pause() override {
        state = State_Paused;
        return S_OK;
    }
    HRESULT Stop() override {
        ++stops;
        state = State_Stopped;
        return S_OK;
    }
    HRESULT GetState(LONG, OAFilterState* s) override {
        *s = state;
        return S_OK;
    }
    // Hands out queued codes in order, one per call, and counts each one. With nothing queued it
    // returns E_ABORT, as a wait that timed out would.
    HRESULT GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, long) override {
        if (events.empty()) return E_ABORT;
        *code = events.front();
        *p1 = *p2 = 0;
        events.erase(events.begin());
        ++eventsTaken;
        return S_OK;
    }
    HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }
    // Every track reports thirty seconds.
    HRESULT get_Duration(REFTIME* t) override {
        *t = 30.0;
        return S_OK;
    }
    // Only a put of exactly zero counts as a rewind.
    HRESULT put_CurrentPosition(REFTIME t) override {
        position = t;
        if (t == 0.0) ++rewinds;
        return S_OK;
    }
    HRESULT get_CurrentPosition(REFTIME* t) override {
        *t = position;
        return S_OK;
    }
    HRESULT put_Volume(long v) override {
        volumes.push_back(v);
        return S_OK;
    }
    // Reads back the last volume put, or 0 if none was.
    HRESULT get_Volume(long* v) override {
        *v = volumes.empty() ? 0 : volumes.back();
        return S_OK;
    }
    // The track ends: its graph reports the end and, like DirectShow, stays
    // in the running state until stopped.
    void End() { events.push_back(EC_COMPLETE); }
};

// Every graph created so far, in creation order. They stay alive until cleared, so a test can
// inspect a graph that CKMusic has already aborted or released.
std::vector<std::unique_ptr<FakeGraph>> g_Graphs;
// A failing value makes every creation fail before any graph exists. g_NextRender is copied only
// into graphs created after it is set.
HRESULT g_CreateResult = S_OK;
HRESULT g_NextRender = S_OK;

// SetUp installs this through PlatformSetCoCreateInstance. A creation error wins first, then any
// class but the filter graph is refused; otherwise a new graph is appended and queried for iid.
HRESULT FakeCoCreate(REFCLSID clsid, IComUnknown*, DWORD, REFIID iid, void** object) {
    if (FAILED(g_CreateResult)) return g_CreateResult;
    if (clsid != CLSID_FilterGraph) return REGDB_E_CLASSNOTREG;
    g_Graphs.push_back(std::make_unique<FakeGraph>());
    g_Graphs.back()->renderResult = g_NextRender;
    // Set to zero so that the QueryInterface handing out the first pointer brings the count to
    // one.
    g_Graphs.back()->refs = 0;
    return g_Graphs.back()->QueryInterface(iid, object);
}

using testfiles::ReadLog;

class MusicTest : public ::testing::Test {
protected:
    // The creator is installed before the CKMusic is built, so every graph it makes is a FakeGraph
    // recorded in g_Graphs.
    void SetUp() override {
        EnterTestDir();
        ResetLog();
        g_Graphs.clear();
        g_CreateResult = S_OK;
        g_NextRender = S_OK;
        PlatformSetCoCreateInstance(FakeCoCreate);
        music = std::make_unique<CKMusic>();
    }
    // The music is destroyed first, while its graphs still exist; clearing g_Graphs before would
    // leave it pointing at freed objects.
    void TearDown() override {
        music.reset();
        PlatformSetCoCreateInstance(nullptr);
        g_Graphs.clear();
    }
    void Frame(float dt) {
        g_FrameDelta = dt;
        music->Update();
    }
    // The most recent graph; only valid once at least one was created.
    FakeGraph& Graph() { return *g_Graphs.back(); }
    std::unique_ptr<CKMusic> music;
};

// The curve's ends are 0 at full volume and -7000 at silence.
TEST(VolumeCurve, KnownPoints) {
    EXPECT_EQ(VolumeToAttenuation(1.0f), 0);
    EXPECT_EQ(VolumeToAttenuation(0.5f), -437);
    EXPECT_EQ(VolumeToAttenuation(0.0f), -7000);
    EXPECT_EQ(VolumeToAttenuation(0.4f), -907);
    // Out-of-range volumes are held to the curve's ends.
    EXPECT_EQ(VolumeToAttenuation(1.5f), 0);
    EXPECT_EQ(VolumeToAttenuation(-2.0f), -7000);
}

TEST_F(MusicTest, FirstTrackStartsAtStoredVolumeAndFadesIn) {
    ASSERT_EQ(music->Play("harbolenta.mp3", true), S_OK);
    ASSERT_EQ(g_Graphs.size(), 1u);
    EXPECT_EQ(Graph().file, "Data\\Music\\harbolenta.mp3");
    EXPECT_EQ(Graph().state, State_Running);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_TRUE(music->IsFadingIn());
    // The expected values here use a stored volume of 0.5.
    EXPECT_EQ(Graph().volumes.back(), -437);  // Run sets the volume without the level

    Frame(0.05f);
    // The fade-in rises 700/255 per second, so 0.05 s gives about 0.137.
    EXPECT_NEAR(music->GetFadeLevel(), 0.05f * 700.0f / 255.0f, 1e-5);
    EXPECT_EQ(Graph().volumes.back(), VolumeToAttenuation(0.5f * music->GetFadeLevel()));
    // Ten more frames bring the total to 0.55 s, which would be about 1.51; the level is held at
    // 1.
    for (int i = 0; i < 10; ++i) Frame(0.05f);
    EXPECT_FLOAT_EQ(music->GetFadeLevel(), 1.0f);
    EXPECT_FALSE(music->IsFadingIn());
    EXPECT_EQ(Graph().volumes.back(), -437);
}

TEST_F(MusicTest, FrameDeltaIsCappedAtATenth) {
    music->Play("dtf.mp3", true);
    // Half a second counts as 0.1 s: 0.1 x 700/255 = 0.2745.
    Frame(0.5f);
    EXPECT_NEAR(music->GetFadeLevel(), 0.1f * 700.0f / 255.0f, 1e-5);
    EXPECT_NEAR(music->GetFadeLevel(), 0.2745f, 1e-3);
}

TEST_F(MusicTest, ChangeFadesOutThenLoadsAndFadesIn) {
    music->Play("harbolenta.mp3", true);
    for (int i = 0; i < 10; ++i) Frame(0.1f);
    ASSERT_FLOAT_EQ(music->GetFadeLevel(), 1.0f);
    FakeGraph* first = g_Graphs.back().get();

    music->Play("dtf.mp3", true);
    EXPECT_TRUE(music->IsFadingOut());
    EXPECT_EQ(music->GetPendingName(), "dtf.mp3");
    EXPECT_EQ(music->GetCurrentName(), "harbolenta.mp3");

    // 255 / 700 s = 0.364 s of fade-out: four frames of 0.1 s.
    int frames = 0;
    // The limit of 20 frames keeps the loop from running forever if no second graph is ever made.
    while (g_Graphs.size() == 1 && frames < 20) {
        Frame(0.1f);
        ++frames;
    }
    // Each 0.1 s takes 0.2745 off: 1 to 0.725, 0.451, 0.176, then below zero in the fourth frame,
    // which loads the pending track.
    EXPECT_EQ(frames, 4);
    ASSERT_EQ(g_Graphs.size(), 2u);
    EXPECT_TRUE(first->aborted);
    EXPECT_EQ(music->GetCurrentName(), "dtf.mp3");
    // Loaded with looping on and started in the same update, silent.
    EXPECT_EQ(Graph().state, State_Running);
    EXPECT_TRUE(music->IsLooping());
    EXPECT_TRUE(music->IsFadingIn());
    EXPECT_FLOAT_EQ(music->GetFadeLevel(), 0.0f);
    // -7000 is the attenuation at level zero.
    EXPECT_EQ(Graph().volumes.back(), -7000);
    Frame(0.1f);
    EXPECT_GT(music->GetFadeLevel(), 0.2f);
    EXPECT_EQ(Graph().volumes.back(), VolumeToAttenuation(0.5f * music->GetFadeLevel()));
}

TEST_F(MusicTest, PlayingTheCurrentTrackAgainDoesNothing) {
    music->Play("harbolenta.mp3", true);
    size_t volumes = Graph().volumes.size();
    EXPECT_EQ(music->Play("harbolenta.mp3", false), S_OK);
    EXPECT_EQ(g_Graphs.size(), 1u);
    EXPECT_EQ(Graph().volumes.size(), volumes);
    EXPECT_EQ(Graph().runs, 1);

    // Also while stopped or paused.
    music->Pause();
    music->Play("harbolenta.mp3", true);
    EXPECT_TRUE(music->IsPaused());
    EXPECT_EQ(Graph().runs, 1);
}

TEST_F(MusicTest, PlayingTheCurrentTrackDuringAFadeOutKeepsThePendingChange) {
    music->Play("harbolenta.mp3", true);
    for (int i = 0; i < 5; ++i) Frame(0.1f);
    music->Play("epicwin.mp3", false);
    // One frame of fade-out leaves the level at about 0.725.
    Frame(0.1f);
    float level = music->GetFadeLevel();
    music->Play("harbolenta.mp3", true);
    EXPECT_TRUE(music->IsFadingOut());
    EXPECT_EQ(music->GetPendingName(), "epicwin.mp3");
    EXPECT_FLOAT_EQ(music->GetFadeLevel(), level);
    // From 0.725 the level runs out in the third frame, so four frames are enough to switch.
    for (int i = 0; i < 4; ++i) Frame(0.1f);
    EXPECT_EQ(music->GetCurrentName(), "epicwin.mp3");

    // A second change during a fade-out restarts it from the top.
    music->Play("dtf.mp3", true);
    Frame(0.1f);
    music->Play("harbolenta.mp3", true);
    EXPECT_FLOAT_EQ(music->GetFadeLevel(), 1.0f);
    EXPECT_EQ(music->GetPendingName(), "harbolenta.mp3");
}

TEST_F(MusicTest, VolumeTimesFadeLevel) {
    music->Play("dtf.mp3", true);
    music->SetVolume(0.8f);
    EXPECT_EQ(Graph().volumes.back(), VolumeToAttenuation(0.8f));
    // Two frames of a quarter fade each reach level 0.5.
    Frame(0.25f * 255.0f / 700.0f);
    Frame(0.25f * 255.0f / 700.0f);
    EXPECT_NEAR(music->GetFadeLevel(), 0.5f, 1e-5);
    // Volume 0.8 times level 0.5 gives 0.4, whose attenuation is -907.
    EXPECT_EQ(Graph().volumes.back(), -907);
    // Setting the same level again changes neither the attenuation nor the stored volume.
    music->ApplyFade(0.5f);
    EXPECT_EQ(Graph().volumes.back(), -907);
    EXPECT_FLOAT_EQ(music->GetVolume(), 0.8f);
}

TEST_F(MusicTest, NonLoopingTrackStopsAndRewindsAtItsEnd) {
    music->Play("epicwin.mp3", false);
    for (int i = 0; i < 5; ++i) Frame(0.1f);
    // The queued EC_COMPLETE is taken in the next frame.
    Graph().End();
    Frame(0.016f);
    EXPECT_EQ(Graph().state, State_Stopped);
    EXPECT_EQ(Graph().position, 0.0);
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_TRUE(music->IsLoaded());
    // Later frames must not start a track that does not loop again.
    int runs = Graph().runs;
    for (int i = 0; i < 5; ++i) Frame(0.016f);
    EXPECT_EQ(Graph().runs, runs);
    EXPECT_EQ(Graph().state, State_Stopped);
}

TEST_F(MusicTest, LoopingTrackRunsAgainInTheNextFrame) {
    music->Play("harbolenta.mp3", true);
    for (int i = 0; i < 5; ++i) Frame(0.1f);
    int runs = Graph().runs;
    Graph().End();
    // For a looping track, a single frame stops it, rewinds it and runs it again.
    Frame(0.016f);
    EXPECT_EQ(Graph().stops, 1);
    EXPECT_EQ(Graph().position, 0.0);
    EXPECT_EQ(Graph().state, State_Running);
    EXPECT_EQ(Graph().runs, runs + 1);
    EXPECT_TRUE(music->IsPlaying());
}

TEST_F(MusicTest, OneEventIsTakenPerFrame) {
    music->Play("harbolenta.mp3", true);
    // Only the first event is taken in a frame, and EC_USERABORT causes no stop; the EC_COMPLETE
    // behind it is handled in the next frame.
    Graph().events = {EC_USERABORT, EC_COMPLETE};
    Frame(0.016f);
    EXPECT_EQ(Graph().eventsTaken, 1);
    EXPECT_EQ(Graph().stops, 0);
    Frame(0.016f);
    EXPECT_EQ(Graph().eventsTaken, 2);
    EXPECT_EQ(Graph().stops, 1);
}

TEST_F(MusicTest, StoppedLoopingTrackIsRestartedByUpdate) {
    music->Play("harbolenta.mp3", true);
    // Stop rewinds as well as stopping; because the track loops, the next update starts it again.
    music->Stop();
    EXPECT_EQ(Graph().state, State_Stopped);
    EXPECT_EQ(Graph().position, 0.0);
    Frame(0.016f);
    EXPECT_EQ(Graph().state, State_Running);
}

TEST_F(MusicTest, PausedMusicIsLeftAloneUntilRun) {
    music->Play("harbolenta.mp3", true);
    // The position is moved so the test can show that Pause keeps it, even though the graph ends
    // up in the stopped state.
    Graph().position = 3.0;
    ASSERT_EQ(music->Pause(), S_OK);
    float level = music->GetFadeLevel();
    Frame(0.1f);
    EXPECT_EQ(Graph().state, State_Stopped);
    EXPECT_EQ(Graph().position, 3.0);
    EXPECT_FLOAT_EQ(music->GetFadeLevel(), level);
    music->Run();
    EXPECT_FALSE(music->IsPaused());
    EXPECT_EQ(Graph().state, State_Running);
}

TEST_F(MusicTest, TrackThatCannotBeRenderedIsLoggedAndNotRetried) {
    // Only the graph created next fails to render.
    g_NextRender = VFW_E_NOT_FOUND;
    EXPECT_EQ(music->Play("missing.mp3", true), VFW_E_NOT_FOUND);
    EXPECT_FALSE(music->IsLoaded());
    std::string log = ReadLog();
    EXPECT_NE(log.find("DXError if .\\KMUSIC on line 86\nVFW_E_NOT_FOUND"), std::string::npos) << log;
    EXPECT_NE(log.find("on line 44"), std::string::npos);
    size_t graphs = g_Graphs.size();
    // The failed name is not tried again: the call gives S_OK and makes no new graph.
    EXPECT_EQ(music->Play("missing.mp3", true), S_OK);
    EXPECT_EQ(g_Graphs.size(), graphs);
    Frame(0.1f);  // fades on nothing
}

TEST_F(MusicTest, FilterGraphThatCannotBeCreatedIsReported) {
    g_CreateResult = REGDB_E_CLASSNOTREG;
    EXPECT_EQ(music->Load("dtf.mp3", true), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(music->IsLoaded());
    EXPECT_NE(ReadLog().find("on line 81\nREGDB_E_CLASSNOTREG"), std::string::npos) << ReadLog();
    // With no graph loaded, each later call must still return: Run gives a true value and Pause
    // gives S_OK.
    EXPECT_TRUE(music->Run());
    music->Update();
    music->Stop();
    EXPECT_EQ(music->Pause(), S_OK);
}

}  // namespace
