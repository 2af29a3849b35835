/*
 * Loads a text box's fonts, breaks its text into lines that fit the box width and draws the
 * visible lines each update into the current font's batch. SetText splits the text at "#" and
 * AddParagraph wraps each piece, adding the byte count of each stored line to m_Total. Update then
 * draws whole lines, or while typing reveals m_Revealed characters of that total. Mouse handlers
 * set m_State (0 normal, 1 lit, 2 pressed) and SelectFont picks the matching font, falling back to
 * the normal one.
 */
#include "engine/ui/KTextBox.h"

#include <cmath>

#include "engine/core/KLog.h"
#include "engine/core/KParser.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KFont.h"

CKTextBox::CKTextBox(const std::string& name, int width, int height, const std::string& normalFont,
                     const std::string& pressedFont, const std::string& litFont, int lineSpacing, bool centered,
                     bool typing, float speed)
    : CKWindow(name),
      m_NormalName(normalFont),
      m_LitName(litFont),
      m_PressedName(pressedFont),
      m_LineSpacing(lineSpacing),
      m_Centered(centered ? 1 : 0),
      m_Typing(typing ? 1 : 0),
      m_Speed(speed) {
    m_Width = width;
    m_Height = height;
}

CKTextBox::~CKTextBox() {
    m_Lines.clear();
    DeleteFonts();
}

void CKTextBox::DeleteFonts() {
    delete m_NormalFont;
    delete m_LitFont;
    delete m_PressedFont;
    m_NormalFont = m_LitFont = m_PressedFont = m_CurrentFont = nullptr;
}

HRESULT CKTextBox::Init() {
    // Fonts are deleted first, so calling Init again reloads them without leaking; empty lit or
    // pressed names leave those fonts null.
    DeleteFonts();
    m_NormalFont = CKLoader::LoadFont(m_NormalName + ".fnt", m_NormalName + ".tga", "font.fx", 0);
    m_CurrentFont = m_NormalFont;
    if (!m_LitName.empty()) m_LitFont = CKLoader::LoadFont(m_LitName + ".fnt", m_LitName + ".tga", "font.fx", 0);
    if (!m_PressedName.empty())
        m_PressedFont = CKLoader::LoadFont(m_PressedName + ".fnt", m_PressedName + ".tga", "font.fx", 0);
    SelectFont();
    return S_OK;
}

float CKTextBox::Measure(const std::string& text) const {
    return m_CurrentFont ? m_CurrentFont->GetTextWidth(text) : 0.0f;
}

void CKTextBox::SetText(const std::string& text) {
    m_Lines.clear();
    m_Revealed = 0.0f;
    m_Total = 0;
    CKStringSplitter splitter(text, "#", false);
    std::string paragraph;
    while (splitter.NextToken(paragraph)) AddParagraph(paragraph);
}

void CKTextBox::AddParagraph(const std::string& text) {
    std::string p = text;
    Trim(p);
    // A blank paragraph becomes an empty line that adds nothing to m_Total.
    if (p.empty()) {
        m_Lines.emplace_back();
        return;
    }
    const int gap = TruncToInt(Measure(" "));
    CKStringSplitter words(text, " ", false);
    std::string word, line;
    int lineWidth = 0;
    while (words.NextToken(word)) {
        const int ww = TruncToInt(Measure(word));
        // A line must stay narrower than the box: with m_Width 100, a gap of 5 and words 40, 30
        // and 40 wide, the widths go 45, then 80, then 80 + 40 >= 100 starts a new line at 45.
        if (int64_t{lineWidth} + ww >= m_Width) {
            Trim(line);
            m_Total += static_cast<int>(line.size());
            m_Lines.push_back(line);
            line = word + " ";
            lineWidth = TruncToInt(static_cast<float>(gap) + static_cast<float>(ww));
        } else {
            line = line + word + " ";
            lineWidth = TruncToInt(static_cast<float>(int64_t{lineWidth} + ww + gap));
        }
    }
    Trim(line);
    m_Total += static_cast<int>(line.size());
    m_Lines.push_back(line);
}

void CKTextBox::SelectFont() {
    if (m_State == 1 && m_LitFont)
        m_CurrentFont = m_LitFont;
    else if (m_State == 2 && m_PressedFont)
        m_CurrentFont = m_PressedFont;
    else
        m_CurrentFont = m_NormalFont;
}

HRESULT CKTextBox::Update(float dt) {
    if (!m_Visible) return S_OK;
    CKFont* font = m_CurrentFont;
    // A box whose font did not load has nothing to draw with.
    if (!font) return S_OK;
    font->BeginText();
    // Each line takes the font's cell height plus m_LineSpacing, and a line is drawn only if it
    // fits wholly within m_Height.
    const int64_t step = int64_t{TruncToInt(font->GetCellHeight())} + m_LineSpacing;
    auto xOffset = [&](const std::string& line) {
        return m_Centered ? static_cast<int>((int64_t{m_Width} - TruncToInt(font->GetTextWidth(line))) / 2) : 0;
    };
    auto draw = [&](int64_t x, int64_t y, const std::string& text) {
        if (FAILED(font->DrawText(static_cast<float>(x), static_cast<float>(y), text))) Log("can't print text\n");
    };

    // Once m_Revealed reaches m_Total, the branch below draws every line whole.
    if (m_Typing && m_Revealed < static_cast<float>(m_Total)) {
        m_Revealed = m_Speed * dt + m_Revealed;
        int64_t yOff = 0;
        int before = 0;
        for (size_t i = 0; i < m_Lines.size(); ++i) {
            if (static_cast<int>(i) < m_FirstLine) continue;
            const std::string& line = m_Lines[i];
            if (yOff + step > m_Height) break;
            const int xOff = xOffset(line);
            const int length = static_cast<int>(line.size());
            // The first line not fully revealed shows its first characters plus "_" and ends the
            // loop: with lines of 10 and 8 bytes and m_Revealed 13.7, the first is drawn whole and
            // the second as 3 characters and "_".
            if (m_Revealed - static_cast<float>(before) < static_cast<float>(length)) {
                int shown = TruncToInt(m_Revealed) - before;
                if (shown < 0) shown = 0;
                if (shown > length) shown = length;
                draw(int64_t{m_X} + xOff, m_Y + yOff, line.substr(0, static_cast<size_t>(shown)) + "_");
                break;
            }
            draw(int64_t{m_X} + xOff, m_Y + yOff, line);
            before += length;
            yOff = yOff + step;
        }
    } else {
        int64_t yOff = 0;
        for (size_t i = 0; i < m_Lines.size(); ++i) {
            if (static_cast<int>(i) < m_FirstLine) continue;
            if (yOff + step > m_Height) break;
            draw(int64_t{m_X} + xOffset(m_Lines[i]), m_Y + yOff, m_Lines[i]);
            yOff += step;
        }
    }
    font->EndText();
    // The box draws nothing itself; the result is that of the font's Update, run after the batch
    // is closed.
    return font->Update(dt);
}

void CKTextBox::OnMouseOver(int, int) {
    m_State = m_LitName.empty() ? 0 : 1;
    SelectFont();
}

void CKTextBox::OnMouseOut(int, int) {
    m_State = 0;
    SelectFont();
}

void CKTextBox::OnMouseDown(int button) {
    // Without a pressed font a click only shows the hover state.
    if (m_PressedName.empty()) {
        OnMouseOver(0, 0);
        return;
    }
    m_State = 2;
    SelectFont();
}

void CKTextBox::OnMouseUp(int) {
    // Release goes back to lit, or to normal when there is no lit font.
    m_State = m_LitName.empty() ? 0 : 1;
    SelectFont();
}
