// Music and sounds played for real through OpenAL Soft. Where the output is
// measured, OpenAL Soft's "wave" backend writes what would reach the
// speakers into a file, in real time.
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

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

void SleepUntil(Clock::time_point t) { std::this_thread::sleep_until(t); }

TEST(RealMusic, LevelFollowsTheVolumeCurve) {
    EnterTestDir();
    UseWaveOutput();
    InstallTrack("tone440.mp3", "tone.mp3");
    ResetLog();
    {
        CKMusic music;
        music.SetVolume(1.0f);
        ASSERT_EQ(music.Load("TONE.mp3", false), S_OK);  // names are found whatever their case
        Clock::time_point start = Clock::now();
        music.Run();
        SleepUntil(start + std::chrono::milliseconds(1000));
        music.SetVolume(0.5f);  // -437: x 0.605
        SleepUntil(start + std::chrono::milliseconds(2000));
        music.SetVolume(0.25f);  // -2214: x 0.078
        SleepUntil(start + std::chrono::milliseconds(2800));
    }
    std::vector<float> out = ReadWaveOutput();
    ASSERT_GT(out.size(), 44100u * 2);
    size_t onset = Onset(out, 0.02f);
    ASSERT_LT(onset, 44100u / 2) << "the music started late";
    auto window = [&](double from, double to) {
        return Rms(out, onset + (size_t)(from * 44100), onset + (size_t)(to * 44100));
    };
    double full = window(0.3, 0.85);
    double half = window(1.3, 1.85);
    double quarter = window(2.3, 2.7);
    // A half-scale sine: RMS 0.35 at full volume (the mono source is spread
    // over both speakers, so allow for the pan law).
    std::printf("music level: full %.4f, at 0.5 %.4f (x%.4f), at 0.25 %.4f (x%.4f)\n", full, half, half / full,
                quarter, quarter / full);
    EXPECT_GT(full, 0.15);
    EXPECT_NEAR(half / full, std::pow(10.0, -437 / 2000.0), 0.03);
    EXPECT_NEAR(quarter / full, std::pow(10.0, -2214 / 2000.0), 0.01);
    EXPECT_EQ(std::ifstream("quillmar.log").peek(), std::ifstream::traits_type::eof());
}

TEST(RealMusic, FadeInRisesOverAThirdOfASecond) {
    EnterTestDir();
    UseWaveOutput();
    InstallTrack("tone440.mp3", "tone.mp3");
    {
        CKMusic music;
        music.SetVolume(1.0f);
        ASSERT_EQ(music.Play("tone.mp3", true), S_OK);
        // The first update of the frame puts the level to the start of the
        // fade at once.
        g_FrameDelta = 0.0f;
        music.Update();
        Clock::time_point start = Clock::now(), last = start;
        while (Clock::now() - start < std::chrono::milliseconds(1200)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Clock::time_point now = Clock::now();
            g_FrameDelta = std::chrono::duration<float>(now - last).count();
            last = now;
            music.Update();
        }
        EXPECT_FLOAT_EQ(music.GetFadeLevel(), 1.0f);
    }
    std::vector<float> out = ReadWaveOutput();
    // The first tenth of a second is still near silence.
    double early = Rms(out, 0, 44100 / 10);
    double late = Rms(out, 44100 * 6 / 10, 44100);
    EXPECT_GT(late, 0.15);
    EXPECT_LT(early, late * 0.25);
}

TEST(RealMusic, GameTracksDecode) {
    EnterTestDir();
    UseNullOutput();
    fs::current_path(QM_SOURCE_DIR "/data/..");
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

TEST(RealSound, SoundPlaysAndEnds) {
    EnterTestDir();
    UseWaveOutput();
    ResetLog();
    fs::create_directories("Data/Sounds");
    // 0.25 s of a 8-bit 1 kHz square wave.
    std::vector<uint8_t> samples(22050 / 4);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = ((i / 11) % 2) ? 200 : 56;
    WaveBuilder::Save("Data/Sounds/blip.wav", WaveBuilder().Format(1, 1, 22050, 8).Chunk("data", samples).Build());
    g_Config = kDefaultConfig;
    {
        CKAudio audio;
        ASSERT_EQ(audio.Init(nullptr), S_OK);
        CKSound* sound = audio.LoadSound("blip.wav", FALSE, false);
        ASSERT_FALSE(sound->IsSilent());
        g_Config.SoundVolume = 1.0f;
        audio.SetSoundVolume();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(sound->Play(0, 0), S_OK);
        EXPECT_TRUE(sound->IsPlaying());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(sound->IsPlaying());
        // Played again from the start.
        ASSERT_EQ(sound->Play(0, DSBPLAY_LOOPING), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_TRUE(sound->IsPlaying());
        sound->Stop();
        EXPECT_FALSE(sound->IsPlaying());
    }
    std::vector<float> out = ReadWaveOutput();
    size_t onset = Onset(out, 0.05f);
    ASSERT_LT(onset, out.size());
    // It starts after the 200 ms pause and sounds for about a quarter second.
    EXPECT_NEAR((double)onset / 44100.0, 0.2, 0.08);
    EXPECT_GT(Rms(out, onset, onset + 44100 / 5), 0.2);
    // Silent between its end and the second start 0.5 s after the first.
    EXPECT_LT(Rms(out, onset + 44100 * 32 / 100, onset + 44100 * 45 / 100), 0.01);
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
    EXPECT_EQ(sound->Play(0, 0), S_OK);
    EXPECT_TRUE(sound->IsPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(sound->IsPlaying());  // 0.1 s of sound, timed on the clock

    CKMusic music;
    ASSERT_EQ(music.Play("tone.mp3", false), S_OK);
    EXPECT_TRUE(music.IsPlaying());
}

}  // namespace
