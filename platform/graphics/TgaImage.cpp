// 16-bit TGA decoding: the header, the optional colour map, plain or
// run-length encoded pixels, and the four corners the first row may start at.
// Also the TGA row of the format table, which hands the other depths to
// stb_image once the pixel bytes are known to be all there.
#include "platform/graphics/TgaImage.h"

#include <algorithm>
#include <string>

#include "platform/graphics/ImageFormats.h"

namespace {

// Little-endian reads that give 0 past the end of the bytes and remember
// that they did.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size, size_t pos) : m_Data(data), m_Size(size), m_Pos(pos) {}
    unsigned U8() { return m_Pos < m_Size ? m_Data[m_Pos++] : (m_Pos++, 0u); }
    unsigned U16() {
        unsigned lo = U8();
        return lo | (U8() << 8);
    }
    bool PastEnd() const { return m_Pos > m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos;
};

unsigned Le16(const uint8_t* p) { return p[0] | (p[1] << 8u); }

// A 5-bit channel widened to 8 bits, rounded.
uint8_t Widen5(unsigned v) { return (uint8_t)((v * 255 + 15) / 31); }

void PutPixel(unsigned colour, bool alphaBit, uint8_t* out) {
    out[0] = Widen5((colour >> 10) & 31);
    out[1] = Widen5((colour >> 5) & 31);
    out[2] = Widen5(colour & 31);
    out[3] = !alphaBit || (colour & 0x8000) ? 255 : 0;
}

}  // namespace

TgaResult DecodeTga16(const uint8_t* data, size_t size, int maxSide, int& width, int& height,
                      std::vector<uint8_t>& rgba, bool& hasAlpha) {
    if (!data || size < 18) return TgaResult::NotHandled;
    const unsigned idLength = data[0], mapType = data[1], type = data[2];
    const unsigned mapFirst = Le16(data + 3), mapLength = Le16(data + 5), mapBits = data[7];
    const int w = (int)Le16(data + 12), h = (int)Le16(data + 14);
    const unsigned depth = data[16], descriptor = data[17];
    const bool mapped = type == 1 || type == 9;
    const bool runs = type == 9 || type == 10;
    if (mapType > 1 || w == 0 || h == 0) return TgaResult::NotHandled;
    if (mapped) {
        if (mapType != 1 || (depth != 8 && depth != 16) || (mapBits != 15 && mapBits != 16))
            return TgaResult::NotHandled;
    } else if (type != 2 && type != 10) {
        return TgaResult::NotHandled;
    } else if (depth != 15 && depth != 16) {
        return TgaResult::NotHandled;
    }
    if (w > maxSide || h > maxSide) return TgaResult::Invalid;
    if (mapped && mapLength == 0) return TgaResult::Invalid;

    // The top bit is alpha only in 16-bit colours of a picture that says it
    // carries alpha; writers of X1R5G5B5 leave it at any value.
    const bool alphaBit = (mapped ? mapBits : depth) == 16 && (descriptor & 15) != 0;
    const size_t mapBytes = mapType == 1 ? (size_t)mapLength * ((mapBits + 7) / 8) : 0;
    // A colour map that true-colour pixels do not use is skipped.
    ByteReader reader(data, size, 18 + idLength + (mapped ? 0 : mapBytes));
    std::vector<unsigned> map(mapped ? mapLength : 0);
    for (unsigned& entry : map) entry = reader.U16();
    auto readPixel = [&]() -> unsigned {
        unsigned v = (!mapped || depth == 16) ? reader.U16() : reader.U8();
        if (!mapped) return v;
        // An index outside the map shows its first entry.
        return v >= mapFirst && v - mapFirst < mapLength ? map[v - mapFirst] : map[0];
    };

    const bool topDown = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
    rgba.assign((size_t)w * h * 4, 0);
    unsigned pending = 0, colour = 0;
    bool repeating = false;
    for (int row = 0; row < h; row++) {
        const int y = topDown ? row : h - 1 - row;
        for (int column = 0; column < w; column++) {
            if (!runs) {
                colour = readPixel();
            } else {
                // Packets may run on from one row into the next.
                if (pending == 0) {
                    unsigned header = reader.U8();
                    pending = (header & 127) + 1;
                    repeating = (header & 128) != 0;
                    colour = readPixel();
                } else if (!repeating) {
                    colour = readPixel();
                }
                pending--;
            }
            const int x = rightToLeft ? w - 1 - column : column;
            PutPixel(colour, alphaBit, &rgba[((size_t)y * w + x) * 4]);
        }
        if (reader.PastEnd()) return TgaResult::Invalid;  // a cut file
    }
    width = w;
    height = h;
    hasAlpha = alphaBit;
    return TgaResult::Decoded;
}

