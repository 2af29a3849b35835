// PNG, a row of the format table. Its check reads the whole file without
// keeping the picture: every chunk's length and CRC (an ancillary chunk
// whose CRC is wrong is dropped, not the file), the header's numbers,
// and the compressed pixel stream inflated through a small buffer and
// counted against the rows the header declares (each with a known filter),
// adler checksum and end included. So a cut or damaged file is refused
// when the texture is created, while the decoding itself (stb_image) can
// wait until the picture is first drawn.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/ImageFormats.h"

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

constexpr uint32_t Tag(const char (&s)[5]) {
    return ((uint32_t)(uint8_t)s[0] << 24) | ((uint32_t)(uint8_t)s[1] << 16) | ((uint32_t)(uint8_t)s[2] << 8) |
           (uint32_t)(uint8_t)s[3];
}

bool ProbeRow(const uint8_t* p, size_t size) { return size >= 8 && std::memcmp(p, kSignature, 8) == 0; }

// Whether a chunk is ancillary (a lower-case first letter): one whose
// checksum is wrong is dropped, as libpng drops it, while a critical one
// with a wrong checksum refuses the file.
bool Ancillary(uint32_t type) { return (type >> 29 & 1) != 0; }

// Whether the checksum of the chunk at p (of length bytes of data, all in
// the buffer) fits its type and data.
bool ChecksumFits(const uint8_t* p, uint32_t length) {
    return crc32(crc32(0, nullptr, 0), p + 4, length + 4) == ReadBe32(p + 8 + length);
}

struct Ihdr {
    int width = 0, height = 0, depth = 0, colour = 0, interlace = 0;
    int Channels() const { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }
};

bool ReadIhdr(const uint8_t* d, uint32_t length, Ihdr& h, std::string& why) {
    if (length != 13) {
        why = "the header chunk is damaged";
        return false;
    }
    const uint32_t w = ReadBe32(d), ht = ReadBe32(d + 4);
    if (SideOutOfRange(w > 0x7fffffffu ? -1 : (long)w, ht > 0x7fffffffu ? -1 : (long)ht, why)) return false;
    h.width = (int)w;
    h.height = (int)ht;
    h.depth = d[8];
    h.colour = d[9];
    h.interlace = d[12];
    const int depth = h.depth;
    const bool depthFits = h.colour == 0   ? depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16
                           : h.colour == 3 ? depth == 1 || depth == 2 || depth == 4 || depth == 8
                           : (h.colour == 2 || h.colour == 4 || h.colour == 6) && (depth == 8 || depth == 16);
    if (!depthFits || d[10] != 0 || d[11] != 0 || h.interlace > 1) {
        why = "the header declares an unknown pixel layout";
        return false;
    }
    return true;
}

// The filtered rows the compressed stream must inflate to: one run of rows
// for a plain picture, one for each non-empty pass of an interlaced one.
// Each row starts with its filter, 0 to 4.
class Rows {
public:
    explicit Rows(const Ihdr& h) {
        static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        const size_t bits = (size_t)h.Channels() * (size_t)h.depth;
        for (int pass = 0; pass < (h.interlace ? 7 : 1); pass++) {
            const int* q = h.interlace ? kPasses[pass] : kPasses[6];
            const int x0 = h.interlace ? q[0] : 0, y0 = h.interlace ? q[1] : 0;
            const int dx = h.interlace ? q[2] : 1, dy = h.interlace ? q[3] : 1;
            const size_t w = (size_t)((h.width - x0 + dx - 1) / dx), rows = (size_t)((h.height - y0 + dy - 1) / dy);
            if (w > 0 && rows > 0) m_Runs.push_back({1 + (w * bits + 7) / 8, rows});
        }
    }
    bool Take(const uint8_t* data, size_t n, std::string& why) {
        for (size_t i = 0; i < n;) {
            if (m_Run == m_Runs.size()) {
                why = "the pixel data is longer than the picture";
                return false;
            }
            if (m_Offset == 0 && data[i] > 4) {
                why = "a row has the unknown filter " + std::to_string(data[i]);
                return false;
            }
            const size_t step = std::min(n - i, m_Runs[m_Run].rowBytes - m_Offset);
            i += step;
            m_Offset += step;
            if (m_Offset == m_Runs[m_Run].rowBytes) {
                m_Offset = 0;
                if (++m_Row == m_Runs[m_Run].rows) m_Row = 0, m_Run++;
            }
        }
        return true;
    }
    bool Complete() const { return m_Run == m_Runs.size(); }

private:
    struct Run {
        size_t rowBytes, rows;
    };
    std::vector<Run> m_Runs;
    size_t m_Run = 0, m_Row = 0, m_Offset = 0;
};

