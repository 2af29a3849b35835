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
