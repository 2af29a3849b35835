// Leaving out the clear parts of blended screen rectangles.
//
// The software rasterizer pays for every pixel a blended draw covers: it
// reads the target, shades and writes back, also where the texture is fully
// transparent and the pixel ends as it was. The game's background bands are
// pictures mostly of empty sky drawn over the whole width. So a texture
// uploaded once notes which of its 16 x 16 texel cells hold no texel with
// alpha (counting the texels beside the cell, which a filtered sample there
// also reads), and an indexed draw of screen-space rectangles that blends by
// source alpha, with an alpha that is zero wherever the texture's is, draws
// each rectangle as the runs of cells in it that are not clear. Every pixel
// left out would have blended with a source alpha of exactly zero, so the
// picture is the same; the rectangles' outer edges stay where they were.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graphics/D3D9GLDevice.h"

namespace qmgl {

void FindClearCells(const uint8_t* bgra, int width, int height, Level& l) {
    if (width <= 0 || height <= 0) return;
    const int columns = (width + kClearCell - 1) / kClearCell, rows = (height + kClearCell - 1) / kClearCell;
    // A texel with alpha makes its own cell not clear, and the cells whose
    // border it touches.
    l.clear.assign((size_t)columns * rows, 1);
    for (int y = 0; y < height; y++) {
        const uint8_t* row = bgra + (size_t)y * width * 4;
        const int r0 = std::max(0, (y - 1) / kClearCell), r1 = std::min(rows - 1, (y + 1) / kClearCell);
        for (int x = 0; x < width; x++) {
            if (row[x * 4 + 3] == 0) continue;
            const int c0 = std::max(0, (x - 1) / kClearCell), c1 = std::min(columns - 1, (x + 1) / kClearCell);
            for (int r = r0; r <= r1; r++)
                for (int c = c0; c <= c1; c++) l.clear[(size_t)r * columns + c] = 0;
        }
    }
    l.clearColumns = columns;
    l.clearRows = rows;
}

namespace {

// Where an argument is the texture's alpha as it is.
bool IsTexture(DWORD arg) { return arg == D3DTA_TEXTURE; }

struct Vec {
    float x, y, u, v;
};

// One edge of the rectangle's grid: a screen coordinate and its texture
// coordinate.
struct Stop {
    float at, tex;
};

// The stops of one axis: the rectangle's two ends and every cell boundary
// between them, in texture order; first and count say which cells they
// bound. False when the axis leaves the texture (an address mode would
// decide what is sampled there).
bool AxisStops(float a0, float a1, float t0, float t1, int texels, int cells, std::vector<Stop>& out, int& first) {
    out.clear();
    const float lo = std::min(t0, t1), hi = std::max(t0, t1);
    if (!(lo >= 0.0f && hi <= 1.0f) || t0 == t1) return false;
    const float toCell = (float)texels / kClearCell;
    first = std::min(cells - 1, (int)std::floor(lo * toCell));
    const int last = std::min(cells, std::max(first + 1, (int)std::ceil(hi * toCell)));
    const bool rising = t1 > t0;
    auto screen = [&](float t) { return a0 + (t - t0) / (t1 - t0) * (a1 - a0); };
    out.push_back({rising ? a0 : a1, lo});
    for (int c = first + 1; c < last; c++) {
        const float t = (float)c / toCell;
        out.push_back({screen(t), t});
    }
    out.push_back({rising ? a1 : a0, hi});
    return true;
}

}  // namespace

bool GLDevice::ClearTexelsDrawNothing() const {
    if (!m_RS[D3DRS_ALPHABLENDENABLE] || m_RS[D3DRS_SRCBLEND] != D3DBLEND_SRCALPHA ||
        m_RS[D3DRS_DESTBLEND] != D3DBLEND_INVSRCALPHA || m_RS[D3DRS_BLENDOP] != D3DBLENDOP_ADD ||
        m_RS[D3DRS_SEPARATEALPHABLENDENABLE] || m_RS[D3DRS_FOGENABLE])
        return false;
    if (m_RS[D3DRS_ZENABLE] && m_DepthSurface) return false;
    if (m_VS || m_PS || m_FVF != (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1)) return false;
    const DWORD* st = m_TSS[0];
    if (st[D3DTSS_TEXCOORDINDEX] != 0 || st[D3DTSS_TEXTURETRANSFORMFLAGS] != 0 || st[D3DTSS_COLOROP] == D3DTOP_DISABLE ||
        (st[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP || m_TSS[1][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        return false;
    switch (st[D3DTSS_ALPHAOP]) {
    case D3DTOP_SELECTARG1: return IsTexture(st[D3DTSS_ALPHAARG1]);
    case D3DTOP_SELECTARG2: return IsTexture(st[D3DTSS_ALPHAARG2]);
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X: return IsTexture(st[D3DTSS_ALPHAARG1]) || IsTexture(st[D3DTSS_ALPHAARG2]);
    default: return false;
    }
}

bool GLDevice::DrawWithoutClearCells(INT baseVertex, size_t indexOffset, GLsizei count, bool wide) {
    GLTexture* texture = AsFlatGL(m_Textures[0]);
    if (!texture || texture->data.empty() || count % 6 != 0 || !ClearTexelsDrawNothing()) return false;
    const Level& level = texture->data[0];
    if (level.clear.empty() || (texture->levels > 1 && m_SS[0][D3DSAMP_MIPFILTER] != D3DTEXF_NONE)) return false;
    const DWORD minFilter = m_SS[0][D3DSAMP_MINFILTER], magFilter = m_SS[0][D3DSAMP_MAGFILTER];
    if (minFilter > D3DTEXF_LINEAR || magFilter > D3DTEXF_LINEAR) return false;

    constexpr size_t kStride = 28;  // position and rhw, colour, one coordinate pair
    if (m_StreamStride != kStride) return false;
    const uint8_t* indices = m_Indices->Data() + indexOffset;
    const uint8_t* vertices = m_Stream->Data() + m_StreamOffset;
    const size_t available = (m_Stream->Size() - m_StreamOffset) / kStride;
    auto index = [&](GLsizei i) -> size_t {
        if (wide) {
            uint32_t x;
            std::memcpy(&x, indices + (size_t)i * 4, 4);
            return (size_t)baseVertex + x;
        }
        uint16_t x;
        std::memcpy(&x, indices + (size_t)i * 2, 2);
        return (size_t)baseVertex + x;
    };

    m_ClearCellVertices.clear();
    bool leftOut = false;
    std::vector<Stop> xs, ys;
    for (GLsizei q = 0; q < count; q += 6) {
        size_t at[6];
        for (int i = 0; i < 6; i++) {
            at[i] = index(q + i);
            if (at[i] >= available) return false;
        }
        auto emitAsIs = [&] {
            for (size_t i : at)
                m_ClearCellVertices.insert(m_ClearCellVertices.end(), vertices + i * kStride,
                                           vertices + (i + 1) * kStride);
        };
        // Two triangles over four corners of an upright rectangle, with one
        // colour and w, and texture coordinates that follow the axes.
        Vec v[6];
        for (int i = 0; i < 6; i++) {
            const uint8_t* p = vertices + at[i] * kStride;
            std::memcpy(&v[i].x, p, 4);
            std::memcpy(&v[i].y, p + 4, 4);
            std::memcpy(&v[i].u, p + 20, 4);
            std::memcpy(&v[i].v, p + 24, 4);
        }
        const uint8_t* p0 = vertices + at[0] * kStride;
        float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
        for (const Vec& e : v) {
            x0 = std::min(x0, e.x), x1 = std::max(x1, e.x), y0 = std::min(y0, e.y), y1 = std::max(y1, e.y);
        }
        bool upright = x0 < x1 && y0 < y1;
        float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
        for (int i = 0; i < 6 && upright; i++) {
            const uint8_t* p = vertices + at[i] * kStride;
            upright = (v[i].x == x0 || v[i].x == x1) && (v[i].y == y0 || v[i].y == y1) &&
                      std::memcmp(p + 8, p0 + 8, 12) == 0;  // z, rhw, colour
            (v[i].x == x0 ? u0 : u1) = v[i].u;
            (v[i].y == y0 ? v0 : v1) = v[i].v;
        }
        for (int i = 0; i < 6 && upright; i++)
            upright = v[i].u == (v[i].x == x0 ? u0 : u1) && v[i].v == (v[i].y == y0 ? v0 : v1);
        const float turn0 = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
        const float turn1 = (v[4].x - v[3].x) * (v[5].y - v[3].y) - (v[4].y - v[3].y) * (v[5].x - v[3].x);
        int firstColumn = 0, firstRow = 0;
        // A small rectangle has little to leave out for the triangles it
        // would add.
        const bool large = (x1 - x0) * (y1 - y0) >= 64.0f * 64.0f;
        if (!upright || !large || turn0 == 0.0f || (turn0 > 0) != (turn1 > 0) ||
            !AxisStops(x0, x1, u0, u1, level.width, level.clearColumns, xs, firstColumn) ||
            !AxisStops(y0, y1, v0, v1, level.height, level.clearRows, ys, firstRow) ||
            (xs.size() - 1) * (ys.size() - 1) > 4096) {
            emitAsIs();
            continue;
        }
        // Each row of cells as its runs of cells that are not clear.
        auto corner = [&](const Stop& x, const Stop& y) {
            const size_t start = m_ClearCellVertices.size();
            m_ClearCellVertices.insert(m_ClearCellVertices.end(), p0, p0 + kStride);
            uint8_t* out = m_ClearCellVertices.data() + start;
            std::memcpy(out, &x.at, 4);
            std::memcpy(out + 4, &y.at, 4);
            std::memcpy(out + 20, &x.tex, 4);
            std::memcpy(out + 24, &y.tex, 4);
        };
        const bool sameTurn = turn0 > 0;
        for (size_t r = 0; r + 1 < ys.size(); r++) {
            const uint8_t* clear = level.clear.data() + (size_t)(firstRow + (int)r) * level.clearColumns;
            size_t c = 0;
            while (c + 1 < xs.size()) {
                if (clear[firstColumn + (int)c]) {
                    leftOut = true;
                    c++;
                    continue;
                }
                size_t end = c + 1;
                while (end + 1 < xs.size() && !clear[firstColumn + (int)end]) end++;
                // Corners in texture order; the winding follows the original's.
                const Stop& a = xs[c];
                const Stop& b = xs[end];
                const Stop& top = ys[r];
                const Stop& bottom = ys[r + 1];
                Stop quad[4][2] = {{a, top}, {b, top}, {b, bottom}, {a, bottom}};
                const float ax = quad[1][0].at - quad[0][0].at, ay = quad[2][1].at - quad[0][1].at;
                const bool turn = ax * ay > 0;  // (b - a) x (c - a) of corners 0, 1, 2
                const int order[6] = {0, 1, 2, 0, 2, 3};
                const int flipped[6] = {0, 2, 1, 0, 3, 2};
                const int* use = turn == sameTurn ? order : flipped;
                for (int i = 0; i < 6; i++) corner(quad[use[i]][0], quad[use[i]][1]);
                c = end;
            }
        }
    }
    if (!leftOut) return false;
    const size_t n = m_ClearCellVertices.size() / kStride;
    glBindBuffer(GL_ARRAY_BUFFER, m_UPBuffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)m_ClearCellVertices.size(), m_ClearCellVertices.data(), GL_STREAM_DRAW);
    if (!PrepareDraw(m_UPBuffer, 0, kStride, VertexSpan{m_ClearCellVertices.data(), n})) return false;
    if (n) glDrawArrays(GL_TRIANGLES, 0, (GLsizei)n);
    return true;
}

}  // namespace qmgl
