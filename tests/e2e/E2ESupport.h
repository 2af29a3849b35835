// Shared by the end-to-end tests: the real game as a child process under
// the test run's X server, real X input through xdotool, screenshots with
// ImageMagick and the log of presented frames written by the preloaded
// swap-clock library.
//
// The tests wait for states, never for times: a key is held until the game
// has presented frames that read it, a screen until its picture holds still,
// and every wait has a limit (kLimit) far beyond what the state takes on an
// idle machine, so that a busy one is slow but not failed.
#pragma once
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/KArchive.h"
#include "tests/TestFiles.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace e2e {

using testfiles::ReadFile;

// How long any one state is waited for before the test gives up.
constexpr std::chrono::seconds kLimit{60};

inline bool Before(std::chrono::steady_clock::time_point end) { return std::chrono::steady_clock::now() < end; }
inline std::chrono::steady_clock::time_point Deadline(std::chrono::milliseconds limit = kLimit) {
    return std::chrono::steady_clock::now() + limit;
}

inline std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof(buffer), p)) out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

inline bool HasTool(const char* name) { return !Shell(std::string("command -v ") + name).empty(); }

// A window's rectangle as its interface file places it.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

inline Rect FindWindowRect(const fs::path& intFile, const std::string& name) {
    std::istringstream in(ReadFile(intFile));
    std::string line;
    bool inBlock = false;
    Rect r;
    auto value = [](const std::string& l) { return std::atoi(l.substr(l.find('=') + 1).c_str()); };
    while (std::getline(in, line)) {
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.rfind("name", 0) == 0 && line.find('=') != std::string::npos) {
            std::string n = line.substr(line.find('=') + 1);
            n.erase(0, n.find_first_not_of(" \t"));
            while (!n.empty() && (n.back() == ' ' || n.back() == '\r')) n.pop_back();
            inBlock = n == name;
        } else if (inBlock) {
            if (line.rfind("width", 0) == 0) r.w = value(line);
            else if (line.rfind("height", 0) == 0) r.h = value(line);
            else if (line.rfind("x ", 0) == 0 || line.rfind("x=", 0) == 0) r.x = value(line);
            else if (line.rfind("y ", 0) == 0 || line.rfind("y=", 0) == 0) r.y = value(line);
            else if (line.rfind("[/", 0) == 0) return r;
        }
    }
    return r;
}

// One presented frame: seconds since start and nine sample colours.
struct Frame {
    double t = 0.0;
    std::vector<std::array<int, 3>> samples;
};

inline std::vector<Frame> ReadSwapLog(const fs::path& path) {
    std::vector<Frame> frames;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        Frame f;
        ls >> f.t;
        std::string s;
        while (ls >> s) {
            std::array<int, 3> c{};
            if (std::sscanf(s.c_str(), "%d,%d,%d", &c[0], &c[1], &c[2]) == 3) f.samples.push_back(c);
        }
        frames.push_back(f);
    }
    return frames;
}

inline bool Similar(const Frame& a, const Frame& b, int tolerance = 24) {
    if (a.samples.size() != 9 || b.samples.size() != 9) return false;
    int close = 0;
    for (size_t i = 0; i < 9; ++i) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a.samples[i][k] - b.samples[i][k]));
        if (d <= tolerance) ++close;
    }
    return close >= 8;
}

inline bool Dark(const Frame& f) {
    for (const auto& c : f.samples)
        if (c[0] > 24 || c[1] > 24 || c[2] > 24) return false;
    return !f.samples.empty();
}

// A grey image read back from a screenshot (a region of it).
struct Gray {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    int At(int x, int y) const { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; }
};

