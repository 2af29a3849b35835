// 16-bit TGA decoding: the header, the optional colour map, plain or
// run-length encoded pixels, and the four corners the first row may start at.
#include "platform/graphics/TgaImage.h"

namespace {

// Little-endian reads that give 0 past the end of the bytes.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size, size_t pos) : m_Data(data), m_Size(size), m_Pos(pos) {}
    unsigned U8() { return m_Pos < m_Size ? m_Data[m_Pos++] : (m_Pos++, 0u); }
    unsigned U16() {
        unsigned lo = U8();
        return lo | (U8() << 8);
    }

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
    }
    width = w;
    height = h;
    hasAlpha = alphaBit;
    return TgaResult::Decoded;
}
