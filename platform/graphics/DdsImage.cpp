// DDS decoding: the 128-byte header, the size of every declared level (of
// every face of a cube map) checked against the file before decoding, then
// uncompressed pixels through their channel masks or DXT blocks through
// their colour and alpha tables. Also the DDS row of the format table.
#include "platform/graphics/DdsImage.h"

#include "platform/graphics/ImageFormats.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 128;  // "DDS " and the 124-byte surface description

// Surface description flags and capabilities.
constexpr uint32_t kDepthFlag = 0x800000;
constexpr uint32_t kCubeMap = 0x200;
constexpr uint32_t kAllFaces = 0xfc00;  // +X, -X, +Y, -Y, +Z, -Z present
constexpr uint32_t kVolume = 0x200000;
// Pixel format flags.
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kAlphaOnly = 0x2;
constexpr uint32_t kFourCC = 0x4;
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kLuminance = 0x20000;

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

constexpr uint32_t FourCC(const char (&s)[5]) {
    return (uint32_t)(uint8_t)s[0] | ((uint32_t)(uint8_t)s[1] << 8) | ((uint32_t)(uint8_t)s[2] << 16) |
           ((uint32_t)(uint8_t)s[3] << 24);
}

// How the texels of one file are stored.
struct Layout {
    int blockBytes = 0;  // 8 or 16 for DXT blocks of 4 x 4 texels, 0 when uncompressed
    int pixelBytes = 0;  // 1 to 4 when uncompressed
    uint32_t masks[4] = {0, 0, 0, 0};  // R, G, B, A of an uncompressed pixel
    bool luminance = false;            // R's mask holds a grey level for R, G and B
    bool alpha = false;                // A's mask is used
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

size_t LevelBytes(const Layout& l, int w, int h) {
    if (l.blockBytes) return (size_t)((w + 3) / 4) * (size_t)((h + 3) / 4) * (size_t)l.blockBytes;
    return (size_t)w * (size_t)h * (size_t)l.pixelBytes;
}

// The Direct3D name of a mask layout, where it has one here.
D3DFORMAT MaskFormat(const Layout& l) {
    struct Known {
        int bytes;
        uint32_t r, g, b, a;
        D3DFORMAT format;
    };
    static const Known known[] = {
        {4, 0xff0000, 0xff00, 0xff, 0xff000000, D3DFMT_A8R8G8B8}, {4, 0xff0000, 0xff00, 0xff, 0, D3DFMT_X8R8G8B8},
        {3, 0xff0000, 0xff00, 0xff, 0, D3DFMT_R8G8B8},           {2, 0xf800, 0x7e0, 0x1f, 0, D3DFMT_R5G6B5},
        {2, 0x7c00, 0x3e0, 0x1f, 0x8000, D3DFMT_A1R5G5B5},        {2, 0x7c00, 0x3e0, 0x1f, 0, D3DFMT_X1R5G5B5},
        {2, 0xf00, 0xf0, 0xf, 0xf000, D3DFMT_A4R4G4B4},           {2, 0xf00, 0xf0, 0xf, 0, D3DFMT_X4R4G4B4},
        {1, 0, 0, 0, 0xff, D3DFMT_A8},
    };
    const uint32_t a = l.alpha ? l.masks[3] : 0;
    if (l.luminance) {
        if (l.pixelBytes == 1 && l.masks[0] == 0xff && a == 0) return D3DFMT_L8;
        if (l.pixelBytes == 2 && l.masks[0] == 0xff && a == 0xff00) return D3DFMT_A8L8;
        return D3DFMT_UNKNOWN;
    }
    for (const Known& k : known)
        if (k.bytes == l.pixelBytes && k.r == l.masks[0] && k.g == l.masks[1] && k.b == l.masks[2] && k.a == a)
            return k.format;
    return D3DFMT_UNKNOWN;
}

// Reads the pixel format block; false with a reason for what is not read.
bool ReadLayout(const uint8_t* pf, Layout& l, std::string& why) {
    const uint32_t flags = Le32(pf + 4), fourCC = Le32(pf + 8), bits = Le32(pf + 12);
    if (flags & kFourCC) {
        switch (fourCC) {
        case FourCC("DXT1"): l.blockBytes = 8; l.format = D3DFMT_DXT1; return true;
        case FourCC("DXT2"): l.blockBytes = 16; l.format = D3DFMT_DXT2; return true;
        case FourCC("DXT3"): l.blockBytes = 16; l.format = D3DFMT_DXT3; return true;
        case FourCC("DXT4"): l.blockBytes = 16; l.format = D3DFMT_DXT4; return true;
        case FourCC("DXT5"): l.blockBytes = 16; l.format = D3DFMT_DXT5; return true;
        case FourCC("DX10"): why = "the DX10 extended header is not read"; return false;
        default: why = "pixel format " + std::to_string(fourCC) + " is not read"; return false;
        }
    }
    if (!(flags & (kRgb | kLuminance | kAlphaOnly | kAlphaPixels)) || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        why = "pixel format flags " + std::to_string(flags) + " with " + std::to_string(bits) + " bits are not read";
        return false;
    }
    l.pixelBytes = (int)bits / 8;
    for (int c = 0; c < 4; c++) l.masks[c] = Le32(pf + 16 + c * 4);
    l.luminance = (flags & kLuminance) != 0;
    l.alpha = (flags & (kAlphaPixels | kAlphaOnly)) != 0 && l.masks[3] != 0;
    l.format = MaskFormat(l);
    return true;
}

// A masked channel scaled to 0..255, rounded.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    const uint64_t top = mask >> shift, value = (pixel & mask) >> shift;
    return (uint8_t)((value * 255 + top / 2) / top);
}

