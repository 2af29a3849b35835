// Radiance HDR (RGBE) pictures, a row of the format table, read here with
// a reader that never goes past the bytes: stb_image's release at hand
// loops for ever on a run of length 0 and reads zeros past the end of a cut
// file. Scan lines are either run-length encoded channel by channel (they
// start 2, 2 and the width in two bytes) or flat, four bytes a pixel. The
// colours are tone-mapped to 8 bits as stb_image does: a 2.2 power.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/ImageFormats.h"

namespace {

bool StartsWith(const uint8_t* p, size_t size, const char* text) {
    const size_t n = std::strlen(text);
    return size >= n && std::memcmp(p, text, n) == 0;
}

bool ProbeRow(const uint8_t* p, size_t size) {
    return StartsWith(p, size, "#?RADIANCE\n") || StartsWith(p, size, "#?RGBE\n");
}

// The header lines up to the empty one, then "-Y <height> +X <width>";
// pos is left at the first pixel byte.
bool ReadHeader(const uint8_t* p, size_t size, int& width, int& height, size_t& pos, std::string& why) {
    bool rgbe = false;
    pos = 0;
    for (;;) {
        const uint8_t* end = std::find(p + pos, p + size, '\n');
        if (end == p + size) {
            why = "the header is cut short";
            return false;
        }
        const std::string line(p + pos, end);
        pos = (size_t)(end - p) + 1;
        if (line.empty()) break;
        if (line == "FORMAT=32-bit_rle_rgbe") rgbe = true;
    }
    if (!rgbe) {
        why = "only the 32-bit_rle_rgbe pixel format is read";
        return false;
    }
    const uint8_t* end = std::find(p + pos, p + size, '\n');
    const std::string line(p + pos, end);
    long h = 0, w = 0;
    if (end == p + size || std::sscanf(line.c_str(), "-Y %6ld +X %6ld", &h, &w) != 2) {
        why = "the size line is not \"-Y <height> +X <width>\"";
        return false;
    }
    pos = (size_t)(end - p) + 1;
    if (SideOutOfRange(w, h, why)) return false;
    width = (int)w;
    height = (int)h;
    return true;
}

// Reads one scan line of RGBE pixels into line (4 bytes a pixel); false
// with the reason when it is cut short or its runs do not fit the width.
bool ReadScanLine(const uint8_t* p, size_t size, size_t& pos, int width, uint8_t* line, std::string& why) {
    const bool encoded = width >= 8 && width < 32768 && size - pos >= 4 && p[pos] == 2 && p[pos + 1] == 2 &&
                         (p[pos + 2] & 0x80) == 0;
    if (!encoded) {
        if (size - pos < (size_t)width * 4) {
            why = "the file is cut short";
            return false;
        }
        std::memcpy(line, p + pos, (size_t)width * 4);
        pos += (size_t)width * 4;
        return true;
    }
    if ((int)ReadBe16(p + pos + 2) != width) {
        why = "a scan line's length is not the picture's width";
        return false;
    }
    pos += 4;
    for (int channel = 0; channel < 4; channel++) {
        for (int x = 0; x < width;) {
            if (pos >= size) {
                why = "the file is cut short";
                return false;
            }
            const unsigned code = p[pos++];
            const bool run = code > 128;
            const int count = (int)(run ? code - 128 : code);
            if (count == 0 || count > width - x) {
                why = "a run of " + std::to_string(count) + " does not fit the scan line";
                return false;
            }
            if (size - pos < (run ? 1u : (size_t)count)) {
                why = "the file is cut short";
                return false;
            }
            for (int i = 0; i < count; i++, x++) line[x * 4 + channel] = p[run ? pos : pos + i];
            pos += run ? 1 : (size_t)count;
        }
    }
    return true;
}

// Every scan line, each converted by convert(row, line) when given.
template <class Convert>
bool ReadPixels(const uint8_t* p, size_t size, std::string& why, Convert convert) {
    int width = 0, height = 0;
    size_t pos = 0;
    if (!ReadHeader(p, size, width, height, pos, why)) return false;
    std::vector<uint8_t> line((size_t)width * 4);
    for (int y = 0; y < height; y++) {
        if (!ReadScanLine(p, size, pos, width, line.data(), why)) return false;
        convert(width, height, y, line.data());
    }
    return true;
}

bool CheckRow(const uint8_t* p, size_t size, ImageHeader& header, std::string& why) {
    return ReadPixels(p, size, why, [&](int w, int h, int, const uint8_t*) {
        header.width = w;
        header.height = h;
        header.format = D3DFMT_X8R8G8B8;
    });
}

bool DecodeRow(const uint8_t* p, size_t size, bool, TexturePicture& out, std::string& why) {
    // The 8-bit value of every mantissa at every exponent, as stb_image
    // computes it: the colour in floats, then (c ^ (1 / 2.2)) * 255, rounded.
    std::vector<uint8_t> tone(256 * 256);
    for (int e = 0; e < 256; e++) {
        const float scale = e ? (float)std::ldexp(1.0f, e - (128 + 8)) : 0.0f;
        for (int c = 0; c < 256; c++) {
            const float z = (float)std::pow((double)(c * scale), (double)(1.0f / 2.2f)) * 255 + 0.5f;
            tone[(size_t)e * 256 + (size_t)c] = (uint8_t)std::min(255.0f, std::max(0.0f, z));
        }
    }
    Image image;
    const bool ok = ReadPixels(p, size, why, [&](int w, int h, int y, const uint8_t* line) {
        if (image.rgba.empty()) {
            image.width = w;
            image.height = h;
            image.rgba.assign((size_t)w * h * 4, 255);
        }
        uint8_t* row = &image.rgba[(size_t)y * w * 4];
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) row[x * 4 + c] = tone[(size_t)line[x * 4 + 3] * 256 + line[x * 4 + c]];
    });
    if (!ok || image.rgba.empty()) return false;
    out.levels.assign(1, std::move(image));
    out.format = D3DFMT_X8R8G8B8;
    return true;
}

}  // namespace

extern const ImageFormat kHdrFormat = {"Radiance HDR", ProbeRow, CheckRow, DecodeRow};
