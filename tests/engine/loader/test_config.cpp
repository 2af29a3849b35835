/*
 * Tests how CKLoader saves the settings file from the global g_Config and loads it back: the exact
 * saved bytes, keys in any case, skipped lines, and the repair of unusable values with one log
 * line each. Every test starts from kDefaultConfig, with no quillmar.cfg, no mounted archives and
 * an empty log, and tear-down puts the defaults back so later tests see them. Results are checked
 * in g_Config and in the bytes of quillmar.cfg and quillmar.log, read through the testfiles
 * helpers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/KArchive.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/loader/KLoader.h"
#include "platform/audio/DSound8.h"
#include "tests/TestFiles.h"

namespace {

using testfiles::ReadFile;
using testfiles::WriteFile;

// The bytes SaveConfig writes for kDefaultConfig. Lines end in CRLF, a blank line follows the
// screen group and the sound group, and floats have two decimals. Difficulty has no line, so it is
// neither saved nor loaded.
const char* const kDefaultFile =
    "ScreenWidth 640\r\n"
    "ScreenHeight 480\r\n"
    "FullScreen 0\r\n"
    "BitsPerPixel 16\r\n"
    "\r\n"
    "Channels 2\r\n"
    "Frequency 22050\r\n"
    "BitRate 8\r\n"
    "\r\n"
    "MusicVolume 0.50\r\n"
    "SoundVolume 0.50\r\n"
    "MotionBlur 0.00\r\n"
    "Mouse 0.50\r\n"
    "UseMouse 1\r\n"
    "TwoPlayers 0\r\n"
    "AllLevels 0\r\n";

class ConfigTest : public ::testing::Test {
protected:
    // Removing quillmar.cfg first means every load reads only what the test itself wrote, and the
    // missing-file test really finds no file.
    void SetUp() override {
        g_Config = kDefaultConfig;
        std::filesystem::remove("quillmar.cfg");
        UnmountArchives();
        ResetLog();
    }
    void TearDown() override { g_Config = kDefaultConfig; }
    // The loader holds no settings of its own that these tests check; SaveConfig reads g_Config
    // and LoadConfig writes into it.
    CKLoader loader;
};

// Relies on SetUp having copied kDefaultConfig into g_Config. The same defaults must match
// kDefaultFile, which the next test compares byte for byte.
TEST_F(ConfigTest, DefaultsBeforeAnyCode) {
    EXPECT_EQ(g_Config.ScreenWidth, 640);
    EXPECT_EQ(g_Config.ScreenHeight, 480);
    EXPECT_EQ(g_Config.FullScreen, 0);
    EXPECT_EQ(g_Config.BitsPerPixel, 16);
    EXPECT_EQ(g_Config.Channels, 2);
    EXPECT_EQ(g_Config.Frequency, 22050);
    EXPECT_EQ(g_Config.BitRate, 8);
    EXPECT_EQ(g_Config.MusicVolume, 0.5f);
    EXPECT_EQ(g_Config.SoundVolume, 0.5f);
    EXPECT_EQ(g_Config.MotionBlur, 0.0f);
    EXPECT_EQ(g_Config.Difficulty, 0);
    EXPECT_EQ(g_Config.UseMouse, 1);
    EXPECT_EQ(g_Config.TwoPlayers, 0);
    EXPECT_EQ(g_Config.AllLevels, 0);
    EXPECT_EQ(g_Config.Mouse, 0.5f);
}

TEST_F(ConfigTest, SaveWritesTheExactBytes) {
    loader.SaveConfig("quillmar.cfg");
    EXPECT_EQ(ReadFile("quillmar.cfg"), kDefaultFile);
}

TEST_F(ConfigTest, SaveRoundsFloatsAndWritesFullScreenAsOne) {
    g_Config.ScreenWidth = 1024;
    g_Config.ScreenHeight = 768;
    g_Config.FullScreen = 2;
    g_Config.BitsPerPixel = 32;
    g_Config.Channels = 1;
    g_Config.Frequency = 44100;
    g_Config.BitRate = 16;
    g_Config.MusicVolume = 0.126f;
    g_Config.SoundVolume = 1.0f;
    g_Config.MotionBlur = 0.0f;
    g_Config.Mouse = 0.333f;
    g_Config.UseMouse = 0;
    g_Config.TwoPlayers = 1;
    g_Config.AllLevels = 1;
    g_Config.Difficulty = 3;
    loader.SaveConfig("quillmar.cfg");
    EXPECT_EQ(ReadFile("quillmar.cfg"),
              "ScreenWidth 1024\r\nScreenHeight 768\r\nFullScreen 1\r\nBitsPerPixel 32\r\n\r\n"
              "Channels 1\r\nFrequency 44100\r\nBitRate 16\r\n\r\n"
              "MusicVolume 0.13\r\nSoundVolume 1.00\r\nMotionBlur 0.00\r\nMouse 0.33\r\n"
              "UseMouse 0\r\nTwoPlayers 1\r\nAllLevels 1\r\n");

    // Reading back gives what was saved (floats to two decimals), the
    // difficulty is not stored.
    g_Config = kDefaultConfig;
    // Difficulty was 3 before the save but reads back as the default 0, because the file has no
    // Difficulty line. The empty log shows that none of these values needed repair.
    ASSERT_EQ(loader.LoadConfig("quillmar.cfg"), S_OK);
    EXPECT_EQ(g_Config.ScreenWidth, 1024);
    EXPECT_EQ(g_Config.ScreenHeight, 768);
    EXPECT_EQ(g_Config.FullScreen, 1);
    EXPECT_EQ(g_Config.BitsPerPixel, 32);
    EXPECT_EQ(g_Config.Channels, 1);
    EXPECT_EQ(g_Config.Frequency, 44100);
    EXPECT_EQ(g_Config.BitRate, 16);
    EXPECT_FLOAT_EQ(g_Config.MusicVolume, 0.13f);
    EXPECT_FLOAT_EQ(g_Config.SoundVolume, 1.0f);
    EXPECT_FLOAT_EQ(g_Config.Mouse, 0.33f);
    EXPECT_EQ(g_Config.UseMouse, 0);
    EXPECT_EQ(g_Config.TwoPlayers, 1);
    EXPECT_EQ(g_Config.AllLevels, 1);
    EXPECT_EQ(g_Config.Difficulty, 0);
    EXPECT_EQ(ReadFile("quillmar.log"), "");
}

// A missing file returns E_FAIL and leaves g_Config as it was: ScreenWidth stays 800, not the
// default 640.
TEST_F(ConfigTest, MissingFileFailsAndKeepsTheSettings) {
    g_Config.ScreenWidth = 800;
    EXPECT_EQ(loader.LoadConfig("quillmar.cfg"), E_FAIL);
    EXPECT_EQ(g_Config.ScreenWidth, 800);
}

TEST_F(ConfigTest, KeysAnyCaseAndLinesThatAreSkipped) {
    WriteFile("quillmar.cfg",
              "SCREENWIDTH 800\r\n"
              "screenheight 600\r\n"
              "FullScreen 2\r\n"
              "\r\n"
              "Channels\r\n"             // no value
              "// Frequency 11025\r\n"   // comment
              "[section]\r\n"            // one-word section
              "[TwoPlayers 1]\r\n"       // two-word section: a setting
              "Unknown 5\r\n"
              "MusicVolume 0.25 extra\r\n"
              "Mouse abc\r\n"
              "UseMouse 0\r\n"
              "UseMouse 7\r\n");  // a later line wins
    // Channels has no value and the Frequency line is a comment, so both keep their defaults 2 and
    // 22050. "[TwoPlayers 1]" counts as a setting. The word after 0.25 is ignored, "abc" reads as
    // 0 for Mouse, and the second UseMouse wins with 7, which is kept unchanged. FullScreen 2
    // already becomes 1 on load.
    ASSERT_EQ(loader.LoadConfig("quillmar.cfg"), S_OK);
    EXPECT_EQ(g_Config.ScreenWidth, 800);
    EXPECT_EQ(g_Config.ScreenHeight, 600);
    EXPECT_EQ(g_Config.FullScreen, 1);
    EXPECT_EQ(g_Config.Channels, 2);
    EXPECT_EQ(g_Config.Frequency, 22050);
    EXPECT_EQ(g_Config.TwoPlayers, 1);
    EXPECT_FLOAT_EQ(g_Config.MusicVolume, 0.25f);
    EXPECT_FLOAT_EQ(g_Config.Mouse, 0.0f);
    EXPECT_EQ(g_Config.UseMouse, 7);
    loader.SaveConfig("quillmar.cfg");
    EXPECT_NE(ReadFile("quillmar.cfg").find("FullScreen 1\r\n"), std::string::npos);
}

// Each case gives the log line its value should produce, or "" when the value is accepted.
// ScreenWidth and ScreenHeight are repaired as a pair. "99999999999" is logged as 2147483647, the
// int32 maximum, before both fall back to 640 x 480. Out-of-range floats take a value that depends
// on the case: MotionBlur 1 becomes 0.99, SoundVolume -3 becomes 0.00, inf becomes 1.00, and nan
// becomes the default 0.50.
TEST_F(ConfigTest, UnusableSettingsFallBackToTheirDefaults) {
    struct Case {
        const char* line;
        const char* logged;
    } cases[] = {
        {"ScreenWidth 0", "Setting ScreenWidth 0 ScreenHeight 480 cannot be used, taking 640 x 480\n"},
        {"ScreenHeight -480", "Setting ScreenWidth 640 ScreenHeight -480 cannot be used, taking 640 x 480\n"},
        {"BitsPerPixel 8", "Setting BitsPerPixel 8 cannot be used, taking 16\n"},
        {"Channels 6", "Setting Channels 6 cannot be used, taking 2\n"},
        {"Frequency 50", "Setting Frequency 50 cannot be used, taking 22050\n"},
        {"BitRate 24", "Setting BitRate 24 cannot be used, taking 8\n"},
        {"ScreenWidth 16385", "Setting ScreenWidth 16385 ScreenHeight 480 cannot be used, taking 640 x 480\n"},
        {"ScreenHeight 99999999999", "Setting ScreenWidth 640 ScreenHeight 2147483647 cannot be used, taking 640 x 480\n"},
        {"MusicVolume nan", "Setting MusicVolume nan cannot be used, taking 0.50\n"},
        {"SoundVolume -3", "Setting SoundVolume -3 cannot be used, taking 0.00\n"},
        {"SoundVolume inf", "Setting SoundVolume inf cannot be used, taking 1.00\n"},
        {"Mouse -1e30", "Setting Mouse -1e+30 cannot be used, taking 0.00\n"},
        {"MotionBlur 1", "Setting MotionBlur 1 cannot be used, taking 0.99\n"},
        {"MotionBlur -0.5", ""},
        {"Frequency 24000", ""},
        {"Frequency 96000", ""},
        {"Frequency 48000", ""},
        {"BitsPerPixel 24", ""},
        {"Channels 1", ""},
    };
    // Config and log are reset for every case, so the log holds only the note for this one line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        g_Config = kDefaultConfig;
        ResetLog();
        // The TwoPlayers line after the bad value shows that a rejected value does not stop the
        // read.
        WriteFile("quillmar.cfg", std::string(c.line) + "\nTwoPlayers 1\n");
        ASSERT_EQ(loader.LoadConfig("quillmar.cfg"), S_OK);
        EXPECT_EQ(ReadFile("quillmar.log"), c.logged);
        EXPECT_EQ(g_Config.TwoPlayers, 1);  // the rest of the file still counts
    }
    // Every usable value stands; a broken one is repaired by the next save.
    g_Config = kDefaultConfig;
    // In one file, ScreenWidth -1 falls back to 640 while Frequency 48000 on the next line is
    // kept.
    WriteFile("quillmar.cfg", "ScreenWidth -1\nFrequency 48000\n");
    ASSERT_EQ(loader.LoadConfig("quillmar.cfg"), S_OK);
    EXPECT_EQ(g_Config.Frequency, 48000);
    EXPECT_EQ(g_Config.ScreenWidth, 640);
}

TEST_F(ConfigTest, EmptySectionLineEndsTheRead) {
    // The "[]" line ends the read: ScreenHeight 600 after it is never applied, yet LoadConfig
    // still returns S_OK.
    WriteFile("quillmar.cfg", "ScreenWidth 800\n[]\nScreenHeight 600\n");
    ASSERT_EQ(loader.LoadConfig("quillmar.cfg"), S_OK);
    EXPECT_EQ(g_Config.ScreenWidth, 800);
    EXPECT_EQ(g_Config.ScreenHeight, 480);
}

TEST_F(ConfigTest, UnwritablePathLogsOneLine) {
    // The folder in this path does not exist. SaveConfig logs exactly one line and does not create
    // the folder.
    loader.SaveConfig("no_such_folder\\quillmar.cfg");
    EXPECT_EQ(ReadFile("quillmar.log"), "File - no_such_folder\\quillmar.cfg not found\n");
    EXPECT_FALSE(std::filesystem::exists("no_such_folder"));
}

// The repair keeps exactly the sample rates the sound layer's primary
// buffer takes.
TEST_F(ConfigTest, TheSampleRatesKeptAreThoseTheSoundLayerTakes) {
    // For each rate, FixUnusableSettings returning 0 (nothing repaired) must agree with the
    // primary buffer's SetFormat succeeding. The pairs 99/100 and 200000/200001 test both ends of
    // the range the two must share.
    IDirectSound8* sound = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &sound, nullptr), DS_OK);
    ASSERT_EQ(sound->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(sound->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    for (int32_t hz : {50, 99, 100, 11025, 24000, 44100, 96000, 200000, 200001, 1 << 30}) {
        ConfigBlock c = kDefaultConfig;
        c.Frequency = hz;
        const bool kept = FixUnusableSettings(c) == 0;
        // Stereo 8-bit PCM, so nBlockAlign is 2 and nAvgBytesPerSec is the rate times 2, for
        // example 44100 gives 88200.
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, static_cast<DWORD>(hz), 0, 2, 8, 0};
        f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
        EXPECT_EQ(kept, SUCCEEDED(primary->SetFormat(&f))) << hz;
    }
    primary->Release();
    sound->Release();
}

}  // namespace
