// DDS files decoded with their mip levels: every size the header claims is
// checked against the bytes before decoding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/graphics/DdsImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DdsPicture picture;
    std::string why;
    if (DecodeDds(data, size, 4096, picture, why) != DdsResult::Decoded) return 0;
    // Each level is half the one before and holds all its texels.
    int w = picture.levels[0].width, h = picture.levels[0].height;
    for (const DdsLevel& level : picture.levels) {
        if (level.width != w || level.height != h || level.rgba.size() != (size_t)w * h * 4) __builtin_trap();
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return 0;
}
