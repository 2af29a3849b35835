// Texture pictures beyond TGA, PNG, BMP and JPEG: DDS (uncompressed layouts,
// DXT blocks, mip levels, refusals), checked against ImageMagick's
// decoding of the files it writes, and PPM, PGM, PFM, HDR and DIB; then
// loaded as textures of the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/D3DX9.h"
#include "platform/graphics/DdsImage.h"
#include "platform/graphics/TextureImage.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/platform/graphics/FakeD3D9.h"

namespace {

using gfxtest::DdsFormat;
using gfxtest::DdsFourCC;
using gfxtest::MakeDds;
using testfiles::ReadFile;
using testfiles::WriteFile;

bool HasConvert() { return std::system("command -v convert >convert.out 2>&1") == 0; }
bool Convert(const std::string& args) { return std::system(("convert " + args + " 2>convert.err").c_str()) == 0; }

// A 16 x 8 RGBA picture with every channel changing across it; its alpha
// either opaque, on or off in a pattern, or a ramp.
enum class Alpha { Opaque, CutOut, Ramp };
std::string Pattern(int w, int h, Alpha alpha) {
    std::string p;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int a = alpha == Alpha::Opaque ? 255 : alpha == Alpha::CutOut ? ((x + y) % 3 ? 255 : 0) : (x * 16 + y * 8) % 256;
            p += {(char)(x * 16), (char)(y * 32), (char)((x * y * 7) % 256), (char)a};
        }
    return p;
}

