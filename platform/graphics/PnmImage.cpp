// Binary PPM (P6) and PGM (P5), the PPM/PGM row of the format table. Read
// here rather than by stb_image: its release at hand turns 16-bit samples
// into 8 bits with the 8-bit converter and then reads past the end of its
// buffer, does not check the header's numbers for overflow nor the pixel
// bytes for presence. Samples are scaled from the file's largest value to
// 255. Text forms (P2, P3) are not read.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/graphics/ImageFormats.h"

namespace {

struct PnmHeader {
    long width = 0, height = 0, maxValue = 0;
    int channels = 1, sampleBytes = 1;
    size_t pixelsAt = 0;  // where the samples start
};

bool IsPnmSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool ReadHeader(const uint8_t* p, size_t size, PnmHeader& h, std::string& why) {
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
            if (digits == 6) {
                why = "a header number is too long";
                return false;
            }
            value = value * 10 + (p[pos] - '0');
        }
        if (digits == 0) {
            why = "the header is cut short or damaged";
            return false;
        }
    }
    h.pixelsAt = pos + 1;  // the one white-space byte before the samples
    h.width = values[0];
    h.height = values[1];
    h.maxValue = values[2];
    if (SideOutOfRange(h.width, h.height, why)) return false;
    if (h.maxValue < 1 || h.maxValue > 65535) {
        why = "the largest sample value " + std::to_string(h.maxValue) + " is out of range";
        return false;
    }
    h.channels = p[1] == '6' ? 3 : 1;
    h.sampleBytes = h.maxValue > 255 ? 2 : 1;
    const size_t bytes = (size_t)h.width * (size_t)h.height * (size_t)(h.channels * h.sampleBytes);
    if (h.pixelsAt > size || size - h.pixelsAt < bytes) {
        why = "the file is cut short: its samples need " + std::to_string(bytes) + " bytes";
        return false;
    }
    return true;
}

bool ProbeRow(const uint8_t* p, size_t size) { return size >= 2 && p[0] == 'P' && (p[1] == '5' || p[1] == '6'); }

bool CheckRow(const uint8_t* p, size_t size, ImageHeader& header, std::string& why) {
    PnmHeader h;
    if (!ReadHeader(p, size, h, why)) return false;
    header.width = (int)h.width;
    header.height = (int)h.height;
    header.format = D3DFMT_X8R8G8B8;
    return true;
}

bool DecodeRow(const uint8_t* p, size_t size, bool, TexturePicture& out, std::string& why) {
    PnmHeader h;
    if (!ReadHeader(p, size, h, why)) return false;
    Image image;
    image.width = (int)h.width;
    image.height = (int)h.height;
    const size_t pixels = (size_t)h.width * (size_t)h.height;
    image.rgba.assign(pixels * 4, 255);
    const uint8_t* s = p + h.pixelsAt;
    const unsigned maxValue = (unsigned)h.maxValue;
    for (size_t i = 0; i < pixels; i++) {
        for (int c = 0; c < h.channels; c++, s += h.sampleBytes) {
            const unsigned v = std::min<unsigned>(h.sampleBytes == 2 ? (s[0] << 8) | s[1] : s[0], maxValue);
            image.rgba[i * 4 + c] = (uint8_t)((v * 255 + maxValue / 2) / maxValue);
        }
        if (h.channels == 1) image.rgba[i * 4 + 1] = image.rgba[i * 4 + 2] = image.rgba[i * 4];
    }
    out.levels.assign(1, std::move(image));
    out.format = D3DFMT_X8R8G8B8;
    return true;
}

}  // namespace

extern const ImageFormat kPnmFormat = {"PPM/PGM", ProbeRow, CheckRow, DecodeRow};
