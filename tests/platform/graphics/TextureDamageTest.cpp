// Cut and damaged picture files are refused when their texture is created,
// in every format the format table reads, and none makes a decoder loop:
// each whole file loads, each cut one fails the check, the decoding and the
// creation. PNGs are also built by hand (stored deflate blocks) to damage
// their rows, filters, interlaced passes and checksums one at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graphics/D3DX9.h"
#include "platform/graphics/TextureImage.h"
#include "tests/TestFiles.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/platform/graphics/FakeD3D9.h"

namespace {

using testfiles::ReadFile;
using testfiles::WriteFile;

bool HasConvert() { return std::system("command -v convert >convert.out 2>&1") == 0; }
bool Convert(const std::string& args) { return std::system(("convert " + args + " 2>convert.err").c_str()) == 0; }

std::string Be32(uint32_t v) { return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; }

uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string Chunk(const std::string& type, const std::string& data) {
    return Be32((uint32_t)data.size()) + type + data + Be32(Crc32(type + data));
}

// A zlib stream of stored (uncompressed) blocks holding the bytes as given.
std::string StoredZlib(const std::string& raw) {
    std::string z = "\x78\x01";
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        z += (char)(at + n == raw.size() ? 1 : 0);
        z += {(char)(n & 0xff), (char)(n >> 8), (char)(~n & 0xff), (char)((~n >> 8) & 0xff)};
        z += raw.substr(at, n);
        at += n;
    } while (at < raw.size());
    return z + Be32((b << 16) | a);
}

// An 8-bit RGBA PNG of w x h whose filtered rows (filter byte first) are raw.
std::string HandMadePng(int w, int h, const std::string& raw, bool interlaced = false) {
    const std::string ihdr = Be32((uint32_t)w) + Be32((uint32_t)h) + std::string{8, 6, 0, 0, (char)interlaced};
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", ihdr) + Chunk("IDAT", StoredZlib(raw)) + Chunk("IEND", "");
}

// Rows of 2 RGBA pixels, each with the given filter.
std::string Rows(int count, char filter = 0) {
    std::string rows;
    for (int i = 0; i < count; i++) rows += filter + std::string("\x10\x20\x30\xff\x40\x50\x60\x80", 8);
    return rows;
}

// A 16-bit TGA (A1R5G5B5, bottom row first) of w x h.
std::string Tga16(int w, int h) {
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = (char)w;
    t[14] = (char)h;
    t[16] = 16;
    t[17] = 1;
    for (int i = 0; i < w * h; i++) t += {(char)(i * 37), (char)(0x80 | (i & 0x7f))};
    return t;
}

// The Radiance HDR that made the general decoder loop for ever: a
// run-length scan line whose first count is 0, then zeros.
std::string ZeroRunHdr() {
    std::string f = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n";
    f += std::string("\x02\x02\x00\x08", 4);
    return f + std::string(57 - f.size(), '\0');
}

class DamagedPictures : public ::testing::Test {
protected:
    void SetUp() override {
        fake::TheWorld() = fake::World();
        m_Dev = fake::MakeDevice();
    }
    void TearDown() override { SafeRelease(m_Dev); }
    HRESULT Load(const std::string& file) {
        IDirect3DTexture9* t = nullptr;
        const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(m_Dev, file.data(), (UINT)file.size(), D3DX_DEFAULT,
                                                               D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                               D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                               nullptr, nullptr, &t);
        EXPECT_EQ(SUCCEEDED(hr), t != nullptr);
        SafeRelease(t);
        return hr;
    }
    // Refused by the check and the creation, and by the decoding unless the
    // fault is one only the check looks for (a PNG's checksums).
    void ExpectRefused(const std::string& file, const std::string& label, bool decodingToo = true) {
        ImageHeader header;
        TexturePicture picture;
        std::string why;
        EXPECT_FALSE(CheckTextureImage(file.data(), file.size(), header, why)) << label;
        EXPECT_FALSE(why.empty()) << label;
        if (decodingToo) {
            EXPECT_FALSE(DecodeTextureImage(file.data(), file.size(), picture, why)) << label;
        }
        EXPECT_EQ(D3DXERR_INVALIDDATA, Load(file)) << label;
    }
    IDirect3DDevice9* m_Dev = nullptr;
};

