// The picture files D3DX texture loading reads, decoded to RGBA8: DDS (our
// own decoder, with the file's mip levels; cube maps for the cube call),
// PNG (its compressed stream checked whole by us), JPEG, BMP and DIB (with
// or without its file header; run-length ones by our own decoder), TGA (15/16-bit by our own decoder, to keep
// the alpha bit), binary PPM/PGM, PFM and Radiance HDR (our own decoders).
// Which format a file is, and how it is checked and decoded, is decided in
// one table (TextureImage.cpp, rows in ImageFormats.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/graphics/D3D9.h"

// An RGBA8 image (bytes R, G, B, A), top row first.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

struct TexturePicture {
    // The picture, then the smaller levels the file holds (DDS only). A cube
    // map holds its six faces one after another (+X, -X, +Y, -Y, +Z, -Z),
    // each with as many levels.
    std::vector<Image> levels;
    int faces = 1;  // 6 for a cube map
    bool hasAlpha = false;
    // The file's own pixel format: D3DFMT_DXT1 and so on for DDS files,
    // otherwise A8R8G8B8 or X8R8G8B8 by hasAlpha.
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

// What a picture file's check tells without decoding its pixels.
struct ImageHeader {
    int width = 0, height = 0;
    int faces = 1;          // 6 for a cube map
    bool hasAlpha = false;  // for DXT1 known only once decoded
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // Decoded when first drawn rather than when the texture is created:
    // the check has read the whole compressed stream, so the decoder
    // cannot fail later (PNG).
    bool decodedWhenDrawn = false;
};

// Larger pictures than any texture the game could use are refused before
// decoding, so a corrupt header cannot ask for gigabytes.
constexpr int kMaxImageSide = 4096;

// Checks a picture file held in memory whole, against everything its
// header claims, without keeping its pixels: false with the reason for a
// file that is not a picture format read here, damaged or cut short.
bool CheckTextureImage(const void* data, size_t size, ImageHeader& out, std::string& why);

// Decodes a picture file held in memory; false with the reason. A DDS cube
// map is read only when cubeMaps is true, and is refused otherwise.
bool DecodeTextureImage(const void* data, size_t size, TexturePicture& out, std::string& why, bool cubeMaps = false);
