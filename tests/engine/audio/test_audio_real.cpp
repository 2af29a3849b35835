// Music and sounds played for real through OpenAL Soft. What is heard is
// measured on a loopback output, in the samples mixed; one test per service
// plays through OpenAL Soft's "wave" backend, which writes what would reach
// the speakers into a file in real time, for the wiring to a device.
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>
#include "tests/TestDir.h"
#include "tests/support/SpeakerOutput.h"
#include "WaveBuilder.h"
#include "engine/audio/KAudio.h"
#include "engine/audio/KMusic.h"
#include "engine/audio/KSound.h"
#include "engine/core/KConfig.h"
#include "engine/core/KFrameClock.h"
#include "engine/core/KLog.h"
#include "platform/audio/DShow.h"
#include "tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRate = MixedOutput::kRate;

void UseNullOutput() { setenv("ALSOFT_DRIVERS", "null", 1); }

size_t Onset(const std::vector<float>& s, float threshold) {
    for (size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > threshold) return i;
    return s.size();
}

void InstallTrack(const char* fixture, const char* name) {
    fs::create_directories("Data/Music");
    fs::copy_file(std::string(QM_SOURCE_DIR) + "/tests/platform/data/" + fixture, std::string("Data/Music/") + name,
                  fs::copy_options::overwrite_existing);
}

// Polls until done() holds; false once the limit (far beyond what it
// takes on an idle machine) has passed.
template <typename Done>
bool WaitUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The curve is measured on a loopback output: the volume changes after
// exactly one and two seconds of sound mixed.
TEST(RealMusic, LevelFollowsTheVolumeCurve) {
    EnterTestDir();
    InstallTrack("tone440.mp3", "tone.mp3");
    ResetLog();
    MixedOutput mix;
    ASSERT_TRUE(mix.IsOpen());
    {
        CKMusic music;
        music.SetVolume(1.0f);
        ASSERT_EQ(music.Load("TONE.mp3", false), S_OK);  // names are found whatever their case
        music.Run();
        mix.Mix(1.0);
        music.SetVolume(0.5f);  // -437: x 0.605
        mix.Mix(1.0);
        music.SetVolume(0.25f);  // -2214: x 0.078
        mix.Mix(0.8);
    }
    const std::vector<float>& out = mix.Left();
    size_t onset = Onset(out, 0.02f);
    ASSERT_LT(onset, (size_t)kRate / 20) << "the music started late";
    auto window = [&](double from, double to) { return Rms(out, (size_t)(from * kRate), (size_t)(to * kRate)); };
    double full = window(0.3, 0.95);
    double half = window(1.05, 1.95);
    double quarter = window(2.05, 2.75);
    // A half-scale sine: RMS 0.35 at full volume (the mono source is spread
    // over both speakers, so allow for the pan law).
    std::printf("music level: full %.4f, at 0.5 %.4f (x%.4f), at 0.25 %.4f (x%.4f)\n", full, half, half / full,
                quarter, quarter / full);
    EXPECT_GT(full, 0.15);
    EXPECT_NEAR(half / full, std::pow(10.0, -437 / 2000.0), 0.01);
    EXPECT_NEAR(quarter / full, std::pow(10.0, -2214 / 2000.0), 0.005);
    EXPECT_EQ(std::ifstream("quillmar.log").peek(), std::ifstream::traits_type::eof());
}

// The frames are as long as the sound mixed between them, a hundredth of a
// second each.
TEST(RealMusic, FadeInRisesOverAThirdOfASecond) {
    EnterTestDir();
    InstallTrack("tone440.mp3", "tone.mp3");
    MixedOutput mix;
    ASSERT_TRUE(mix.IsOpen());
    {
        CKMusic music;
        music.SetVolume(1.0f);
        ASSERT_EQ(music.Play("tone.mp3", true), S_OK);
        // The first update of the frame puts the level to the start of the
        // fade at once.
        g_FrameDelta = 0.0f;
        music.Update();
        for (int frame = 0; frame < 120; ++frame) {
            mix.MixFrames(kRate / 100);
            g_FrameDelta = 0.01f;
            music.Update();
        }
        EXPECT_FLOAT_EQ(music.GetFadeLevel(), 1.0f);
    }
    const std::vector<float>& out = mix.Left();
    auto level = [&](double from, double to) { return Rms(out, (size_t)(from * kRate), (size_t)(to * kRate)); };
    const double full = level(0.6, 1.2);
    ASSERT_GT(full, 0.15);
    // Near silence for the first tenth of a second, then rising (the level
    // is set once a frame), full from a third of a second on.
    struct Case {
        double from, to, gain, tolerance;
    } cases[] = {{0.0, 0.1, 0.04, 0.04}, {0.19, 0.21, 0.69, 0.06}, {0.24, 0.26, 0.91, 0.04}, {0.37, 0.6, 1.0, 0.02}};
    for (const Case& c : cases) {
        std::printf("fade-in: %.2f to %.2f s at x%.3f\n", c.from, c.to, level(c.from, c.to) / full);
        EXPECT_NEAR(level(c.from, c.to) / full, c.gain, c.tolerance) << c.from << " to " << c.to << " s";
    }
}

