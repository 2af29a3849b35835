// The real game under the X server of the test run, driven by real X input
// (xdotool): the start-up picture and its skip, the main menu, the options
// with a slider moved, the high-score table, the level and difficulty
// choice, a new game up to the loading screen and back out through the
// pause dialog, and Esc to quit. Then the files the run leaves behind.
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

namespace {

using testfiles::ReadFile;

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof(buffer), p)) out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool HasTool(const char* name) { return !Shell(std::string("command -v ") + name).empty(); }

// A window's rectangle as its interface file places it.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

Rect FindWindowRect(const fs::path& intFile, const std::string& name) {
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

std::vector<Frame> ReadSwapLog(const fs::path& path) {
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

bool Similar(const Frame& a, const Frame& b, int tolerance = 24) {
    if (a.samples.size() != 9 || b.samples.size() != 9) return false;
    int close = 0;
    for (size_t i = 0; i < 9; ++i) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a.samples[i][k] - b.samples[i][k]));
        if (d <= tolerance) ++close;
    }
    return close >= 8;
}

bool Dark(const Frame& f) {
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
    // The game's cursor follows relative motion scaled by the mouse
    // sensitivity + 1; it is pushed into the top-left corner first.
    void MoveTo(int x, int y) {
        Xdo("windowactivate --sync " + m_Window);
        for (int i = 0; i < 3; ++i) {
            Xdo("mousemove_relative -- -400 -400");
            std::this_thread::sleep_for(60ms);
        }
        const double scale = (1.0 + m_Sensitivity) / m_PictureScale;
        Xdo("mousemove_relative -- " + std::to_string(static_cast<int>(std::lround(x / scale))) + " " +
            std::to_string(static_cast<int>(std::lround(y / scale))));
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
    // Screen pixels per picture pixel where the picture is shown scaled.
    double m_PictureScale = 1.0;
    std::vector<fs::path> m_Shots;
};

}  // namespace

