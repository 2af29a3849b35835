// The picture files D3DX texture loading reads, decoded to RGBA8: DDS (our
// own decoder, with the file's mip levels), 15/16-bit TGA (our own decoder,
// to keep the alpha bit), binary PPM/PGM (our own, 8 or 16 bits a sample),
// and through stb_image the other TGA, PNG, BMP, DIB (with or without its
// file header), JPEG and Radiance HDR (tone-mapped to 8 bits a channel).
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
    std::vector<Image> levels;  // the picture, then the smaller levels the file holds (DDS only)
    bool hasAlpha = false;
    // The file's own pixel format: D3DFMT_DXT1 and so on for DDS files,
    // otherwise A8R8G8B8 or X8R8G8B8 by hasAlpha.
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

// Larger pictures than any texture the game could use are refused before
// decoding, so a corrupt header cannot ask for gigabytes.
constexpr int kMaxImageSide = 4096;

// Decodes a picture file held in memory. A file that is recognised but
// refused (a DDS cube map, a header that claims more than the file holds)
// leaves the reason in why; an unknown format leaves why empty.
bool DecodeTextureImage(const void* data, size_t size, TexturePicture& out, std::string& why);
