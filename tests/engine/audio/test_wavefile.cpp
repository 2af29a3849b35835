// CKWaveFile: reading the layouts found in real files, refusing bad ones,
// and writing files that read back.
#include <gtest/gtest.h>
#include <filesystem>
#include "tests/TestDir.h"
#include "WaveBuilder.h"
#include "engine/audio/KWaveFile.h"
#include "platform/audio/DSound8.h"

namespace {

// The default 7-byte chunk does not divide evenly into the frame sizes tested, so reads that end
// mid-frame get exercised; reading stops at the first call returning 0 bytes.
std::vector<uint8_t> ReadAll(CKWaveFile& w, DWORD chunk = 7) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
        DWORD got = 0;
        EXPECT_EQ(w.Read(buffer.data(), chunk, &got), S_OK);
        if (got == 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

// One wave layout: sample format, whether a LIST chunk sits between fmt and data, whether a junk
// chunk comes before fmt, and the data length.
struct LayoutCase {
    const char* name;
    uint16_t bits;
    uint16_t channels;
    bool listBeforeData;
    bool oddChunkFirst;
    size_t dataBytes;
};

class WaveLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WaveLayouts, FormatAndDataAreRead) {
    const LayoutCase& c = GetParam();
    WaveBuilder b;
    if (c.oddChunkFirst) b.Chunk("junk", {1, 2, 3});  // odd size, with its pad byte
    b.Format(1, c.channels, 22050, c.bits);
    // An 18-byte LIST chunk between fmt and data must be skipped to reach the samples.
    if (c.listBeforeData) b.Chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 5, 0, 0, 0, 'q', 'm', 'x', 'y', 0, 0});
    std::vector<uint8_t> samples = Ramp(c.dataBytes);
    b.Chunk("data", samples);
    std::vector<uint8_t> file = b.Build();

    CKWaveFile w;
    ASSERT_EQ(w.OpenFromMemory(file.data(), (DWORD)file.size()), S_OK);
    ASSERT_NE(w.GetFormat(), nullptr);
    EXPECT_EQ(w.GetFormat()->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(w.GetFormat()->wBitsPerSample, c.bits);
    EXPECT_EQ(w.GetFormat()->nChannels, c.channels);
    EXPECT_EQ(w.GetFormat()->nSamplesPerSec, 22050u);
    EXPECT_EQ(w.GetFormat()->cbSize, 0);
    // The size is the data chunk's length, including odd lengths like 999.
    EXPECT_EQ(w.GetSize(), c.dataBytes);
    EXPECT_EQ(ReadAll(w), samples);
    // ResetFile starts over.
    ASSERT_EQ(w.ResetFile(), S_OK);
    // A 1000-byte chunk reads in one or a few calls, so the second pass checks ResetFile
    // independently of the chunk size.
    EXPECT_EQ(ReadAll(w, 1000), samples);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, WaveLayouts,
                         ::testing::Values(LayoutCase{"mono8", 8, 1, false, false, 1000},
                                           LayoutCase{"mono16", 16, 1, false, false, 2000},
                                           LayoutCase{"stereo16", 16, 2, false, false, 4000},
                                           LayoutCase{"oddData8", 8, 1, false, false, 999},
                                           LayoutCase{"listBeforeData", 16, 1, true, false, 64},
                                           LayoutCase{"oddChunkFirst", 8, 2, true, true, 33}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveFile, TruncatedDataIsCutToTheFile) {
    WaveBuilder b;
    b.Format(1, 1, 22050, 16);
    std::vector<uint8_t> file = b.Chunk("data", Ramp(3000)).Build();
    // 2000 bytes remain, a whole number of 2-byte mono 16-bit frames, so no rounding comes into
    // play.
    file.erase(file.end() - 1000, file.end());  // the data chunk still claims 3000 bytes

    CKWaveFile w;
    ASSERT_EQ(w.OpenFromMemory(file.data(), (DWORD)file.size()), S_OK);
    EXPECT_EQ(w.GetSize(), 2000u);
    std::vector<uint8_t> expected = Ramp(2000);
    EXPECT_EQ(ReadAll(w, 512), expected);
}

// Size is rounded down to whole frames of channels × bits / 8 bytes; stereo 24-bit frames are 6
// bytes, so 605 becomes 600, and 3 bytes of a 4-byte stereo 16-bit frame become 0.
TEST(WaveFile, FileCutMidSampleEndsAtTheLastWholeFrame) {
    struct Case {
        const char* label;
        uint16_t channels, bits;
        size_t left;      // data bytes the cut file still holds
        DWORD expected;  // whole frames of them
    };
    const Case cases[] = {
        {"mono 16-bit", 1, 16, 14311, 14310}, {"stereo 16-bit", 2, 16, 4003, 4000},
        {"stereo 16-bit, whole", 2, 16, 4000, 4000}, {"stereo 8-bit", 2, 8, 1001, 1000},
        {"mono 8-bit", 1, 8, 999, 999}, {"stereo 24-bit", 2, 24, 605, 600},
        {"less than a frame", 2, 16, 3, 0},
    };
    for (const Case& c : cases) {
        WaveBuilder b;
        b.Format(1, c.channels, 22050, c.bits);
        std::vector<uint8_t> file = b.Chunk("data", Ramp(20000)).Build();
        // Cuts the tail so that exactly `left` of the 20000 data bytes remain.
        file.resize(file.size() - (20000 - c.left));
        CKWaveFile w;
        ASSERT_EQ(w.OpenFromMemory(file.data(), (DWORD)file.size()), S_OK) << c.label;
        EXPECT_EQ(w.GetSize(), c.expected) << c.label;
        EXPECT_EQ(ReadAll(w, 4096), Ramp(c.expected)) << c.label;
    }
}

TEST(WaveFile, WrongRiffSizeIsIgnored) {
    WaveBuilder b;
    b.Format(1, 1, 11025, 8);
    // The RIFF size field claims far more than the file holds; the data size still comes from the
    // data chunk.
    std::vector<uint8_t> file = b.Chunk("data", Ramp(100)).Build(0x7FFFFFF0);
    CKWaveFile w;
    ASSERT_EQ(w.OpenFromMemory(file.data(), (DWORD)file.size()), S_OK);
    EXPECT_EQ(w.GetSize(), 100u);
}

struct BadCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

// Truncates a copy to its first n bytes.
std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
}