TEST_F(EndToEnd, FromTheStartUpPictureThroughTheMenusToANewGameAndOut) {
    m_SwapLog = m_Dir / "frames.txt";
    GameProcess game(m_Dir, m_SwapLog);
    ASSERT_TRUE(FindWindow()) << "the game window did not appear";
    // The developer picture, revealed from black.
    m_Screen = WaitSettled(nullptr);
    ASSERT_FALSE(m_Screen.samples.empty()) << "no picture";
    Shot("01_developer_picture");
    // A key within the first second after the reveal skips it.
    const double keyAt = ReadSwapLog(m_SwapLog).back().t;
    Key("space");
    Settle("skip");
    const double menuShownAt = m_Screen.t;
    EXPECT_LT(menuShownAt - keyAt, 2.5) << "the picture was not skipped";
    ASSERT_TRUE(game.Running());
    Shot("02_main_menu");
    const Frame menu = m_Screen;

    Click("main.int", "options");
    Settle("options");
    Shot("03_options");
    Click("options.int", "max_music");
    Click("options.int", "min_sound");
    std::this_thread::sleep_for(200ms);
    Shot("04_options_changed");
    Click("options.int", "menu");
    Settle("back from the options");

    Click("main.int", "credits");
    Settle("high scores");
    Shot("05_high_scores");
    Click("credits.int", "menu");
    Settle("back from the high scores");

    Click("main.int", "load_game");
    Settle("level choice");
    Shot("06_level_choice");
    Click("load.int", "save2");
    Settle("difficulty");
    Shot("07_difficulty");
    Click("select.int", "menu");
    Settle("back from the difficulty");

    Click("main.int", "new_game");
    Settle("loading screen");
    Shot("08_loading");
    // The level has started behind the title: a fade out and in again.
    std::this_thread::sleep_for(1500ms);
    m_Screen = WaitSettled(nullptr);
    // Back out: Esc pauses the level into the dialog, "yes" ends the game.
    Key("Escape");
    Settle("pause dialog");
    Shot("09_pause_dialog");
    Click("sure.int", "yes");
    Settle("end of the game");
    Shot("10_back_in_the_menu");
    EXPECT_TRUE(Similar(m_Screen, menu)) << "the main menu is not back";
    ASSERT_TRUE(game.Running());

    Key("Escape");
    ASSERT_TRUE(game.Wait(10s)) << "Esc on the main menu did not end the game";
    EXPECT_EQ(game.ExitCode(), 0);

    // The settings written at exit: the music volume one step up, the
    // player's sound volume one step down, both survived the game.
    const std::string cfg = ReadFile(m_Dir / "quillmar.cfg");
    EXPECT_NE(cfg.find("MusicVolume 0.67"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("SoundVolume 0.33"), std::string::npos) << cfg;

    // The records file reads back: the unlocked count and ten records.
    std::string raw = ReadFile(m_Dir / "data" / "records.dat");
    std::vector<uint8_t> data(raw.begin(), raw.end());
    ASSERT_GE(data.size(), 4u);
    Unscramble(data);
    EXPECT_EQ(data[0], 2);
    size_t pos = 4, records = 0;
    while (pos + 4 <= data.size()) {
        uint32_t len = data[pos] | data[pos + 1] << 8 | data[pos + 2] << 16 | uint32_t(data[pos + 3]) << 24;
        pos += 4 + len + 4;
        if (pos <= data.size()) ++records;
    }
    EXPECT_EQ(records, 10u);

    const std::string log = ReadFile(m_Dir / "quillmar.log");
    std::string lower = log;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(lower.find("can't load"), std::string::npos) << log;
    EXPECT_EQ(lower.find("dxerror"), std::string::npos) << log;

    // Figures: start-up to the first fully shown main-menu frame, and the
    // frame rate on the idle main menu.
    const std::vector<Frame> frames = ReadSwapLog(m_SwapLog);
    ASSERT_GT(frames.size(), 20u);
    const Frame* reference = nullptr;
    for (const Frame& f : frames)
        if (f.t <= menuShownAt) reference = &f;
    ASSERT_NE(reference, nullptr);
    double firstMenu = -1.0;
    for (const Frame& f : frames)
        if (Similar(f, *reference, 6) && !Dark(f)) {
            firstMenu = f.t;
            break;
        }
    int menuFrames = 0;
    for (const Frame& f : frames)
        if (f.t > menuShownAt - 0.5 && f.t <= menuShownAt) ++menuFrames;
    std::printf("[figures] first main-menu frame at %.3f s, %d frames in the last 0.5 s before %.3f s (%.0f fps)\n",
                firstMenu, menuFrames, menuShownAt, menuFrames / 0.5);
    EXPECT_GT(firstMenu, 0.0);
}

// The options screen's tick boxes show the saved toggles and follow each
// click on their labels, as read back from the screen. An archive that
// cannot be read is reported in the run's log.
TEST_F(EndToEnd, TheOptionTickBoxesFollowTheSettingsAndTheClicks) {
    testfiles::WriteFile(m_Dir / "quillmar.cfg", "UseMouse 0\r\nTwoPlayers 1\r\n");
    testfiles::WriteFile(m_Dir / "data" / "game9.dat", "not an archive");
    m_SwapLog = m_Dir / "frames.txt";
    GameProcess game(m_Dir, m_SwapLog);
    ASSERT_TRUE(FindWindow()) << "the game window did not appear";
    m_Screen = WaitSettled(nullptr);
    Key("space");
    Settle("skip");
    Click("main.int", "options");
    Settle("options");
    // The mean brightness of a tick box on a screenshot.
    auto box = [&](const std::string& shot, const char* window) {
        const Rect r = FindWindowRect(m_Interfaces / "options.int", window);
        const std::string mean = Shell("convert " + (m_Dir / (shot + ".png")).string() + " -crop " +
                                       std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) +
                                       "+" + std::to_string(r.y) + " -colorspace Gray -format '%[fx:mean]' info:");
        return std::atof(mean.c_str());
    };
    Shot("ticks_saved");
    Click("options.int", "control");
    std::this_thread::sleep_for(200ms);
    Shot("ticks_mouse_on");
    Click("options.int", "invert_y");
    std::this_thread::sleep_for(200ms);
    Shot("ticks_one_player");
    const double unticked = box("ticks_saved", "control2"), ticked = box("ticks_saved", "invert_y2");
    EXPECT_GT(std::abs(ticked - unticked), 0.02) << ticked << " " << unticked;
    EXPECT_NEAR(box("ticks_mouse_on", "control2"), ticked, 0.01);
    EXPECT_NEAR(box("ticks_mouse_on", "invert_y2"), ticked, 0.01);
    EXPECT_NEAR(box("ticks_one_player", "control2"), ticked, 0.01);
    EXPECT_NEAR(box("ticks_one_player", "invert_y2"), unticked, 0.01);
    Click("options.int", "menu");
    Settle("back from the options");
    Key("Escape");
    ASSERT_TRUE(game.Wait(10s)) << "Esc on the main menu did not end the game";
    const std::string cfg = ReadFile(m_Dir / "quillmar.cfg");
    EXPECT_NE(cfg.find("UseMouse 1\r\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("TwoPlayers 0\r\n"), std::string::npos) << cfg;
    const std::string log = ReadFile(m_Dir / "quillmar.log");
    EXPECT_EQ(log.rfind("Cannot read game archive\n", 0), 0u) << log;
}

// Figures for the record, run on request (QM_E2E_MEASURE=<runs>): the time
// from the start of the process to the first fully shown main-menu frame
// when nothing is pressed, and the frame rate on the idle main menu; the
// median over the runs.
TEST_F(EndToEnd, MeasureStartUpAndMenuFrameRate) {
    const char* runsText = getenv("QM_E2E_MEASURE");
    if (!runsText) GTEST_SKIP() << "set QM_E2E_MEASURE=<runs> to measure";
    const int runs = std::max(1, std::atoi(runsText));
    std::vector<double> firstFrames, menus, rates;
    for (int run = 0; run < runs; ++run) {
        const fs::path swapLog = m_Dir / ("frames" + std::to_string(run) + ".txt");
        fs::remove(m_Dir / "quillmar.cfg");
        GameProcess game(m_Dir, swapLog);
        m_Window.clear();
        ASSERT_TRUE(FindWindow());
        std::this_thread::sleep_for(8000ms);
        const std::vector<Frame> frames = ReadSwapLog(swapLog);
        Key("Escape");
        ASSERT_TRUE(game.Wait(10s));
        ASSERT_GT(frames.size(), 50u);
        const Frame& reference = frames.back();
        double firstMenu = -1.0;
        for (const Frame& f : frames)
            if (Similar(f, reference, 6) && !Dark(f)) {
                firstMenu = f.t;
                break;
            }
        int count = 0;
        for (const Frame& f : frames)
            if (f.t > reference.t - 2.0) ++count;
        firstFrames.push_back(frames.front().t);
        menus.push_back(firstMenu);
        rates.push_back(count / 2.0);
        std::printf("[figures] run %d: first frame %.3f s, main menu shown %.3f s, %.1f fps on the menu\n", run,
                    frames.front().t, firstMenu, count / 2.0);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("[figures] median of %d runs: first frame %.3f s, main menu shown %.3f s, %.1f fps\n", runs,
                median(firstFrames), median(menus), median(rates));
}

namespace {

// The main menu as the screen shows it: the start-up picture skipped, the
// menu settled, the X screen (or the window) shot into a file.
class MenuShot : public EndToEnd {
protected:
    Frame ShowMenu(GameProcess& game) {
        if (!FindWindow()) ADD_FAILURE() << "the game window did not appear";
        Frame first = WaitSettled(nullptr);
        if (first.samples.empty()) ADD_FAILURE() << "no picture";
        Key("space");
        Frame menu = WaitSettled(&first);
        if (menu.samples.empty()) ADD_FAILURE() << "the main menu did not come";
        if (!game.Running()) ADD_FAILURE() << "the game ended";
        return menu;
    }
    void WriteSettings(int fullScreen) {
        std::ofstream cfg(m_Dir / "quillmar.cfg", std::ios::binary);
        cfg << "ScreenWidth 640\r\nScreenHeight 480\r\nFullScreen " << fullScreen
            << "\r\nBitsPerPixel 16\r\n\r\nChannels 2\r\nFrequency 22050\r\nBitRate 8\r\n\r\n"
               "MusicVolume 0.50\r\nSoundVolume 0.50\r\nMotionBlur 0.00\r\nMouse 0.50\r\nUseMouse 1\r\n"
               "TwoPlayers 0\r\nAllLevels 0\r\n";
    }
    void Quit(GameProcess& game) {
        Key("Escape");
        EXPECT_TRUE(game.Wait(10s)) << "Esc on the main menu did not end the game";
    }
};

}  // namespace

// Full screen on a display that cannot switch to 640 x 480 (Xvfb has only
// its own 1280 x 1024): the whole menu, twice its size with black bars
// above and below, read back from the X screen; a click lands on a button.
TEST_F(MenuShot, FullScreenOnALargerDisplayShowsTheWholeMenuAndTheMouseMapsToIt) {
    // The menu in a window of its own size, for comparison.
    fs::path windowed = m_Dir / "menu_windowed.png";
    {
        WriteSettings(0);
        m_SwapLog = m_Dir / "frames_windowed.txt";
        GameProcess game(m_Dir, m_SwapLog);
        ShowMenu(game);
        Shell("import -window " + m_Window + " " + windowed.string() + " 2>/dev/null");
        Quit(game);
    }
    ASSERT_TRUE(fs::exists(windowed));
    m_Window.clear();
    WriteSettings(1);
    m_SwapLog = m_Dir / "frames_full.txt";
    GameProcess game(m_Dir, m_SwapLog);
    m_Screen = ShowMenu(game);
    const fs::path screen = m_Dir / "menu_full_screen.png";
    Shell("import -window root " + screen.string() + " 2>/dev/null");
    ASSERT_TRUE(fs::exists(screen));
    EXPECT_EQ("1280x1024", Shell("identify -format '%wx%h' " + screen.string()));
    // Black bars of 32 rows above and below the picture.
    for (const char* bar : {"1280x30+0+0", "1280x30+0+994"}) {
        const std::string mean =
            Shell("convert " + screen.string() + " -crop " + bar + " +repage -format '%[fx:maxima]' info:");
        EXPECT_LT(std::atof(mean.c_str()), 0.02) << "bar " << bar << " is not black";
    }
    // The picture between them is the windowed menu at twice the size.
    const fs::path picture = m_Dir / "menu_full_screen_picture.png";
    Shell("convert " + screen.string() + " -crop 1280x960+0+32 +repage -resize 640x480! " + picture.string());
    const std::string rmse = Shell("compare -metric RMSE " + picture.string() + " " + windowed.string() +
                                   " null: 2>&1 | sed 's/.*(\\(.*\\))/\\1/'");
    EXPECT_LT(std::atof(rmse.c_str()), 0.06) << "the full-screen picture differs from the menu: " << rmse;
    // A click on "options" through the scaled picture opens the options.
    m_PictureScale = 2.0;
    Click("main.int", "options");
    Settle("options");
    Shot("full_screen_options");
    Click("options.int", "menu");
    Settle("back from the options");
    Quit(game);
}
