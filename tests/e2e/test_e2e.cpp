// The real game under the X server of the test run, driven by real X input
// (xdotool): the start-up picture and its skip, the main menu, the options
// with a slider moved, the high-score table, the level and difficulty
// choice, a new game into the first level and back out through the
// pause dialog, and Esc to quit. Then the files the run leaves behind.
#include "tests/e2e/E2ESupport.h"

using namespace e2e;

TEST_F(EndToEnd, FromTheStartUpPictureThroughTheMenusToANewGameAndOut) {
    m_SwapLog = m_Dir / "frames.txt";
    GameProcess game(m_Dir, m_SwapLog);
    ASSERT_TRUE(FindWindow()) << "the game window did not appear; " << GameLog();
    // The developer picture, revealed from black.
    m_Screen = WaitSettled(nullptr);
    ASSERT_FALSE(m_Screen.samples.empty()) << "no picture";
    Shot("01_developer_picture");
    // A key skips it. Left alone it stays for over a minute and a half, so
    // the menu, settled within the wait's limit of a minute, came by the
    // key, however slowly a busy machine showed it.
    const double keyAt = ReadSwapLog(m_SwapLog).back().t;
    Key("space");
    Settle("skip");
    const double menuShownAt = m_Screen.t;
    EXPECT_LT(menuShownAt - keyAt, std::chrono::duration<double>(kLimit).count()) << "the picture was not skipped";
    ASSERT_TRUE(game.Running());
    Shot("02_main_menu");
    const Frame menu = m_Screen;

    Click("main.int", "options");
    Settle("options");
    Shot("03_options");
    Click("options.int", "max_music");
    Click("options.int", "min_sound");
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
    // The loading screen shows the level's title only for the moment the
    // level takes to start behind it; then the level scrolls and never
    // keeps still.
    ASSERT_FALSE(WaitChanged(menu).samples.empty()) << "new game: the screen did not change";
    // The level is there once its display shows the score.
    EXPECT_TRUE(WaitForDisplay("08_level")) << "the level did not start";
    // The picture of the level itself is judged by the level tests; here
    // it may still be fading in.
    Shot("08_level", false);
    m_Screen = ReadSwapLog(m_SwapLog).back();
    // Back out: Esc pauses the level into the dialog, "yes" ends the game.
    Pause();
    Shot("09_pause_dialog");
    Click("sure.int", "yes");
    Settle("end of the game");
    Shot("10_back_in_the_menu");
    EXPECT_TRUE(Similar(m_Screen, menu)) << "the main menu is not back";
    ASSERT_TRUE(game.Running());

    QuitFromTheMenu(game);
    ASSERT_FALSE(game.Running());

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
// click on their labels, as read back from the screen; the pointer gets
// there by absolute moves, as a tablet or a virtual machine's pointer
// moves it. An archive that cannot be read is reported in the run's log.
TEST_F(EndToEnd, TheOptionTickBoxesFollowTheSettingsAndTheClicks) {
    m_AbsolutePointer = true;
    testfiles::WriteFile(m_Dir / "quillmar.cfg", "UseMouse 0\r\nTwoPlayers 1\r\n");
    testfiles::WriteFile(m_Dir / "data" / "game9.dat", "not an archive");
    m_SwapLog = m_Dir / "frames.txt";
    GameProcess game(m_Dir, m_SwapLog);
    ASSERT_TRUE(FindWindow()) << "the game window did not appear; " << GameLog();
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
    // A click is read and drawn in the frames Click waits for.
    Click("options.int", "control");
    Shot("ticks_mouse_on");
    Click("options.int", "invert_y");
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
    ASSERT_TRUE(game.Wait(kLimit)) << "Esc on the main menu did not end the game";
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
        ASSERT_TRUE(game.Wait(kLimit));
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
        if (!FindWindow()) ADD_FAILURE() << "the game window did not appear; " << GameLog();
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
        EXPECT_TRUE(game.Wait(kLimit)) << "Esc on the main menu did not end the game";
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
        Shell("import -window " + m_Window + " " + windowed.string() + " 2>>shell.err");
        Quit(game);
    }
    ASSERT_TRUE(fs::exists(windowed));
    m_Window.clear();
    WriteSettings(1);
    m_SwapLog = m_Dir / "frames_full.txt";
    GameProcess game(m_Dir, m_SwapLog);
    m_Screen = ShowMenu(game);
    const fs::path screen = m_Dir / "menu_full_screen.png";
    const fs::path picture = m_Dir / "menu_full_screen_picture.png";
    // The picture between the bars, compared with the windowed menu at twice
    // the size; on a slow run the X screen may still show the reveal for a
    // moment after the game's own frames have settled, so it is read again
    // for a few seconds until it matches.
    std::string rmse;
    for (const auto end = Deadline(); Before(end);) {
        Shell("import -window root " + screen.string() + " 2>>shell.err");
        Shell("convert " + screen.string() + " -crop 1280x960+0+32 +repage -resize 640x480! " + picture.string());
        rmse = Shell("compare -metric RMSE " + picture.string() + " " + windowed.string() +
                     " null: 2>&1 | sed 's/.*(\\(.*\\))/\\1/'");
        if (std::atof(rmse.c_str()) < 0.06) break;
        std::this_thread::sleep_for(250ms);
    }
    ASSERT_TRUE(fs::exists(screen));
    EXPECT_EQ("1280x1024", Shell("identify -format '%wx%h' " + screen.string()));
    // Black bars of 32 rows above and below the picture.
    for (const char* bar : {"1280x30+0+0", "1280x30+0+994"}) {
        const std::string mean =
            Shell("convert " + screen.string() + " -crop " + bar + " +repage -format '%[fx:maxima]' info:");
        EXPECT_LT(std::atof(mean.c_str()), 0.02) << "bar " << bar << " is not black";
    }
    // The picture between them is the windowed menu at twice the size.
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
