// CPAVIPlayer with the film's own sound, mixed on a loopback output while
// the picture goes into the recording device's texture. The film's clock
// is the sound mixed so far, so that picture and sound are compared in
// the same time whatever the machine's load. The film
// (tools/filmgen/filmgen.py --flashes) is white from 0.4 to 0.6 s and from
// 0.8 to 1.0 s and sounds a half-scale tone exactly then, so each flash can
// be found both on the screen and in the speakers. One more showing goes
// through OpenAL Soft's "wave" output, a real device writing what would
// reach the speakers into a file, for the wiring.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/audio/KMusic.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/PAVIPlayer.h"
#include "platform/audio/DShowAL.h"
#include "platform/video/DShowVideo.h"
#include "tests/TestDir.h"
#include "tests/support/SpeakerOutput.h"
#include "tests/platform/graphics/FakeD3D9.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = MixedOutput::kRate;
constexpr double kToneRms = 0.5 / std::sqrt(2.0);
// How far the film's clock moves between two looks at the picture.
constexpr double kStep = 0.01;

double g_Now = 0.0;
double FilmClock() { return g_Now; }

// Where the tone starts after at least 50 ms of silence, in samples.
std::vector<size_t> Onsets(const std::vector<float>& s) {
    std::vector<size_t> onsets;
    size_t quiet = kRate;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::fabs(s[i]) > 0.02f) {
            if (quiet >= kRate / 20) onsets.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

// Whether the film's picture is white where the flashes are.
bool ShowsWhite(const CPAVIPlayer& player) {
    auto* tex = static_cast<fake::Texture*>(player.GetTexture());
    const uint8_t* p = tex->data[0].bits.data() + 10 * tex->data[0].w * 4 + 10 * 2;
    return (p[1] >> 3) * 255 / 31 > 200;  // R5G6B5
}

class AviPlayerSound : public ::testing::Test {
protected:
    void SetUp() override {
        dir = EnterTestDir();
        fs::create_directories("Data/Video");
        fs::copy_file(fs::path(QM_SOURCE_DIR) / "tests/platform/data/flashes.avi", "Data/Video/flashes.avi");
        fake::Install();
        g_Config = kDefaultConfig;
        ResetLog();
        g_Now = 0.0;
        ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    }
    void TearDown() override {
        PlatformSetVideoClock(nullptr);
        g_Graphics.Release();
        fake::Uninstall();
        ASSERT_EQ(0, chdir(QM_TEST_WORK_DIR));
        fs::remove_all(dir);
    }
    fs::path dir;
};

struct Case {
    const char* label;
    bool noSound;
    float volume;  // g_Config.SoundVolume
    bool loop;
    double seconds;  // how long the film is watched
    size_t flashes;  // white flashes seen in that time
};

// What one showing of the film gave: when each flash was first seen on the
// film's clock, and what was mixed for the speakers meanwhile.
struct Showing {
    std::vector<double> lit;
    std::vector<float> out;
};

// Shows the film on the loopback output, the film's clock moving with the
// sound mixed (or, without sound, by the same steps).
void Show(const Case& c, Showing* s) {
    std::unique_ptr<MixedOutput> mix;
    if (!c.noSound) {
        mix = std::make_unique<MixedOutput>();
        ASSERT_TRUE(mix->IsOpen()) << c.label;
    }
    g_Now = 0.0;
    PlatformSetVideoClock(FilmClock);
    g_Config.SoundVolume = c.volume;
    {
        CPAVIPlayer player;
        ASSERT_EQ(player.Open("flashes.avi", c.noSound), S_OK) << c.label;
        player.SetLoop(c.loop);
        if (c.noSound) {
            EXPECT_FALSE(PlatformALAvailable()) << c.label << ": no output is opened";
        }
        bool white = false;
        player.Play();
        for (int step = 0; step * kStep < c.seconds; ++step) {
            player.Update();
            if (!white && ShowsWhite(player)) s->lit.push_back(g_Now);
            white = ShowsWhite(player);
            if (mix) {
                mix->MixFrames(kRate / 100);
                g_Now = mix->Seconds();
            } else {
                g_Now = (step + 1) * kStep;
            }
        }
        if (c.noSound) {
            EXPECT_FALSE(PlatformALAvailable()) << c.label;
        }
        player.Stop();
    }
    if (mix) s->out = mix->Left();
}

TEST_F(AviPlayerSound, TheFilmsSoundPlaysInStepWithItsPictureAtTheSoundVolume) {
    const Case cases[] = {
        {"no sound", true, 1.0f, false, 1.4, 2},
        {"full volume", false, 1.0f, false, 1.4, 2},
        {"half volume", false, 0.5f, false, 1.4, 2},
        {"looping", false, 0.75f, true, 2.5, 4},
    };
    for (const Case& c : cases) {
        Showing s;
        Show(c, &s);
        if (HasFatalFailure()) return;
        ASSERT_EQ(s.lit.size(), c.flashes) << c.label;
        if (c.noSound) continue;
        const std::vector<size_t> heard = Onsets(s.out);
        ASSERT_EQ(heard.size(), c.flashes) << c.label;
        const double gain = std::pow(10.0, VolumeToAttenuation(c.volume) / 2000.0);
        for (size_t i = 0; i < heard.size(); ++i) {
            const double at = (double)heard[i] / kRate;
            std::printf("%s: flash %zu seen at %.3f s, heard at %.3f s\n", c.label, i, s.lit[i], at);
            // Seen at the first look once it is due, heard from its sample.
            EXPECT_GT(at, s.lit[i] - kStep - 0.005) << c.label << ", flash " << i;
            EXPECT_LT(at, s.lit[i] + 0.005) << c.label << ", flash " << i;
            // The middle of the flash, away from its edges.
            const double level = Rms(s.out, heard[i] + kRate / 20, heard[i] + kRate * 3 / 20);
            EXPECT_NEAR(level / kToneRms, gain, 0.02) << c.label << ", flash " << i;
        }
        // Silent between the flashes.
        EXPECT_LT(Rms(s.out, heard[0] + kRate * 25 / 100, heard[1] - kRate / 20), 0.005) << c.label;
    }
}

// The wiring to a real device: the film plays through OpenAL Soft's wave
// output on the real clock, its flashes are seen and its tone is heard at
// full volume. How the two line up in time is left to the loopback test:
// on a busy machine the output and the test are held up at will.
TEST_F(AviPlayerSound, TheFilmsSoundReachesTheDevice) {
    UseWaveOutput();
    g_Config.SoundVolume = 1.0f;
    size_t seen = 0;
    {
        CPAVIPlayer player;
        ASSERT_EQ(player.Open("flashes.avi", false), S_OK);
        EXPECT_TRUE(PlatformALAvailable());
        bool white = false;
        player.Play();
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
        while (player.IsPlaying() && Clock::now() < limit) {
            player.Update();
            if (!white && ShowsWhite(player)) ++seen;
            white = ShowsWhite(player);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(player.IsPlaying()) << "the film ends by itself";
        player.Stop();
    }
    EXPECT_GE(seen, 1u);
    const std::vector<float> out = ReadWaveOutput();
    const std::vector<size_t> heard = Onsets(out);
    ASSERT_GE(heard.size(), 1u);
    const double level = Rms(out, heard[0] + kRate / 20, heard[0] + kRate * 3 / 20);
    EXPECT_NEAR(level / kToneRms, 1.0, 0.1);
}

}  // namespace
