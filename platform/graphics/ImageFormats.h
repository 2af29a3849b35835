// The picture formats texture loading reads, one row each. A row names the
// format, tells it from the first bytes of a file (probe), checks the whole
// file against what its header claims without decoding the pixels (check:
// what texture creation asks), and decodes it (decode: what drawing asks,
// possibly much later, so it checks what it reads itself and may leave out
// what only the check needs, such as PNG's checksums). Each format keeps its row in a file of its own
// (DdsImage.cpp, PngImage.cpp, ...); TextureImage.cpp holds the table that
// tries them in order. A new format is one more file and one more row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/graphics/TextureImage.h"

struct ImageFormat {
    const char* name;
    // Whether the bytes begin as this format's files do.
    bool (*probe)(const uint8_t* data, size_t size);
    // The picture's size and kind, every size the header claims checked
    // against the bytes; false with the reason for a damaged or cut file.
    bool (*check)(const uint8_t* data, size_t size, ImageHeader& header, std::string& why);
    // The pixels; false with the reason. Never reads past the bytes and
    // never loops on what they hold. Cube maps are read only when cubeMaps
    // is true (DDS), and refused before anything is decoded otherwise.
    bool (*decode)(const uint8_t* data, size_t size, bool cubeMaps, TexturePicture& out, std::string& why);
};

// The rows, each defined beside its decoder.
extern const ImageFormat kDdsFormat;  // DdsImage.cpp
extern const ImageFormat kPngFormat;  // PngImage.cpp
extern const ImageFormat kJpegFormat;  // JpegImage.cpp
extern const ImageFormat kBmpFormat;  // BmpImage.cpp
extern const ImageFormat kDibFormat;  // BmpImage.cpp
extern const ImageFormat kPnmFormat;  // PnmImage.cpp
extern const ImageFormat kPfmFormat;  // PfmImage.cpp
extern const ImageFormat kHdrFormat;  // HdrImage.cpp
extern const ImageFormat kTgaFormat;  // TgaImage.cpp

// stb_image's decoding of a PNG, JPEG, BMP or TGA in memory to RGBA8, for
// the rows that use it once their own check has passed (StbImage.cpp).
bool DecodeWithStb(const uint8_t* data, size_t size, TexturePicture& out, std::string& why);

// A picture's side checked against the largest texture: the reason, or
// false when it is in range.
bool SideOutOfRange(long width, long height, std::string& why);

// Big- and little-endian reads of a few bytes.
inline uint32_t ReadBe32(const uint8_t* p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
inline unsigned ReadBe16(const uint8_t* p) { return ((unsigned)p[0] << 8) | p[1]; }
inline uint32_t ReadLe32(const uint8_t* p) {
    return p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline unsigned ReadLe16(const uint8_t* p) { return p[0] | ((unsigned)p[1] << 8); }
