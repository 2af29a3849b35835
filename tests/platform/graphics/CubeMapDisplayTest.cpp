// Cube maps read by D3DXCreateCubeTextureFromFileA on the OpenGL device: a
// DDS cube map's six faces in the file's order, with the file's levels and
// the chain made below them, read back from GL face by face and level by
// level; a flat picture cut into faces as before; broken cube maps refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/platform/graphics/D3D9DisplayTestSupport.h"

namespace {

using namespace d3d9test;
using gfxtest::DdsFourCC;
using gfxtest::MakeDds;

constexpr uint32_t kCubeCaps = 0x200 | 0xfc00;  // a cube map with all six faces

// Solid colours whose channels are 0 or full, so that 5- and 6-bit
// channels widen to them exactly: face f's level 0 and level 1.
uint32_t Colour(int face, int level) {
    const int index = level == 0 ? face + 1 : 6 - face;
    return 0xff000000u | ((index & 4) ? 0xff0000u : 0) | ((index & 2) ? 0xff00u : 0) | ((index & 1) ? 0xffu : 0);
}
uint16_t To565(uint32_t argb) {
    return (uint16_t)(((argb & 0xff0000) ? 0xf800 : 0) | ((argb & 0xff00) ? 0x07e0 : 0) | ((argb & 0xff) ? 0x1f : 0));
}
std::string Le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; i++) s += (char)(v >> (8 * i));
    return s;
}

enum class Kind { Argb, Dxt1, Dxt3, Dxt5 };
const uint8_t kAlpha = 0x88;  // the alpha of the DXT3 and DXT5 files

// One solid level of w x h texels in the file's encoding.
std::string Level(Kind kind, int w, int h, uint32_t argb) {
    if (kind == Kind::Argb) {
        std::string s;
        for (int i = 0; i < w * h; i++) s += Le((argb & 0xffffff) | (uint32_t)kAlpha << 24, 4);
        return s;
    }
    // Colour blocks: the colour first, black second, every index 0.
    const std::string colour = Le(To565(argb), 2) + Le(0, 2) + Le(0, 4);
    const std::string alpha = kind == Kind::Dxt3 ? std::string(8, (char)kAlpha)
                              : kind == Kind::Dxt5 ? std::string{(char)kAlpha, 0} + std::string(6, '\0')
                                                   : std::string();
    std::string s;
    for (int i = 0; i < ((w + 3) / 4) * ((h + 3) / 4); i++) s += alpha + colour;
    return s;
}

// An 8 x 8 cube map holding two of its four levels.
std::string CubeFile(Kind kind) {
    std::string texels;
    for (int face = 0; face < 6; face++) texels += Level(kind, 8, 8, Colour(face, 0)) + Level(kind, 4, 4, Colour(face, 1));
    const gfxtest::DdsFormat argb{0x41, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000};
    const char* const codes[] = {"", "DXT1", "DXT3", "DXT5"};
    return MakeDds(8, 8, 2, kind == Kind::Argb ? argb : DdsFourCC(codes[(int)kind]), texels, kCubeCaps);
}

// Every texel of a face's level as GL holds it.
void ExpectFace(IDirect3DCubeTexture9* cube, int face, int level, uint32_t expected, const std::string& label) {
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(S_OK, cube->LockRect((D3DCUBEMAP_FACES)face, (UINT)level, &lr, nullptr, D3DLOCK_READONLY)) << label;
    const int edge = 8 >> level;
    int wrong = 0;
    uint32_t first = 0;
    for (int y = 0; y < edge; y++)
        for (int x = 0; x < edge; x++) {
            uint32_t v;
            std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
            if (v != expected && wrong++ == 0) first = v;
        }
    cube->UnlockRect((D3DCUBEMAP_FACES)face, (UINT)level);
    EXPECT_EQ(0, wrong) << label << ", face " << face << ", level " << level << std::hex << ": expected 0x"
                        << expected << ", got 0x" << first;
}

using CubeMaps = D3D9Display;

TEST_F(CubeMaps, DdsCubeMapsGiveEveryFaceAndLevel) {
    struct Case {
        const char* label;
        Kind kind;
        uint8_t alpha;  // of every texel read back
        D3DFORMAT format;
    };
    const Case cases[] = {
        {"A8R8G8B8", Kind::Argb, kAlpha, D3DFMT_A8R8G8B8},
        {"DXT1", Kind::Dxt1, 0xff, D3DFMT_X8R8G8B8},
        {"DXT3", Kind::Dxt3, kAlpha, D3DFMT_A8R8G8B8},
        {"DXT5", Kind::Dxt5, kAlpha, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        gfxtest::WriteFile("cube.dds", CubeFile(c.kind));
        IDirect3DCubeTexture9* cube = nullptr;
        ASSERT_EQ(S_OK, D3DXCreateCubeTextureFromFileA(m_Dev, "cube.dds", &cube)) << c.label;
        ASSERT_EQ(4u, cube->GetLevelCount()) << c.label;
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(S_OK, cube->GetLevelDesc(0, &desc));
        EXPECT_EQ(c.format, desc.Format) << c.label;
        EXPECT_EQ(8u, desc.Width) << c.label;
        for (int face = 0; face < 6; face++)
            for (int level = 0; level < 4; level++) {
                // Levels 2 and 3 are made from the file's last level.
                const uint32_t rgb = Colour(face, level == 0 ? 0 : 1) & 0xffffff;
                ExpectFace(cube, face, level, rgb | (uint32_t)c.alpha << 24, c.label);
            }
        cube->Release();
    }
}

TEST_F(CubeMaps, FlatPicturesAreCutIntoFacesAndBrokenCubeMapsRefused) {
    const gfxtest::DdsFormat argb{0x41, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000};
    // A flat 8 x 16 DDS: each face is the picture made square.
    gfxtest::WriteFile("flat.dds", MakeDds(8, 16, 1, argb, Level(Kind::Argb, 8, 16, 0xff00ff00)));
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(S_OK, D3DXCreateCubeTextureFromFileA(m_Dev, "flat.dds", &cube));
    for (int face = 0; face < 6; face++) ExpectFace(cube, face, 0, 0x8800ff00u, "flat");
    cube->Release();
    const std::string whole = CubeFile(Kind::Dxt1);
    std::string fiveFaces = whole;
    fiveFaces[112 + 1] = (char)0x7e;  // caps2 without -Z
    struct Case {
        const char* label;
        std::string file;
    };
    const Case cases[] = {
        {"last byte missing", whole.substr(0, whole.size() - 1)},
        {"a face missing", fiveFaces},
        {"not square", MakeDds(8, 4, 1, argb, std::string(6 * 8 * 4 * 4, '\0'), kCubeCaps)},
        {"volume", MakeDds(4, 4, 1, argb, std::string(2 * 4 * 4 * 4, '\0'), 0x200000, 2)},
    };
    for (const Case& c : cases) {
        gfxtest::WriteFile("broken.dds", c.file);
        cube = nullptr;
        EXPECT_EQ(D3DXERR_INVALIDDATA, D3DXCreateCubeTextureFromFileA(m_Dev, "broken.dds", &cube)) << c.label;
        EXPECT_EQ(nullptr, cube) << c.label;
    }
}

}  // namespace