void DecodePixels(const Layout& l, const uint8_t* src, DdsLevel& out) {
    const size_t count = (size_t)out.width * out.height;
    for (size_t i = 0; i < count; i++, src += l.pixelBytes) {
        uint32_t v = 0;
        for (int b = 0; b < l.pixelBytes; b++) v |= (uint32_t)src[b] << (8 * b);
        uint8_t* d = &out.rgba[i * 4];
        d[0] = Channel(v, l.masks[0]);
        d[1] = l.luminance ? d[0] : Channel(v, l.masks[1]);
        d[2] = l.luminance ? d[0] : Channel(v, l.masks[2]);
        d[3] = l.alpha ? Channel(v, l.masks[3]) : 255;
    }
}

void Colour565(unsigned c, uint8_t* rgb) {
    rgb[0] = (uint8_t)((((c >> 11) & 31) * 255 + 15) / 31);
    rgb[1] = (uint8_t)((((c >> 5) & 63) * 255 + 31) / 63);
    rgb[2] = (uint8_t)(((c & 31) * 255 + 15) / 31);
}

// The four colours of a colour block. DXT1 blocks whose first colour is not
// above the second have three colours and transparent black; the colour
// blocks of DXT2 to DXT5 always have four.
void ColourTable(const uint8_t* block, bool dxt1, uint8_t table[4][4]) {
    const unsigned c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
    Colour565(c0, table[0]);
    Colour565(c1, table[1]);
    const bool four = !dxt1 || c0 > c1;
    for (int c = 0; c < 3; c++) {
        if (four) {
            table[2][c] = (uint8_t)((2 * table[0][c] + table[1][c] + 1) / 3);
            table[3][c] = (uint8_t)((table[0][c] + 2 * table[1][c] + 1) / 3);
        } else {
            table[2][c] = (uint8_t)((table[0][c] + table[1][c] + 1) / 2);
            table[3][c] = 0;
        }
    }
    table[0][3] = table[1][3] = table[2][3] = 255;
    table[3][3] = four ? 255 : 0;
}

