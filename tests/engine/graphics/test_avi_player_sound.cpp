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
#include "tests/platform/FakeD3D9.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;
constexpr double kToneRms = 0.5 / std::sqrt(2.0);

// Every OpenAL device of this process writes 16-bit stereo at 44.1 kHz into
// speakers.wav, mixing in short periods so that an onset is placed closely.
void UseWaveOutput() {
    std::ofstream out("alsoft.conf");
    out << "[general]\ndrivers=wave\nchannels=stereo\nfrequency=44100\nsample-type=int16\nhrtf=false\n"
        << "output-limiter=false\nperiod_size=256\n[wave]\nfile=" << (fs::current_path() / "speakers.wav").string()
        << "\n";
    out.close();
    setenv("ALSOFT_CONF", (fs::current_path() / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
}

// The left channel of speakers.wav, as floats.
std::vector<float> ReadOutput() {
    std::ifstream in("speakers.wav", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> left;
    for (size_t pos = 12; pos + 8 <= bytes.size();) {
        uint32_t size = bytes[pos + 4] | (bytes[pos + 5] << 8) | (bytes[pos + 6] << 16) | ((uint32_t)bytes[pos + 7] << 24);
        if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            for (size_t i = pos + 8; i + 4 <= bytes.size(); i += 4)
                left.push_back((float)(int16_t)(bytes[i] | (bytes[i + 1] << 8)) / 32768.0f);
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return left;
}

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

double Rms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0;
    to = std::min(to, s.size());
    if (to <= from) return 0;
    for (size_t i = from; i < to; ++i) sum += (double)s[i] * s[i];
    return std::sqrt(sum / (double)(to - from));
}

class AviPlayerSound : public ::testing::Test {
protected:
    void SetUp() override {
        dir = EnterTestDir();
        fs::create_directories("Data/Video");
        fs::copy_file(fs::path(QM_SOURCE_DIR) / "tests/platform/data/flashes.avi", "Data/Video/flashes.avi");
        UseWaveOutput();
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

TEST_F(AviPlayerSound, TheFilmsSoundPlaysInStepWithItsPictureAtTheSoundVolume) {
    struct Case {
        const char* label;
        bool noSound;
        float volume;  // g_Config.SoundVolume
        bool loop;
        double seconds;  // how long the film is watched
        size_t flashes;  // white flashes seen in that time
    };
    const Case cases[] = {
        {"no sound", true, 1.0f, false, 1.4, 2},
        {"full volume", false, 1.0f, false, 1.4, 2},
        {"half volume", false, 0.5f, false, 1.4, 2},
        {"looping", false, 0.75f, true, 2.5, 4},
    };
    for (const Case& c : cases) {
        // The test holds the output open itself, so that the speakers' file
        // starts now and its time can be set beside the picture's.
        const bool listen = !c.noSound;
        if (listen) {
            ASSERT_TRUE(PlatformALAcquire()) << c.label;
        }
        const Clock::time_point origin = Clock::now();
        auto since = [&] { return std::chrono::duration<double>(Clock::now() - origin).count(); };

        g_Config.SoundVolume = c.volume;
        CPAVIPlayer player;
        ASSERT_EQ(player.Open("flashes.avi", c.noSound), S_OK) << c.label;
        player.SetLoop(c.loop);
        if (c.noSound) {
            EXPECT_FALSE(PlatformALAvailable()) << c.label << ": no output is opened";
        }
        std::vector<double> lit;  // when the picture turned white
        bool white = false;
        const double start = since();
        player.Play();
        while (since() - start < c.seconds) {
            player.Update();
            auto* tex = static_cast<fake::Texture*>(player.GetTexture());
            const uint8_t* p = tex->data[0].bits.data() + 10 * tex->data[0].w * 4 + 10 * 2;
            const int red = (p[1] >> 3) * 255 / 31;  // R5G6B5
            if (!white && red > 200) lit.push_back(since());
            if (red > 200) white = true;
            if (red < 100) white = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (c.noSound) {
            EXPECT_FALSE(PlatformALAvailable()) << c.label;
        }
        player.Stop();
        if (listen) PlatformALRelease();

        ASSERT_EQ(lit.size(), c.flashes) << c.label;
        if (!listen) continue;
        std::vector<float> out = ReadOutput();
        std::vector<size_t> heard = Onsets(out);
        ASSERT_EQ(heard.size(), c.flashes) << c.label;
        const double gain = std::pow(10.0, VolumeToAttenuation(c.volume) / 2000.0);
        for (size_t i = 0; i < heard.size(); ++i) {
            const double at = (double)heard[i] / kRate;
            std::printf("%s: flash %zu seen at %.3f s, heard at %.3f s\n", c.label, i, lit[i], at);
            EXPECT_NEAR(at, lit[i], 0.05) << c.label << ", flash " << i;
            // The middle of the flash, away from its edges.
            const double level = Rms(out, heard[i] + kRate / 20, heard[i] + kRate * 3 / 20);
            EXPECT_NEAR(level / kToneRms, gain, 0.05) << c.label << ", flash " << i;
        }
        // Silent between the flashes and after the film.
        EXPECT_LT(Rms(out, heard[0] + kRate * 25 / 100, heard[1] - kRate / 20), 0.005) << c.label;
    }
}

}  // namespace
