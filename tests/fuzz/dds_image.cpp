// DDS files decoded with their mip levels, cube maps with every face: every
// size the header claims is checked against the bytes before decoding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/graphics/DdsImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DdsPicture picture;
    std::string why;
    if (DecodeDds(data, size, 4096, picture, why, true) != DdsResult::Decoded) return 0;
    // Each face holds as many levels, each half the one before and holding
    // all its texels.
    if (picture.faces != 1 && picture.faces != 6) __builtin_trap();
    if (picture.levels.size() % (size_t)picture.faces != 0) __builtin_trap();
    const size_t levels = picture.levels.size() / (size_t)picture.faces;
    for (size_t face = 0; face < (size_t)picture.faces; face++) {
        int w = picture.levels[0].width, h = picture.levels[0].height;
        for (size_t l = 0; l < levels; l++) {
            const DdsLevel& level = picture.levels[face * levels + l];
            if (level.width != w || level.height != h || level.rgba.size() != (size_t)w * h * 4) __builtin_trap();
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    return 0;
}
