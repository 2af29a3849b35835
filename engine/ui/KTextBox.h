// A word-wrapped block of text drawn in up to three bitmap fonts (normal,
// lit and pressed, chosen by the mouse), optionally centred or typed out
// letter by letter.
#pragma once
#include <string>
#include <vector>

#include "engine/ui/KWindow.h"

class CKFont;

class CKTextBox : public CKWindow {
public:
    CKTextBox(const std::string& name, int width, int height, const std::string& normalFont,
              const std::string& pressedFont, const std::string& litFont, int lineSpacing, bool centered,
              bool typing, float speed);
    ~CKTextBox() override;

    // (Re)loads the fonts: "<name>.fnt" with "<name>.tga" and "font.fx".
    HRESULT Init() override;
    HRESULT Update(float dt) override;
    void OnMouseOver(int x, int y) override;
    void OnMouseOut(int x, int y) override;
    void OnMouseDown(int button) override;
    void OnMouseUp(int button) override;

    // Splits at "#" into paragraphs and wraps each to the box width; the
    // typing reveal starts again.
    void SetText(const std::string& text);
    void AddParagraph(const std::string& text);
    void SelectFont();

    const std::vector<std::string>& GetLines() const { return m_Lines; }
    CKFont* GetFont() const { return m_CurrentFont; }
    CKFont* GetNormalFont() const { return m_NormalFont; }
    CKFont* GetLitFont() const { return m_LitFont; }
    CKFont* GetPressedFont() const { return m_PressedFont; }
    int GetState() const { return m_State; }
    float GetRevealed() const { return m_Revealed; }
    int GetTotal() const { return m_Total; }
    int GetFirstLine() const { return m_FirstLine; }
    void SetFirstLine(int line) { m_FirstLine = line < 0 ? 0 : line; }

private:
    float Measure(const std::string& text) const;
    void DeleteFonts();

    CKFont* m_CurrentFont = nullptr;
    CKFont* m_PressedFont = nullptr;
    CKFont* m_LitFont = nullptr;
    std::string m_NormalName, m_LitName, m_PressedName;
    std::vector<std::string> m_Lines;
    int32_t m_LineSpacing;
    int32_t m_FirstLine = 0;
    int32_t m_State = 0;
    uint8_t m_Centered;
    uint8_t m_Typing;
    float m_Revealed = 0.0f;
    int32_t m_Total = 0;
    float m_Speed;
    CKFont* m_NormalFont = nullptr;
};