namespace {

// The header fields both decoders need.
struct TgaHeader {
    unsigned idLength, mapType, type, mapFirst, mapLength, mapBits, depth;
    int width, height;
    bool mapped, runs, grey;
};

TgaHeader ReadHeader(const uint8_t* p) {
    TgaHeader h;
    h.idLength = p[0];
    h.mapType = p[1];
    h.type = p[2];
    h.mapFirst = ReadLe16(p + 3);
    h.mapLength = ReadLe16(p + 5);
    h.mapBits = p[7];
    h.width = (int)ReadLe16(p + 12);
    h.height = (int)ReadLe16(p + 14);
    h.depth = p[16];
    h.mapped = h.type == 1 || h.type == 9;
    h.runs = h.type >= 9;
    h.grey = h.type == 3 || h.type == 11;
    return h;
}

bool IsDepth(unsigned bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// Our own decoder's pictures: 15- or 16-bit colours, direct or mapped.
bool Ours(const TgaHeader& h) {
    if (h.mapped) return h.mapType == 1 && (h.depth == 8 || h.depth == 16) && (h.mapBits == 15 || h.mapBits == 16);
    return (h.type == 2 || h.type == 10) && (h.depth == 15 || h.depth == 16);
}

// TGA has no signature: a header that either decoder reads is taken for one.
bool ProbeRow(const uint8_t* p, size_t size) {
    if (size < 18) return false;
    const TgaHeader h = ReadHeader(p);
    if (h.mapType > 1 || h.width < 1 || h.height < 1) return false;
    if (Ours(h)) return true;
    if (h.mapType == 1)
        return h.mapped && IsDepth(h.mapBits) && (h.depth == 8 || h.depth == 16);
    return (h.type == 2 || h.type == 3 || h.type == 10 || h.type == 11) && IsDepth(h.depth);
}

// Whether the pixels of a picture of the given count are all in the file
// from start on: counted packet by packet when run-length encoded, each
// packet's bytes as far as the picture needs them.
bool PixelBytesPresent(const uint8_t* p, size_t size, size_t start, size_t pixels, size_t pixelBytes, bool runs) {
    if (start > size) return false;
    if (!runs) return (size - start) / pixelBytes >= pixels;
    size_t pos = start;
    for (size_t covered = 0; covered < pixels;) {
        if (pos >= size) return false;
        const unsigned packet = p[pos++];
        const size_t count = std::min<size_t>((packet & 127) + 1, pixels - covered);
        const size_t bytes = (packet & 128) ? pixelBytes : count * pixelBytes;
        if (size - pos < bytes) return false;
        pos += bytes;
        covered += count;
    }
    return true;
}

bool CheckRow(const uint8_t* p, size_t size, ImageHeader& header, std::string& why) {
    const TgaHeader h = ReadHeader(p);
    if (SideOutOfRange(h.width, h.height, why)) return false;
    if (h.mapped && h.mapLength == 0) {
        why = "the colour map is empty";
        return false;
    }
    // stb_image reads the colour map after as many bytes as the index of its
    // first entry; ours, as the format has it, right after the identifier.
    const size_t mapBytes = h.mapType == 1 ? (size_t)h.mapLength * ((h.mapBits + 7) / 8) : 0;
    const size_t skipped = Ours(h) || !h.mapped ? 0 : h.mapFirst;
    const size_t start = 18 + h.idLength + skipped + mapBytes;
    const size_t pixels = (size_t)h.width * (size_t)h.height;
    if (!PixelBytesPresent(p, size, start, pixels, (h.depth + 7) / 8, h.runs)) {
        why = "the file is cut short: its " + std::to_string(h.width) + " x " + std::to_string(h.height) +
              " pixels are not all there";
        return false;
    }
    header.width = h.width;
    header.height = h.height;
    const unsigned bits = h.mapped ? h.mapBits : h.depth;
    header.hasAlpha = Ours(h) ? bits == 16 && (p[17] & 15) != 0 : bits == 32 || (h.grey && bits == 16);
    header.format = header.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return true;
}

bool DecodeRow(const uint8_t* p, size_t size, bool, TexturePicture& out, std::string& why) {
    ImageHeader header;
    if (!CheckRow(p, size, header, why)) return false;
    if (!Ours(ReadHeader(p))) return DecodeWithStb(p, size, out, why);
    Image image;
    if (DecodeTga16(p, size, kMaxImageSide, image.width, image.height, image.rgba, out.hasAlpha) !=
        TgaResult::Decoded) {
        why = "can't decode the 16-bit pixels";
        return false;
    }
    out.levels.assign(1, std::move(image));
    out.format = out.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return true;
}

}  // namespace

extern const ImageFormat kTgaFormat = {"TGA", ProbeRow, CheckRow, DecodeRow};
