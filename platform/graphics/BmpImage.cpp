// Windows bitmaps, two rows of the format table: BMP files (with the
// 14-byte file header starting "BM") and DIBs without it, as the clipboard
// and resource files keep them. Both are decoded by stb_image once their
// pixel rows are known to be all in the file: it reads zeros past the end
// of its buffer, and from wherever a bad pixel offset points. Run-length
// palette pictures, which stb_image does not read, are read here
// (BmpRuns.cpp).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/BmpRuns.h"
#include "platform/graphics/ImageFormats.h"

namespace {

constexpr size_t kFileHeaderBytes = 14;

bool KnownInfoHeader(uint32_t bytes) { return bytes == 12 || bytes == 40 || bytes == 56 || bytes == 108 || bytes == 124; }

bool ProbeBmp(const uint8_t* p, size_t size) { return size >= 2 && p[0] == 'B' && p[1] == 'M'; }

// What a BMP's headers say of its pixels.
struct Layout {
    long width = 0, height = 0;
    bool bottomUp = true;
    unsigned bits = 0;
    uint32_t compression = 0, infoBytes = 0;
    size_t offset = 0;  // of the pixel data
};

constexpr uint32_t kRle8 = 1, kRle4 = 2;

bool ReadLayout(const uint8_t* p, size_t size, Layout& l, std::string& why) {
    if (size < kFileHeaderBytes + 16 || !KnownInfoHeader(ReadLe32(p + 14))) {
        why = "the header is cut short or of an unknown kind";
        return false;
    }
    l.infoBytes = ReadLe32(p + 14);
    if (size < kFileHeaderBytes + l.infoBytes) {
        why = "the header is cut short";
        return false;
    }
    const bool core = l.infoBytes == 12;
    const uint8_t* info = p + kFileHeaderBytes;
    const long height = core ? (long)ReadLe16(info + 6) : (long)(int32_t)ReadLe32(info + 8);
    l.width = core ? (long)ReadLe16(info + 4) : (long)(int32_t)ReadLe32(info + 4);
    l.height = std::labs(height);
    l.bottomUp = height > 0;
    l.bits = ReadLe16(info + (core ? 10 : 14));
    l.compression = core ? 0 : ReadLe32(info + 16);
    l.offset = ReadLe32(p + 10);
    if (SideOutOfRange(l.width, l.height, why)) return false;
    if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32) {
        why = std::to_string(l.bits) + " bits a pixel are not read";
        return false;
    }
    return true;
}

bool RunLength(const Layout& l) { return l.compression == kRle8 || l.compression == kRle4; }

// The colour table of a run-length picture (blue, green, red, unused),
// entries: 0 when it does not fit between the headers and the pixels.
const uint8_t* Palette(const uint8_t* p, size_t size, const Layout& l, size_t& entries, std::string& why) {
    if ((l.compression == kRle8) != (l.bits == 8) || (l.compression == kRle4) != (l.bits == 4)) {
        why = "run-length compression " + std::to_string(l.compression) + " with " + std::to_string(l.bits) +
              " bits a pixel";
        return nullptr;
    }
    const size_t start = kFileHeaderBytes + l.infoBytes;
    entries = ReadLe32(p + kFileHeaderBytes + 32);
    if (entries == 0 || entries > (1u << l.bits)) entries = 1u << l.bits;
    if (l.offset > size || l.offset < start || (l.offset - start) / 4 < entries) {
        why = "the colour table is cut short or the pixel offset " + std::to_string(l.offset) + " is wrong";
        return nullptr;
    }
    return p + start;
}

bool CheckBmp(const uint8_t* p, size_t size, ImageHeader& header, std::string& why) {
    Layout l;
    if (!ReadLayout(p, size, l, why)) return false;
    if (RunLength(l)) {
        size_t entries = 0;
        if (!Palette(p, size, l, entries, why)) return false;
        if (!ReadBmpRuns(p + l.offset, size - l.offset, (int)l.width, (int)l.height, (int)l.bits, nullptr, why))
            return false;
    } else {
        // The pixel rows start at the file header's offset, each padded to
        // four bytes; the channel masks of a 40-byte header come before them.
        const size_t masks = l.infoBytes == 40 && l.compression == 3 ? 12 : 0;
        const size_t row = ((size_t)l.width * l.bits + 31) / 32 * 4;
        if (l.offset < kFileHeaderBytes + l.infoBytes + masks || l.offset > size ||
            (size - l.offset) / row < (size_t)l.height) {
            why = "the file is cut short or its pixel offset is wrong: " + std::to_string(l.height) + " rows of " +
                  std::to_string(row) + " bytes from byte " + std::to_string(l.offset) + " of " + std::to_string(size);
            return false;
        }
    }
    header.width = (int)l.width;
    header.height = (int)l.height;
    header.hasAlpha = l.bits == 32;
    header.format = header.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return true;
}

