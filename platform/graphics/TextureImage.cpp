// Picture decoding for D3DX texture loading: our own DDS and 16-bit TGA
// decoders first, then stb_image for the rest, each after the checks that
// keep a damaged file from reaching it with claims its bytes cannot meet.
#include "platform/graphics/TextureImage.h"

#include <algorithm>

#include "platform/graphics/DdsImage.h"
#include "platform/graphics/TgaImage.h"

#include <stb_image.h>

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
unsigned Le16(const uint8_t* p) { return p[0] | (p[1] << 8u); }

// The JPEG decoder writes a Huffman table's symbols into fixed arrays of 256
// without checking the table's declared symbol count, so such tables are
// refused here before the decoder sees them. The decoder skips fill bytes
// and stray bytes between markers and reads tables between scans too, so
// every table marker in the file is checked, wherever it stands.
bool JpegHuffmanTablesFit(const uint8_t* p, size_t size) {
    size_t start = 0;
    while (start < size && p[start] == 0xFF) start++;
    if (start == 0 || start >= size || p[start] != 0xD8) return true;  // not a JPEG
    for (size_t pos = start; pos + 4 <= size; pos++) {
        if (p[pos] != 0xFF || p[pos + 1] != 0xC4) continue;
        long remaining = long((size_t(p[pos + 2]) << 8) | p[pos + 3]) - 2;
        size_t t = pos + 4;
        while (remaining > 0) {
            if (t + 17 > size) return false;
            size_t symbols = 0;
            for (int i = 1; i <= 16; i++) symbols += p[t + i];
            if (symbols > 256) return false;
            remaining -= long(17 + symbols);
            t += 17 + symbols;
        }
    }
    return true;
}

// Binary PPM (P6) and PGM (P5), read here rather than by the general
// decoder: its release at hand turns 16-bit samples into 8 bits with the
// 8-bit converter and then reads past the end of its buffer, does not check
// the header's numbers for overflow nor the pixel bytes for presence.
// Samples are scaled from the file's largest value to 255. Text forms (P2,
// P3) are not read.
enum class Pnm { NotPnm, Decoded, Refused };
bool IsPnmSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
Pnm DecodePnm(const uint8_t* p, size_t size, Image& out) {
    if (size < 2 || p[0] != 'P' || (p[1] != '5' && p[1] != '6')) return Pnm::NotPnm;
    size_t pos = 2;
    long values[3] = {0, 0, 0};  // width, height, largest sample value
    for (long& value : values) {
        // White space and comment lines, then at most six digits.
        while (pos < size && (IsPnmSpace(p[pos]) || p[pos] == '#')) {
            if (p[pos] == '#')
                while (pos < size && p[pos] != '\n' && p[pos] != '\r') pos++;
            else
                pos++;
        }
        int digits = 0;
        for (; pos < size && p[pos] >= '0' && p[pos] <= '9'; pos++, digits++) {
            if (digits == 6) return Pnm::Refused;
            value = value * 10 + (p[pos] - '0');
        }
        if (digits == 0) return Pnm::Refused;
    }
    pos++;  // the one white-space byte before the samples
    const long width = values[0], height = values[1], maxValue = values[2];
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return Pnm::Refused;
    if (maxValue < 1 || maxValue > 65535) return Pnm::Refused;
    const int channels = p[1] == '6' ? 3 : 1, sampleBytes = maxValue > 255 ? 2 : 1;
    const size_t pixels = (size_t)width * (size_t)height;
    if (pos > size || size - pos < pixels * channels * sampleBytes) return Pnm::Refused;
    out.width = (int)width;
    out.height = (int)height;
    out.rgba.assign(pixels * 4, 255);
    const uint8_t* s = p + pos;
    for (size_t i = 0; i < pixels; i++) {
        for (int c = 0; c < channels; c++, s += sampleBytes) {
            const unsigned v = std::min<unsigned>(sampleBytes == 2 ? (s[0] << 8) | s[1] : s[0], (unsigned)maxValue);
            out.rgba[i * 4 + c] = (uint8_t)((v * 255 + maxValue / 2) / maxValue);
        }
        if (channels == 1) out.rgba[i * 4 + 1] = out.rgba[i * 4 + 2] = out.rgba[i * 4];
    }
    return Pnm::Decoded;
}

