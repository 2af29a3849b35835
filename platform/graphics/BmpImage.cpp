// Windows bitmaps, two rows of the format table: BMP files (with the
// 14-byte file header starting "BM") and DIBs without it, as the clipboard
// and resource files keep them. Both are decoded by stb_image once their
// pixel rows are known to be all in the file: it reads zeros past the end
// of its buffer, and from wherever a bad pixel offset points.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/ImageFormats.h"

namespace {

constexpr size_t kFileHeaderBytes = 14;

bool KnownInfoHeader(uint32_t bytes) { return bytes == 12 || bytes == 40 || bytes == 56 || bytes == 108 || bytes == 124; }

bool ProbeBmp(const uint8_t* p, size_t size) { return size >= 2 && p[0] == 'B' && p[1] == 'M'; }

bool CheckBmp(const uint8_t* p, size_t size, ImageHeader& header, std::string& why) {
    if (size < kFileHeaderBytes + 16 || !KnownInfoHeader(ReadLe32(p + 14))) {
        why = "the header is cut short or of an unknown kind";
        return false;
    }
    const uint32_t infoBytes = ReadLe32(p + 14);
    if (size < kFileHeaderBytes + infoBytes) {
        why = "the header is cut short";
        return false;
    }
    const bool core = infoBytes == 12;
    const uint8_t* info = p + kFileHeaderBytes;
    const long width = core ? (long)ReadLe16(info + 4) : (long)(int32_t)ReadLe32(info + 4);
    const long height = core ? (long)ReadLe16(info + 6) : std::labs((long)(int32_t)ReadLe32(info + 8));
    const unsigned bits = ReadLe16(info + (core ? 10 : 14));
    const uint32_t compression = core ? 0 : ReadLe32(info + 16);
    if (SideOutOfRange(width, height, why)) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        why = std::to_string(bits) + " bits a pixel are not read";
        return false;
    }
    // The pixel rows start at the file header's offset, each padded to four
    // bytes; the channel masks of a 40-byte header come before them.
    const size_t masks = infoBytes == 40 && compression == 3 ? 12 : 0;
    const size_t offset = ReadLe32(p + 10);
    const size_t row = ((size_t)width * bits + 31) / 32 * 4;
    if (offset < kFileHeaderBytes + infoBytes + masks || offset > size || (size - offset) / row < (size_t)height) {
        why = "the file is cut short or its pixel offset is wrong: " + std::to_string(height) + " rows of " +
              std::to_string(row) + " bytes from byte " + std::to_string(offset) + " of " + std::to_string(size);
        return false;
    }
    header.width = (int)width;
    header.height = (int)height;
    header.hasAlpha = bits == 32;
    header.format = header.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return true;
}

bool DecodeBmp(const uint8_t* p, size_t size, bool, TexturePicture& out, std::string& why) {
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
