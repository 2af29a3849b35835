// fontbake: turns a TrueType/OpenType font into one of the game's bitmap
// fonts: a ".fnt" text file (texture size, cell size and 160 glyph widths)
// and its 16 x 10 cell texture as a run-length coded 32-bit TGA with alpha.
//
// Cells 0..95 hold the bytes 32..127 and cells 96..159 the bytes 192..255
// of Windows-1251 (the Cyrillic capitals and small letters), which is how
// the game's font reader maps bytes to cells.
//
//   fontbake --font F.ttf --size PX --out DIR/NAME [--texture-dir DIR] [style options]
//
// NAME.fnt goes to DIR; NAME.tga to --texture-dir (default DIR): the game
// reads fonts from Data\Interface\Fonts and every texture, font textures
// included, from Data\Textures.
//
// Style options (colours are RRGGBB or RRGGBBAA in hex):
//   --top C --bottom C     fill gradient from the cell's top to its bottom
//   --outline N --outline-colour C
//   --shadow N --shadow-colour C   drop shadow N pixels down and right
//   --opacity F            multiplies every alpha (dim variants)
//   --tracking N           extra pixels of advance per glyph
// Two looks baked from the same font, size, outline, shadow and tracking
// share every metric, so the game can swap their textures under one font.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
};

bool ParseColour(const std::string& text, Colour& out) {
    if (text.size() != 6 && text.size() != 8) return false;
    unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
    if (text.size() == 6) v = (v << 8) | 0xFF;
    out.r = ((v >> 24) & 0xFF) / 255.0f;
    out.g = ((v >> 16) & 0xFF) / 255.0f;
    out.b = ((v >> 8) & 0xFF) / 255.0f;
    out.a = (v & 0xFF) / 255.0f;
    return true;
}

struct Options {
    std::string font;
    std::string out;
    std::string textureDir;
    int size = 20;
    Colour top{1, 1, 1, 1};
    Colour bottom{1, 1, 1, 1};
    int outline = 1;
    Colour outlineColour{0, 0, 0, 1};
    int shadow = 0;
    Colour shadowColour{0, 0, 0, 0.6f};
    float opacity = 1.0f;
    int tracking = 0;
};

// Unicode code point of cell i (0..159).
uint32_t CodePointOfCell(int cell) {
    if (cell < 96) return 32u + static_cast<uint32_t>(cell);  // 127 is DEL: no glyph
    return 0x0410u + static_cast<uint32_t>(cell - 96);         // Windows-1251 192..255
}

// Byte of cell i in Windows-1251, written as the (unread) first field of the
// glyph line; blanks and DEL get words so that trimming keeps the tab.
std::string GlyphLabel(int cell) {
    if (cell == 0) return "space";
    if (cell == 95) return "del";
    if (cell < 96) return std::string(1, static_cast<char>(32 + cell));
    return std::string(1, static_cast<char>(192 + (cell - 96)));
}

struct Coverage {
    int w = 0, h = 0;
    std::vector<float> a;  // 0..1
    float at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0.0f;
        return a[static_cast<size_t>(y) * w + x];
    }
};

// Grey-scale dilation by a disc of radius r (the outline).
Coverage Dilate(const Coverage& in, int r) {
    if (r <= 0) return in;
    Coverage out;
    out.w = in.w;
    out.h = in.h;
    out.a.assign(in.a.size(), 0.0f);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            float m = 0.0f;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                    if (d > r + 0.5f) continue;
                    float weight = std::clamp(r + 0.5f - d, 0.0f, 1.0f);
                    m = std::max(m, in.at(x + dx, y + dy) * weight);
                }
            out.a[static_cast<size_t>(y) * in.w + x] = m;
        }
    return out;
}

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// Porter-Duff "over" with straight alpha.
Rgba Over(const Rgba& src, const Rgba& dst) {
    float a = src.a + dst.a * (1.0f - src.a);
    if (a <= 0.0f) return {};
    Rgba o;
    o.r = (src.r * src.a + dst.r * dst.a * (1.0f - src.a)) / a;
    o.g = (src.g * src.a + dst.g * dst.a * (1.0f - src.a)) / a;
    o.b = (src.b * src.a + dst.b * dst.a * (1.0f - src.a)) / a;
    o.a = a;
    return o;
}

