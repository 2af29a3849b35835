// Helpers of the graphics tests: a scratch data tree, images, the log.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "tests/TestFiles.h"

namespace gfxtest {

using testfiles::ReadLog;

inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) n++;
    return n;
}

using testfiles::WriteFile;

// An uncompressed 32-bit TGA, top row first, every pixel the ARGB colour
// given by pixel(x, y).
template <class F>
std::string MakeTga(int w, int h, F pixel) {
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = (char)(w & 0xff);
    t[13] = (char)(w >> 8);
    t[14] = (char)(h & 0xff);
    t[15] = (char)(h >> 8);
    t[16] = 32;
    t[17] = 0x28;  // 8 alpha bits, origin at the top left
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t c = pixel(x, y);
            t += (char)(c & 0xff);
            t += (char)((c >> 8) & 0xff);
            t += (char)((c >> 16) & 0xff);
            t += (char)((c >> 24) & 0xff);
        }
    return t;
}

inline std::string SolidTga(int w, int h, uint32_t argb) {
    return MakeTga(w, h, [argb](int, int) { return argb; });
}

// The pixel format of a DDS file: its flags, then either a four-character
// code ("DXT1") or a bit count with the R, G, B and A masks.
struct DdsFormat {
    uint32_t flags = 0, fourCC = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
};
inline DdsFormat DdsFourCC(const char* code) {
    DdsFormat f;
    f.flags = 0x4;
    f.fourCC = (uint32_t)(uint8_t)code[0] | ((uint32_t)(uint8_t)code[1] << 8) | ((uint32_t)(uint8_t)code[2] << 16) |
               ((uint32_t)(uint8_t)code[3] << 24);
    return f;
}

// A DDS file of a w x h surface declaring the given mip levels (and, for
// other kinds of surface, caps2 and a depth), followed by the texel bytes
// as given.
inline std::string MakeDds(int w, int h, int levels, const DdsFormat& pf, const std::string& texels,
                           uint32_t caps2 = 0, uint32_t depth = 0) {
    std::string t = "DDS ";
    auto put = [&t](uint32_t v) {
        for (int i = 0; i < 4; i++) t += (char)((v >> (8 * i)) & 0xff);
    };
    put(124);
    put(0x1007 | (levels > 1 ? 0x20000u : 0u) | (depth ? 0x800000u : 0u));
    put((uint32_t)h);
    put((uint32_t)w);
    put(0);
    put(depth);
    put((uint32_t)levels);
    for (int i = 0; i < 11; i++) put(0);
    for (uint32_t v : {32u, pf.flags, pf.fourCC, pf.bits, pf.r, pf.g, pf.b, pf.a}) put(v);
    for (uint32_t v : {0x1000u | (levels > 1 ? 0x400008u : 0u), caps2, 0u, 0u, 0u}) put(v);
    return t + texels;
}

// A run-length BMP (40-byte header) of a w x h picture of 4 or 8 bits a
// pixel, bottom row first (top row first for a negative h): its palette
// holds colour i as red i, green 255 - i and blue 7 i (of 256) for its 16
// or 256 entries, then come the run-length codes as given.
inline std::string MakeRleBmp(int w, int h, int bits, const std::string& runs) {
    const uint32_t colours = 1u << bits, offset = 14 + 40 + colours * 4;
    std::string b = "BM";
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++) b += (char)((v >> (8 * i)) & 0xff);
    };
    put(offset + (uint32_t)runs.size(), 4);
    put(0, 4);
    put(offset, 4);
    for (uint32_t v : {40u, (uint32_t)w, (uint32_t)h}) put(v, 4);
    put(1, 2);
    put((uint32_t)bits, 2);
    for (uint32_t v : {bits == 8 ? 1u : 2u, (uint32_t)runs.size(), 2835u, 2835u, colours, 0u}) put(v, 4);
    for (uint32_t i = 0; i < colours; i++) b += {(char)(i * 7), (char)(255 - i), (char)i, 0};
    return b + runs;
}

// The effect every window kind of the game resembles: texture times
// diffuse, alpha blended.
inline const char* WindowEffect() {
    return R"(texture tex0;
technique T
{
    pass P0
    {
        Lighting = false;
        CullMode = None;
        ZEnable = false;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        Texture[0] = tex0;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = Disable;
        MinFilter[0] = Point;
        MagFilter[0] = Point;
        AddressU[0] = Clamp;
        AddressV[0] = Clamp;
    }
}
)";
}

}  // namespace gfxtest