// A run-length picture: its indices looked up in its colour table, opaque;
// an index past the table's end takes its first colour, as ImageMagick
// reads it.
bool DecodeRuns(const uint8_t* p, size_t size, const Layout& l, TexturePicture& out, std::string& why) {
    size_t entries = 0;
    const uint8_t* palette = Palette(p, size, l, entries, why);
    std::vector<uint8_t> indices;
    if (!palette ||
        !ReadBmpRuns(p + l.offset, size - l.offset, (int)l.width, (int)l.height, (int)l.bits, &indices, why))
        return false;
    Image image;
    image.width = (int)l.width;
    image.height = (int)l.height;
    image.rgba.resize(indices.size() * 4);
    for (size_t y = 0; y < (size_t)l.height; y++) {
        const size_t fileRow = l.bottomUp ? (size_t)l.height - 1 - y : y;
        for (size_t x = 0; x < (size_t)l.width; x++) {
            const size_t index = indices[fileRow * (size_t)l.width + x];
            const uint8_t* colour = palette + (index < entries ? index : 0) * 4;
            uint8_t* rgba = &image.rgba[(y * (size_t)l.width + x) * 4];
            rgba[0] = colour[2];
            rgba[1] = colour[1];
            rgba[2] = colour[0];
            rgba[3] = 255;
        }
    }
    out.levels.assign(1, std::move(image));
    out.hasAlpha = false;
    out.format = D3DFMT_X8R8G8B8;
    return true;
}

bool DecodeBmp(const uint8_t* p, size_t size, bool, TexturePicture& out, std::string& why) {
    Layout l;
    if (ReadLayout(p, size, l, why) && RunLength(l)) return DecodeRuns(p, size, l, out, why);
    ImageHeader header;
    return CheckBmp(p, size, header, why) && DecodeWithStb(p, size, out, why);
}

// A DIB: a BITMAPINFOHEADER or one of its longer successors, the colour
// table, then the pixels. The file header is put back in front so that the
// BMP reader reads it.
bool AddBmpFileHeader(const uint8_t* p, size_t size, std::vector<uint8_t>& bmp) {
    if (size < 16) return false;
    const uint32_t headerBytes = ReadLe32(p);
    const bool core = headerBytes == 12;
    if (!KnownInfoHeader(headerBytes) || size < headerBytes) return false;
    const unsigned planes = ReadLe16(p + (core ? 8 : 12)), bits = ReadLe16(p + (core ? 10 : 14));
    if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) return false;
    size_t offset = kFileHeaderBytes + headerBytes;
    if (bits <= 8) {
        uint32_t colours = core ? 0 : ReadLe32(p + 32);
        if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
        offset += (size_t)colours * (core ? 3 : 4);
    }
    const uint32_t compression = core ? 0 : ReadLe32(p + 16);
    if (headerBytes == 40 && compression == 3) offset += 12;  // the three channel masks
    if (headerBytes == 40 && compression == 6) offset += 16;  // and the alpha mask
    if (offset - kFileHeaderBytes > size) return false;
    const size_t total = size + kFileHeaderBytes;
    bmp.assign({'B', 'M', (uint8_t)total, (uint8_t)(total >> 8), (uint8_t)(total >> 16), (uint8_t)(total >> 24), 0, 0,
                0, 0, (uint8_t)offset, (uint8_t)(offset >> 8), (uint8_t)(offset >> 16), (uint8_t)(offset >> 24)});
    bmp.insert(bmp.end(), p, p + size);
    return true;
}

bool ProbeDib(const uint8_t* p, size_t size) {
    if (size < 16) return false;
    const uint32_t headerBytes = ReadLe32(p);
    if (!KnownInfoHeader(headerBytes)) return false;
    const bool core = headerBytes == 12;
    return ReadLe16(p + (core ? 8 : 12)) == 1;  // one plane
}

bool CheckDib(const uint8_t* p, size_t size, ImageHeader& header, std::string& why) {
    std::vector<uint8_t> bmp;
    if (!AddBmpFileHeader(p, size, bmp)) {
        why = "the header is cut short or damaged";
        return false;
    }
    return CheckBmp(bmp.data(), bmp.size(), header, why);
}

bool DecodeDib(const uint8_t* p, size_t size, bool, TexturePicture& out, std::string& why) {
    std::vector<uint8_t> bmp;
    if (!AddBmpFileHeader(p, size, bmp)) {
        why = "the header is cut short or damaged";
        return false;
    }
    return DecodeBmp(bmp.data(), bmp.size(), false, out, why);
}

}  // namespace

extern const ImageFormat kBmpFormat = {"BMP", ProbeBmp, CheckBmp, DecodeBmp};
extern const ImageFormat kDibFormat = {"DIB", ProbeDib, CheckDib, DecodeDib};
