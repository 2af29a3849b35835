// What OpenAL Soft would send to the speakers, caught two ways: its "wave"
// output writes the mix into speakers.wav in the working folder, in real
// time, for the tests of the wiring to a real device; a loopback output
// mixes only when asked, so that tests of music, sounds and film sound
// measure what is heard in the samples mixed, whatever the machine's load.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "platform/audio/DShowAL.h"

inline constexpr char kSpeakerOutput[] = "speakers.wav";

// Every OpenAL device this process opens from now on writes 16-bit stereo at
// 44.1 kHz into speakers.wav. A period size (in sample frames, 0 for the
// library's own) makes the mix place an onset more closely.
inline void UseWaveOutput(int periodSize = 0) {
    namespace fs = std::filesystem;
    const std::string conf = (fs::current_path() / "alsoft.conf").string();
    std::ofstream out(conf);
    out << "[general]\ndrivers=wave\nchannels=stereo\nfrequency=44100\nsample-type=int16\nhrtf=false\n"
        << "output-limiter=false\n";
    if (periodSize > 0) out << "period_size=" << periodSize << "\n";
    out << "[wave]\nfile=" << (fs::current_path() / kSpeakerOutput).string() << "\n";
    out.close();
    fs::remove(kSpeakerOutput);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
}

// The left channel of speakers.wav as floats; dataStart, when given, is where
// its samples start in the file.
inline std::vector<float> ReadWaveOutput(size_t* dataStart = nullptr) {
    std::ifstream in(kSpeakerOutput, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> left;
    for (size_t pos = 12; pos + 8 <= bytes.size();) {
        uint32_t size = bytes[pos + 4] | (bytes[pos + 5] << 8) | (bytes[pos + 6] << 16) | ((uint32_t)bytes[pos + 7] << 24);
        if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            if (dataStart) *dataStart = pos + 8;
            // The size may not have been patched yet: take what is there.
            for (size_t i = pos + 8; i + 4 <= bytes.size(); i += 4)
                left.push_back((float)(int16_t)(bytes[i] | (bytes[i + 1] << 8)) / 32768.0f);
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return left;
}

// The root mean square of samples [from, to), 0 for an empty range.
inline double Rms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0;
    to = std::min(to, s.size());
    if (to <= from) return 0;
    for (size_t i = from; i < to; ++i) sum += (double)s[i] * s[i];
    return std::sqrt(sum / (double)(to - from));
}

// While one lives, the shared OpenAL output is a loopback device that it
// holds open, and the sound's time is the number of samples mixed: a test
// mixes a stretch, acts, and mixes the next. Open the output before the
// players that use it, so that they share it.
class MixedOutput {
public:
    static constexpr int kRate = kPlatformALLoopbackRate;
    MixedOutput() {
        PlatformALUseLoopback(true);
        m_Open = PlatformALAcquire();
    }
    ~MixedOutput() {
        PlatformALRelease();
        PlatformALUseLoopback(false);
    }
    MixedOutput(const MixedOutput&) = delete;
    MixedOutput& operator=(const MixedOutput&) = delete;

    // Whether a loopback output could be opened and mixes.
    bool IsOpen() { return m_Open && PlatformALRender(nullptr, 0); }
    // Mixes the next `frames` sample frames; keeps their left channel.
    void MixFrames(size_t frames) {
        std::vector<float> stereo(frames * 2);
        PlatformALRender(stereo.data(), (int)frames);
        for (size_t i = 0; i < frames; ++i) m_Left.push_back(stereo[i * 2]);
    }
    // Mixes the next `seconds`, to the nearest sample frame.
    void Mix(double seconds) { MixFrames((size_t)std::lround(seconds * kRate)); }
    // Seconds mixed so far: the time the output has played.
    double Seconds() const { return (double)m_Left.size() / kRate; }
    // The left channel of everything mixed.
    const std::vector<float>& Left() const { return m_Left; }

private:
    bool m_Open = false;
    std::vector<float> m_Left;
};