bool WriteTga(const std::string& path, int w, int h, const std::vector<uint8_t>& bgra) {
    std::vector<uint8_t> out;
    uint8_t header[18] = {};
    header[2] = 10;  // run-length coded true colour
    header[12] = static_cast<uint8_t>(w & 0xFF);
    header[13] = static_cast<uint8_t>(w >> 8);
    header[14] = static_cast<uint8_t>(h & 0xFF);
    header[15] = static_cast<uint8_t>(h >> 8);
    header[16] = 32;
    header[17] = 0x28;  // 8 alpha bits, first row at the top
    out.insert(out.end(), header, header + 18);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = &bgra[static_cast<size_t>(y) * w * 4];
        int x = 0;
        while (x < w) {
            // A run of identical pixels...
            int run = 1;
            while (x + run < w && run < 128 && std::memcmp(row + (x + run) * 4, row + x * 4, 4) == 0) ++run;
            if (run > 1) {
                out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
                out.insert(out.end(), row + x * 4, row + x * 4 + 4);
                x += run;
                continue;
            }
            // ...or a raw packet up to the next run.
            int raw = 1;
            while (x + raw < w && raw < 128 &&
                   !(x + raw + 1 < w && std::memcmp(row + (x + raw) * 4, row + (x + raw + 1) * 4, 4) == 0))
                ++raw;
            out.push_back(static_cast<uint8_t>(raw - 1));
            out.insert(out.end(), row + x * 4, row + (x + raw) * 4);
            x += raw;
        }
    }
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: fontbake --font F.ttf --size PX --out DIR/NAME [--top C] [--bottom C]\n"
                 "                [--outline N] [--outline-colour C] [--shadow N] [--shadow-colour C]\n"
                 "                [--opacity F] [--tracking N]\n");
    return 2;
}

// Reads the command line into o. 0 when it is usable, else the exit code.
int ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        if (!next(v)) return Usage();
        bool ok = true;
        if (a == "--font") o.font = v;
        else if (a == "--out") o.out = v;
        else if (a == "--texture-dir") o.textureDir = v;
        else if (a == "--size") o.size = std::atoi(v.c_str());
        else if (a == "--top") ok = ParseColour(v, o.top);
        else if (a == "--bottom") ok = ParseColour(v, o.bottom);
        else if (a == "--outline") o.outline = std::atoi(v.c_str());
        else if (a == "--outline-colour") ok = ParseColour(v, o.outlineColour);
        else if (a == "--shadow") o.shadow = std::atoi(v.c_str());
        else if (a == "--shadow-colour") ok = ParseColour(v, o.shadowColour);
        else if (a == "--opacity") o.opacity = static_cast<float>(std::atof(v.c_str()));
        else if (a == "--tracking") o.tracking = std::atoi(v.c_str());
        else return Usage();
        if (!ok) {
            std::fprintf(stderr, "fontbake: bad colour %s\n", v.c_str());
            return 2;
        }
    }
    if (o.font.empty() || o.out.empty() || o.size < 4 || o.size > 200 || o.outline < 0 || o.outline > 8 ||
        o.shadow < 0 || o.shadow > 8)
        return Usage();
    return 0;
}

// One cell's glyph before it is drawn into the texture.
struct Glyph {
    Coverage ink;         // fill coverage, cellH rows, padded width
    int quadWidth = 0;    // drawn width (the file stores this - 2)
    int inkOffset = 0;    // x of the coverage bitmap inside the quad
};

