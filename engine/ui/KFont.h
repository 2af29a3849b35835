// A bitmap font: a window whose quad list holds one quad per glyph, cut
// from a texture of 16 x 10 glyph cells. All text drawn with one font in a
// frame goes into its one batch.
#pragma once
#include <string>

#include "engine/ui/KWindow.h"

class CKFont : public CKWindow {
public:
    static constexpr int kColumns = 16;
    static constexpr int kRows = 10;

    explicit CKFont(int spacing);
    ~CKFont() override;
    HRESULT Init() override;

    // Cell of a byte: 32..127 -> 0..95, 128..255 -> 32..159 (Windows-1251
    // letters 192..255 in cells 96..159). Bytes below 32 have no cell and
    // use the blank's; the result then is false.
    static bool GetGlyphCell(char c, int* column, int* row);

    float GetCellWidth() const { return m_CellWidth; }
    float GetCellHeight() const { return m_CellHeight; }
    int GetFontTextureWidth() const { return m_FontTextureWidth; }
    int GetFontTextureHeight() const { return m_FontTextureHeight; }
    int GetSpacing() const { return m_Spacing; }
    void SetMetrics(float cellWidth, float cellHeight, int textureWidth, int textureHeight);
    void SetGlyphWidth(int column, int row, float width);
    float GetGlyphWidth(int column, int row) const;

    // Sum over the bytes of (glyph width + spacing).
    float GetTextWidth(const std::string& text) const;

    void BeginText();
    HRESULT AddGlyph(float x, float y, char c, float* width);
    HRESULT DrawText(float x, float y, const std::string& text);
    void EndText();

private:
    float m_CellWidth = 0.0f;
    float m_CellHeight = 0.0f;
    float m_GlyphWidths[kColumns][kRows] = {};
    int32_t m_Spacing;
    int32_t m_FontTextureWidth = 0;
    int32_t m_FontTextureHeight = 0;
    int32_t m_VertexCounter = 0;
};
