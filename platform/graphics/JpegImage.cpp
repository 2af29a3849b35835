// JPEG, a row of the format table decoded by stb_image after checks of our
// own. The file's segments are walked first: each must fit in the file, and
// the end-of-image marker must follow the scans, so that a cut file is
// never decoded with zeros in place of its missing data. The decoder at
// hand also writes a Huffman table's symbols into fixed arrays of 256
// without checking the table's declared count, and reads far outside a
// table that a scan names but no table segment defined: such files are
// refused too.
#include <string>

#include "platform/graphics/ImageFormats.h"

namespace {

// Where the start-of-image marker stands after any fill bytes, or 0.
size_t StartOfImage(const uint8_t* p, size_t size) {
    size_t start = 0;
    while (start < size && p[start] == 0xFF) start++;
    return start > 0 && start < size && p[start] == 0xD8 ? start : 0;
}

bool ProbeRow(const uint8_t* p, size_t size) { return StartOfImage(p, size) != 0; }

// The decoder skips fill bytes and stray bytes between markers and reads
// tables between scans too, so every table marker in the file is checked,
// wherever it stands.
bool HuffmanTablesFit(const uint8_t* p, size_t size, size_t start) {
    for (size_t pos = start; pos + 4 <= size; pos++) {
        if (p[pos] != 0xFF || p[pos + 1] != 0xC4) continue;
        long remaining = long(ReadBe16(p + pos + 2)) - 2;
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

// Past a scan's entropy-coded data: up to the next marker that is not a
// stuffed 0xFF (FF 00) nor a restart (FF D0 to FF D7).
size_t SkipScan(const uint8_t* p, size_t size, size_t pos) {
    for (; pos + 1 < size; pos++) {
        if (p[pos] != 0xFF) continue;
        const uint8_t next = p[pos + 1];
        if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) return pos;
    }
    return size;
}

// The Huffman tables defined so far: [0] DC, [1] AC, four of each.
struct Tables {
    bool defined[2][4] = {};
    bool progressive = false;
};

// A table segment (after its length) of the given length: each table's
// class and slot, its 16 counts and its symbols.
bool DefineTables(const uint8_t* d, size_t length, Tables& tables, std::string& why) {
    for (size_t t = 2; t < length;) {
        const unsigned kind = d[t] >> 4, slot = d[t] & 15;
        if (kind > 1 || slot > 3 || length - t < 17) {
            why = "a Huffman table segment is damaged";
            return false;
        }
        size_t symbols = 0;
        for (int i = 1; i <= 16; i++) symbols += d[t + (size_t)i];
        t += 17 + symbols;
        if (t > length) {
            why = "a Huffman table segment is damaged";
            return false;
        }
        tables.defined[kind][slot] = true;
    }
    return true;
}

// A scan header (after its length): every table it decodes with must be
// defined. A progressive scan uses the DC tables in a first DC scan only
// and the AC tables in AC scans only.
bool ScanTablesDefined(const uint8_t* d, size_t length, const Tables& tables, std::string& why) {
    const size_t components = length > 2 ? d[2] : 0;
    if (components == 0 || length < 2 + 1 + 2 * components + 3) {
        why = "a scan header is damaged";
        return false;
    }
    const uint8_t* after = d + 3 + 2 * components;  // spectral start, end, successive approximation
    const bool dcScan = after[0] == 0, dcFirst = dcScan && (after[2] >> 4) == 0;
    for (size_t i = 0; i < components; i++) {
        const unsigned dc = d[4 + 2 * i] >> 4, ac = d[4 + 2 * i] & 15;
        const bool needDc = tables.progressive ? dcFirst : true, needAc = tables.progressive ? !dcScan : true;
        if (dc > 3 || ac > 3 || (needDc && !tables.defined[0][dc]) || (needAc && !tables.defined[1][ac])) {
            why = "a scan uses a Huffman table that is not defined";
            return false;
        }
    }
    return true;
}

// Walks the markers from the start of the image to its end, taking the size
// from the first frame header: false with the reason when a segment runs
// past the file, a scan's tables are missing or the end marker is missing.
bool SegmentsWhole(const uint8_t* p, size_t size, size_t start, ImageHeader& header, std::string& why) {
    bool frame = false, scan = false;
    Tables tables;
    size_t pos = start + 1;
    while (pos < size) {
        if (p[pos] != 0xFF) {  // stray bytes between segments, which the decoder skips too
            pos++;
            continue;
        }
        while (pos < size && p[pos] == 0xFF) pos++;
        if (pos >= size) break;
        const uint8_t marker = p[pos++];
        if (marker == 0xD9) {
            if (frame && scan) return true;
            why = "the picture ends before its frame or scan";
            return false;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (size - pos < 2 || ReadBe16(p + pos) < 2 || size - pos < ReadBe16(p + pos)) {
            why = "the file is cut short: a segment runs past its end";
            return false;
        }
        const size_t length = ReadBe16(p + pos);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC && !frame) {
            if (length < 7) {
                why = "the frame header is too short";
                return false;
            }
            header.height = (int)ReadBe16(p + pos + 3);
            header.width = (int)ReadBe16(p + pos + 5);
            tables.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            frame = true;
        }
        if (marker == 0xC4 && !DefineTables(p + pos, length, tables, why)) return false;
        if (marker == 0xDA && !ScanTablesDefined(p + pos, length, tables, why)) return false;
        pos += length;
        if (marker == 0xDA) {
            scan = true;
            pos = SkipScan(p, size, pos);
        }
    }
    why = "the file is cut short: the end-of-image marker is missing";
    return false;
}

bool CheckRow(const uint8_t* p, size_t size, ImageHeader& header, std::string& why) {
    const size_t start = StartOfImage(p, size);
    if (!HuffmanTablesFit(p, size, start)) {
        why = "a Huffman table declares more symbols than it can hold";
        return false;
    }
    if (!SegmentsWhole(p, size, start, header, why)) return false;
    if (SideOutOfRange(header.width, header.height, why)) return false;
    header.format = D3DFMT_X8R8G8B8;
    return true;
}

bool DecodeRow(const uint8_t* p, size_t size, bool, TexturePicture& out, std::string& why) {
    ImageHeader header;
    return CheckRow(p, size, header, why) && DecodeWithStb(p, size, out, why);
}

}  // namespace

extern const ImageFormat kJpegFormat = {"JPEG", ProbeRow, CheckRow, DecodeRow};