// The extensible format with PCM samples is read with its extra bytes and
// its samples play through the sound layer.
TEST(WaveFile, ExtensiblePcmIsReadAndPlayable) {
    const std::vector<uint8_t> samples = Ramp(400);
    // Stereo 16-bit extensible PCM: cbSize is 22 and nBlockAlign = 2 × 16 / 8 = 4.
    const std::vector<uint8_t> file = WaveBuilder().Extensible(2, 44100, 16, 16, 1).Chunk("data", samples).Build();
    CKWaveFile w;
    ASSERT_EQ(w.OpenFromMemory(file.data(), (DWORD)file.size()), S_OK);
    const WAVEFORMATEX* f = w.GetFormat();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(f->cbSize, 22);
    EXPECT_EQ(f->nChannels, 2);
    EXPECT_EQ(f->nBlockAlign, 4);
    EXPECT_TRUE(IsPcmFormat(f));
    EXPECT_EQ(ReadAll(w), samples);

    IDirectSound8* sound = nullptr;
    // No fake factory is set in this file, so the buffer is created through the platform's
    // DirectSoundCreate8 with the format exactly as read.
    ASSERT_EQ(DirectSoundCreate8(nullptr, &sound, nullptr), DS_OK);
    sound->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = w.GetSize();
    desc.lpwfxFormat = w.GetFormat();
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    if (buffer) buffer->Release();
    sound->Release();
}

