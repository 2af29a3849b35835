// Portable float maps (PFM), a row of the format table: "PF" for colour,
// "Pf" for grey, the width and height, then a scale whose sign gives the
// byte order of the samples (negative: little-endian) and whose magnitude
// multiplies them, then 32-bit floats, rows bottom-up. Values are clamped
// to 0..1 and rounded to 8 bits; NaN reads as 0.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/graphics/ImageFormats.h"

namespace {

struct PfmHeader {
    long width = 0, height = 0;
    int channels = 3;
    double scale = 1;
    bool littleEndian = true;
    size_t pixelsAt = 0;
};

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The next token of at most 31 bytes after white space.
std::string Token(const uint8_t* p, size_t size, size_t& pos) {
    while (pos < size && IsSpace(p[pos])) pos++;
    std::string token;
    while (pos < size && !IsSpace(p[pos]) && token.size() < 32) token += (char)p[pos++];
    return token;
}

bool ReadHeader(const uint8_t* p, size_t size, PfmHeader& h, std::string& why) {
    size_t pos = 2;
    const std::string w = Token(p, size, pos), ht = Token(p, size, pos), scale = Token(p, size, pos);
    const auto number = [](const std::string& t, long& v) {
        if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos) return false;
        v = std::atol(t.c_str());
        return true;
    };
    char* end = nullptr;
    h.scale = std::strtod(scale.c_str(), &end);
    if (!number(w, h.width) || !number(ht, h.height) || scale.empty() || *end != '\0' || !std::isfinite(h.scale) ||
        h.scale == 0) {
        why = "the header is cut short or damaged";
        return false;
    }
    if (SideOutOfRange(h.width, h.height, why)) return false;
    h.channels = p[1] == 'F' ? 3 : 1;
    h.littleEndian = h.scale < 0;
    h.scale = std::fabs(h.scale);
    h.pixelsAt = pos + 1;  // the one white-space byte before the samples
    const size_t bytes = (size_t)h.width * (size_t)h.height * (size_t)h.channels * 4;
    if (h.pixelsAt > size || size - h.pixelsAt < bytes) {
        why = "the file is cut short: its samples need " + std::to_string(bytes) + " bytes";
        return false;
    }
    return true;
}

bool ProbeRow(const uint8_t* p, size_t size) {
    return size >= 3 && p[0] == 'P' && (p[1] == 'F' || p[1] == 'f') && IsSpace(p[2]);
}

bool CheckRow(const uint8_t* p, size_t size, ImageHeader& header, std::string& why) {
    PfmHeader h;
    if (!ReadHeader(p, size, h, why)) return false;
    header.width = (int)h.width;
    header.height = (int)h.height;
    header.format = D3DFMT_X8R8G8B8;
    return true;
}

uint8_t ToByte(const uint8_t* s, const PfmHeader& h) {
    uint32_t bits = h.littleEndian ? ReadLe32(s) : ReadBe32(s);
    float f;
    std::memcpy(&f, &bits, 4);
    const double v = f * h.scale;
    if (!(v > 0)) return 0;  // NaN too
    return v >= 1 ? 255 : (uint8_t)(v * 255 + 0.5);
}

bool DecodeRow(const uint8_t* p, size_t size, bool, TexturePicture& out, std::string& why) {
    PfmHeader h;
    if (!ReadHeader(p, size, h, why)) return false;
    Image image;
    image.width = (int)h.width;
    image.height = (int)h.height;
    image.rgba.assign((size_t)h.width * h.height * 4, 255);
    const uint8_t* s = p + h.pixelsAt;
    for (long row = 0; row < h.height; row++) {
        uint8_t* d = &image.rgba[(size_t)(h.height - 1 - row) * h.width * 4];  // bottom row first
        for (long x = 0; x < h.width; x++, d += 4) {
            for (int c = 0; c < h.channels; c++, s += 4) d[c] = ToByte(s, h);
            if (h.channels == 1) d[1] = d[2] = d[0];
        }
    }
    out.levels.assign(1, std::move(image));
    out.format = D3DFMT_X8R8G8B8;
    return true;
}

}  // namespace

extern const ImageFormat kPfmFormat = {"PFM", ProbeRow, CheckRow, DecodeRow};
