// Shared by the end-to-end tests: the real game as a child process under
// the test run's X server, real X input through xdotool, screenshots with
// ImageMagick and the log of presented frames written by the preloaded
// swap-clock library.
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

    bool FindWindow() {
        for (int i = 0; i < 200 && m_Window.empty(); ++i) {
            m_Window = Shell("xdotool search --onlyvisible --name '^Astral Heron$' 2>/dev/null | head -1");
            if (m_Window.empty()) std::this_thread::sleep_for(50ms);
        }
        return !m_Window.empty();
    }
    void Xdo(const std::string& args) { Shell("xdotool " + args + " >/dev/null 2>&1"); }
    // Keys are read as device state once per frame: held for a few frames.
    void Key(const std::string& key) {
        Xdo("keydown " + key);
        std::this_thread::sleep_for(150ms);
        Xdo("keyup " + key);
        std::this_thread::sleep_for(150ms);
    }
    // Until the game has presented `count` more frames (a second at most).
    void WaitFrames(size_t count) {
        if (m_SwapLog.empty()) {
            std::this_thread::sleep_for(300ms);
            return;
        }
        const size_t seen = ReadSwapLog(m_SwapLog).size();
        for (int i = 0; i < 50 && ReadSwapLog(m_SwapLog).size() < seen + count; ++i)
            std::this_thread::sleep_for(20ms);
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
        for (int i = 0; i < 3; ++i) {
            Xdo("mousemove_relative -- -400 -400");
            std::this_thread::sleep_for(60ms);
        }
        const double scale = (1.0 + m_Sensitivity) / m_PictureScale;
        const int dx = static_cast<int>(std::lround(x / scale)), dy = static_cast<int>(std::lround(y / scale));
        if (m_AbsolutePointer) {
            // An absolute move counts only in a frame without relative
            // motion: the push has been read first.
            WaitFrames(3);
            AbsoluteMotion(dx, dy);
        } else
            Xdo("mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy));
        std::this_thread::sleep_for(150ms);
    }
    void Click(const std::string& screenFile, const std::string& window) {
        const Rect r = FindWindowRect(m_Interfaces / screenFile, window);
        ASSERT_GT(r.w, 0) << window << " in " << screenFile;
        MoveTo(r.cx(), r.cy());
        Xdo("mousedown 1");
        std::this_thread::sleep_for(150ms);
        Xdo("mouseup 1");
        std::this_thread::sleep_for(150ms);
    }
    // A screenshot of the game's window; false when it is black or flat.
    void Shot(const std::string& name, bool expectPicture = true) {
        const fs::path file = m_Dir / (name + ".png");
        Shell("import -window " + m_Window + " " + file.string() + " 2>/dev/null");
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
    // Frames until the picture has been still for a moment, is not black
    // and (when given) differs from `unlike`; the last frame, or an empty
    // one on timeout.
    // The first frame that is neither black nor like `unlike`, without
    // waiting for the picture to keep still (a level in play never does);
    // an empty frame on timeout.
    Frame WaitChanged(const Frame& unlike, std::chrono::milliseconds timeout = 15s) {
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
    Frame WaitSettled(const Frame* unlike, std::chrono::milliseconds timeout = 15s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            const std::vector<Frame> frames = ReadSwapLog(m_SwapLog);
            if (frames.size() < 4) continue;
            const Frame& last = frames.back();
            if (Dark(last) || (unlike && Similar(last, *unlike))) continue;
            int still = 0;
            bool moved = false;
            for (size_t i = frames.size(); i-- > 0 && frames[i].t > last.t - 0.3;) {
                // A still screen repeats its colours almost exactly; a fade
                // moves them every frame.
                if (!Similar(frames[i], last, 3)) moved = true;
                ++still;
            }
            if (!moved && still >= 3 && frames.front().t < last.t - 0.3) return last;
        }
        return Frame{};
    }
    // After an action: the next screen has settled and differs from the
    // one before.
    void Settle(const std::string& what) {
        const Frame next = WaitSettled(&m_Screen);
        ASSERT_FALSE(next.samples.empty()) << what << ": the screen did not change";
        m_Screen = next;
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