// Each refused input must fail with E_FAIL and leave the object unopened: no format, and reads
// return CO_E_NOTINITIALIZED.
TEST(WaveFile, BadFilesAreRefused) {
    WaveBuilder good;
    good.Format(1, 1, 22050, 8);
    good.Chunk("data", Ramp(10));
    std::vector<uint8_t> g = good.Build();

    std::vector<BadCase> cases = {
        {"empty", {}},
        {"not riff", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"not wave", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}},
        {"header only", Cut(g, 12)},
        {"cut inside fmt", Cut(g, 12 + 8 + 10)},
        {"no data chunk", WaveBuilder().Format(1, 1, 22050, 8).Build()},
        {"compressed", WaveBuilder().Format(2, 1, 22050, 4).Chunk("data", Ramp(10)).Build()},
        {"float", WaveBuilder().Format(3, 1, 22050, 32).Chunk("data", Ramp(8)).Build()},
        {"zero channels", WaveBuilder().Format(1, 0, 22050, 8).Chunk("data", Ramp(8)).Build()},
        {"short fmt", WaveBuilder().Chunk("fmt ", {1, 0, 1, 0}).Chunk("data", Ramp(8)).Build()},
        {"extensible float", WaveBuilder().Extensible(1, 22050, 32, 32, 3).Chunk("data", Ramp(8)).Build()},
        {"extensible too short", WaveBuilder().Extensible(1, 22050, 16, 16, 1, 10).Chunk("data", Ramp(8)).Build()},
        {"extensible valid bits beyond", WaveBuilder().Extensible(1, 22050, 16, 20, 1).Chunk("data", Ramp(8)).Build()},
        {"huge chunk before fmt", WaveBuilder().Chunk("junk", {}, false).Build()},
    };
    // A chunk whose size runs past the end hides everything behind it.
    cases.back().bytes[16] = 0xFF;
    cases.back().bytes[17] = 0xFF;
    cases.back().bytes[18] = 0xFF;
    cases.back().bytes[19] = 0xFF;
    for (const BadCase& c : cases) {
        CKWaveFile w;
        EXPECT_EQ(w.OpenFromMemory(c.bytes.data(), (DWORD)c.bytes.size()), E_FAIL) << c.name;
        EXPECT_EQ(w.GetFormat(), nullptr) << c.name;
        DWORD got = 1;
        BYTE b[4];
        // got starts at 1, but the call must fail as not initialised rather than read anything.
        EXPECT_EQ(w.Read(b, 4, &got), CO_E_NOTINITIALIZED) << c.name;
    }
}

// With nothing open, reads and resets fail as not initialised, a null name is invalid, a missing
// file fails and the size is 0.
TEST(WaveFile, CallsWithoutAFile) {
    EnterTestDir();
    CKWaveFile w;
    BYTE b[4];
    DWORD got = 0;
    EXPECT_EQ(w.Read(b, 4, &got), CO_E_NOTINITIALIZED);
    EXPECT_EQ(w.ResetFile(), CO_E_NOTINITIALIZED);
    EXPECT_EQ(w.Open(nullptr, nullptr, WAVEFILE_READ), E_INVALIDARG);
    EXPECT_EQ(w.Open("Data\\Sounds\\nothing_here.wav", nullptr, WAVEFILE_READ), E_FAIL);
    EXPECT_EQ(w.GetSize(), 0u);
}

// An open file still refuses a null buffer or a null count pointer.
TEST(WaveFile, NullBufferOrCountIsRefused) {
    std::vector<uint8_t> file = WaveBuilder().Format(1, 1, 8000, 8).Chunk("data", Ramp(4)).Build();
    CKWaveFile w;
    ASSERT_EQ(w.OpenFromMemory(file.data(), (DWORD)file.size()), S_OK);
    DWORD got = 0;
    BYTE b[4];
    EXPECT_EQ(w.Read(nullptr, 4, &got), E_INVALIDARG);
    EXPECT_EQ(w.Read(b, 4, nullptr), E_INVALIDARG);
}

TEST(WaveFile, WrittenFileReadsBack) {
    EnterTestDir();
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 22050;
    f.wBitsPerSample = 8;
    f.nBlockAlign = 1;
    f.nAvgBytesPerSec = 22050;
    std::filesystem::create_directories("Data/Sounds");
    std::vector<uint8_t> samples = Ramp(301);
    {
        CKWaveFile out;
        ASSERT_EQ(out.Open("Data\\Sounds\\written.wav", &f, WAVEFILE_WRITE), S_OK);
        UINT wrote = 0;
        ASSERT_EQ(out.Write((UINT)samples.size(), samples.data(), &wrote), S_OK);
        EXPECT_EQ(wrote, samples.size());
        // The writer is closed before the same file is opened for reading.
        ASSERT_EQ(out.Close(), S_OK);
    }
    CKWaveFile in;
    ASSERT_EQ(in.Open("Data\\Sounds\\written.wav", nullptr, WAVEFILE_READ), S_OK);
    EXPECT_EQ(in.GetSize(), 301u);
    EXPECT_EQ(in.GetFormat()->nSamplesPerSec, 22050u);
    EXPECT_EQ(ReadAll(in), samples);
    // RIFF size, a pad byte after the odd data and the "fact" chunk.
    std::error_code ec;
    // 12 RIFF header + 24 fmt + 12 fact + 8 data header + 302 data (301 plus a pad byte) = 358
    // bytes.
    EXPECT_EQ(std::filesystem::file_size("Data/Sounds/written.wav", ec), 12u + 8 + 16 + 12 + 8 + 302);
}

}  // namespace