// The sixteen alphas of a DXT2/3 (explicit 4-bit) or DXT4/5 (interpolated) block.
void AlphaBlock(const uint8_t* block, bool interpolated, uint8_t alpha[16]) {
    if (!interpolated) {
        for (int i = 0; i < 16; i++) alpha[i] = (uint8_t)(((block[i / 2] >> (4 * (i & 1))) & 15) * 17);
        return;
    }
    const unsigned a0 = block[0], a1 = block[1];
    unsigned table[8] = {a0, a1};
    for (int i = 1; i < 7; i++) {
        if (a0 > a1) table[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
        else if (i < 5) table[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    }
    if (a0 <= a1) {
        table[6] = 0;
        table[7] = 255;
    }
    uint64_t bits = 0;
    for (int b = 0; b < 6; b++) bits |= (uint64_t)block[2 + b] << (8 * b);
    for (int i = 0; i < 16; i++) alpha[i] = (uint8_t)table[(bits >> (3 * i)) & 7];
}

void DecodeBlocks(const Layout& l, const uint8_t* src, DdsLevel& out, bool& anyAlpha) {
    const bool dxt1 = l.format == D3DFMT_DXT1;
    const bool interpolated = l.format == D3DFMT_DXT4 || l.format == D3DFMT_DXT5;
    for (int by = 0; by < out.height; by += 4) {
        for (int bx = 0; bx < out.width; bx += 4, src += l.blockBytes) {
            const uint8_t* colour = dxt1 ? src : src + 8;
            uint8_t table[4][4], alpha[16];
            ColourTable(colour, dxt1, table);
            if (!dxt1) AlphaBlock(src, interpolated, alpha);
            const uint32_t indices = Le32(colour + 4);
            for (int i = 0; i < 16; i++) {
                const int x = bx + i % 4, y = by + i / 4;
                if (x >= out.width || y >= out.height) continue;  // blocks past the picture's edge
                uint8_t* d = &out.rgba[((size_t)y * out.width + x) * 4];
                std::memcpy(d, table[(indices >> (2 * i)) & 3], 4);
                if (!dxt1) d[3] = alpha[i];
                if (d[3] != 255) anyAlpha = true;
            }
        }
    }
}

// A file's surfaces as the header declares them, every size checked.
struct Surfaces {
    Layout layout;
    int width = 0, height = 0, levels = 1, faces = 1;
};

// How many levels the header declares: at least one, at most down to 1 x 1.
int DeclaredLevels(uint32_t width, uint32_t height, uint32_t mipCount) {
    int levels = 1;
    for (uint32_t w = width, h = height; (w > 1 || h > 1) && (uint32_t)levels < mipCount; levels++) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return levels;
}

DdsResult ReadSurfaces(const uint8_t* data, size_t size, int maxSide, bool cubeMaps, Surfaces& s, std::string& why) {
    if (!data || size < 4 || std::memcmp(data, "DDS ", 4) != 0) return DdsResult::NotHandled;
    if (size < kHeaderBytes) {
        why = "the header is cut short";
        return DdsResult::Invalid;
    }
    const uint32_t flags = Le32(data + 8), height = Le32(data + 12), width = Le32(data + 16);
    const uint32_t depth = Le32(data + 24), mipCount = Le32(data + 28), caps2 = Le32(data + 112);
    if ((caps2 & kCubeMap) && !cubeMaps) {
        why = "cube maps are not read as flat textures";
        return DdsResult::Invalid;
    }
    if ((caps2 & kCubeMap) && ((caps2 & kAllFaces) != kAllFaces || width != height)) {
        why = "a cube map needs six square faces";
        return DdsResult::Invalid;
    }
    if ((caps2 & kVolume) || ((flags & kDepthFlag) && depth > 1)) {
        why = "volume textures are not read";
        return DdsResult::Invalid;
    }
    if (width == 0 || height == 0 || width > (uint32_t)maxSide || height > (uint32_t)maxSide) {
        why = "the size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range";
        return DdsResult::Invalid;
    }
    if (!ReadLayout(data + 76, s.layout, why)) return DdsResult::Invalid;
    s.width = (int)width;
    s.height = (int)height;
    s.levels = DeclaredLevels(width, height, mipCount);
    s.faces = (caps2 & kCubeMap) ? 6 : 1;
    // Every level of every face must be in the file.
    size_t needed = 0;
    for (int l = 0, w = s.width, h = s.height; l < s.levels; l++, w = std::max(1, w / 2), h = std::max(1, h / 2))
        needed += LevelBytes(s.layout, w, h);
    needed *= (size_t)s.faces;
    if (size - kHeaderBytes < needed) {
        why = "the file is cut short: its " + std::to_string(s.levels * s.faces) + " levels need " +
              std::to_string(needed) + " bytes, it has " + std::to_string(size - kHeaderBytes);
        return DdsResult::Invalid;
    }
    return DdsResult::Decoded;
}

bool CheckRow(const uint8_t* data, size_t size, ImageHeader& header, std::string& why) {
    Surfaces s;
    if (ReadSurfaces(data, size, kMaxImageSide, true, s, why) != DdsResult::Decoded) return false;
    header.width = s.width;
    header.height = s.height;
    header.faces = s.faces;
    header.format = s.layout.format;
    header.hasAlpha = s.layout.blockBytes ? s.layout.format != D3DFMT_DXT1 : s.layout.alpha;
    return true;
}

bool DecodeRow(const uint8_t* data, size_t size, bool cubeMaps, TexturePicture& out, std::string& why) {
    DdsPicture dds;
    if (DecodeDds(data, size, kMaxImageSide, dds, why, cubeMaps) != DdsResult::Decoded) return false;
    for (DdsLevel& level : dds.levels) out.levels.push_back(Image{level.width, level.height, std::move(level.rgba)});
    out.faces = dds.faces;
    out.hasAlpha = dds.hasAlpha;
    out.format = dds.format;
    return true;
}

bool ProbeRow(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

}  // namespace

extern const ImageFormat kDdsFormat = {"DDS", ProbeRow, CheckRow, DecodeRow};

DdsResult DecodeDds(const uint8_t* data, size_t size, int maxSide, DdsPicture& out, std::string& why, bool cubeMaps) {
    Surfaces s;
    const DdsResult result = ReadSurfaces(data, size, maxSide, cubeMaps, s, why);
    if (result != DdsResult::Decoded) return result;
    out = DdsPicture();
    out.format = s.layout.format;
    out.faces = s.faces;
    out.levels.resize((size_t)(s.levels * s.faces));
    const uint8_t* src = data + kHeaderBytes;
    bool anyAlpha = false;
    for (int face = 0; face < s.faces; face++) {
        for (int l = 0, w = s.width, h = s.height; l < s.levels; l++, w = std::max(1, w / 2), h = std::max(1, h / 2)) {
            DdsLevel& level = out.levels[(size_t)(face * s.levels + l)];
            level.width = w;
            level.height = h;
            level.rgba.assign((size_t)w * h * 4, 0);
            if (s.layout.blockBytes) DecodeBlocks(s.layout, src, level, anyAlpha);
            else DecodePixels(s.layout, src, level);
            src += LevelBytes(s.layout, w, h);
        }
    }
    // DXT2 to DXT5 and masks with alpha hold alpha by their format; a DXT1
    // picture has alpha when one of its blocks uses the transparent colour.
    out.hasAlpha = s.layout.blockBytes ? (s.layout.format != D3DFMT_DXT1 || anyAlpha) : s.layout.alpha;
    return DdsResult::Decoded;
}
