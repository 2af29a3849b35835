/*
 * Tests the font and the text box without a graphics device. They cover how bytes pick cells in a
 * 16 x 10 grid of 16-pixel cells, where glyph quads land, how text is measured, and how a text box
 * wraps words, breaks at '#' marks, reveals typed letters behind a cursor, centres lines, drops
 * lines that do not fit and swaps fonts on hover. Before each text box test, UnitFont writes font
 * files into the scratch folder in which every glyph has the same width, so the expected numbers
 * can be worked by hand. Quads are read back from the font's transformed vertices, four corners
 * per glyph, and the window queue of g_Graphics shows what one update submitted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>
#include <string>

#include "engine/graphics/KGraphics.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KFont.h"
#include "engine/ui/KTextBox.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace {

// A 256 x 160 texture of 16 x 16 cells; every glyph 8 pixels wide in the
// file (10 drawn), the blank 3 (5 drawn).
std::string UnitFont(int glyphWidth = 8, int blankWidth = 3) {
    // The header gives the texture size and the cell size; 16 columns by 10 rows of 16-pixel cells
    // make the 256 x 160 texture. One width line follows for each of the 160 cells, with cell 0 as
    // the blank.
    std::string f = "width\t256\nheight\t160\nx\t16\ny\t16\n";
    char line[32];
    for (int i = 0; i < 160; ++i) {
        // Cell 0 gets the blank's width and every other cell the glyph width. A text box draws
        // each width two pixels wider than the file gives it, so the default 8 becomes 10 and 3
        // becomes 5, which the wrapping numbers below rely on.
        std::snprintf(line, sizeof(line), "g%d\t%d\n", i, i == 0 ? blankWidth : glyphWidth);
        f += line;
    }
    return f;
}

// Font tests build CKFont directly and set its metrics by hand, so they need no font file.
class UiFont : public uitest::ScratchTest {};

TEST_F(UiFont, BytesMapToGlyphCells) {
    struct Case {
        unsigned char byte;
        int column, row;
    } cases[] = {{' ', 0, 0},   {'A', 1, 2},    {0x7F, 15, 5}, {0xC0, 0, 6},
                 {0xFF, 15, 9}, {0x80, 0, 2},   {0xBF, 15, 5}, {'0', 0, 1}};
    for (const Case& c : cases) {
        int column = -1, row = -1;
        EXPECT_TRUE(CKFont::GetGlyphCell(static_cast<char>(c.byte), &column, &row));
        EXPECT_EQ(column, c.column) << int(c.byte);
        EXPECT_EQ(row, c.row) << int(c.byte);
    }
}

TEST_F(UiFont, ControlBytesUseTheBlankCell) {
    for (int b : {0, 1, 9, 10, 31}) {
        int column = -1, row = -1;
        // Control bytes report no glyph yet still hand back cell (0, 0), so a caller that ignores
        // the result draws and measures the blank.
        EXPECT_FALSE(CKFont::GetGlyphCell(static_cast<char>(b), &column, &row));
        EXPECT_EQ(column, 0);
        EXPECT_EQ(row, 0);
    }
    CKFont font(0);
    font.SetMetrics(16, 16, 256, 160);
    font.SetGlyphWidth(0, 0, 5);
    // Each of the two control bytes is measured as the blank's width of 5, giving 10.
    EXPECT_FLOAT_EQ(font.GetTextWidth(std::string("\t\x01", 2)), 10.0f);
}

TEST_F(UiFont, GlyphQuadSitsOnWholePixelsAndEntersTheCellTwoPixelsIn) {
    CKFont font(0);
    font.SetMetrics(16.0f, 16.0f, 256, 160);
    font.SetGlyphWidth(1, 2, 9.0f);  // 'A'
    font.BeginText();
    float w = 0.0f;
    // At x 10.2 the left edge rounds up to 11; the right edge is ceil(10.2 + 9) = 20, and the
    // bottom edge is 5 + 16 = 21.
    ASSERT_EQ(font.AddGlyph(10.2f, 5.0f, 'A', &w), S_OK);
    EXPECT_FLOAT_EQ(w, 9.0f);
    font.EndText();
    ASSERT_EQ(font.GetVertexCount(), 4);
    ASSERT_EQ(font.GetIndexCount(), 6);
    const ScreenVertex* v = font.GetTransformedVertices();
    // The 'A' cell starts at column 1 * 16 = 16, and u enters it two pixels in at 18. The row
    // start 2 * 16 = 32 gets no such inset in v; the u span is the glyph width 9 and the v span
    // the full cell height 16.
    const float u = 18.0f / 256.0f, vv = 32.0f / 160.0f;
    EXPECT_FLOAT_EQ(v[0].x, 11.0f);
    EXPECT_FLOAT_EQ(v[0].y, 5.0f);
    EXPECT_FLOAT_EQ(v[2].x, 20.0f);  // ceil(19.2)
    EXPECT_FLOAT_EQ(v[2].y, 21.0f);
    EXPECT_FLOAT_EQ(v[0].u, u);
    EXPECT_FLOAT_EQ(v[0].v, vv);
    EXPECT_FLOAT_EQ(v[2].u, u + 9.0f / 256.0f);
    EXPECT_FLOAT_EQ(v[2].v, vv + 16.0f / 160.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);  // visible under a modulating effect
}

TEST_F(UiFont, DrawTextAdvancesByNineTenthsAndMeasuresFullWidths) {
    CKFont font(2);
    font.SetMetrics(16, 16, 256, 160);
    for (int c = 0; c < 16; ++c)
        for (int r = 0; r < 10; ++r) font.SetGlyphWidth(c, r, 10.0f);
    // The value 2 passed to the constructor adds to every glyph, as these numbers bear out: the
    // measured width is 3 * (10 + 2) = 36, while the drawn advance is 0.9 * 10 + 2 = 11 per glyph.
    EXPECT_FLOAT_EQ(font.GetTextWidth("abc"), 36.0f);
    font.BeginText();
    ASSERT_EQ(font.DrawText(0.0f, 0.0f, "abc"), S_OK);
    ASSERT_EQ(font.DrawText(0.0f, 20.0f, "d"), S_OK);
    font.EndText();
    // One BeginText/EndText batch collects all four glyphs of both DrawText calls, giving 16
    // corners.
    ASSERT_EQ(font.GetVertexCount(), 16);
    const ScreenVertex* v = font.GetTransformedVertices();
    EXPECT_FLOAT_EQ(v[4].x, 11.0f);  // ceil(2 + 9)
    EXPECT_FLOAT_EQ(v[8].x, 22.0f);
    EXPECT_FLOAT_EQ(v[12].y, 20.0f);
    const uint16_t* idx = font.GetIndices();
    // Each glyph takes six indices and four corners, so the fourth glyph's indices start at
    // position 18 with base corner 12. The second index of each glyph is its base + 2.
    EXPECT_EQ(idx[18], 12);  // fourth glyph's base
    EXPECT_EQ(idx[19], 14);
}

TEST_F(UiFont, FontWithoutTextureSizeFailsToDrawWithADXErrorLine) {
    CKFont font(0);
    font.BeginText();
    EXPECT_LT(font.DrawText(0, 0, "x"), 0);
    // Comparing at position 0 checks that the log starts with this line, without requiring that
    // nothing follows it.
    EXPECT_EQ(uitest::ReadLog().rfind("DXError if .\\KFONT on line 102\n", 0), 0u);
}

// ------------------------------------------------------------------ text boxes

class UiTextBox : public uitest::ScratchTest {
protected:
    void SetUp() override {
        uitest::ScratchTest::SetUp();
        // Both the normal and the lit font files are written, because several boxes below name
        // "lit" as their hover font.
        uitest::WriteFile("data/interface/fonts/unit.fnt", UnitFont());
        uitest::WriteFile("data/interface/fonts/lit.fnt", UnitFont());
    }
};

// Builds the expected line list so that it can be compared with GetLines in one check.
std::vector<std::string> Lines(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

TEST_F(UiTextBox, LoadsItsFontsOnInit) {
    CKTextBox box("box", 100, 100, "unit", "", "lit", 0, false, false, 0.0f);
    // Fonts are loaded only by Init, so before it the box has no current font.
    EXPECT_EQ(box.GetFont(), nullptr);
    ASSERT_EQ(box.Init(), S_OK);
    ASSERT_NE(box.GetNormalFont(), nullptr);
    EXPECT_EQ(box.GetFont(), box.GetNormalFont());
    EXPECT_NE(box.GetLitFont(), nullptr);
    EXPECT_EQ(box.GetPressedFont(), nullptr);
    EXPECT_EQ(box.GetNormalFont()->GetEffectName(), "font.fx");
    // The texture name is taken from the font's name with ".tga" added, and every font gets the
    // effect "font.fx".
    EXPECT_EQ(box.GetNormalFont()->GetTextureName(0), "unit.tga");
    EXPECT_EQ(box.GetNormalFont()->GetName(), "font");
    EXPECT_EQ(box.GetNormalFont()->GetSubmitFlag(), 1);
}

TEST_F(UiTextBox, WrapsWordsToTheBoxWidth) {
    CKTextBox box("box", 100, 100, "unit", "", "", 0, false, false, 0.0f);
    box.Init();
    // "aaaaaa" is 60 wide, "bbbbb" 50, a blank 5: 0 + 60 < 100, 65 + 50 >= 100.
    box.SetText("aaaaaa bbbbb");
    EXPECT_EQ(box.GetLines(), Lines({"aaaaaa", "bbbbb"}));
    // The total counts the letters of the lines; the blank consumed by the break counts for none
    // of them, so the total is 6 + 5 = 11.
    EXPECT_EQ(box.GetTotal(), 11);
    box.SetText("aa bb cc");
    // "aa bb cc" is 20 + 5 + 20 + 5 + 20 = 70 wide, under 100, so it stays on one line.
    EXPECT_EQ(box.GetLines(), Lines({"aa bb cc"}));
    // A first word as wide as the box starts with an empty line; words are
    // never split.
    box.SetText("aaaaaaaaaa b");
    EXPECT_EQ(box.GetLines(), Lines({"", "aaaaaaaaaa", "b"}));
}

TEST_F(UiTextBox, HashMarksBreakParagraphs) {
    CKTextBox box("box", 1000, 100, "unit", "", "", 0, false, false, 0.0f);
    box.Init();
    box.SetText("one#two");
    EXPECT_EQ(box.GetLines(), Lines({"one", "two"}));
    box.SetText("one##two");
    // Two marks in a row leave an empty paragraph between them; empty text gives no lines at all,
    // not one empty line.
    EXPECT_EQ(box.GetLines(), Lines({"one", "", "two"}));
    box.SetText("");
    EXPECT_TRUE(box.GetLines().empty());
}

// Glyphs queued in the normal font by the last update.
int Glyphs(const CKTextBox& box) { return box.GetNormalFont()->GetVertexCount() / 4; }

TEST_F(UiTextBox, TypingRevealsLettersAtItsSpeedWithACursor) {
    // Speed 10 means ten letters per second of update time, accumulated over calls.
    CKTextBox box("box", 1000, 100, "unit", "", "", 0, false, true, 10.0f);
    box.Init();
    box.SetText("hello world");
    box.Update(0.35f);  // 3.5 letters: "hel_"
    EXPECT_EQ(Glyphs(box), 4);
    const ScreenVertex* v = box.GetNormalFont()->GetTransformedVertices();
    // The fourth quad is the "_" cell (95 - 32 = 63: column 15, row 3).
    EXPECT_FLOAT_EQ(v[12].u, (16.0f * 15 + 2) / 256.0f);
    // v starts at the row's top edge (3 * 16 = 48), without the two-pixel inset that u has.
    EXPECT_FLOAT_EQ(v[12].v, 16.0f * 3 / 160.0f);
    box.Update(0.5f);  // 8.5 letters
    // The time so far is 0.85 s, so 8.5 letters are revealed: 8 whole quads (the blank among them)
    // plus the cursor.
    EXPECT_EQ(Glyphs(box), 9);
    box.Update(1.0f);  // all 11, no cursor from now on
    // At 1.85 s the reveal of 18.5 passes the 11 letters, so the cursor is gone and every letter
    // is drawn.
    EXPECT_EQ(Glyphs(box), 11);
    box.Update(1.0f);
    EXPECT_EQ(Glyphs(box), 11);
    box.SetText("again");  // restarts the reveal
    EXPECT_FLOAT_EQ(box.GetRevealed(), 0.0f);
    box.Update(0.1f);
    EXPECT_EQ(Glyphs(box), 2);  // "a_"
}

TEST_F(UiTextBox, TypingCountsTheLettersOfEarlierLines) {
    CKTextBox box("box", 1000, 100, "unit", "", "", 0, false, true, 1.0f);
    box.Init();
    box.SetText("ab#cd");
    // At speed 1, 3 s reveal three letters counted across both lines: "ab" and then "c", plus the
    // cursor, make four quads.
    box.Update(3.0f);  // "ab" whole, then "c_"
    EXPECT_EQ(Glyphs(box), 4);
    const ScreenVertex* v = box.GetNormalFont()->GetTransformedVertices();
    // The third quad is "c"; its line starts one cell height (16) lower, because this box has no
    // line spacing.
    EXPECT_FLOAT_EQ(v[8].y, 16.0f);  // second line
}

TEST_F(UiTextBox, LinesThatDoNotFitTheHeightAreNotDrawn) {
    // Cell 16 + spacing 4 = 20 per line: two lines fit 40 pixels.
    CKTextBox box("box", 1000, 40, "unit", "", "", 4, false, false, 0.0f);
    box.Init();
    box.SetText("a#b#c#d");
    box.Update(0.0f);
    EXPECT_EQ(Glyphs(box), 2);
    EXPECT_FLOAT_EQ(box.GetNormalFont()->GetTransformedVertices()[4].y, 20.0f);
}

TEST_F(UiTextBox, CentredLinesAndBoxPosition) {
    // "aa" is 20 wide: (100 - 20) / 2 = 40. A typing box draws the letters
    // revealed so far where the whole line goes.
    for (bool typing : {false, true}) {
        CKTextBox box("box", 100, 100, "unit", "", "", 0, true, typing, 10.0f);
        box.Init();
        box.SetPosition(200, 50);
        box.SetText("aa");
        box.Update(0.1f);
        EXPECT_EQ(Glyphs(box), 2) << typing;  // "aa", or "a_"
        const ScreenVertex* v = box.GetNormalFont()->GetTransformedVertices();
        // For the typing box the reveal is "a_", yet it still starts at 240, because the offset
        // comes from the whole line's width.
        EXPECT_FLOAT_EQ(v[0].x, 240.0f) << typing;
        EXPECT_FLOAT_EQ(v[0].y, 50.0f) << typing;
    }
}

TEST_F(UiTextBox, FontBatchIsQueuedOncePerUpdateAndNotWhenHidden) {
    CKTextBox box("box", 100, 100, "unit", "", "", 0, false, false, 0.0f);
    box.Init();
    box.SetText("one two three");
    // The queue is global and not cleared between tests, so the checks compare against the size it
    // had before the update.
    const size_t queued = g_Graphics.GetWindowQueue().size();
    box.Update(0.0f);
    ASSERT_EQ(g_Graphics.GetWindowQueue().size(), queued + 1);
    EXPECT_EQ(g_Graphics.GetWindowQueue().back().window, box.GetNormalFont());
    EXPECT_EQ(g_Graphics.GetWindowQueue().back().effectName, "font.fx");
    box.SetVisible(false);
    box.Update(0.0f);
    EXPECT_EQ(g_Graphics.GetWindowQueue().size(), queued + 1);
}

TEST_F(UiTextBox, HoverSwitchesToTheLitFontOnlyWhenThereIsOne) {
    CKTextBox plain("plain", 100, 100, "unit", "", "", 0, false, false, 0.0f);
    plain.Init();
    plain.OnMouseOver(0, 0);
    // Without a lit font the hover state stays 0, and a mouse down changes nothing.
    EXPECT_EQ(plain.GetState(), 0);
    EXPECT_EQ(plain.GetFont(), plain.GetNormalFont());
    plain.OnMouseDown(0);
    EXPECT_EQ(plain.GetFont(), plain.GetNormalFont());

    CKTextBox lit("lit", 100, 100, "unit", "", "lit", 0, false, false, 0.0f);
    lit.Init();
    lit.OnMouseOver(0, 0);
    EXPECT_EQ(lit.GetState(), 1);
    EXPECT_EQ(lit.GetFont(), lit.GetLitFont());
    // A box that has no pressed font keeps the lit font while the button is held.
    lit.OnMouseDown(0);  // no pressed font: as hovering
    EXPECT_EQ(lit.GetFont(), lit.GetLitFont());
    lit.OnMouseOut(0, 0);
    EXPECT_EQ(lit.GetFont(), lit.GetNormalFont());
}

TEST_F(UiTextBox, WithoutAFontNothingIsDrawnOrMeasured) {
    // An unknown font name is not an error for Init. Without a font, words are never measured, so
    // the text stays on one line; nothing is queued and nothing is logged.
    CKTextBox box("box", 100, 100, "nosuchfont", "", "", 0, false, true, 5.0f);
    ASSERT_EQ(box.Init(), S_OK);
    EXPECT_EQ(box.GetFont(), nullptr);
    box.SetText("some words here");
    EXPECT_EQ(box.GetLines(), Lines({"some words here"}));
    const size_t queued = g_Graphics.GetWindowQueue().size();
    EXPECT_EQ(box.Update(1.0f), S_OK);
    EXPECT_EQ(g_Graphics.GetWindowQueue().size(), queued);
    EXPECT_EQ(uitest::ReadLog(), "");
}

// Sizes at the end of int, a speed at the end of float and times that are
// huge, infinite, negative or not a number: the text still breaks into its
// lines, the box never queues more glyphs than the text has letters (one
// more for the cursor), and every corner it queues is a finite position.
TEST_F(UiTextBox, AbsurdSpeedsAndSizesStayDefined) {
    // These times are fed to Update one after another on the same box, in the order of each case.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const struct Case {
        const char* label;
        std::vector<float> steps;
    } cases[] = {
        {"huge, then not a number", {1e30f, nan}},
        {"not a number, then huge", {nan, 1e30f}},
        {"infinite", {inf, inf}},
        {"negative", {-1e30f, -inf}},
        {"none", {0.0f}},
    };
    for (const Case& c : cases) {
        // The width, height and line spacing are at the int maximum and the speed is near the
        // float maximum. The position is set just under the int maximum, so that any sum
        // overflows.
        CKTextBox box("box", 2147483647, 2147483647, "unit", "", "", 2147483647, true, true, 3.4e38f);
        box.Init();
        box.SetPosition(2147483600, 2147483600);
        box.SetText("a b c#d");
        EXPECT_EQ(box.GetLines(), Lines({"a b c", "d"})) << c.label;
        // The total is 6: "a b c" has five characters and "d" has one.
        EXPECT_EQ(box.GetTotal(), 6) << c.label;
        for (float dt : c.steps) {
            box.Update(dt);
            const CKFont* font = box.GetNormalFont();
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(font->GetVertexCount() % 4, 0) << c.label;
            // The quad count is bounded by the letters plus one cursor, whatever the time step did
            // to the reveal.
            EXPECT_LE(font->GetVertexCount() / 4, box.GetTotal() + 1) << c.label << " after " << dt;
            const ScreenVertex* v = font->GetTransformedVertices();
            for (int i = 0; i < font->GetVertexCount(); ++i) {
                EXPECT_TRUE(std::isfinite(v[i].x) && std::isfinite(v[i].y)) << c.label << " after " << dt << ": corner "
                                                                            << i << " at " << v[i].x << "," << v[i].y;
                EXPECT_TRUE(std::isfinite(v[i].u) && std::isfinite(v[i].v)) << c.label << ": corner " << i;
            }
        }
    }
}

}  // namespace
