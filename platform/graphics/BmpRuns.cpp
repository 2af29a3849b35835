// Run-length bitmap data, read in two-byte codes: a count and a value (a
// run of one index, or for 4 bits two alternating ones), or 0 and an escape:
// 0 ends the row, 1 ends the picture, 2 skips right and up by the next two
// bytes, and 3 or more gives that many indices one by one, padded to a
// two-byte boundary. Every code moves forward through the bytes, so the
// walk ends on any data.
#include "platform/graphics/BmpRuns.h"

#include <algorithm>

namespace {

// The index at position i of a run: 8-bit runs repeat or list bytes, 4-bit
// ones take the high nibble first.
uint8_t Index(const uint8_t* values, bool repeat, int bits, int i) {
    const uint8_t byte = values[repeat ? 0 : (bits == 8 ? i : i / 2)];
    if (bits == 8) return byte;
    return i & 1 ? byte & 0x0f : byte >> 4;
}

}  // namespace

bool ReadBmpRuns(const uint8_t* p, size_t size, int width, int height, int bits, std::vector<uint8_t>* indices,
                 std::string& why) {
    if (indices) indices->assign((size_t)width * (size_t)height, 0);
    int x = 0, y = 0;
    for (size_t pos = 0;;) {
        if (size - pos < 2) {
            why = "the pixel data ends before its end-of-picture mark";
            return false;
        }
        const int count = p[pos], code = p[pos + 1];
        pos += 2;
        if (count == 0 && code == 1) return true;
        if (count == 0 && code == 0) {
            if (y >= height) {
                why = "a row ends past the last row";
                return false;
            }
            x = 0;
            y++;
            continue;
        }
        if (count == 0 && code == 2) {
            if (size - pos < 2) {
                why = "the pixel data ends before its end-of-picture mark";
                return false;
            }
            if (p[pos] > width - x || p[pos + 1] > height - y) {
                why = "a skip goes past the picture";
                return false;
            }
            x += p[pos];
            y += p[pos + 1];
            pos += 2;
            continue;
        }
        // A run of count copies of code, or code indices given one by one.
        const bool repeat = count > 0;
        const int n = repeat ? count : code;
        const size_t bytes = repeat ? 0 : bits == 8 ? (size_t)n : (size_t)(n + 1) / 2;
        if (size - pos < (bytes + 1) / 2 * 2) {
            why = "the pixel data ends before its end-of-picture mark";
            return false;
        }
        if (y >= height) {
            why = "the pixel data runs past the last row";
            return false;
        }
        // Pixels past the row's end are dropped: writers pad the runs of a
        // row to its stride in the uncompressed form (ImageMagick does for
        // every width that is not a multiple of 4), and readers ignore them.
        const int kept = std::min(n, width - x);
        const uint8_t* values = repeat ? p + pos - 1 : p + pos;
        if (indices)
            for (int i = 0; i < kept; i++)
                (*indices)[(size_t)y * (size_t)width + (size_t)(x + i)] = Index(values, repeat, bits, i);
        x += kept;
        pos += (bytes + 1) / 2 * 2;
    }
}
