// Builds RIFF WAVE bytes chunk by chunk for the audio tests.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Chunks are kept in the order they are added, after a RIFF header that Build writes at the end,
// so a test can lay out any sequence of chunks, including odd or repeated ones.
class WaveBuilder {
public:
    // The size field holds the body length only, never the pad byte. A 5-byte body appends 4 + 4 +
    // 5 + 1 = 14 bytes, or 13 with pad set to false, which leaves the next chunk on an odd offset.
    WaveBuilder& Chunk(const std::string& id, const std::vector<uint8_t>& body, bool pad = true) {
        Append(id);
        Put32((uint32_t)body.size());
        bytes.insert(bytes.end(), body.begin(), body.end());
        if (pad && (body.size() & 1)) bytes.push_back(0);
        return *this;
    }
    WaveBuilder& Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
        std::vector<uint8_t> f;
        auto p16 = [&](uint16_t v) { f.push_back((uint8_t)v); f.push_back((uint8_t)(v >> 8)); };
        auto p32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back((uint8_t)(v >> (8 * i))); };
        // Block align is bytes per frame and the byte rate is rate times that: 2 channels of 16
        // bits give 4, and at 44100 Hz a rate of 176400.
        uint16_t block = (uint16_t)(channels * bits / 8);
        p16(tag); p16(channels); p32(rate); p32(rate * block); p16(block); p16(bits);
        return Chunk("fmt ", f);
    }
    // WAVEFORMATEXTENSIBLE: the header with the tag 0xFFFE, cbSize, valid
    // bits, channel mask and a sample-format GUID whose first four bytes are
    // `subformat` (1 for PCM, 3 for float).
    WaveBuilder& Extensible(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t validBits, uint32_t subformat,
                            uint16_t cbSize = 22) {
        std::vector<uint8_t> f;
        auto p16 = [&](uint16_t v) { f.push_back((uint8_t)v); f.push_back((uint8_t)(v >> 8)); };
        auto p32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back((uint8_t)(v >> (8 * i))); };
        uint16_t block = (uint16_t)(channels * bits / 8);
        p16(0xFFFE); p16(channels); p32(rate); p32(rate * block); p16(block); p16(bits); p16(cbSize);
        // The channel mask is 3 for two channels and 4 for any other count.
        p16(validBits); p32(channels == 2 ? 3u : 4u); p32(subformat);
        // The other twelve bytes of the GUID follow the four taken from subformat.
        f.insert(f.end(), {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
        // The base header is 18 bytes with cbSize, so the default 22 keeps all 40 bytes. A cbSize
        // of 0 cuts the valid bits, mask and GUID off, and a larger one pads with zeros.
        f.resize(18 + cbSize);
        return Chunk("fmt ", f);
    }
    // The finished file; riffSize overrides the RIFF chunk's size field.
    std::vector<uint8_t> Build(int64_t riffSize = -1) const {
        std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
        // By default the size counts "WAVE" plus every chunk. A single 16-byte fmt chunk makes 24
        // bytes of chunks, so the size is 28.
        uint32_t size = riffSize >= 0 ? (uint32_t)riffSize : (uint32_t)(bytes.size() + 4);
        for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(size >> (8 * i)));
        out.insert(out.end(), {'W', 'A', 'V', 'E'});
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }
    static void Save(const std::string& path, const std::vector<uint8_t>& data) {
        FILE* f = std::fopen(path.c_str(), "wb");
        // A file that cannot be opened is skipped without any report.
        if (!f) return;
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }

private:
    // Exactly four characters are copied, so id must be at least four long.
    void Append(const std::string& id) { bytes.insert(bytes.end(), id.begin(), id.begin() + 4); }
    void Put32(uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back((uint8_t)(v >> (8 * i))); }
    std::vector<uint8_t> bytes;
};

// Byte i is (i * 7 + 1) mod 256. Since 7 is odd, every run of 256 bytes holds each value once: 0
// gives 1, 1 gives 8, 37 gives 4.
inline std::vector<uint8_t> Ramp(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = (uint8_t)(i * 7 + 1);
    return v;
}
