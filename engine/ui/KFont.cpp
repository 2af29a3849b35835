/*
 * A bitmap font that turns text into textured quads for one draw batch. Each byte maps to a cell
 * of a kColumns by kRows grid in the font texture; SetMetrics gives the cell and texture sizes and
 * SetGlyphWidth each glyph's width. BeginText empties the lists, DrawText appends six indices and
 * one quad per character, and EndText copies the list sizes into the counts used for drawing.
 */
#include "engine/ui/KFont.h"

#include <cmath>

#include "engine/core/KLog.h"

CKFont::CKFont(int spacing) : CKWindow("font"), m_Spacing(spacing) {
    m_SubmitFlag = 1;
}

CKFont::~CKFont() = default;

HRESULT CKFont::Init() { return S_OK; }

// Printable bytes 32-127 take cells 0-95 and bytes from 128 take cells from 32 on, laid out row by
// row; 'A' (65) gives index 33, so its column is 33 % kColumns.
bool CKFont::GetGlyphCell(char c, int* column, int* row) {
    const int b = static_cast<unsigned char>(c);
    int index = 0;
    bool known = true;
    if (b >= 128)
        index = b - 96;
    else if (b >= 32)
        index = b - 32;
    else
        known = false;  // tab and control characters: drawn as a blank
    if (column) *column = index % kColumns;
    if (row) *row = index / kColumns;
    return known;
}

void CKFont::SetMetrics(float cellWidth, float cellHeight, int textureWidth, int textureHeight) {
    m_CellWidth = cellWidth;
    m_CellHeight = cellHeight;
    m_FontTextureWidth = textureWidth;
    m_FontTextureHeight = textureHeight;
}

void CKFont::SetGlyphWidth(int column, int row, float width) {
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return;
    m_GlyphWidths[column][row] = width;
}

float CKFont::GetGlyphWidth(int column, int row) const {
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return 0.0f;
    return m_GlyphWidths[column][row];
}

// Sums each full glyph width plus the spacing, while DrawText advances by only 0.9 of each width.
float CKFont::GetTextWidth(const std::string& text) const {
    float total = 0.0f;
    for (char c : text) {
        int column, row;
        GetGlyphCell(c, &column, &row);
        total += m_GlyphWidths[column][row] + static_cast<float>(m_Spacing);
    }
    return total;
}

void CKFont::BeginText() {
    m_Indices.clear();
    m_Transformed.clear();
    m_VertexCounter = 0;
}

HRESULT CKFont::AddGlyph(float x, float y, char c, float* width) {
    int column, row;
    GetGlyphCell(c, &column, &row);
    const float w = m_GlyphWidths[column][row];
    if (width) *width = w;
    // A font without a texture size cannot map its cells.
    if (m_FontTextureWidth <= 0 || m_FontTextureHeight <= 0) return E_FAIL;
    // 16-bit indices: a batch holds at most 65,536 vertices.
    if (m_VertexCounter > 65532) return E_FAIL;

    // The quad's four vertices are base to base+3 and form the triangles (0,2,1) and (0,3,2); the
    // check above keeps base+3 at or below 65535. The counter itself is advanced by DrawText, not
    // here.
    const uint16_t base = static_cast<uint16_t>(m_VertexCounter);
    const uint16_t quad[6] = {base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 1), base,
                              static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 2)};
    m_Indices.insert(m_Indices.end(), quad, quad + 6);

    const float tw = static_cast<float>(m_FontTextureWidth);
    const float th = static_cast<float>(m_FontTextureHeight);
    // The texture's left edge starts 2 texels into the cell: a cell width of 16.7, column 3 and a
    // 256-wide texture give u = (16*3+2)/256.
    const float u = (std::trunc(m_CellWidth) * static_cast<float>(column) + 2.0f) / tw;
    const float v = std::trunc(m_CellHeight) * static_cast<float>(row) / th;
    const float u2 = u + w / tw;
    const float v2 = v + m_CellHeight / th;

    const float left = std::ceil(x), right = std::ceil(x + w);
    const float top = std::ceil(y), bottom = std::ceil(y + m_CellHeight);
    // The window colour (opaque white unless changed) so that an effect
    // that multiplies by the diffuse shows the glyph as baked.
    AppendQuad(left, top, right, bottom, u, v, u2, v2);
    return S_OK;
}

HRESULT CKFont::DrawText(float x, float y, const std::string& text) {
    float advance = 0.0f;
    for (char c : text) {
        float w = 0.0f;
        HRESULT hr = AddGlyph(x + advance, y, c, &w);
        if (FAILED(hr)) {
            LogDXError(".\\KFONT", 102, hr);
            return hr;
        }
        // Advanced only after a glyph succeeded; on a failure the glyphs already added stay in the
        // lists.
        m_VertexCounter += 4;
        advance = static_cast<float>(m_Spacing) + w * 0.9f + advance;
    }
    return S_OK;
}

void CKFont::EndText() {
    m_VertexCount = static_cast<int32_t>(m_Transformed.size());
    m_IndexCount = static_cast<int32_t>(m_Indices.size());
}
