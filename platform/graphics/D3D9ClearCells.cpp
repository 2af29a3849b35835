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
// Only under clamped addressing with coordinates inside the texture (the
// cells were found as clamping reads the edges), and only where a quarter
// of a rectangle's cells or more are clear (the runs' edges cost the
// rasterizer too).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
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

constexpr size_t kStride = kScreenVertexStride;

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

// Whether the sampler reads a clear cell as clear wherever a pixel inside
// the texture samples it. The cells were found with the texels beside each
// one as clamped addressing reads them at the texture's edges; wrapping and
// mirroring read the far edge or a border colour there instead, so only
// clamped addressing qualifies (coordinates outside the texture are left to
// AxisStops). Mip levels and filters beyond linear read other texels.
bool SamplerReadsCellsAsFound(const DWORD* ss, int levels) {
    if (levels > 1 && ss[D3DSAMP_MIPFILTER] != D3DTEXF_NONE) return false;
    if (ss[D3DSAMP_MINFILTER] > D3DTEXF_LINEAR || ss[D3DSAMP_MAGFILTER] > D3DTEXF_LINEAR) return false;
    return ss[D3DSAMP_ADDRESSU] == D3DTADDRESS_CLAMP && ss[D3DSAMP_ADDRESSV] == D3DTADDRESS_CLAMP;
}

// Appends a copy of the model vertex moved to (x, y) with its coordinates.
void AppendCorner(std::vector<uint8_t>& out, const uint8_t* model, const Stop& x, const Stop& y) {
    const size_t start = out.size();
    out.insert(out.end(), model, model + kStride);
    uint8_t* v = out.data() + start;
    std::memcpy(v, &x.at, 4);
    std::memcpy(v + 4, &y.at, 4);
    std::memcpy(v + 20, &x.tex, 4);
    std::memcpy(v + 24, &y.tex, 4);
}

// The cells a rectangle covers: the stops of both axes and the first cell.
struct CellSpan {
    std::vector<Stop> xs, ys;
    int firstColumn = 0, firstRow = 0;
};

// The runs of cells that are not clear in one row of a span, as pairs of
// stop indices [first, end).
using Runs = std::vector<std::pair<size_t, size_t>>;
void RowRuns(const uint8_t* clear, size_t columns, Runs& runs) {
    runs.clear();
    for (size_t c = 0; c < columns;) {
        if (clear[c]) {
            c++;
            continue;
        }
        size_t end = c + 1;
        while (end < columns && !clear[end]) end++;
        runs.emplace_back(c, end);
        c = end;
    }
}

// Appends the quad between two stops of each axis, its corners in texture
// order and its winding the original's.
void AppendQuad(std::vector<uint8_t>& out, const uint8_t* model, const Stop& a, const Stop& b, const Stop& top,
                const Stop& bottom, bool turn) {
    const Stop quad[4][2] = {{a, top}, {b, top}, {b, bottom}, {a, bottom}};
    const float ax = b.at - a.at, ay = bottom.at - top.at;
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3}, kFlipped[6] = {0, 2, 1, 0, 3, 2};
    const int* use = (ax * ay > 0) == turn ? kOrder : kFlipped;
    for (int i = 0; i < 6; i++) AppendCorner(out, model, quad[use[i]][0], quad[use[i]][1]);
}

// Appends the rectangle as the runs of its cells that are not clear, row by
// row; rows with the same runs as the row above extend its quads instead
// of adding their own (fewer and taller triangles cost the rasterizer
// less). Returns how many cells were left out.
size_t AppendCellRuns(const Level& level, const CellSpan& s, bool turn, const uint8_t* model,
                      std::vector<uint8_t>& out) {
    const size_t rows = s.ys.size() - 1, columns = s.xs.size() - 1;
    size_t leftOut = 0, top = 0;
    Runs runs, pending;
    for (size_t r = 0; r <= rows; r++) {
        if (r < rows) {
            RowRuns(level.clear.data() + (size_t)(s.firstRow + (int)r) * level.clearColumns + s.firstColumn, columns,
                    runs);
            size_t drawn = 0;
            for (const auto& run : runs) drawn += run.second - run.first;
            leftOut += columns - drawn;
            if (r > 0 && runs == pending) continue;
        }
        for (const auto& run : pending) AppendQuad(out, model, s.xs[run.first], s.xs[run.second], s.ys[top], s.ys[r], turn);
        pending.swap(runs);
        top = r;
    }
    return leftOut;
}

}  // namespace