// Renders cell's glyph into a padded coverage bitmap cellH rows high, its
// baseline at row baseline. False when FreeType cannot render it.
bool RenderGlyph(FT_Face face, const Options& o, int cell, int cellH, int baseline, Glyph& g, int& missing) {
    const int pad = o.outline;
    uint32_t cp = CodePointOfCell(cell);
    int advance = 0;
    g.ink.h = cellH;
    if (cp == 127) {
        advance = o.size / 3;
        g.ink.w = 1;
        g.ink.a.assign(static_cast<size_t>(cellH), 0.0f);
    } else {
        FT_UInt index = FT_Get_Char_Index(face, cp);
        if (index == 0 && cp != 32) ++missing;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) {
            std::fprintf(stderr, "fontbake: can't render U+%04X\n", cp);
            return false;
        }
        FT_GlyphSlot s = face->glyph;
        advance = static_cast<int>((s->advance.x + 32) >> 6);
        int left = std::max(0, s->bitmap_left);
        int bw = static_cast<int>(s->bitmap.width);
        g.ink.w = std::max(1, left + bw + 2 * pad + o.shadow);
        g.ink.a.assign(static_cast<size_t>(g.ink.w) * cellH, 0.0f);
        for (unsigned row = 0; row < s->bitmap.rows; ++row)
            for (int col = 0; col < bw; ++col) {
                int x = pad + left + col;
                int y = baseline - s->bitmap_top + static_cast<int>(row);
                if (y < 0 || y >= cellH || x >= g.ink.w) continue;
                g.ink.a[static_cast<size_t>(y) * g.ink.w + x] = s->bitmap.buffer[row * s->bitmap.pitch + col] / 255.0f;
            }
    }
    // The game advances by 0.9 of the drawn width; widen the quad so that
    // the drawn advance is the face's own advance plus one outline (the
    // outlines of neighbours may touch), but never cut the ink.
    int want = static_cast<int>(std::ceil((advance + pad + o.tracking) / 0.9));
    g.quadWidth = std::max({want, g.ink.w, 3});
    g.inkOffset = 0;
    return true;
}

// Draws cell's glyph with its shadow and outline into the texture image.
void DrawCell(const Glyph& g, const Options& o, int cell, int cellW, int cellH, int texW, std::vector<Rgba>& image) {
    Coverage outline = Dilate(g.ink, o.outline);
    int col = cell % 16, row = cell / 16;
    int ox = col * cellW + 2 + g.inkOffset;
    int oy = row * cellH;
    for (int y = 0; y < cellH; ++y) {
        float t = cellH > 1 ? static_cast<float>(y) / (cellH - 1) : 0.0f;
        Rgba fill{o.top.r + (o.bottom.r - o.top.r) * t, o.top.g + (o.bottom.g - o.top.g) * t,
                  o.top.b + (o.bottom.b - o.top.b) * t, 1.0f};
        float fillAlpha = o.top.a + (o.bottom.a - o.top.a) * t;
        for (int x = 0; x < g.ink.w; ++x) {
            Rgba px{};
            if (o.shadow > 0) {
                float sa = outline.at(x - o.shadow, y - o.shadow) * o.shadowColour.a;
                px = Over({o.shadowColour.r, o.shadowColour.g, o.shadowColour.b, sa}, px);
            }
            if (o.outline > 0) {
                float oa = outline.at(x, y) * o.outlineColour.a;
                px = Over({o.outlineColour.r, o.outlineColour.g, o.outlineColour.b, oa}, px);
            }
            Rgba f = fill;
            f.a = g.ink.at(x, y) * fillAlpha;
            px = Over(f, px);
            px.a *= o.opacity;
            int tx = ox + x, ty = oy + y;
            if (tx >= (col + 1) * cellW) continue;
            image[static_cast<size_t>(ty) * texW + tx] = px;
        }
    }
}