// The compressed pixel stream, inflated through a small buffer.
class Stream {
public:
    ~Stream() {
        if (m_Started) inflateEnd(&m_Z);
    }
    bool Feed(const uint8_t* data, uint32_t length, bool raw, Rows& rows, std::string& why) {
        if (!m_Started) {
            if ((raw ? inflateInit2(&m_Z, -15) : inflateInit(&m_Z)) != Z_OK) {
                why = "can't start inflating";
                return false;
            }
            m_Started = true;
        }
        m_Z.next_in = const_cast<uint8_t*>(data);
        m_Z.avail_in = length;
        while (m_Z.avail_in > 0 && !m_Ended) {
            uint8_t out[16384];
            m_Z.next_out = out;
            m_Z.avail_out = sizeof out;
            const int result = inflate(&m_Z, Z_NO_FLUSH);
            if (!rows.Take(out, sizeof out - m_Z.avail_out, why)) return false;
            if (result == Z_STREAM_END) m_Ended = true;
            else if (result != Z_OK) {
                why = std::string("the compressed pixel data is damaged (") + (m_Z.msg ? m_Z.msg : "zlib") + ")";
                return false;
            }
        }
        return true;
    }
    bool Ended() const { return m_Ended; }

private:
    z_stream m_Z{};
    bool m_Started = false, m_Ended = false;
};

// The chunks before the pixel data beyond the header: palette and transparency.
bool ReadAncillary(uint32_t type, uint32_t length, const Ihdr& h, int& paletteEntries, bool& transparency,
                   std::string& why) {
    if (type == Tag("PLTE")) {
        paletteEntries = (int)(length / 3);
        if (length % 3 != 0 || paletteEntries < 1 || paletteEntries > 256) {
            why = "the palette is damaged";
            return false;
        }
    } else if (type == Tag("tRNS")) {
        transparency = true;
        const bool fits = h.colour == 3   ? paletteEntries > 0 && length <= (uint32_t)paletteEntries
                          : h.colour == 0 ? length == 2
                          : h.colour == 2 ? length == 6
                                          : false;
        if (!fits) {
            why = "the transparency chunk does not fit the picture";
            return false;
        }
    }
    return true;
}

// The whole check; header is filled on success.
bool Walk(const uint8_t* p, size_t size, ImageHeader& header, std::string& why) {
    Ihdr h;
    bool seenHeader = false, raw = false, transparency = false, pixels = false;
    int paletteEntries = 0;
    Stream stream;
    std::unique_ptr<Rows> rows;
    for (size_t pos = 8;;) {
        if (size - pos < 12 || ReadBe32(p + pos) > 0x7fffffffu || size - pos - 12 < ReadBe32(p + pos)) {
            why = "the file is cut short";
            return false;
        }
        const uint32_t length = ReadBe32(p + pos), type = ReadBe32(p + pos + 4);
        const uint8_t* data = p + pos + 8;
        const bool fits = ChecksumFits(p + pos, length);
        pos += 12 + (size_t)length;
        if (!fits && Ancillary(type)) continue;
        if (!fits) {
            why = "a critical chunk's checksum is wrong";
            return false;
        }
        if (type == Tag("CgBI")) {  // Apple's variant: a raw deflate stream
            raw = true;
            continue;
        }
        if (!seenHeader) {
            if (type != Tag("IHDR") || !ReadIhdr(data, length, h, why)) {
                if (why.empty()) why = "the header chunk is not first";
                return false;
            }
            seenHeader = true;
            rows = std::make_unique<Rows>(h);
            continue;
        }
        if (type == Tag("IHDR")) {
            why = "a second header chunk";
            return false;
        }
        if ((type >> 29 & 1) == 0 && type != Tag("IDAT") && type != Tag("PLTE") && type != Tag("IEND")) {
            why = "an unknown critical chunk";
            return false;
        }
        if (type == Tag("IDAT")) {
            if (h.colour == 3 && paletteEntries == 0) {
                why = "the palette is missing";
                return false;
            }
            pixels = true;
            if (!stream.Feed(data, length, raw, *rows, why)) return false;
        } else if (type == Tag("IEND")) {
            break;
        } else if (type == Tag("tRNS") && pixels) {
            why = "the transparency chunk comes after the pixel data";
            return false;
        } else if (!pixels) {
            if (!ReadAncillary(type, length, h, paletteEntries, transparency, why)) return false;
        }
    }
    if (!stream.Ended() || !rows->Complete()) {
        why = "the pixel data is cut short";
        return false;
    }
    header.width = h.width;
    header.height = h.height;
    header.hasAlpha = h.colour == 4 || h.colour == 6 || transparency;
    header.format = header.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    header.decodedWhenDrawn = true;
    return true;
}

