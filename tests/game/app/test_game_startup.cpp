// Hand-edited settings and damaged records files through the game's real
// start-up and exit on the window under X: for each case, what the game
// runs with after start-up, and the bytes the exit leaves in quillmar.cfg
// and Data\records.dat.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/KAudio.h"
#include "engine/core/KApp.h"
#include "engine/core/KArchive.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/graphics/KGraphics.h"
#include "game/app/Game.h"
#include "game/play/KWorld.h"
#include "game/screens/KCredits.h"
#include "game/screens/KGameInterface.h"
#include "game/screens/KMainMenu.h"
#include "tests/TestFiles.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadFile;
using testfiles::WriteFile;

// The settings file the exit writes for the defaults, one line per entry.
const std::vector<std::string> kDefaultLines = {
    "ScreenWidth 640", "ScreenHeight 480", "FullScreen 0", "BitsPerPixel 16", "",
    "Channels 2",      "Frequency 22050",  "BitRate 8",    "",
    "MusicVolume 0.50", "SoundVolume 0.50", "MotionBlur 0.00", "Mouse 0.50",
    "UseMouse 1",      "TwoPlayers 0",     "AllLevels 0"};

// The default file with the lines named by their key replaced.
std::string ExpectedSettings(const std::vector<std::string>& changed) {
    // Each default line is kept unless a changed line has the same key. The compare matches both
    // strings up to and including their first space, so "SoundVolume 0.00" replaces "SoundVolume
    // 0.50" but never a longer key that starts the same way. Blank separator lines are skipped by
    // the empty check, and every line, blank ones included, ends in CRLF. With no changed lines
    // this is exactly the defaults file.
    std::string text;
    for (const std::string& line : kDefaultLines) {
        std::string out = line;
        for (const std::string& c : changed)
            if (!line.empty() && c.compare(0, c.find(' ') + 1, line, 0, line.find(' ') + 1) == 0) out = c;
        text += out + "\r\n";
    }
    return text;
}

// Scrambles the copy in place and returns its bytes as a string, ready to be written as a records
// file.
std::string Scrambled(std::vector<uint8_t> plain) {
    Scramble(plain);
    return std::string(plain.begin(), plain.end());
}