TEST_F(DamagedPictures, EveryFormatCutShortIsRefused) {
    if (!HasConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    std::string source;
    for (int i = 0; i < 32 * 16; i++) source += {(char)(i * 7), (char)(i * 13 / 3), (char)(i % 32 * 8), (char)(i * 5)};
    WriteFile("source.rgba", source);
    const std::string in = "-size 32x16 -depth 8 rgba:source.rgba ";
    const char* const written[] = {"picture.png", "picture.jpg", "picture.tga", "picture.bmp",
                                   "picture.ppm", "picture.pfm", "picture.hdr"};
    for (const char* file : written) ASSERT_TRUE(Convert(in + file)) << file;
    ASSERT_TRUE(Convert(in + "-compress RLE rle.tga"));
    ASSERT_TRUE(Convert(in + "-colors 256 rle8.bmp"));
    ASSERT_TRUE(Convert(in + "-define dds:compression=dxt5 -define dds:mipmaps=2 picture.dds"));
    ASSERT_TRUE(Convert(in + "-interlace PNG interlaced.png"));
    ASSERT_TRUE(Convert(in + "-interlace JPEG progressive.jpg"));
    WriteFile("picture.dib", ReadFile("picture.bmp").substr(14));
    WriteFile("tga16.tga", Tga16(32, 16));
    for (const char* file : {"picture.png", "picture.jpg", "picture.tga", "picture.bmp", "picture.ppm", "picture.pfm",
                             "picture.hdr", "rle.tga", "picture.dds", "interlaced.png", "progressive.jpg",
                             "picture.dib", "tga16.tga", "rle8.bmp"}) {
        const std::string whole = ReadFile(file);
        ASSERT_EQ(S_OK, Load(whole)) << file;
        for (size_t cut : {whole.size() / 10, whole.size() / 2, whole.size() * 9 / 10, whole.size() - 1})
            ExpectRefused(whole.substr(0, cut), std::string(file) + " cut to " + std::to_string(cut) + " bytes");
    }
}

// A scan naming a Huffman table no segment defined made the JPEG decoder
// read far outside its tables; a damaged table segment is refused too.
TEST_F(DamagedPictures, JpegScanWithoutItsHuffmanTablesIsRefused) {
    if (!HasConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    ASSERT_TRUE(Convert("-size 16x16 gradient:red-blue picture.jpg"));
    ASSERT_TRUE(Convert("-size 16x16 gradient:red-blue -interlace JPEG progressive.jpg"));
    for (const char* file : {"picture.jpg", "progressive.jpg"}) {
        const std::string whole = ReadFile(file);
        ASSERT_EQ(S_OK, Load(whole)) << file;
        const size_t scan = whole.find("\xff\xda"), table = whole.find("\xff\xc4");
        ASSERT_NE(std::string::npos, scan);
        std::string undefined = whole;
        undefined[scan + 6] = '\x33';  // the first component's DC and AC tables: slot 3
        std::string damaged = whole;
        damaged[table + 4] = '\x25';  // a table of class 2
        ExpectRefused(undefined, std::string(file) + ", tables of slot 3");
        ExpectRefused(damaged, std::string(file) + ", a table of class 2");
    }
}

TEST_F(DamagedPictures, RunLengthHdrThatCannotEndIsRefused) {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n";
    const std::string run8 = std::string("\x02\x02\x00\x08", 4);
    // One channel of eight: a run of 8 (code 136) and the value.
    const std::string channel = "\x88\x40";
    struct Case {
        const char* label;
        std::string file;
    };
    const Case cases[] = {
        {"a count of 0, then zeros (57 bytes)", ZeroRunHdr()},
        {"a count of 0 before a whole line", header + run8 + std::string("\x00", 1) + channel + channel + channel +
                                                 channel},
        {"a run longer than the line", header + run8 + "\x89\x40" + channel + channel + channel},
        {"literal bytes past the line", header + run8 + std::string("\x09", 1) + std::string(9, 'a') + channel +
                                            channel + channel},
        {"the last channel missing", header + run8 + channel + channel + channel},
        {"a line length other than the width", header + std::string("\x02\x02\x00\x07", 4) + channel + channel +
                                                   channel + channel},
    };
    for (const Case& c : cases) ExpectRefused(c.file, c.label);
    EXPECT_EQ(S_OK, Load(header + run8 + channel + channel + channel + channel));
}

// Run-length BMPs whose codes leave the picture or end before its end
// mark are refused with the reason, at the check that keeps no pixels too
// (runs past a row's end only lose their pixels past it).
TEST_F(DamagedPictures, RunLengthBmpThatOverrunsOrIsCutIsRefused) {
    const std::string eol("\0\0", 2), eob("\0\1", 2), row = "\x06\x01" + eol;
    // A 6 x 2 picture of 8 bits a pixel; the codes are those of MakeRleBmp.
    auto rle8 = [](const std::string& runs) { return gfxtest::MakeRleBmp(6, 2, 8, runs); };
    std::string mismatched = gfxtest::MakeRleBmp(6, 2, 4, row + row + eob);
    mismatched[30] = 1;  // 8-bit runs declared for 4-bit pixels
    std::string shortTable = rle8(row + row + eob);
    shortTable[11] = 0;  // the pixels start 256 bytes early, inside the colour table
    struct Case {
        const char* label;
        std::string file;
        const char* why;
    };
    const Case cases[] = {
        {"a skip past the right edge", rle8(std::string("\x00\x02\x07\x00", 4) + eob), "skip goes past"},
        {"a skip past the last row", rle8(std::string("\x00\x02\x00\x03", 4) + eob), "skip goes past"},
        {"pixels past the last row", rle8(row + row + "\x01\x01" + eob), "past the last row"},
        {"a row end past the last row", rle8(row + row + eol + eob), "past the last row"},
        {"no end mark", rle8(row + row), "before its end-of-picture mark"},
        {"a list cut short", rle8(row + std::string("\x00\x05\x01\x02", 4)), "before its end-of-picture mark"},
        {"a list's padding cut off", rle8(row + std::string("\x00\x03\x01\x02\x03", 5)),
         "before its end-of-picture mark"},
        {"a skip cut short", rle8(row + std::string("\x00\x02\x01", 3)), "before its end-of-picture mark"},
        {"runs of the other depth", mismatched, "compression 1 with 4 bits"},
        {"pixels inside the colour table", shortTable, "colour table"},
    };
    for (const Case& c : cases) {
        ExpectRefused(c.file, c.label);
        ImageHeader header;
        std::string why;
        EXPECT_FALSE(CheckTextureImage(c.file.data(), c.file.size(), header, why));
        EXPECT_NE(std::string::npos, why.find(c.why)) << c.label << ": " << why;
    }
    EXPECT_EQ(S_OK, Load(rle8(row + row + eob)));
    EXPECT_EQ(S_OK, Load(rle8(row + eob)));  // ended early: the rest is colour 0
}

TEST_F(DamagedPictures, PngWhosePixelDataIsWrongIsRefusedAtCreation) {
    const std::string good = HandMadePng(2, 3, Rows(3));
    // Interlaced 2 x 2: passes 1 and 6 hold one pixel, pass 7 one row of two.
    const std::string passes = Rows(1).substr(0, 5) + Rows(1).substr(0, 5) + Rows(1);
    ASSERT_EQ(S_OK, Load(good));
    ASSERT_EQ(S_OK, Load(HandMadePng(2, 2, passes, true)));
    // The last pixel byte changed: the data chunk's checksum no longer
    // fits; made to fit again, the stream's own checksum does not.
    const size_t lastPixel = good.size() - 12 - 4 - 4 - 1;  // before IEND, the chunk's CRC, the stream's adler
    std::string flipped = good;
    flipped[lastPixel] ^= 0x01;
    std::string recomputed = flipped;
    const size_t idat = recomputed.find("IDAT");
    const uint32_t length = (uint8_t)recomputed[idat - 1] | ((uint8_t)recomputed[idat - 2] << 8);
    recomputed.replace(idat + 4 + length, 4, Be32(Crc32(recomputed.substr(idat, 4 + length))));
    struct Case {
        const char* label;
        std::string file;
    };
    const Case cases[] = {
        {"a row missing", HandMadePng(2, 3, Rows(2))},
        {"a row too many", HandMadePng(2, 3, Rows(4))},
        {"an unknown filter", HandMadePng(2, 3, Rows(3, 5))},
        {"an interlaced pass short", HandMadePng(2, 2, passes.substr(0, passes.size() - 1), true)},
        {"the data chunk's checksum wrong", flipped},
        {"the stream's checksum wrong", recomputed},
        {"no end chunk", good.substr(0, good.size() - 12)},
    };
    // Decoded when first drawn, these files would show what they hold; the
    // texture is refused when it is made.
    for (const Case& c : cases) ExpectRefused(c.file, c.label, false);
}

// A wrong checksum damages only its chunk: an ancillary one (lower-case
// first letter) is dropped and the picture read without it, a critical one
// refuses the file.
TEST_F(DamagedPictures, PngChunkWithAWrongChecksumDropsAnAncillaryChunkAndRefusesACriticalOne) {
    const std::string good = HandMadePng(2, 3, Rows(3));
    const size_t afterHeader = 8 + 25;
    auto damaged = [](std::string chunk) {
        chunk.back() ^= 1;
        return chunk;
    };
    auto inserted = [&](const std::string& chunk) { return good.substr(0, afterHeader) + chunk + good.substr(afterHeader); };
    TexturePicture expected;
    std::string why;
    ASSERT_TRUE(DecodeTextureImage(good.data(), good.size(), expected, why)) << why;
    struct Case {
        const char* label;
        std::string file;
    };
    const Case ancillary[] = {
        {"a text chunk", inserted(damaged(Chunk("tEXt", std::string("Comment\0hello", 13))))},
        {"a time chunk", inserted(damaged(Chunk("tIME", std::string("\x07\xe8\x01\x02\x03\x04\x05", 7))))},
        // Read, it would refuse the picture (transparency beside alpha).
        {"a transparency chunk that does not fit", inserted(damaged(Chunk("tRNS", "\x01\x02")))},
    };
    for (const Case& c : ancillary) {
        ImageHeader header;
        TexturePicture picture;
        EXPECT_TRUE(CheckTextureImage(c.file.data(), c.file.size(), header, why)) << c.label << ": " << why;
        ASSERT_TRUE(DecodeTextureImage(c.file.data(), c.file.size(), picture, why)) << c.label << ": " << why;
        EXPECT_EQ(expected.levels[0].rgba, picture.levels[0].rgba) << c.label;
        EXPECT_EQ(header.hasAlpha, picture.hasAlpha) << c.label;
        EXPECT_EQ(S_OK, Load(c.file)) << c.label;
    }
    const std::string end = good.substr(good.size() - 12);
    const Case critical[] = {
        {"the header", good.substr(0, 8) + damaged(good.substr(8, 25)) + good.substr(afterHeader)},
        {"a palette", inserted(damaged(Chunk("PLTE", "\x10\x20\x30")))},
        {"the end", good.substr(0, good.size() - 12) + damaged(end)},
    };
    for (const Case& c : critical) {
        ExpectRefused(c.file, c.label, false);
        EXPECT_EQ(std::string("PNG: a critical chunk's checksum is wrong"), PlatformGetLastTextureRefusal()) << c.label;
    }
}

TEST_F(DamagedPictures, TheReasonIsKeptForTheCallerThatKnowsTheFileAndNotPrintedWithoutIt) {
    const std::string cut = HandMadePng(2, 3, Rows(2));
    testing::internal::CaptureStderr();
    EXPECT_EQ(D3DXERR_INVALIDDATA, Load(cut));
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string::npos, output.find("the pixel data is cut short")) << output;
    EXPECT_EQ(std::string("PNG: the pixel data is cut short"), PlatformGetLastTextureRefusal());
    // A picture accepted afterwards leaves no reason behind.
    EXPECT_EQ(S_OK, Load(HandMadePng(2, 3, Rows(3))));
    EXPECT_EQ(std::string(), PlatformGetLastTextureRefusal());
}

}  // namespace
