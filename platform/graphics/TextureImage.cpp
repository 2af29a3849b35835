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

const ImageFormat* FindFormat(const uint8_t* data, size_t size) {
    for (const ImageFormat* format : kFormats)
        if (format->probe(data, size)) return format;
    return nullptr;
}

// The row of a file and its check; false with the reason.
const ImageFormat* Check(const void* data, size_t size, ImageHeader& header, std::string& why) {
    header = ImageHeader();
    why.clear();
    if (!data || size == 0) {
        why = "the file is empty";
        return nullptr;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const ImageFormat* format = FindFormat(p, size);
    if (!format) {
        why = "not a picture format read here";
        return nullptr;
    }
    header.formatName = format->name;
    if (!format->check(p, size, header, why)) {
        why = std::string(format->name) + ": " + why;
        return nullptr;
    }
    return format;
}

}  // namespace

bool SideOutOfRange(long width, long height, std::string& why) {
    if (width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide) return false;
    why = "the size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range";
    return true;
}

bool CheckTextureImage(const void* data, size_t size, ImageHeader& out, std::string& why) {
    return Check(data, size, out, why) != nullptr;
}

bool DecodeTextureImage(const void* data, size_t size, TexturePicture& out, std::string& why, bool cubeMaps) {
    out = TexturePicture();
    ImageHeader header;
    const ImageFormat* format = Check(data, size, header, why);
    if (!format) return false;
    if (header.faces != 1 && !cubeMaps) {
        why = std::string(format->name) + ": cube maps are not read as flat textures";
        return false;
    }
    if (!format->decode(static_cast<const uint8_t*>(data), size, out, why)) {
        why = std::string(format->name) + ": " + why;
        out = TexturePicture();
        return false;
    }
    return true;
}