// Radiance HDR: scan lines are run-length encoded per channel (a run of up
// to 127 in two bytes) or flat (four bytes a pixel), so a file shorter than
// the smallest encoding of its declared size is refused before the decoder
// allocates and walks the whole picture.
bool HdrBytesFit(const uint8_t* p, size_t size, int w, int h) {
    // The pixels follow the line "-Y <height> +X <width>".
    static const char kSizeLine[] = "\n-Y ";
    const uint8_t* line = std::search(p, p + size, kSizeLine, kSizeLine + 4);
    if (line == p + size) return false;
    const uint8_t* end = std::find(line + 1, p + size, '\n');
    if (end == p + size) return false;
    const size_t available = (size_t)(p + size - (end + 1));
    const size_t flat = (size_t)w * 4;
    const size_t encoded = w >= 8 && w < 32768 ? 4 + 8 * (((size_t)w + 126) / 127) : flat;
    return available >= (size_t)h * std::min(flat, encoded);
}

// A DIB without its file header (the 14 bytes starting "BM"), as the
// clipboard and resource files keep them: a BITMAPINFOHEADER or one of its
// longer successors, the colour table, then the pixels. The file header is
// put back in front so that the BMP decoder reads it.
bool AddBmpFileHeader(const uint8_t* p, size_t size, std::vector<uint8_t>& bmp) {
    if (size < 16) return false;
    const uint32_t headerBytes = Le32(p);
    const bool core = headerBytes == 12;
    if (!core && headerBytes != 40 && headerBytes != 56 && headerBytes != 108 && headerBytes != 124) return false;
    if (size < headerBytes) return false;
    const unsigned planes = Le16(p + (core ? 8 : 12)), bits = Le16(p + (core ? 10 : 14));
    if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) return false;
    size_t offset = 14 + headerBytes;
    if (bits <= 8) {
        uint32_t colours = core ? 0 : Le32(p + 32);
        if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
        offset += (size_t)colours * (core ? 3 : 4);
    }
    const uint32_t compression = core ? 0 : Le32(p + 16);
    if (headerBytes == 40 && compression == 3) offset += 12;  // the three channel masks
    if (headerBytes == 40 && compression == 6) offset += 16;  // and the alpha mask
    if (offset - 14 > size) return false;
    const size_t total = size + 14;
    bmp.assign({'B', 'M', (uint8_t)total, (uint8_t)(total >> 8), (uint8_t)(total >> 16), (uint8_t)(total >> 24), 0, 0,
                0, 0, (uint8_t)offset, (uint8_t)(offset >> 8), (uint8_t)(offset >> 16), (uint8_t)(offset >> 24)});
    bmp.insert(bmp.end(), p, p + size);
    return true;
}

bool DecodeWithStb(const uint8_t* p, size_t size, TexturePicture& out) {
    if (size > 0x7fffffffu || !JpegHuffmanTablesFit(p, size)) return false;
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(p, (int)size, &w, &h, &n)) return false;
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
    if (stbi_is_hdr_from_memory(p, (int)size) && !HdrBytesFit(p, size, w, h)) return false;
    stbi_uc* pixels = stbi_load_from_memory(p, (int)size, &w, &h, &n, 4);
    if (!pixels) return false;
    Image image;
    image.width = w;
    image.height = h;
    image.rgba.assign(pixels, pixels + (size_t)w * h * 4);
    stbi_image_free(pixels);
    out.levels.assign(1, std::move(image));
    out.hasAlpha = n == 2 || n == 4;
    return true;
}

}  // namespace

bool DecodeTextureImage(const void* data, size_t size, TexturePicture& out, std::string& why) {
    out = TexturePicture();
    why.clear();
    if (!data || size == 0) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);

    DdsPicture dds;
    switch (DecodeDds(p, size, kMaxImageSide, dds, why)) {
    case DdsResult::Invalid: return false;
    case DdsResult::Decoded:
        for (DdsLevel& level : dds.levels) out.levels.push_back(Image{level.width, level.height, std::move(level.rgba)});
        out.hasAlpha = dds.hasAlpha;
        out.format = dds.format;
        return true;
    case DdsResult::NotHandled: break;
    }

    Image image;
    switch (DecodeTga16(p, size, kMaxImageSide, image.width, image.height, image.rgba, out.hasAlpha)) {
    case TgaResult::Invalid: return false;
    case TgaResult::Decoded:
        out.levels.assign(1, std::move(image));
        out.format = out.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        return true;
    case TgaResult::NotHandled: break;
    }

    image = Image();
    switch (DecodePnm(p, size, image)) {
    case Pnm::Refused: return false;
    case Pnm::Decoded:
        out.levels.assign(1, std::move(image));
        out.format = D3DFMT_X8R8G8B8;
        return true;
    case Pnm::NotPnm: break;
    }

    std::vector<uint8_t> bmp;
    const bool dib = AddBmpFileHeader(p, size, bmp);
    if (!DecodeWithStb(dib ? bmp.data() : p, dib ? bmp.size() : size, out)) return false;
    out.format = out.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return true;
}
