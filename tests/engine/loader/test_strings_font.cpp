/*
 * Tests the loader's two text-file readers: LoadStrings, which fills the global g_StringTable from
 * data/quillmar.str, and LoadFont, which builds a CKFont from a tab-separated .fnt file under
 * data/interface/fonts. Both fixtures derive from uitest::ScratchTest, so each test writes its
 * files into a folder of its own and reads back only its own log. The font tests cover header
 * parsing, the exact refusal message for each kind of bad header, the clamping of glyph widths,
 * and that the game's own fonts load with consistent metrics.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/loader/KLoader.h"
#include "engine/ui/KFont.h"
#include "tests/engine/ui/UiTestSupport.h"
#include "tests/TestFiles.h"

namespace {

class LoaderStringsFile : public uitest::ScratchTest {
protected:
    void SetUp() override {
        uitest::ScratchTest::SetUp();
        // g_StringTable is global and GetString adds unknown keys to it, so it is emptied on both
        // sides of each test to keep keys from one test out of the next.
        g_StringTable.clear();
    }
    void TearDown() override {
        g_StringTable.clear();
        uitest::ScratchTest::TearDown();
    }
};

TEST_F(LoaderStringsFile, KeysCaretsAndOverrides) {
    // The expectations below require these rules: CRLF endings are accepted and "//" lines
    // skipped; the key is the trimmed text before the first caret and the value the trimmed text
    // after it; a later line replaces an earlier key; quotes protect a caret and are dropped; a
    // second caret ends the value; lines with no caret or an empty value store nothing; non-ASCII
    // bytes pass through unchanged.
    uitest::WriteFile("data/quillmar.str",
                      "// level names\r\n"
                      "clevel1 ^ First flight\r\n"
                      "clevel2^Second\r\n"
                      "clevel1 ^ Storm front\r\n"
                      "help1 ^ Fly right.#Shoot everything.\r\n"
                      "quoted ^ \"a ^ b\" and more\r\n"
                      "nocaret here\r\n"
                      "empty ^\r\n"
                      "extra ^ one ^ two\r\n"
                      "Player ^ \xCF\xE8\xEB\xEE\xF2\r\n");
    CKLoader loader;
    ASSERT_EQ(loader.LoadStrings(), S_OK);
    // clevel1 is read twice, first as "First flight" and then as "Storm front", and the later line
    // wins.
    EXPECT_EQ(GetString("clevel1"), "Storm front");
    EXPECT_EQ(GetString("clevel2"), "Second");
    // The '#' is kept in the stored value; the loader does not split on it.
    EXPECT_EQ(GetString("help1"), "Fly right.#Shoot everything.");
    // The quoted "a ^ b" keeps its caret, the quotes are removed, and the text after the closing
    // quote is appended.
    EXPECT_EQ(GetString("quoted"), "a ^ b and more");
    EXPECT_EQ(GetString("extra"), "one");
    EXPECT_EQ(GetString("Player"), "\xCF\xE8\xEB\xEE\xF2");
    EXPECT_EQ(g_StringTable.count("nocaret here"), 0u);
    EXPECT_EQ(g_StringTable.count("empty"), 0u);
    EXPECT_EQ(g_StringTable.count("player"), 0u);  // keys are case-sensitive
    // A lookup of an unknown key returns "" and also inserts that key, which the size check proves
    // by growing by exactly one.
    const size_t entries = g_StringTable.size();
    EXPECT_EQ(GetString("missing"), "");
    EXPECT_EQ(g_StringTable.size(), entries + 1);
}

TEST_F(LoaderStringsFile, MissingFileFailsWithADXErrorLine) {
    CKLoader loader;
    // With no strings file in the scratch folder, LoadStrings returns a failing (negative)
    // HRESULT.
    EXPECT_LT(loader.LoadStrings(), 0);
    // rfind with position 0 matches only at the start, so this checks that the log begins with
    // that line.
    EXPECT_EQ(uitest::ReadLog().rfind("DXError if .\\KLOADER on line 642\n", 0), 0u);
}

// ------------------------------------------------------------------- fonts

class LoaderFontFile : public uitest::ScratchTest {
protected:
    // Every case writes the same t.fnt and passes spacing 1. The unique_ptr owns the result, so a
    // refused file compares equal to nullptr and a loaded font is freed at the end of the test.
    std::unique_ptr<CKFont> Load(const std::string& text) {
        uitest::WriteFile("data/interface/fonts/t.fnt", text);
        return std::unique_ptr<CKFont>(CKLoader::LoadFont("t.fnt", "t.tga", "font.fx", 1));
    }
};

// The header must name width, height, x and y in that order; x and y are the cell size and may be
// fractional, as 16.5 shows.
const std::string kHeader = "width\t256\r\nheight\t160\r\nx\t16\r\ny\t16.5\r\n";

TEST_F(LoaderFontFile, ReadsHeaderAndGlyphWidthsPlusTwo) {
    // Glyph lines follow the header, one per character starting with space, and each stored width
    // is the file's value plus two: 3 becomes 5 and 7 becomes 9.
    std::string f = kHeader + "space\t3\r\n!\t7\r\n\"\t5\r\n";
    auto font = Load(f);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFontTextureWidth(), 256);
    EXPECT_EQ(font->GetFontTextureHeight(), 160);
    EXPECT_FLOAT_EQ(font->GetCellWidth(), 16.0f);
    EXPECT_FLOAT_EQ(font->GetCellHeight(), 16.5f);
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(0, 0), 5.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(1, 0), 9.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(2, 0), 7.0f);  // the quote's line reads without quote handling
    // A short file leaves the remaining glyphs at 0.
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(3, 0), 0.0f);
    // The glyph grid is 16 columns by 10 rows, so (15, 9) is the last cell; it stays at 0 because
    // the file has only three glyph lines.
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(15, 9), 0.0f);
    EXPECT_EQ(font->GetSpacing(), 1);
    EXPECT_EQ(font->GetTextureName(0), "t.tga");
    EXPECT_EQ(font->GetEffectName(), "font.fx");
    EXPECT_EQ(uitest::ReadLog(), "");
}

TEST_F(LoaderFontFile, BadHeadersAreRefused) {
    // Each case pairs a bad file with the one log line it must produce. Lowercase key names,
    // header order and all four keys are required; a width or height of 0 or less and a non-finite
    // or absurd cell size each get their own message.
    struct Case {
        const char* text;
        const char* log;
    } cases[] = {
        {"Width\t256\nheight\t160\nx\t16\ny\t16\n", "t.fnt - bad font file!!!\n"},
        {"width\t256\nheight\t160\ny\t16\nx\t16\n", "t.fnt - bad font file!!!\n"},
        {"width\t256\nheight\t160\nx\t16\n", "t.fnt - bad font file!!!\n"},
        {"", "t.fnt - bad font file!!!\n"},
        {"width\t0\nheight\t160\nx\t16\ny\t16\n", "t.fnt - bad font texture size 0 x 160\n"},
        {"width\t256\nheight\t-4\nx\t16\ny\t16\n", "t.fnt - bad font texture size 256 x -4\n"},
        {"width\t256\nheight\t160\nx\tnan\ny\t16\n", "t.fnt - bad font cell size\n"},
        {"width\t256\nheight\t160\nx\t16\ny\t1e30\n", "t.fnt - bad font cell size\n"},
    };
    for (const Case& c : cases) {
        // The log is reset for each case so that the comparison sees only that case's message.
        ResetLog();
        EXPECT_EQ(Load(c.text), nullptr) << c.text;
        EXPECT_EQ(uitest::ReadLog(), c.log) << c.text;
    }
}

TEST_F(LoaderFontFile, MissingFileIsNullWithoutAMessage) {
    // Unlike a missing strings file, a missing font file returns null and logs nothing.
    EXPECT_EQ(CKLoader::LoadFont("none.fnt", "none.tga", "font.fx", 0), nullptr);
    EXPECT_EQ(uitest::ReadLog(), "");
}

TEST_F(LoaderFontFile, AbsurdGlyphWidthsAreHeldInRange) {
    // inf is stored as 0, while ±1e38 are held within ±8192 instead of being kept as read.
    auto font = Load(kHeader + "space\tinf\r\n!\t1e38\r\n\"\t-1e38\r\n");
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(0, 0), 0.0f);
    EXPECT_LE(font->GetGlyphWidth(1, 0), 8192.0f);
    EXPECT_GE(font->GetGlyphWidth(2, 0), -8192.0f);
}

TEST_F(LoaderFontFile, TheBakedGameFontsLoad) {
    // The fonts the screens name, straight from the game's data tree.
    std::filesystem::create_directories("data/interface");
    // The real font folder is linked into the scratch tree, so LoadFont finds it at the same
    // relative path the game uses.
    testfiles::LinkTree(std::string(QM_SOURCE_DIR) + "/data/interface/fonts", "data/interface/fonts");
    for (const char* name : {"derby", "derby2", "derby3", "title", "text", "text2", "small"}) {
        std::unique_ptr<CKFont> font(CKLoader::LoadFont(std::string(name) + ".fnt", "x.tga", "font.fx", 0));
        ASSERT_NE(font, nullptr) << name;
        // Each baked font texture is exactly 16 cells wide and 10 cells tall.
        EXPECT_EQ(font->GetFontTextureWidth(), 16 * static_cast<int>(font->GetCellWidth())) << name;
        EXPECT_EQ(font->GetFontTextureHeight(), 10 * static_cast<int>(font->GetCellHeight())) << name;
        for (int c = 0; c < 16; ++c)
            for (int r = 0; r < 10; ++r) {
                // Every stored width, including its added two, must lie between 2 and the cell
                // width minus 2.
                EXPECT_GT(font->GetGlyphWidth(c, r), 2.0f) << name << " " << c << "," << r;
                EXPECT_LE(font->GetGlyphWidth(c, r), font->GetCellWidth() - 2.0f) << name;
            }
    }
    // Lit and locked looks share the metrics of the normal one.
    std::unique_ptr<CKFont> a(CKLoader::LoadFont("derby.fnt", "derby.tga", "font.fx", 0));
    std::unique_ptr<CKFont> b(CKLoader::LoadFont("derby3.fnt", "derby3.tga", "font.fx", 0));
    // derby and derby3 must measure the same text alike, so switching a label's look never moves
    // or resizes its text.
    EXPECT_FLOAT_EQ(a->GetTextWidth("Level 1"), b->GetTextWidth("Level 1"));
    EXPECT_EQ(uitest::ReadLog(), "");
}

}  // namespace
