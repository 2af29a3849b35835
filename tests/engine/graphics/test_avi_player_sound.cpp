// CPAVIPlayer with the film's own sound, heard through OpenAL Soft's "wave"
// output, which writes what would reach the speakers into a file in real
// time, while the picture goes into the recording device's texture. The
// film (tools/filmgen/filmgen.py --flashes) is white from 0.4 to 0.6 s and
// from 0.8 to 1.0 s and sounds a half-scale tone exactly then, so each
// flash can be found both on the screen and in the speakers.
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
#include "tests/TestDir.h"
#include "tests/support/SpeakerOutput.h"
#include "tests/platform/graphics/FakeD3D9.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;
constexpr double kToneRms = 0.5 / std::sqrt(2.0);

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

class AviPlayerSound : public ::testing::Test {
protected:
    void SetUp() override {
        dir = EnterTestDir();
        fs::create_directories("Data/Video");
        fs::copy_file(fs::path(QM_SOURCE_DIR) / "tests/platform/data/flashes.avi", "Data/Video/flashes.avi");
        UseWaveOutput(256);
        fake::Install();
        g_Config = kDefaultConfig;
        ResetLog();
        ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    }
    void TearDown() override {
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

// What one showing of the film gave, in seconds from the opening of the
// output: each flash lies between the last poll that still showed dark and
// the first that showed white; the longest pause between two polls; how
// long the output took to open; what
// reached the speakers; and how far the speakers' file had grown at each
// poll (time, bytes).
struct Showing {
    std::vector<std::pair<double, double>> lit;
    double longestPause = 0.0;
    double opening = 0.0;  // how long the output took to open
    std::vector<float> out;
    size_t dataStart = 0;
    std::vector<std::pair<double, uintmax_t>> written;
};

// How far the speakers' file fell behind the clock at worst. The wave
// output mixes on the clock and writes in blocks; when its thread is held
// up on a busy machine it mixes the blocks it missed at once, so that
// whatever the player did meanwhile lands early in the file.
double LongestBehind(const Showing& s) {
    double behind = 0.0;
    for (const auto& w : s.written) {
        const double samples = w.second > s.dataStart ? (double)(w.second - s.dataStart) / 4 : 0.0;
        behind = std::max(behind, w.first - samples / kRate);
    }
    return behind;
}

void Show(const Case& c, Showing* s) {
    // The test holds the output open itself, so that the speakers' file
    // starts now and its time can be set beside the picture's.
    // The file starts somewhere during the opening, so the opening must be
    // quick for the two clocks to be set side by side.
    const bool listen = !c.noSound;
    const Clock::time_point opening = Clock::now();
    if (listen) {
        ASSERT_TRUE(PlatformALAcquire()) << c.label;
    }
    const Clock::time_point origin = Clock::now();
    s->opening = std::chrono::duration<double>(origin - opening).count();
    auto since = [&] { return std::chrono::duration<double>(Clock::now() - origin).count(); };
    g_Config.SoundVolume = c.volume;
    {
        CPAVIPlayer player;
        ASSERT_EQ(player.Open("flashes.avi", c.noSound), S_OK) << c.label;
        player.SetLoop(c.loop);
        if (c.noSound) {
            EXPECT_FALSE(PlatformALAvailable()) << c.label << ": no output is opened";
        }
        bool white = false;
        const double start = since();
        double last = start;
        player.Play();
        while (last - start < c.seconds) {
            player.Update();
            auto* tex = static_cast<fake::Texture*>(player.GetTexture());
            const uint8_t* p = tex->data[0].bits.data() + 10 * tex->data[0].w * 4 + 10 * 2;
            const int red = (p[1] >> 3) * 255 / 31;  // R5G6B5
            const double now = since();
            if (!white && red > 200) s->lit.push_back({last, now});
            if (red > 200) white = true;
            if (red < 100) white = false;
            s->longestPause = std::max(s->longestPause, now - last);
            std::error_code error;
            if (listen) s->written.push_back({now, fs::file_size("speakers.wav", error)});
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (c.noSound) {
            EXPECT_FALSE(PlatformALAvailable()) << c.label;
        }
        player.Stop();
    }
    if (listen) {
        PlatformALRelease();
        s->out = ReadWaveOutput(&s->dataStart);
    }
}

TEST_F(AviPlayerSound, TheFilmsSoundPlaysInStepWithItsPictureAtTheSoundVolume) {
    const Case cases[] = {
        {"no sound", true, 1.0f, false, 1.4, 2},
        {"full volume", false, 1.0f, false, 1.4, 2},
        {"half volume", false, 0.5f, false, 1.4, 2},
        {"looping", false, 0.75f, true, 2.5, 4},
    };
    for (const Case& c : cases) {
        // On a busy machine the test itself may be held up long enough to
        // miss a flash or to see it late, and so may the wave output: such a
        // showing is watched again.
        Showing s;
        std::vector<size_t> heard;
        for (int attempt = 0; attempt < 4; ++attempt) {
            s = Showing{};
            Show(c, &s);
            if (HasFatalFailure()) return;
            heard = Onsets(s.out);
            const double late = LongestBehind(s);
            if (s.lit.size() == c.flashes && s.longestPause < 0.1 && late < 0.1 && s.opening < 0.03) break;
            std::printf("%s: the test was held up for %.0f ms, the output for %.0f ms, its opening took %.0f ms; "
                        "watching again\n",
                        c.label, s.longestPause * 1000, late * 1000, s.opening * 1000);
        }
        ASSERT_EQ(s.lit.size(), c.flashes) << c.label;
        if (c.noSound) continue;
        ASSERT_EQ(heard.size(), c.flashes) << c.label;
        const double gain = std::pow(10.0, VolumeToAttenuation(c.volume) / 2000.0);
        for (size_t i = 0; i < heard.size(); ++i) {
            const double at = (double)heard[i] / kRate;
            std::printf("%s: flash %zu seen between %.3f and %.3f s, heard at %.3f s\n", c.label, i, s.lit[i].first,
                        s.lit[i].second, at);
            EXPECT_GT(at, s.lit[i].first - 0.05) << c.label << ", flash " << i;
            EXPECT_LT(at, s.lit[i].second + 0.05) << c.label << ", flash " << i;
            // The middle of the flash, away from its edges.
            const double level = Rms(s.out, heard[i] + kRate / 20, heard[i] + kRate * 3 / 20);
            EXPECT_NEAR(level / kToneRms, gain, 0.05) << c.label << ", flash " << i;
        }
        // Silent between the flashes.
        EXPECT_LT(Rms(s.out, heard[0] + kRate * 25 / 100, heard[1] - kRate / 20), 0.005) << c.label;
    }
}

}  // namespace