// The wiring to a real device, on OpenAL Soft's wave output: the track is
// heard while it plays. Waits are generous, as a busy machine may hold the
// output up for long.
TEST(RealMusic, PlaysThroughTheDevice) {
    EnterTestDir();
    UseWaveOutput();
    InstallTrack("tone440.mp3", "tone.mp3");
    ResetLog();
    {
        CKMusic music;
        music.SetVolume(1.0f);
        ASSERT_EQ(music.Load("tone.mp3", false), S_OK);
        music.Run();
        EXPECT_TRUE(music.IsPlaying());
        EXPECT_TRUE(WaitUntil([] { return ReadWaveOutput().size() > (size_t)kRate; }));
    }
    std::vector<float> out = ReadWaveOutput();
    EXPECT_GT(Rms(out, 0, out.size()), 0.1);
    EXPECT_EQ(std::ifstream("quillmar.log").peek(), std::ifstream::traits_type::eof());
}

TEST(RealMusic, GameTracksDecode) {
    EnterTestDir();
    UseNullOutput();
    // The shipped tracks are read through links in the scratch folder: the
    // working folder stays out of the source tree.
    fs::create_directory("Data");
    testfiles::LinkTree(QM_SOURCE_DIR "/data/music", "Data/Music");
    for (const char* name : {"harbolenta.mp3", "dtf.mp3", "epicwin.mp3", "WINTERCHIME.mp3"}) {
        IGraphBuilder* graph = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        std::wstring path = L"Data\\Music\\" + std::wstring(name, name + std::strlen(name));
        EXPECT_EQ(graph->RenderFile(path.c_str(), nullptr), S_OK) << name;
        IMediaPosition* position = nullptr;
        ASSERT_EQ(graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position)), S_OK);
        REFTIME length = 0;
        EXPECT_EQ(position->get_Duration(&length), S_OK);
        EXPECT_GT(length, 15.0) << name;
        EXPECT_LT(length, 60.0) << name;
        position->Release();
        graph->Release();
    }
}

TEST(RealMusic, MissingTrackIsReportedAndTheGameGoesOn) {
    EnterTestDir();
    UseNullOutput();
    ResetLog();
    CKMusic music;
    EXPECT_EQ(music.Play("nothing.mp3", true), VFW_E_NOT_FOUND);
    g_FrameDelta = 0.1f;
    music.Update();
    std::ifstream in("quillmar.log");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("DXError if .\\KMUSIC on line 86\nVFW_E_NOT_FOUND\n"), std::string::npos) << log.str();
}

// A quarter second of a 1 kHz square wave, 8-bit at 22.05 kHz, as
// Data/Sounds/blip.wav.
void SaveBlip() {
    fs::create_directories("Data/Sounds");
    std::vector<uint8_t> samples(22050 / 4);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = ((i / 11) % 2) ? 200 : 56;
    WaveBuilder::Save("Data/Sounds/blip.wav", WaveBuilder().Format(1, 1, 22050, 8).Chunk("data", samples).Build());
}

// Starts the audio with the sound volume at full and loads blip.wav; null
// (with the failure reported) when either fails.
CKSound* LoadBlipAtFullVolume(CKAudio& audio) {
    g_Config = kDefaultConfig;
    EXPECT_EQ(audio.Init(nullptr), S_OK);
    CKSound* sound = audio.LoadSound("blip.wav", FALSE, false);
    EXPECT_TRUE(sound && !sound->IsSilent());
    if (!sound || sound->IsSilent()) return nullptr;
    g_Config.SoundVolume = 1.0f;
    audio.SetSoundVolume();
    return sound;
}

