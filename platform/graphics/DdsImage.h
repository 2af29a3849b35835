// DirectDraw Surface (.dds) pictures for D3DX texture loading: plain 2-D
// surfaces and cube maps, uncompressed (8, 16, 24 or 32 bits a pixel, any channel masks:
// A8R8G8B8, X8R8G8B8, R8G8B8, R5G6B5, A1R5G5B5, A4R4G4B4, luminance, alpha)
// or block-compressed (DXT1 to DXT5), with the mip levels the file holds.
// Everything is decoded to RGBA8: the OpenGL device has no compressed
// texture formats, and a decoded level draws the same everywhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/graphics/D3D9.h"

// One decoded mip level: RGBA8 rows (bytes R, G, B, A), top row first.
struct DdsLevel {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

struct DdsPicture {
    // Largest first, each half the one before; a cube map's six faces one
    // after another in the file's order (+X, -X, +Y, -Y, +Z, -Z), each with
    // as many levels.
    std::vector<DdsLevel> levels;
    int faces = 1;
    // The file's own pixel format (D3DFMT_DXT1 ... D3DFMT_DXT5, D3DFMT_R5G6B5
    // and so on), or D3DFMT_UNKNOWN for channel layouts Direct3D has no name
    // for here (these still decode).
    D3DFORMAT format = D3DFMT_UNKNOWN;
    bool hasAlpha = false;  // some texel may be less than opaque
};

enum class DdsResult {
    NotHandled,  // not a DDS file: for the other decoders
    Decoded,
    Invalid,  // a DDS file that cannot be used; why says what is wrong
};

// Decodes a DDS file held in memory. Each side must be at most maxSide, and
// every level the header declares must be there in full: the sizes are
// checked against the bytes before anything is allocated. Cube maps are
// read when cubeMaps is true and have all six faces; volume textures, the
// DX10 extended header and pixel formats other than those above are
// refused with a reason.
DdsResult DecodeDds(const uint8_t* data, size_t size, int maxSide, DdsPicture& out, std::string& why,
                    bool cubeMaps = false);