bool CheckRow(const uint8_t* p, size_t size, ImageHeader& header, std::string& why) {
    return Walk(p, size, header, why);
}

// Whether the picture has alpha or a transparency chunk, from the chunks
// before its pixel data.
bool HasTransparency(const uint8_t* p, size_t size) {
    for (size_t pos = 8; size - pos >= 12 && size - pos - 12 >= ReadBe32(p + pos);) {
        const uint32_t length = ReadBe32(p + pos), type = ReadBe32(p + pos + 4);
        if (type == Tag("IHDR") && length == 13 && (p[pos + 17] == 4 || p[pos + 17] == 6)) return true;
        if (type == Tag("tRNS")) return true;
        if (type == Tag("IDAT") || length > 0x7fffffffu) return false;
        pos += 12 + (size_t)length;
    }
    return false;
}

// Whether every chunk fits in the file up to the end chunk: what a cut file
// lacks, found without reading the chunks' contents.
bool ChunksWhole(const uint8_t* p, size_t size) {
    for (size_t pos = 8; size - pos >= 12 && ReadBe32(p + pos) <= size - pos - 12;) {
        if (ReadBe32(p + pos + 4) == Tag("IEND")) return true;
        pos += 12 + (size_t)ReadBe32(p + pos);
    }
    return false;
}

// The file without its ancillary chunks whose checksums are wrong, into
// kept; false when there are none. stb_image reads no checksums, so it is
// handed what the check read: a damaged transparency chunk it would apply,
// or refuse as misplaced, is gone.
bool DropDamagedAncillary(const uint8_t* p, size_t size, std::vector<uint8_t>& kept) {
    size_t pos = 8, copied = 0;
    for (; size - pos >= 12 && ReadBe32(p + pos) <= size - pos - 12; pos += 12 + (size_t)ReadBe32(p + pos)) {
        const uint32_t length = ReadBe32(p + pos), type = ReadBe32(p + pos + 4);
        if (type == Tag("IEND")) break;
        if (!Ancillary(type) || ChecksumFits(p + pos, length)) continue;
        kept.insert(kept.end(), p + copied, p + pos);
        copied = pos + 12 + (size_t)length;
    }
    if (copied == 0) return false;
    kept.insert(kept.end(), p + copied, p + size);
    return true;
}

// stb_image refuses a file whose pixel data is short by itself, and the
// chunks are walked for a cut file; the checksums of critical chunks and
// the stream's filters are left to the check that texture creation runs.
bool DecodeRow(const uint8_t* p, size_t size, bool, TexturePicture& out, std::string& why) {
    if (!ChunksWhole(p, size)) {
        why = "the file is cut short";
        return false;
    }
    std::vector<uint8_t> kept;
    if (DropDamagedAncillary(p, size, kept)) {
        p = kept.data();
        size = kept.size();
    }
    if (!DecodeWithStb(p, size, out, why)) return false;
    // The picture's alpha as its check tells it, whichever way it is decoded.
    out.hasAlpha = HasTransparency(p, size);
    out.format = out.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return true;
}

}  // namespace

extern const ImageFormat kPngFormat = {"PNG", ProbeRow, CheckRow, DecodeRow};
