// The table of picture formats: each file is given to the first row whose
// probe knows its first bytes. The order matters only where probes are
// weak: TGA has no signature and comes last, after the header-less DIB.
#include "platform/graphics/TextureImage.h"

#include "platform/graphics/ImageFormats.h"

namespace {

const ImageFormat* const kFormats[] = {
    &kDdsFormat, &kPngFormat, &kJpegFormat, &kBmpFormat, &kPnmFormat,
    &kPfmFormat, &kHdrFormat, &kDibFormat,  &kTgaFormat,
};

// The row that reads these bytes, or null with the reason.
const ImageFormat* FindFormat(const uint8_t* data, size_t size, std::string& why) {
    if (data && size)
        for (const ImageFormat* format : kFormats)
            if (format->probe(data, size)) return format;
    why = size ? "not a picture format read here" : "the file is empty";
    return nullptr;
}

}  // namespace

bool SideOutOfRange(long width, long height, std::string& why) {
    if (width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide) return false;
    why = "the size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range";
    return true;
}

bool CheckTextureImage(const void* data, size_t size, ImageHeader& out, std::string& why) {
    out = ImageHeader();
    why.clear();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const ImageFormat* format = FindFormat(p, size, why);
    if (!format) return false;
    if (!format->check(p, size, out, why)) {
        why = std::string(format->name) + ": " + why;
        return false;
    }
    return true;
}

bool DecodeTextureImage(const void* data, size_t size, TexturePicture& out, std::string& why, bool cubeMaps) {
    out = TexturePicture();
    why.clear();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const ImageFormat* format = FindFormat(p, size, why);
    if (!format) return false;
    if (!format->decode(p, size, cubeMaps, out, why)) {
        why = std::string(format->name) + ": " + why;
        out = TexturePicture();
        return false;
    }
    return true;
}