inline Gray ReadGray(const fs::path& png, int x, int y, int w, int h) {
    const fs::path pgm = fs::path(png).replace_extension(".pgm");
    Shell("convert " + png.string() + " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
          std::to_string(x) + "+" + std::to_string(y) + " +repage -colorspace Gray -depth 8 " + pgm.string());
    const std::string raw = ReadFile(pgm);
    fs::remove(pgm);
    Gray g;
    std::istringstream in(raw);
    std::string magic;
    int max = 0;
    in >> magic >> g.w >> g.h >> max;
    in.get();
    if (magic != "P5" || g.w <= 0 || g.h <= 0) return Gray{};
    const size_t size = static_cast<size_t>(g.w) * static_cast<size_t>(g.h);
    const size_t at = static_cast<size_t>(in.tellg());
    if (raw.size() < at + size) return Gray{};
    g.px.assign(raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    return g;
}

// The bright pixels of a region, in screen coordinates.
struct Blob {
    int count = 0;
    double cy = 0.0;
    int minX = 0, maxX = 0;
};

inline Blob Bright(const Gray& g, int left, int top, int threshold = 70) {
    Blob b;
    b.minX = 1 << 20;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            if (g.At(x, y) > threshold) {
                ++b.count;
                b.cy += y + top;
                b.minX = std::min(b.minX, x + left);
                b.maxX = std::max(b.maxX, x + left);
            }
    if (b.count) b.cy /= b.count;
    return b;
}

inline double MeanDifference(const Gray& a, const Gray& b) {
    if (a.px.size() != b.px.size() || a.px.empty()) return 255.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.px.size(); ++i) sum += std::abs(int(a.px[i]) - int(b.px[i]));
    return sum / static_cast<double>(a.px.size());
}