bool ReadUprightRect(const uint8_t* const corner[6], ScreenRect& r) {
    float x[6], y[6], u[6], v[6];
    for (int i = 0; i < 6; i++) {
        std::memcpy(&x[i], corner[i], 4);
        std::memcpy(&y[i], corner[i] + 4, 4);
        std::memcpy(&u[i], corner[i] + 20, 4);
        std::memcpy(&v[i], corner[i] + 24, 4);
    }
    r.x0 = *std::min_element(x, x + 6), r.x1 = *std::max_element(x, x + 6);
    r.y0 = *std::min_element(y, y + 6), r.y1 = *std::max_element(y, y + 6);
    if (!(r.x0 < r.x1 && r.y0 < r.y1)) return false;
    r.u0 = r.u1 = r.v0 = r.v1 = 0;
    for (int i = 0; i < 6; i++) {
        const bool onCorner = (x[i] == r.x0 || x[i] == r.x1) && (y[i] == r.y0 || y[i] == r.y1);
        if (!onCorner || std::memcmp(corner[i] + 8, corner[0] + 8, 12) != 0) return false;  // z, rhw, colour
        (x[i] == r.x0 ? r.u0 : r.u1) = u[i];
        (y[i] == r.y0 ? r.v0 : r.v1) = v[i];
    }
    for (int i = 0; i < 6; i++)
        if (u[i] != (x[i] == r.x0 ? r.u0 : r.u1) || v[i] != (y[i] == r.y0 ? r.v0 : r.v1)) return false;
    const float turn0 = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    const float turn1 = (x[4] - x[3]) * (y[5] - y[3]) - (y[4] - y[3]) * (x[5] - x[3]);
    if (turn0 == 0.0f || (turn0 > 0) != (turn1 > 0)) return false;
    r.turn = turn0 > 0;
    return true;
}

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
    if (!texture || texture->data.empty() || count % 6 != 0 || m_StreamStride != kStride) return false;
    const Level& level = texture->data[0];
    if (level.clear.empty() || !SamplerReadsCellsAsFound(m_SS[0], texture->levels) || !ClearTexelsDrawNothing())
        return false;

    const uint8_t* indices = m_Indices->Data() + indexOffset;
    const uint8_t* vertices = m_Stream->Data() + m_StreamOffset;
    const size_t available = (m_Stream->Size() - m_StreamOffset) / kStride;
    auto vertex = [&](GLsizei i) -> const uint8_t* {
        const size_t x = ReadIndex(indices, (size_t)i, wide) + (size_t)baseVertex;
        return x < available ? vertices + x * kStride : nullptr;
    };

    m_ClearCellVertices.clear();
    bool leftOut = false;
    CellSpan span;
    for (GLsizei q = 0; q < count; q += 6) {
        const uint8_t* corner[6];
        for (int i = 0; i < 6; i++)
            if (!(corner[i] = vertex(q + i))) return false;
        ScreenRect r;
        // A small rectangle has little to leave out for the triangles it
        // would add.
        const bool cut = ReadUprightRect(corner, r) && (r.x1 - r.x0) * (r.y1 - r.y0) >= 64.0f * 64.0f &&
                         AxisStops(r.x0, r.x1, r.u0, r.u1, level.width, level.clearColumns, span.xs, span.firstColumn) &&
                         AxisStops(r.y0, r.y1, r.v0, r.v1, level.height, level.clearRows, span.ys, span.firstRow) &&
                         (span.xs.size() - 1) * (span.ys.size() - 1) <= 4096;
        if (cut) {
            // The runs' edges cost the rasterizer too: a rectangle with
            // less than a quarter of its cells clear is cheaper whole (a
            // level's near strip, an eighth clear, measured 0.51 ms cut
            // against 0.43 ms whole; its middle band, four fifths clear,
            // 0.09 ms against 0.98 ms).
            const size_t before = m_ClearCellVertices.size();
            const size_t cells = (span.xs.size() - 1) * (span.ys.size() - 1);
            const size_t clear = AppendCellRuns(level, span, r.turn, corner[0], m_ClearCellVertices);
            if (clear * 4 >= cells) {
                leftOut = true;
                continue;
            }
            m_ClearCellVertices.resize(before);
        }
        for (const uint8_t* c : corner) m_ClearCellVertices.insert(m_ClearCellVertices.end(), c, c + kStride);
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