uint32_t Le32(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// The largest difference of any channel of two RGBA byte strings.
int MaxDifference(const std::vector<uint8_t>& ours, const std::string& theirs) {
    if (ours.size() != theirs.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < ours.size(); i++) worst = std::max(worst, std::abs(ours[i] - (int)(uint8_t)theirs[i]));
    return worst;
}

TEST(DdsImage, LevelsDecodeAsImageMagickDecodesThem) {
    if (!HasConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    struct Case {
        const char* label;
        const char* compression;
        Alpha alpha;
        bool alphaKept;  // ImageMagick's DXT1 writer drops alpha
        int tolerance;   // DXT decoders may round the interpolated colours differently
    };
    const Case cases[] = {
        {"DXT1, opaque", "dxt1", Alpha::Opaque, false, 2},   {"DXT1, cut-out alpha", "dxt1", Alpha::CutOut, false, 2},
        {"DXT5, alpha ramp", "dxt5", Alpha::Ramp, true, 2},  {"uncompressed 32-bit", "none", Alpha::Ramp, true, 0},
        {"uncompressed 24-bit", "none", Alpha::Opaque, false, 0},
    };
    for (const Case& c : cases) {
        WriteFile("source.rgba", Pattern(16, 8, c.alpha));
        ASSERT_TRUE(Convert(std::string("-size 16x8 -depth 8 rgba:source.rgba ") +
                            (c.alpha == Alpha::Opaque ? "-alpha off " : "") + "-define dds:compression=" +
                            c.compression + " -define dds:mipmaps=3 case.dds"))
            << c.label;
        const std::string file = ReadFile("case.dds");
        DdsPicture picture;
        std::string why;
        ASSERT_EQ(DdsResult::Decoded, DecodeDds((const uint8_t*)file.data(), file.size(), 4096, picture, why))
            << c.label << ": " << why;
        ASSERT_EQ(Le32(file, 28), picture.levels.size()) << c.label;  // every level the header declares
        ASSERT_GE(picture.levels.size(), 2u) << c.label;
        EXPECT_EQ(c.alphaKept, picture.hasAlpha) << c.label;
        // ImageMagick reads the first level only: each level is given to it
        // as a file of its own, the header patched to the level's size.
        size_t at = 128;
        for (const DdsLevel& level : picture.levels) {
            const size_t bytes = std::string(c.compression) == "none"
                                     ? (size_t)level.width * level.height * (Le32(file, 88) / 8)
                                     : (size_t)((level.width + 3) / 4) * ((level.height + 3) / 4) *
                                           (std::string(c.compression) == "dxt1" ? 8 : 16);
            std::string single = file.substr(0, 128) + file.substr(at, bytes);
            at += bytes;
            for (auto [offset, value] : {std::pair{12, level.height}, {16, level.width}, {28, 1}})
                std::memcpy(&single[(size_t)offset], &value, 4);
            WriteFile("level.dds", single);
            ASSERT_TRUE(Convert("level.dds -depth 8 rgba:level.rgba")) << c.label;
            EXPECT_LE(MaxDifference(level.rgba, ReadFile("level.rgba")), c.tolerance)
                << c.label << ", level " << level.width << " x " << level.height;
        }
    }
}

class TexturesOnFake : public ::testing::Test {
protected:
    void SetUp() override {
        fake::TheWorld() = fake::World();
        m_Dev = fake::MakeDevice();
    }
    void TearDown() override {
        SafeRelease(m_Dev);
        EXPECT_EQ(0, fake::TheWorld().liveObjects);
    }
    HRESULT Load(const std::string& file, IDirect3DTexture9** t, UINT mipLevels = D3DX_DEFAULT,
                 D3DFORMAT format = D3DFMT_UNKNOWN, UINT width = D3DX_DEFAULT, D3DXIMAGE_INFO* info = nullptr) {
        return D3DXCreateTextureFromFileInMemoryEx(m_Dev, file.data(), (UINT)file.size(), width, D3DX_DEFAULT,
                                                   mipLevels, 0, format, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                                   0, info, nullptr, t);
    }
    // The texel at (x, y) of a level, as many bytes as the format's pixel.
    static uint32_t Texel(IDirect3DTexture9* t, int level, int x, int y) {
        auto* ft = static_cast<fake::Texture*>(t);
        const int bpp = ft->format == D3DFMT_A8 ? 1 : (ft->format == D3DFMT_A8R8G8B8 || ft->format == D3DFMT_X8R8G8B8) ? 4 : 2;
        D3DSURFACE_DESC desc{};
        t->GetLevelDesc((UINT)level, &desc);
        uint32_t v = 0;  // the recording device's rows are 4 bytes a texel apart
        std::memcpy(&v, &ft->data[(size_t)level].bits[(size_t)y * desc.Width * 4 + (size_t)x * bpp], (size_t)bpp);
        return v;
    }
    IDirect3DDevice9* m_Dev = nullptr;
};

// Little-endian bytes of a value, repeated.
std::string Repeat(uint32_t value, int bytes, int count) {
    std::string one;
    for (int i = 0; i < bytes; i++) one += (char)((value >> (8 * i)) & 0xff);
    std::string all;
    for (int i = 0; i < count; i++) all += one;
    return all;
}

TEST_F(TexturesOnFake, UncompressedDdsLayoutsKeepTheirFormatWhereTheDeviceHasIt) {
    struct Case {
        const char* label;
        DdsFormat pf;
        uint32_t level0, level1;  // file pixels of the 2 x 2 and the 1 x 1 level
        D3DFORMAT texture;
        uint32_t texel0, texel1;
    };
    const uint32_t rgb = 0x40, alphaPixels = 0x1, luminance = 0x20000, alphaOnly = 0x2;
    const Case cases[] = {
        {"A8R8G8B8", {rgb | alphaPixels, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000}, 0x80112233, 0xff445566,
         D3DFMT_A8R8G8B8, 0x80112233, 0xff445566},
        {"X8R8G8B8", {rgb, 0, 32, 0xff0000, 0xff00, 0xff, 0}, 0x00112233, 0x00445566, D3DFMT_X8R8G8B8, 0xff112233,
         0xff445566},
        {"A8B8G8R8", {rgb | alphaPixels, 0, 32, 0xff, 0xff00, 0xff0000, 0xff000000}, 0x80332211, 0x10665544,
         D3DFMT_A8R8G8B8, 0x80112233, 0x10445566},
        {"R8G8B8", {rgb, 0, 24, 0xff0000, 0xff00, 0xff, 0}, 0x112233, 0x445566, D3DFMT_X8R8G8B8, 0xff112233,
         0xff445566},
        {"R5G6B5", {rgb, 0, 16, 0xf800, 0x7e0, 0x1f, 0}, 0xf81f, 0x07e0, D3DFMT_R5G6B5, 0xf81f, 0x07e0},
        {"A1R5G5B5", {rgb | alphaPixels, 0, 16, 0x7c00, 0x3e0, 0x1f, 0x8000}, 0x7c00, 0x83e0, D3DFMT_A1R5G5B5,
         0x7c00, 0x83e0},
        {"X1R5G5B5", {rgb, 0, 16, 0x7c00, 0x3e0, 0x1f, 0}, 0x03e0, 0x001f, D3DFMT_X1R5G5B5, 0x83e0, 0x801f},
        {"A4R4G4B4", {rgb | alphaPixels, 0, 16, 0xf00, 0xf0, 0xf, 0xf000}, 0x8f00, 0x10f0, D3DFMT_A4R4G4B4, 0x8f00,
         0x10f0},
        {"L8", {luminance, 0, 8, 0xff, 0, 0, 0}, 0x80, 0x20, D3DFMT_X8R8G8B8, 0xff808080, 0xff202020},
        {"A8L8", {luminance | alphaPixels, 0, 16, 0xff, 0, 0, 0xff00}, 0x4080, 0xff20, D3DFMT_A8R8G8B8, 0x40808080,
         0xff202020},
        {"A8", {alphaOnly, 0, 8, 0, 0, 0, 0xff}, 0x40, 0xc0, D3DFMT_A8, 0x40, 0xc0},
    };
    for (const Case& c : cases) {
        const int bytes = (int)c.pf.bits / 8;
        const std::string file = MakeDds(2, 2, 2, c.pf, Repeat(c.level0, bytes, 4) + Repeat(c.level1, bytes, 1));
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(S_OK, Load(file, &t)) << c.label;
        EXPECT_EQ(c.texture, static_cast<fake::Texture*>(t)->format) << c.label;
        ASSERT_EQ(2u, t->GetLevelCount()) << c.label;
        EXPECT_EQ(c.texel0, Texel(t, 0, 1, 1)) << c.label;
        EXPECT_EQ(c.texel1, Texel(t, 1, 0, 0)) << c.label;  // the file's own level, not one made from the first
        t->Release();
    }
}

TEST_F(TexturesOnFake, DxtBlocksDecodeWithTheirColourAndAlphaTables) {
    // Colour blocks: red 0xf800 and blue 0x001f; the indices of the sixteen
    // texels two bits each, first texel lowest. 0xe4 gives the row 0, 1, 2, 3.
    const std::string fourColours = {0x00, (char)0xf8, 0x1f, 0x00, (char)0xe4, (char)0xe4, (char)0xe4, (char)0xe4};
    const std::string threeColours = {0x1f, 0x00, 0x00, (char)0xf8, (char)0xe4, (char)0xe4, (char)0xe4, (char)0xe4};
    // DXT3: explicit 4-bit alphas 0, 1, ..., 15 over the texels.
    const std::string explicitAlpha = {0x10, 0x32, 0x54, 0x76, (char)0x98, (char)0xba, (char)0xdc, (char)0xfe};
    // DXT5: alphas 255 and 0, every texel index 1 (0) except the first (0: 255);
    // then 0 and 255 the other way round, whose index 6 is 0 and 7 is 255:
    const std::string sixStep = {(char)0xff, 0x00, 0x48, (char)0x92, 0x24, 0x49, (char)0x92, 0x24};
    // Texel indices 6, 0, 7, 0.
    const std::string fourStep = {0x00, (char)0xff, (char)0xc6, 0x01, 0x00, 0x00, 0x00, 0x00};
    struct Case {
        const char* label;
        const char* code;
        std::string block;
        D3DFORMAT texture;
        uint32_t texels[4];  // the first row, ARGB
    };
    const Case cases[] = {
        {"DXT1, four colours", "DXT1", fourColours, D3DFMT_X8R8G8B8,
         {0xffff0000, 0xff0000ff, 0xffaa0055, 0xff5500aa}},
        {"DXT1, three colours and transparent", "DXT1", threeColours, D3DFMT_A8R8G8B8,
         {0xff0000ff, 0xffff0000, 0xff800080, 0x00000000}},
        {"DXT3", "DXT3", explicitAlpha + fourColours, D3DFMT_A8R8G8B8,
         {0x00ff0000, 0x110000ff, 0x22aa0055, 0x335500aa}},
        {"DXT5, six interpolated alphas", "DXT5", sixStep + fourColours, D3DFMT_A8R8G8B8,
         {0xffff0000, 0x000000ff, 0x00aa0055, 0x005500aa}},
        {"DXT5, four interpolated alphas, 0 and 255", "DXT5", fourStep + fourColours, D3DFMT_A8R8G8B8,
         {0x00ff0000, 0x000000ff, 0xffaa0055, 0x005500aa}},
    };
    for (const Case& c : cases) {
        // A 5 x 4 picture takes two blocks; its fifth column is the second
        // block's first texel column.
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(S_OK, Load(MakeDds(5, 4, 1, DdsFourCC(c.code), c.block + c.block), &t, 1)) << c.label;
        EXPECT_EQ(c.texture, static_cast<fake::Texture*>(t)->format) << c.label;
        for (int x = 0; x < 4; x++) {
            EXPECT_EQ(c.texels[x], Texel(t, 0, x, 0)) << c.label << ", texel " << x;
        }
        EXPECT_EQ(c.texels[0], Texel(t, 0, 4, 0)) << c.label;
        t->Release();
    }
}

TEST_F(TexturesOnFake, FileLevelsComeFirstAndTheChainIsMadeBelowThem) {
    const DdsFormat argb{0x41, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000};
    // A 4 x 4 file with two of its three levels.
    const std::string file = MakeDds(4, 4, 2, argb, Repeat(0xff102030, 4, 16) + Repeat(0xff405060, 4, 4));
    IDirect3DTexture9* t = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(S_OK, Load(file, &t, D3DX_DEFAULT, D3DFMT_UNKNOWN, D3DX_DEFAULT, &info));
    EXPECT_EQ(2u, info.MipLevels);
    EXPECT_EQ(D3DFMT_A8R8G8B8, info.Format);
    ASSERT_EQ(3u, t->GetLevelCount());
    EXPECT_EQ(0xff102030u, Texel(t, 0, 3, 3));
    EXPECT_EQ(0xff405060u, Texel(t, 1, 1, 1));
    EXPECT_EQ(0xff405060u, Texel(t, 2, 0, 0));  // made from the file's second level
    t->Release();
    // Resized, the chain comes from the resized picture alone.
    ASSERT_EQ(S_OK, Load(file, &t, D3DX_DEFAULT, D3DFMT_UNKNOWN, 2));
    EXPECT_EQ(0xff102030u, Texel(t, 1, 0, 0));
    t->Release();
    // A level count beyond any chain builds the full chain.
    ASSERT_EQ(S_OK, Load(file, &t, 0x80000000u));
    EXPECT_EQ(3u, t->GetLevelCount());
    t->Release();
    // Asking for a compressed format gives the decoded picture.
    ASSERT_EQ(S_OK, Load(MakeDds(4, 4, 1, DdsFourCC("DXT1"), std::string(8, '\0')), &t, 1, D3DFMT_DXT1));
    EXPECT_EQ(D3DFMT_A8R8G8B8, static_cast<fake::Texture*>(t)->format);
    t->Release();
}

TEST_F(TexturesOnFake, DdsFilesThatCannotBeUsedAreRefused) {
    const DdsFormat argb{0x41, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000};
    const std::string texels(4 * 4 * 4, '\x7f');
    const std::string good = MakeDds(4, 4, 1, argb, texels);
    struct Case {
        const char* label;
        std::string file;
        const char* why;
    };
    const Case cases[] = {
        {"cube map", MakeDds(4, 4, 1, argb, texels + texels + texels + texels + texels + texels, 0xfe00), "cube"},
        {"volume", MakeDds(4, 4, 1, argb, texels + texels, 0x200000, 2), "volume"},
        {"DX10 header", MakeDds(4, 4, 1, DdsFourCC("DX10"), texels + texels), "DX10"},
        {"unknown code", MakeDds(4, 4, 1, DdsFourCC("ATI2"), texels), "pixel format"},
        {"12-bit pixels", MakeDds(4, 4, 1, {0x40, 0, 12, 0xf00, 0xf0, 0xf, 0}, texels), "bits"},
        {"no width", MakeDds(0, 4, 1, argb, texels), "size"},
        {"wider than any texture", MakeDds(8192, 1, 1, argb, texels), "size"},
        {"last texel missing", good.substr(0, good.size() - 1), "cut short"},
        {"declared levels missing", MakeDds(4, 4, 3, argb, texels), "cut short"},
        {"DXT1 blocks missing", MakeDds(8, 8, 1, DdsFourCC("DXT1"), std::string(24, '\0')), "cut short"},
        {"header cut short", good.substr(0, 100), "header"},
    };
    for (const Case& c : cases) {
        DdsPicture picture;
        std::string why;
        EXPECT_EQ(DdsResult::Invalid, DecodeDds((const uint8_t*)c.file.data(), c.file.size(), 4096, picture, why))
            << c.label;
        EXPECT_NE(std::string::npos, why.find(c.why)) << c.label << ": " << why;
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(D3DXERR_INVALIDDATA, Load(c.file, &t)) << c.label;
        EXPECT_EQ(nullptr, t) << c.label;
    }
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(S_OK, Load(good, &t));
    t->Release();
}

// A PFM with the byte order of its samples turned round and the sign of its
// scale with it.
std::string OtherByteOrder(const std::string& pfm) {
    const size_t sizeEnd = pfm.find('\n', 3), scaleEnd = pfm.find('\n', sizeEnd + 1);
    const std::string scale = pfm.substr(sizeEnd + 1, scaleEnd - sizeEnd - 1);
    std::string samples = pfm.substr(scaleEnd + 1);
    for (size_t i = 0; i + 4 <= samples.size(); i += 4) std::reverse(samples.begin() + (long)i, samples.begin() + (long)i + 4);
    return pfm.substr(0, sizeEnd + 1) + (scale[0] == '-' ? scale.substr(1) : "-" + scale) + "\n" + samples;
}

// A grey PFM of 6 x 1 samples outside 0..1 and not numbers at all, little-endian.
std::string OutOfRangePfm() {
    const float values[6] = {-1.0f, 0.25f, 2.0f, NAN, INFINITY, -INFINITY};
    std::string f = "Pf\n6 1\n-1.0\n";
    f.append(reinterpret_cast<const char*>(values), sizeof values);
    return f;
}

// PPM, PGM, PFM (colour and grey, either byte order, out-of-range samples),
// Radiance HDR and a DIB with and without its file header, each written
// by ImageMagick from one picture (or by hand) and compared with
// ImageMagick's reading of it.
TEST_F(TexturesOnFake, PortableMapsHdrAndDibDecode) {
    if (!HasConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    WriteFile("source.rgba", Pattern(16, 8, Alpha::Opaque));
    const std::string in = "-size 16x8 -depth 8 rgba:source.rgba -alpha off ";
    ASSERT_TRUE(Convert(in + "picture.ppm"));
    ASSERT_TRUE(Convert(in + "-depth 16 picture16.ppm"));
    ASSERT_TRUE(Convert(in + "-colorspace Gray picture.pgm"));
    ASSERT_TRUE(Convert(in + "picture.hdr"));
    ASSERT_TRUE(Convert(in + "BMP3:picture.bmp"));
    ASSERT_TRUE(Convert(in + "-colors 16 -type Palette BMP3:palette.bmp"));
    ASSERT_TRUE(Convert(in + "picture.pfm"));
    ASSERT_TRUE(Convert(in + "-colorspace Gray grey.pfm"));
    WriteFile("picture.dib", ReadFile("picture.bmp").substr(14));
    WriteFile("palette.dib", ReadFile("palette.bmp").substr(14));
    WriteFile("picture-be.pfm", OtherByteOrder(ReadFile("picture.pfm")));
    WriteFile("grey-be.pfm", OtherByteOrder(ReadFile("grey.pfm")));
    WriteFile("range.pfm", OutOfRangePfm());
    struct Case {
        const char* file;
        const char* decodedAs;  // the file ImageMagick decodes for comparison
        int tolerance;          // HDR: our tone curve is a 2.2 power, ImageMagick's sRGB; PFM: rounding
        int width = 16, height = 8;
    };
    const Case cases[] = {
        {"picture.ppm", "picture.ppm", 0},       {"picture16.ppm", "picture16.ppm", 0},
        {"picture.pgm", "picture.pgm", 0},       {"picture.hdr", "picture.hdr", 8},
        {"picture.dib", "picture.bmp", 0},       {"palette.dib", "palette.bmp", 0},
        {"picture.pfm", "picture.pfm", 1},       {"grey.pfm", "grey.pfm", 1},
        {"picture-be.pfm", "picture-be.pfm", 1}, {"grey-be.pfm", "grey-be.pfm", 1},
        {"range.pfm", "range.pfm", 1, 6, 1},
    };
    for (const Case& c : cases) {
        const std::string file = ReadFile(c.file);
        TexturePicture picture;
        std::string why;
        ASSERT_TRUE(DecodeTextureImage(file.data(), file.size(), picture, why)) << c.file;
        ASSERT_EQ(1u, picture.levels.size());
        EXPECT_EQ(c.width, picture.levels[0].width) << c.file;
        EXPECT_EQ(c.height, picture.levels[0].height) << c.file;
        ASSERT_TRUE(Convert(std::string(c.decodedAs) + " -depth 8 rgba:expected.rgba")) << c.file;
        EXPECT_LE(MaxDifference(picture.levels[0].rgba, ReadFile("expected.rgba")), c.tolerance) << c.file;
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(S_OK, Load(file, &t)) << c.file;
        EXPECT_EQ(D3DFMT_X8R8G8B8, static_cast<fake::Texture*>(t)->format) << c.file;
        t->Release();
    }
}

// Run-length BMPs: as ImageMagick writes a palette picture of more than 16
// colours (8 bits, 124- and 40-byte headers, with and without the file
// header), and by hand every code of both depths, bottom-up and top-down;
// each compared with ImageMagick's reading of it.
TEST_F(TexturesOnFake, RunLengthBmpsDecodeAsImageMagickDecodesThem) {
    if (!HasConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    WriteFile("source.rgba", Pattern(16, 8, Alpha::Opaque));
    const std::string in = "-size 16x8 -depth 8 rgba:source.rgba -alpha off -colors 256 ";
    ASSERT_TRUE(Convert(in + "written.bmp"));
    ASSERT_TRUE(Convert(in + "BMP3:written3.bmp"));
    WriteFile("written3.dib", ReadFile("written3.bmp").substr(14));
    // At a width that is not a multiple of 4 ImageMagick pads each row's
    // runs to the row's stride: the pixels past the row's end are dropped.
    WriteFile("odd.rgba", Pattern(13, 7, Alpha::Opaque));
    const std::string odd = "-size 13x7 -depth 8 rgba:odd.rgba -alpha off -colors 256 -compress RLE ";
    ASSERT_TRUE(Convert(odd + "odd.bmp"));
    ASSERT_TRUE(Convert(odd + "BMP3:odd3.bmp"));
    // Codes 0 0 end a row, 0 1 the picture, 0 2 dx dy skip; 0 n (n >= 3)
    // gives n indices padded to two bytes; n v gives a run of n.
    const std::string eol("\0\0", 2), eob("\0\1", 2);
    const std::string rle8 = std::string("\x03\x05\x00\x03\x0a\x0b\x0c\x00", 8) + eol +         // run, odd list
                             std::string("\x02\x07\x00\x02\x02\x00\x02\x09", 8) + eol +         // a skip right
                             std::string("\x00\x04\x01\x02\xfe\xff\x00\x02\x01\x01", 10) + eob;  // a skip up
    const std::string rle4 = std::string("\x05\x12\x00\x04\x34\x56", 6) + eol +  // a run of two, a list of 4
                             std::string("\x00\x05\x9a\xbc\xd0\x00\x00\x02\x01\x00\x03\xef", 12) + eol +
                             std::string("\x00\x06\x12\x34\x56\x00\x00\x03\x78\x90", 10) + eol +
                             std::string("\x00\x03\xab\xc0\x00\x02\x02\x01\x04\x21", 10) + eol + eob;
    WriteFile("rle8.bmp", gfxtest::MakeRleBmp(6, 3, 8, rle8));
    WriteFile("rle8-top-down.bmp", gfxtest::MakeRleBmp(6, -3, 8, rle8));
    WriteFile("rle4.bmp", gfxtest::MakeRleBmp(9, 5, 4, rle4));
    WriteFile("rle4-top-down.bmp", gfxtest::MakeRleBmp(9, -5, 4, rle4));
    // Runs and lists longer than their 6-pixel rows, of both depths.
    const std::string over8 = std::string("\x08\x05", 2) + eol + std::string("\x00\x07\x01\x02\x03\x04\x05\x06\x07\x00", 10) +
                              eol + std::string("\x03\x09\x05\x0a", 4) + eob;
    const std::string over4 = std::string("\x07\x12", 2) + eol + std::string("\x00\x08\x34\x56\x78\x9a", 6) + eol +
                              std::string("\x04\xcd\x05\xef", 4) + eob;
    WriteFile("over8.bmp", gfxtest::MakeRleBmp(6, 3, 8, over8));
    WriteFile("over4.bmp", gfxtest::MakeRleBmp(6, 3, 4, over4));
    struct Case {
        const char* file;
        const char* decodedAs;
        int width, height;
    };
    const Case cases[] = {
        {"written.bmp", "written.bmp", 16, 8},    {"written3.bmp", "written3.bmp", 16, 8},
        {"written3.dib", "written3.bmp", 16, 8},  {"rle8.bmp", "rle8.bmp", 6, 3},
        {"rle8-top-down.bmp", "rle8-top-down.bmp", 6, 3}, {"rle4.bmp", "rle4.bmp", 9, 5},
        {"rle4-top-down.bmp", "rle4-top-down.bmp", 9, 5},
        {"odd.bmp", "odd.bmp", 13, 7}, {"odd3.bmp", "odd3.bmp", 13, 7},
        {"over8.bmp", "over8.bmp", 6, 3}, {"over4.bmp", "over4.bmp", 6, 3},
    };
    for (const Case& c : cases) {
        const std::string file = ReadFile(c.file);
        const std::string bmp = ReadFile(c.decodedAs);
        ASSERT_TRUE(Le32(bmp, 30) == 1 || Le32(bmp, 30) == 2) << c.file << " is not run-length coded";
        ImageHeader header;
        TexturePicture picture;
        std::string why;
        ASSERT_TRUE(CheckTextureImage(file.data(), file.size(), header, why)) << c.file << ": " << why;
        ASSERT_TRUE(DecodeTextureImage(file.data(), file.size(), picture, why)) << c.file << ": " << why;
        EXPECT_EQ(c.width, picture.levels[0].width) << c.file;
        EXPECT_EQ(c.height, picture.levels[0].height) << c.file;
        ASSERT_TRUE(Convert(std::string(c.decodedAs) + " -depth 8 rgba:expected.rgba")) << c.file;
        EXPECT_EQ(0, MaxDifference(picture.levels[0].rgba, ReadFile("expected.rgba"))) << c.file;
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(S_OK, Load(file, &t)) << c.file;
        EXPECT_EQ(D3DFMT_X8R8G8B8, static_cast<fake::Texture*>(t)->format) << c.file;
        t->Release();
    }
}

TEST_F(TexturesOnFake, PortableMapsAndHdrWhoseHeadersClaimTooMuchAreRefused) {
    const std::string hdrHeader = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";
    const std::string cases[] = {
        "P6\n4 4\n255\n" + std::string(47, 'x'),     // one sample short
        "P5\n4 4\n65535\n" + std::string(31, 'x'),   // 16-bit samples, one byte short
        "P6\n99999999999 1\n255\n" + std::string(64, 'x'),  // a width that overflows
        "P6\n4 4\n0\n" + std::string(48, 'x'),       // no sample values
        hdrHeader + "-Y 4096 +X 4096\n" + std::string(64, '\x02'),
        hdrHeader + "-Y 4 +X 4\n" + std::string(63, '\x40'),  // flat pixels, one byte short
    };
    for (const std::string& c : cases) {
        TexturePicture picture;
        std::string why;
        EXPECT_FALSE(DecodeTextureImage(c.data(), c.size(), picture, why)) << c.substr(0, 20);
    }
    // The same files complete are read.
    for (const std::string& c : {"P6\n4 4\n255\n" + std::string(48, 'x'), hdrHeader + "-Y 4 +X 4\n" + std::string(64, '\x40')}) {
        TexturePicture picture;
        std::string why;
        EXPECT_TRUE(DecodeTextureImage(c.data(), c.size(), picture, why)) << c.substr(0, 20);
    }
}

}  // namespace