// Builds the unscrambled records layout: the unlocked-level count, then for each row the name
// length, the name bytes and the score. Every integer takes four bytes. For example, Plain(50,
// {{"Ann", 300}}) is 4 + 4 + 3 + 4 = 15 bytes.
std::vector<uint8_t> Plain(int32_t unlocked, const std::vector<std::pair<std::string, int32_t>>& rows) {
    std::vector<uint8_t> out;
    auto put = [&](int32_t v) {
        // Shifting the unsigned value by 0, 8, 16 and 24 writes the lowest byte first, so -20
        // becomes EC FF FF FF.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    put(unlocked);
    for (const auto& [name, score] : rows) {
        put(static_cast<int32_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        put(score);
    }
    return out;
}

// One start-up scenario; an empty settings or records string means no such file is written before
// the start.
struct StartCase {
    const char* label;
    std::string settings;                   // quillmar.cfg before the start ("" for none)
    std::string records;                    // Data\records.dat before the start ("" for none)
    std::function<void(Game&)> afterStart;  // what the game runs with
    std::vector<std::string> written;       // settings lines the exit writes apart from the defaults
    // When false, quillmar.str is left out of the linked data, and the start-up is expected to
    // fail.
    bool withStrings = true;
};

// A linear congruential generator with a fixed seed, taking bits 16 to 23 of each state, so every
// run writes the same bytes.
std::vector<uint8_t> RandomBytes(size_t n) {
    std::vector<uint8_t> out(n);
    uint32_t x = 12345;
    for (uint8_t& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

CKCredits* Credits(Game& g) { return g.GetInterface()->GetCredits(); }

}  // namespace

TEST(GameStartUp, HandEditedSettingsAndDamagedRecordsAreRepairedOrKept) {
    // Game::Init opens the real window, which needs an X display.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    const std::vector<StartCase> cases = {
        {"too wide", "ScreenWidth 20000\r\nScreenHeight 480\r\n", "",
         [](Game&) { EXPECT_EQ(g_Config.ScreenWidth, 640); }, {}},
        {"overflowing", "ScreenWidth 99999999999999\nScreenHeight -99999999999999\n", "",
         [](Game&) { EXPECT_EQ(g_Config.ScreenHeight, 480); }, {}},
        {"no interface folder", "ScreenWidth 800\nScreenHeight 600\n", "",
         [](Game& g) {
             // The width asked for is not kept (it falls back to 640), yet the main menu is still
             // built with its "new_game" window.
             EXPECT_EQ(g_Config.ScreenWidth, 640);
             EXPECT_NE(g.GetInterface()->GetMainMenu()->GetWindow("new_game"), nullptr);
         },
         {}},
        {"volumes and mouse", "MusicVolume nan\nSoundVolume -3\nMouse -1e30\n", "",
         [](Game&) {
             // NaN leaves the default 0.5, a negative volume is raised to 0 and a huge negative
             // mouse value also becomes 0.
             EXPECT_EQ(g_Config.MusicVolume, 0.5f);
             EXPECT_EQ(g_Config.SoundVolume, 0.0f);
             EXPECT_EQ(g_Config.Mouse, 0.0f);
         },
         {"SoundVolume 0.00", "Mouse 0.00"}},
        {"infinite", "MusicVolume inf\nMouse nan\nSoundVolume 1e999\n", "",
         [](Game&) { EXPECT_EQ(g_Config.MusicVolume, 1.0f); }, {"MusicVolume 1.00", "SoundVolume 1.00"}},
        {"full blur", "MotionBlur 1\n", "",
         [](Game&) {
             // A full blur setting is held at kMaxMotionBlur, with a blend alpha of at least 1.
             EXPECT_EQ(g_Graphics.GetBlurAmount(), kMaxMotionBlur);
             EXPECT_GE(g_Graphics.GetBlurAlpha(), 1);
         },
         {}},
        {"sample rates the sound layer takes", "Frequency 96000\nChannels 1\nBitRate 16\nUseMouse 0\n", "",
         [](Game&) { EXPECT_EQ(g_Config.Frequency, 96000); }, {"Frequency 96000", "Channels 1", "BitRate 16",
                                                               "UseMouse 0"}},
        {"random records", "", Scrambled(RandomBytes(4096)),
         [](Game& g) {
             // Whatever garbage is decoded, the unlocked count stays within 1 to kLevelCount, and
             // no name entry starts.
             EXPECT_GE(g_UnlockedLevels, 1);
             EXPECT_LE(g_UnlockedLevels, kLevelCount);
             EXPECT_EQ(Credits(g)->GetEditIndex(), -1);
         },
         {}},
        {"a mebibyte of zeros", "", Scrambled(std::vector<uint8_t>(1 << 20, 0)),
         [](Game& g) {
             // A level count of zero is raised to 1.
             EXPECT_EQ(g_UnlockedLevels, 1);
             EXPECT_EQ(Credits(g)->GetEditIndex(), -1);
         },
         {}},
        {"negative scores", "", Scrambled(Plain(50, {{"Ann", 300}, {"Bob", -20}})),
         [](Game& g) {
             // A count of 50 is capped at kLevelCount, and the negative score is read as 0.
             EXPECT_EQ(g_UnlockedLevels, kLevelCount);
             EXPECT_EQ(Credits(g)->GetLowestScore(), 0);
             // No name entry: the main menu is the screen shown.
             EXPECT_EQ(Credits(g)->GetEditIndex(), -1);
             EXPECT_EQ(g.GetInterface()->GetCurrentScreen(),
                       static_cast<CKInterface*>(g.GetInterface()->GetMainMenu()));
         },
         {}},
        {"strings missing", "", "",
         [](Game&) { EXPECT_TRUE(g_StartUpFailed); }, {}, false},
    };
    const fs::path source = fs::path(QM_SOURCE_DIR) / "data";
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path dir = fs::path(QM_TEST_WORK_DIR) / "startup";
        // Leaves the scratch folder before removing it, since the working folder would otherwise
        // be inside the tree being deleted.
        fs::current_path(QM_TEST_WORK_DIR);
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::current_path(dir);
        // records.dat is never linked from the source, so the case's own file or none at all is
        // what the start-up finds.
        if (c.withStrings)
            testfiles::LinkTree(source, "data", {"records.dat"});
        else
            testfiles::LinkTree(source, "data", {"records.dat", "quillmar.str"});
        if (!c.settings.empty()) WriteFile("quillmar.cfg", c.settings);
        if (!c.records.empty()) WriteFile("data/records.dat", c.records);
        g_CommandManager.Clear();
        g_Config = kDefaultConfig;
        // Set to 2, so a value seen after start-up is one the start-up itself set.
        g_UnlockedLevels = 2;
        g_Score = 0;
        {
            Game game;
            const HRESULT hr = game.Init(nullptr, "Astral Heron");
            // Start-up succeeds exactly when the strings file is present.
            EXPECT_EQ(SUCCEEDED(hr), c.withStrings) << ReadFile("quillmar.log");
            c.afterStart(game);
            game.Shutdown();
        }
        // The process-wide device goes between the starts, as at a process exit.
        g_Audio.Release();
        // After the exit the settings file must match byte for byte the default lines with this
        // case's changed lines substituted.
        EXPECT_EQ(ReadFile("quillmar.cfg"), ExpectedSettings(c.written));
        // A damaged file is read as it is and never rewritten; a missing one
        // gets the default table, unless the start-up failed.
        const std::string records = ReadFile("data/records.dat");
        // The default table is 4 + 10 × 13 = 134 bytes: the level count, then ten rows of length,
        // "Pilot" and score.
        if (!c.records.empty())
            EXPECT_EQ(records, c.records);
        else if (c.withStrings)
            EXPECT_EQ(records.size(), 4u + 10u * (4u + 5u + 4u));  // ten rows named "Pilot"
        else
            EXPECT_FALSE(fs::exists("data/records.dat"));
        g_CommandManager.Clear();
    }
    fs::current_path(QM_TEST_WORK_DIR);
}