TEST(RealSound, SoundPlaysAndEnds) {
    EnterTestDir();
    ResetLog();
    SaveBlip();
    MixedOutput mix;
    ASSERT_TRUE(mix.IsOpen());
    {
        CKAudio audio;
        CKSound* sound = LoadBlipAtFullVolume(audio);
        ASSERT_TRUE(sound);
        mix.Mix(0.2);
        ASSERT_EQ(sound->Play(0, 0), S_OK);
        EXPECT_TRUE(sound->IsPlaying());
        mix.Mix(0.2);
        EXPECT_TRUE(sound->IsPlaying()) << "a quarter second long";
        mix.Mix(0.1);
        EXPECT_FALSE(sound->IsPlaying());
        // Played again from the start, at 0.7 s.
        mix.Mix(0.2);
        ASSERT_EQ(sound->Play(0, DSBPLAY_LOOPING), S_OK);
        mix.Mix(0.4);
        EXPECT_TRUE(sound->IsPlaying());
        sound->Stop();
        EXPECT_FALSE(sound->IsPlaying());
        mix.Mix(0.1);
    }
    const std::vector<float>& out = mix.Left();
    size_t onset = Onset(out, 0.05f);
    ASSERT_LT(onset, out.size());
    // It starts after the 200 ms pause and sounds for a quarter second.
    EXPECT_NEAR((double)onset / kRate, 0.2, 0.01);
    EXPECT_GT(Rms(out, onset, onset + kRate / 4 - kRate / 100), 0.2);
    // Silent between its end and the second start 0.5 s after the first,
    // looping on past its length, and silent once stopped.
    EXPECT_LT(Rms(out, onset + kRate * 26 / 100, onset + kRate * 49 / 100), 0.01);
    EXPECT_NEAR((double)Onset(std::vector<float>(out.begin() + onset + kRate * 26 / 100, out.end()), 0.05f) / kRate,
                0.24, 0.01);
    EXPECT_GT(Rms(out, onset + kRate * 51 / 100, onset + kRate * 89 / 100), 0.2);
    EXPECT_LT(Rms(out, onset + kRate * 91 / 100, out.size()), 0.01);
}

// The wiring to a real device, on OpenAL Soft's wave output: the sound
// plays, ends by itself, and was heard.
TEST(RealSound, PlaysThroughTheDevice) {
    EnterTestDir();
    UseWaveOutput();
    ResetLog();
    SaveBlip();
    {
        CKAudio audio;
        CKSound* sound = LoadBlipAtFullVolume(audio);
        ASSERT_TRUE(sound);
        ASSERT_EQ(sound->Play(0, 0), S_OK);
        EXPECT_TRUE(sound->IsPlaying());
        EXPECT_TRUE(WaitUntil([&] { return !sound->IsPlaying(); }));
    }
    std::vector<float> out = ReadWaveOutput();
    size_t onset = Onset(out, 0.05f);
    ASSERT_LT(onset, out.size());
    EXPECT_GT(Rms(out, onset, onset + kRate / 5), 0.2);
}

TEST(RealSound, WithoutAnOutputDeviceEverythingIsSilentButWorks) {
    EnterTestDir();
    setenv("ALSOFT_DRIVERS", "no_such_backend", 1);
    fs::create_directories("Data/Sounds");
    WaveBuilder::Save("Data/Sounds/click.wav", WaveBuilder().Format(1, 1, 22050, 16).Chunk("data", Ramp(4410)).Build());
    InstallTrack("tone440.mp3", "tone.mp3");
    CKAudio audio;
    ASSERT_EQ(audio.Init(nullptr), S_OK);
    CKSound* sound = audio.LoadSound("click.wav", FALSE, false);
    ASSERT_FALSE(sound->IsSilent());
    // Looped, it plays however long the machine takes, until stopped.
    EXPECT_EQ(sound->Play(0, DSBPLAY_LOOPING), S_OK);
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_EQ(sound->Stop(), S_OK);
    EXPECT_FALSE(sound->IsPlaying());
    // Once, its 0.1 s (timed on the clock) come to an end by themselves.
    EXPECT_EQ(sound->Play(0, 0), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return !sound->IsPlaying(); }));

    CKMusic music;
    ASSERT_EQ(music.Play("tone.mp3", false), S_OK);
    EXPECT_TRUE(music.IsPlaying());
}

}  // namespace