// The game as a child process in its own folder.
class GameProcess {
public:
    GameProcess(const fs::path& dir, const fs::path& swapLog) {
        m_Pid = fork();
        if (m_Pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("ALSOFT_DRIVERS", "null", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("QM_SWAP_LOG", swapLog.c_str(), 1);
            std::string preload = QM_SWAP_CLOCK;
            if (const char* old = getenv("LD_PRELOAD")) preload = preload + ":" + old;
            setenv("LD_PRELOAD", preload.c_str(), 1);
            // A sanitizer build of the game accepts the preloaded library.
            std::string asan = "verify_asan_link_order=0";
            if (const char* old = getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
            setenv("ASAN_OPTIONS", asan.c_str(), 1);
            execl(QM_GAME_BINARY, QM_GAME_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~GameProcess() {
        if (m_Pid > 0 && !m_Done) {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    bool Running() {
        if (m_Done) return false;
        int status = 0;
        pid_t r = waitpid(m_Pid, &status, WNOHANG);
        if (r == m_Pid) {
            m_Done = true;
            m_Status = status;
            return false;
        }
        return true;
    }
    // Waits for the end of the process; false on timeout.
    bool Wait(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (!Running()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    int ExitCode() const { return WIFEXITED(m_Status) ? WEXITSTATUS(m_Status) : -1; }
    pid_t Pid() const { return m_Pid; }

private:
    pid_t m_Pid = -1;
    bool m_Done = false;
    int m_Status = 0;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
        if (!HasTool("xdotool") || !HasTool("import") || !HasTool("convert"))
            GTEST_SKIP() << "needs xdotool and ImageMagick";
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Dir = fs::path(QM_TEST_WORK_DIR) / info->name();
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
        // A copy of the data, so the run leaves the source tree untouched.
        fs::copy(fs::path(QM_SOURCE_DIR) / "data", m_Dir / "data", fs::copy_options::recursive);
        fs::remove(m_Dir / "data" / "records.dat");
        m_Interfaces = m_Dir / "data" / "interface" / "640x480";
    }

    // What the game's log says, for a failure that needs its reason.
    std::string GameLog() { return "quillmar.log:\n" + ReadFile(m_Dir / "quillmar.log"); }

    bool FindWindow() {
        for (const auto end = Deadline(); m_Window.empty() && Before(end);) {
            m_Window = Shell("xdotool search --onlyvisible --name '^Astral Heron$' 2>>shell.err | head -1");
            if (m_Window.empty()) std::this_thread::sleep_for(50ms);
        }
        return !m_Window.empty();
    }
    void Xdo(const std::string& args) { Shell("xdotool " + args + " >xdotool.out 2>&1"); }
    // Keys are read as device state once per frame: held until the game has
    // read them down, and let go until it has read them up.
    void Key(const std::string& key) {
        Xdo("keydown " + key);
        WaitFrames(kFramesToRead);
        Xdo("keyup " + key);
        WaitFrames(kFramesToRead);
    }
    // An event sent now is read by the second frame that begins after it
    // (the one under way may have read its input already); one more for
    // the X server's own delivery.
    static constexpr size_t kFramesToRead = 3;
    // Until the game has presented `count` more frames.
    void WaitFrames(size_t count) {
        if (m_SwapLog.empty()) {
            std::this_thread::sleep_for(300ms);
            return;
        }
        const size_t seen = ReadSwapLog(m_SwapLog).size();
        for (const auto end = Deadline(); ReadSwapLog(m_SwapLog).size() < seen + count && Before(end);)
            std::this_thread::sleep_for(10ms);
    }
    // Moves the system pointer by (dx, dy) in one absolute move, as a pointer
    // warp, a tablet, a touch screen or a virtual machine reports it.
    void AbsoluteMotion(int dx, int dy) {
        const std::string where = Shell("xdotool getmouselocation --shell");
        int x = 0, y = 0;
        std::sscanf(where.c_str(), "X=%d Y=%d", &x, &y);
        Xdo("mousemove " + std::to_string(x + dx) + " " + std::to_string(y + dy));
    }
    // The game's cursor follows motion scaled by the mouse sensitivity + 1;
    // it is pushed into the top-left corner first. The way out is relative
    // motion, or absolute when m_AbsolutePointer is set.
    void MoveTo(int x, int y) {
        Xdo("windowactivate --sync " + m_Window);
        // Each push read (and the pointer put back under the grab) before
        // the next, so that none is cut short at the edge of the screen.
        for (int i = 0; i < 3; ++i) {
            Xdo("mousemove_relative -- -400 -400");
            WaitFrames(kFramesToRead);
        }
        const double scale = (1.0 + m_Sensitivity) / m_PictureScale;
        const int dx = static_cast<int>(std::lround(x / scale)), dy = static_cast<int>(std::lround(y / scale));
        if (m_AbsolutePointer) {
            // An absolute move counts only in a frame without relative
            // motion: the push has been read first.
            WaitFrames(kFramesToRead);
            AbsoluteMotion(dx, dy);
        } else
            Xdo("mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy));
        WaitFrames(kFramesToRead);
    }
    void Click(const std::string& screenFile, const std::string& window) {
        const Rect r = FindWindowRect(m_Interfaces / screenFile, window);
        ASSERT_GT(r.w, 0) << window << " in " << screenFile;
        MoveTo(r.cx(), r.cy());
        Xdo("mousedown 1");
        WaitFrames(kFramesToRead);
        Xdo("mouseup 1");
        WaitFrames(kFramesToRead);
    }
    // A screenshot of the game's window; false when it is black or flat.
    void Shot(const std::string& name, bool expectPicture = true) {
        const fs::path file = m_Dir / (name + ".png");
        Shell("import -window " + m_Window + " " + file.string() + " 2>>shell.err");
        ASSERT_TRUE(fs::exists(file)) << name;
        const std::string stats =
            Shell("convert " + file.string() + " -colorspace Gray -format '%[fx:mean] %[fx:standard_deviation]' info:");
        double mean = 0, sd = 0;
        std::sscanf(stats.c_str(), "%lf %lf", &mean, &sd);
        if (expectPicture) {
            EXPECT_GT(mean, 0.03) << name << " is black: " << stats;
            EXPECT_GT(sd, 0.02) << name << " is flat: " << stats;
        }
        m_Shots.push_back(file);
    }
    // The first frame that is neither black nor like `unlike`, without
    // waiting for the picture to keep still (a level in play never does);
    // an empty frame on timeout.
    Frame WaitChanged(const Frame& unlike, std::chrono::milliseconds timeout = kLimit) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        size_t seen = ReadSwapLog(m_SwapLog).size();
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            const std::vector<Frame> frames = ReadSwapLog(m_SwapLog);
            for (size_t i = seen; i < frames.size(); ++i)
                if (!Dark(frames[i]) && !Similar(frames[i], unlike)) return frames[i];
            seen = frames.size();
        }
        return Frame{};
    }
    // Frames until the picture has been still for a moment, is not black
    // and (when given) differs from `unlike`; the last frame, or an empty
    // one once the time runs out or (when given) `frameBudget` more frames
    // and two seconds have gone by without it.
    Frame WaitSettled(const Frame* unlike, std::chrono::milliseconds timeout = kLimit, size_t frameBudget = 0) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        const size_t start = ReadSwapLog(m_SwapLog).size();
        const auto begin = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            const std::vector<Frame> frames = ReadSwapLog(m_SwapLog);
            if (frameBudget && frames.size() > start + frameBudget && std::chrono::steady_clock::now() > begin + 2s)
                break;
            if (frames.size() < 4) continue;
            const Frame& last = frames.back();
            if (Dark(last) || (unlike && Similar(last, *unlike))) continue;
            // A still screen repeats its colours almost exactly; a fade
            // moves them every frame. Still means three frames or more in
            // a row alike over 0.3 s or more, however few frames a busy
            // machine presents in that time.
            size_t first = frames.size() - 1;
            while (first > 0 && Similar(frames[first - 1], last, 3)) --first;
            if (frames.size() - first >= 3 && last.t - frames[first].t >= 0.3) return last;
        }
        return Frame{};
    }
    // After an action: the next screen has settled and differs from the
    // one before.
    void Settle(const std::string& what) {
        const Frame next = WaitSettled(&m_Screen);
        if (next.samples.empty()) Screenshot("unsettled");  // for a look at what the screen shows instead
        ASSERT_FALSE(next.samples.empty()) << what << ": the screen did not change (unsettled.png)";
        m_Screen = next;
    }

    fs::path Screenshot(const std::string& name) {
        const fs::path file = m_Dir / (name + ".png");
        Shell("import -window " + m_Window + " " + file.string() + " 2>>shell.err");
        return file;
    }
    // One cell of the score on the level's display ("0_4" is the leading
    // digit) read from a screenshot.
    Gray ScoreCell(const fs::path& shot, const char* name) {
        const Rect r = FindWindowRect(m_Interfaces / "interface.int", name);
        return ReadGray(shot, r.x, r.y, r.w, r.h);
    }
    // The display shows a score below 1000: its first three cells show the
    // same bright 0. Only a level in play shows it.
    bool DisplayShown(const fs::path& shot) {
        const Gray lead = ScoreCell(shot, "0_4");
        if (Bright(lead, 0, 0).count < 20) return false;
        return MeanDifference(ScoreCell(shot, "0_3"), lead) <= 8.0 && MeanDifference(ScoreCell(shot, "0_2"), lead) <= 8.0;
    }
    // The display shows a score below 1000 other than 0: one of its last two
    // cells differs from the leading 0.
    bool ScoreShown(const fs::path& shot) {
        if (!DisplayShown(shot)) return false;
        const Gray lead = ScoreCell(shot, "0_4");
        return MeanDifference(ScoreCell(shot, "0_1"), lead) > 12.0 || MeanDifference(ScoreCell(shot, "0_0"), lead) > 12.0;
    }
    // Screenshots named `name` until `shown` holds for one.
    bool WaitForShot(const std::string& name, bool (EndToEnd::*shown)(const fs::path&)) {
        for (const auto end = Deadline(); Before(end);) {
            if ((this->*shown)(Screenshot(name))) return true;
            WaitFrames(1);
        }
        return false;
    }
    bool WaitForScore(const std::string& name) { return WaitForShot(name, &EndToEnd::ScoreShown); }
    bool WaitForDisplay(const std::string& name) { return WaitForShot(name, &EndToEnd::DisplayShown); }

    // Esc pauses a level into the dialog, but not while the level fades in
    // (the fade runs on the clock the pause stops): it is pressed again
    // until the dialog has come, which freezes the picture as a level in
    // play never holds still. Each press is given far more frames than the
    // dialog takes to show before the next one.
    void Pause() {
        for (int press = 0; press < 5; ++press) {
            Key("Escape");
            const Frame paused = WaitSettled(nullptr, kLimit, 60);
            if (!paused.samples.empty()) {
                m_Screen = paused;
                return;
            }
        }
        FAIL() << "Esc did not pause the level";
    }
    // Esc on the main menu ends the game.
    void QuitFromTheMenu(GameProcess& game) {
        Key("Escape");
        EXPECT_TRUE(game.Wait(kLimit)) << "Esc on the main menu did not end the game";
        EXPECT_EQ(game.ExitCode(), 0);
    }

    fs::path m_SwapLog;
    Frame m_Screen;

    fs::path m_Dir;
    fs::path m_Interfaces;
    std::string m_Window;
    double m_Sensitivity = 0.5;
    // MoveTo leaves the corner by absolute pointer moves.
    bool m_AbsolutePointer = false;
    // Screen pixels per picture pixel where the picture is shown scaled.
    double m_PictureScale = 1.0;
    std::vector<fs::path> m_Shots;
};

}  // namespace e2e