// The image as 8-bit blue, green, red and alpha.
std::vector<uint8_t> ToBgra(const std::vector<Rgba>& image) {
    std::vector<uint8_t> bgra(image.size() * 4);
    for (size_t i = 0; i < image.size(); ++i) {
        const Rgba& p = image[i];
        auto q = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        uint8_t a = q(p.a);
        // Fully transparent texels keep a black colour so that runs compress.
        bgra[i * 4 + 0] = a ? q(p.b) : 0;
        bgra[i * 4 + 1] = a ? q(p.g) : 0;
        bgra[i * 4 + 2] = a ? q(p.r) : 0;
        bgra[i * 4 + 3] = a;
    }
    return bgra;
}

// NAME.tga beside the font file, or in --texture-dir when one is given.
std::string TexturePath(const Options& o) {
    std::string texturePath = o.out + ".tga";
    if (!o.textureDir.empty()) {
        size_t slash = o.out.find_last_of('/');
        texturePath = o.textureDir + "/" + (slash == std::string::npos ? o.out : o.out.substr(slash + 1)) + ".tga";
    }
    return texturePath;
}

// The ".fnt" file: texture size, cell size, then each glyph's width.
bool WriteFnt(const Options& o, int texW, int texH, int cellW, int cellH, const std::vector<Glyph>& glyphs) {
    std::ostringstream fnt;
    fnt << "width\t" << texW << "\r\n"
        << "height\t" << texH << "\r\n"
        << "x\t" << cellW << "\r\n"
        << "y\t" << cellH << "\r\n";
    for (int cell = 0; cell < 160; ++cell)
        fnt << GlyphLabel(cell) << "\t" << (glyphs[cell].quadWidth - 2) << "\r\n";
    std::ofstream f(o.out + ".fnt", std::ios::binary);
    f << fnt.str();
    if (!f) {
        std::fprintf(stderr, "fontbake: can't write %s.fnt\n", o.out.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (int code = ParseOptions(argc, argv, o)) return code;

    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, o.font.c_str(), 0, &face)) {
        std::fprintf(stderr, "fontbake: can't open %s\n", o.font.c_str());
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(o.size));
    const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descender = static_cast<int>(-(face->size->metrics.descender) >> 6);
    const int pad = o.outline;
    const int cellH = ascender + descender + 2 * pad + o.shadow;
    const int baseline = pad + ascender;

    // Render every glyph first; the widest one decides the cell width.
    std::vector<Glyph> glyphs(160);
    int missing = 0;
    int maxQuad = 0;
    for (int cell = 0; cell < 160; ++cell) {
        if (!RenderGlyph(face, o, cell, cellH, baseline, glyphs[cell], missing)) return 1;
        maxQuad = std::max(maxQuad, glyphs[cell].quadWidth);
    }
    if (missing > 0) std::fprintf(stderr, "fontbake: %d glyphs missing from %s\n", missing, o.font.c_str());

    // Two pixels of lead-in (the reader enters each cell 2 pixels from its
    // left) and a transparent gap against the neighbour.
    int cellW = maxQuad + 4;
    cellW = (cellW + 1) & ~1;
    const int texW = cellW * 16;
    const int texH = cellH * 10;

    std::vector<Rgba> image(static_cast<size_t>(texW) * texH);
    for (int cell = 0; cell < 160; ++cell) DrawCell(glyphs[cell], o, cell, cellW, cellH, texW, image);
    const std::string texturePath = TexturePath(o);
    if (!WriteTga(texturePath, texW, texH, ToBgra(image))) {
        std::fprintf(stderr, "fontbake: can't write %s\n", texturePath.c_str());
        return 1;
    }
    if (!WriteFnt(o, texW, texH, cellW, cellH, glyphs)) return 1;
    std::printf("%s: %dx%d texture, %dx%d cells\n", o.out.c_str(), texW, texH, cellW, cellH);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return 0;
}
