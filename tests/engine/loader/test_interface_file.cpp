/*
 * Tests CKLoader::LoadInterface on .int layout files. Bracketed blocks of "key = value" lines
 * become windows, buttons, text boxes and cursors in a CKInterface, with tags, keys and names read
 * in any case and stored lower-cased. Each test writes a file under
 * data/interface/<width>x<height>/ through the ScratchTest fixture, loads it, then checks the
 * built screen and the log. The error cases show which faults drop one block and carry on, and
 * which stop the read. Expected log lines are assembled from the message constants below, the file
 * name and a line number.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/KConfig.h"
#include "engine/graphics/KVertexEffect.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KButton.h"
#include "engine/ui/KInterface.h"
#include "engine/ui/KTextBox.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace {

// The reader's messages as the log must hold them: Windows-1251 bytes.
const std::string kDataWithoutTag =
    "\xE4\xE0\xED\xED\xFB\xE5 \xE1\xE5\xE7 \xEE\xF2\xF0\xEA\xFB\xE2\xE0\xFE\xF9\xE5\xE3\xEE \xF2\xE5\xE3\xE0, "
    "\xF1\xF2\xF0\xEE\xEA\xE0 - ";
const std::string kCloseWithoutOpen =
    "\xE7\xE0\xEA\xF0\xFB\xE2\xE0\xFE\xF9\xE8\xE9 \xF2\xFD\xE3 \xE1\xE5\xE7 "
    "\xEE\xF2\xEA\xF0\xFB\xE2\xE0\xFE\xF9\xE5\xE3\xEE %, \xF1\xF2\xF0\xEE\xEA\xE0 - ";
// Logged with the closing tag and then kOnLine and the line number, without the file name.
const std::string kMismatch =
    "\xE7\xE0\xEA\xF0\xFB\xE2\xE0\xFE\xF9\xE8\xE9 \xF2\xFD\xE3 \xED\xE5 "
    "\xF1\xEE\xEE\xF2\xE2\xE5\xF2\xF1\xF2\xE2\xF3\xE5\xF2 \xEE\xF2\xEA\xF0\xFB\xE2\xE0\xFE\xF9\xE5\xEC\xF3 - ";
const std::string kOnLine = " \xED\xE0 \xF1\xF2\xF0\xEE\xEA\xE5 - ";
// Logged with the line number of a parameter line that cannot be split into key and value.
const std::string kBadParams =
    "\xED\xE5\xE2\xEE\xE7\xEC\xEE\xE6\xED\xEE \xF0\xE0\xE7\xEE\xE1\xF0\xE0\xF2\xFC "
    "\xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xFB \xED\xE0 \xF1\xF2\xF0\xEE\xEA\xE5 - ";

class LoaderInterfaceFile : public uitest::ScratchTest {
protected:
    // Puts g_Config back because LayoutFolderFollowsTheConfiguredResolution changes the screen
    // size.
    void TearDown() override {
        g_Config = kDefaultConfig;
        uitest::ScratchTest::TearDown();
    }
    // Always writes into the 640x480 folder, so it expects g_Config to hold the default
    // resolution. The caller owns the returned interface.
    std::unique_ptr<CKInterface> Load(const std::string& text, const std::string& name = "t.int") {
        uitest::WriteFile("data/interface/640x480/" + name, text);
        CKLoader loader;
        return std::unique_ptr<CKInterface>(loader.LoadInterface(name));
    }
    // The log without the notes on windows that have no texture size
    // (most blocks here leave "twidth" and "theight" out).
    static std::string Log() {
        // Walks the log one line at a time, keeping a last line that has no newline, and drops
        // only lines that start with window " and contain "has no texture size".
        std::string log = uitest::ReadLog(), out;
        size_t pos = 0;
        while (pos < log.size()) {
            size_t end = log.find('\n', pos);
            end = end == std::string::npos ? log.size() : end + 1;
            std::string line = log.substr(pos, end - pos);
            if (line.rfind("window \"", 0) != 0 || line.find("has no texture size") == std::string::npos)
                out += line;
            pos = end;
        }
        return out;
    }
};

// Window names in the order the interface holds them; a null entry shows as "<null>".
std::vector<std::string> Names(const CKInterface& s) {
    std::vector<std::string> out;
    for (CKWindow* w : s.GetWindows()) out.push_back(w ? w->GetName() : "<null>");
    return out;
}

// For x, "10, 20" keeps the first value, 10. The first vertex's u is tx / twidth = 8 / 128 =
// 0.0625. visible = FALSE hides the window but leaves it active.
TEST_F(LoaderInterfaceFile, ReadsElementsWithUpperCaseTagsKeysAndValues) {
    auto s = Load(
        "// main menu\n"
        "[Window]\r\n"
        "Name = Play\r\n"
        "WIDTH = 64\n"
        "height = 32\n"
        "tx = 8\nty = 16\ntwidth = 128\ntheight = 64\n"
        "x = 10, 20\n"
        "y = 40\n"
        "Effect = Window.FX\n"
        "texture1 = Back.PNG\n"
        "texture2 = glow.png\n"
        "visible = FALSE\n"
        "[/WINDOW]\n");
    ASSERT_EQ(Names(*s), (std::vector<std::string>{"play"}));
    CKWindow* w = s->GetWindow("play");
    EXPECT_EQ(w->GetWidth(), 64);
    EXPECT_EQ(w->GetHeight(), 32);
    EXPECT_EQ(w->GetX(), 10);
    EXPECT_EQ(w->GetTop(), 40);
    EXPECT_EQ(w->GetSourceX(), 8);
    EXPECT_EQ(w->GetTextureWidth(), 128);
    EXPECT_EQ(w->GetEffectName(), "window.fx");
    EXPECT_EQ(w->GetTextureName(0), "back.png");
    EXPECT_EQ(w->GetTextureName(1), "glow.png");
    EXPECT_FALSE(w->IsVisible());
    EXPECT_TRUE(w->IsActive());
    EXPECT_EQ(w->GetVertexCount(), 4);
    EXPECT_FLOAT_EQ(w->GetTransformedVertices()[0].u, 8.0f / 128.0f);
    EXPECT_EQ(Log(), "");
}

TEST_F(LoaderInterfaceFile, ButtonsTextBoxesAndCursors) {
    GetString("hello") = "Hello there";
    uitest::WriteFile("data/interface/fonts/f.fnt", "width\t64\nheight\t40\nx\t4\ny\t4\n");
    auto s = Load(
        "[cursor]\nname = normal\nwidth = 16\nheight = 16\ntwidth = 16\ntheight = 16\n[/cursor]\n"
        "[button]\nname = go\nwidth = 40\nheight = 10\ntx = 0\nty = 0\nlx = 0\nly = 10\npx = 0\npy = 20\n"
        "twidth = 64\ntheight = 64\nactive = no\n[/button]\n"
        "[textbox]\nname = msg\nwidth = 300\nheight = 50\nnormal = F\nlit = f\nlinespace = 2\ncentered = 1\n"
        "typing = 1\nspeed = 12.5\ntext = HELLO\nx = 5\ny = 6\n[/textbox]\n"
        "[other]\nname = skipped\n[/other]\n");
    // The [other] block builds nothing, and the cursor is stored apart from the windows, so only
    // the button and the text box are listed.
    ASSERT_EQ(Names(*s), (std::vector<std::string>{"go", "msg"}));
    ASSERT_EQ(s->GetCursors().count("normal"), 1u);
    EXPECT_NE(dynamic_cast<CKButton*>(s->GetWindow("go")), nullptr);
    EXPECT_TRUE(s->GetWindow("go")->IsActive());  // only "false" deactivates
    auto* box = dynamic_cast<CKTextBox*>(s->GetWindow("msg"));
    ASSERT_NE(box, nullptr);
    // Both font names lower-case to "f", which resolves to the fonts/f.fnt file written above.
    ASSERT_NE(box->GetNormalFont(), nullptr);
    EXPECT_NE(box->GetLitFont(), nullptr);
    EXPECT_EQ(box->GetX(), 5);
    EXPECT_EQ(box->GetLines(), (std::vector<std::string>{"Hello there"}));
    // The key reached the strings table lower-cased.
    EXPECT_EQ(g_StringTable.count("HELLO"), 0u);
    EXPECT_EQ(Log(), "");
}

TEST_F(LoaderInterfaceFile, TextBoxWithoutTextAddsAnEmptyStringEntry) {
    // Erasing the "" entry first proves that the load itself adds it.
    g_StringTable.erase("");
    auto s = Load("[textbox]\nname = t\n[/textbox]\n");
    auto* box = dynamic_cast<CKTextBox*>(s->GetWindow("t"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetFont(), nullptr);
    EXPECT_TRUE(box->GetLines().empty());
    EXPECT_EQ(g_StringTable.count(""), 1u);
}

TEST_F(LoaderInterfaceFile, VertexEffects) {
    auto s = Load(
        "[window]\nname = fade\nvertexeffect = MovingTex 3 4\n[/window]\n"
        "[window]\nname = anim\nvertexeffect = anim\n[/window]\n"
        "[window]\nname = odd\nvertexeffect = swirl\n[/window]\n");
    // The numbers after "MovingTex" do not reach the speeds, which read 0, and the type is stored
    // lower-cased.
    auto* moving = dynamic_cast<CKMovingTexture*>(s->GetWindow("fade")->GetVertexEffect());
    ASSERT_NE(moving, nullptr);
    EXPECT_FLOAT_EQ(moving->GetUSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(moving->GetVSpeed(), 0.0f);
    EXPECT_EQ(moving->GetType(), "movingtex");
    EXPECT_EQ(s->GetWindow("anim")->GetVertexEffect(), nullptr);  // "anim" needs three numbers
    EXPECT_EQ(s->GetWindow("odd")->GetVertexEffect(), nullptr);
}

TEST_F(LoaderInterfaceFile, OpeningLineInsideABlockIsSkipped) {
    // The "[window]" line inside the button block is skipped, so "width = 5" still belongs to
    // button b.
    auto s = Load("[button]\nname = b\n[window]\nwidth = 5\n[/button]\n[window]\nname = w\n[/window]\n");
    EXPECT_EQ(Names(*s), (std::vector<std::string>{"b", "w"}));
    EXPECT_EQ(s->GetWindow("b")->GetWidth(), 5);
}

TEST_F(LoaderInterfaceFile, LaterKeyReplacesEarlierValues) {
    // With two name lines, the second one's value replaces the first.
    auto s = Load("[window]\nname = a\nname = b\n[/window]\n");
    EXPECT_EQ(Names(*s), (std::vector<std::string>{"b"}));
}

TEST_F(LoaderInterfaceFile, KeyOutsideABlockStopsReading) {
    auto s = Load("[window]\nname = a\n[/window]\nx = 1\n[window]\nname = b\n[/window]\n", "stray.int");
    EXPECT_EQ(Names(*s), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Log(), "stray.int: " + kDataWithoutTag + "4\n");
}

TEST_F(LoaderInterfaceFile, ClosingLineOutsideABlockStopsReadingAndPrintsTheBarePercent) {
    auto s = Load("[window]\nname = a\n[/window]\n[/window]\n[window]\nname = b\n[/window]\n", "close.int");
    EXPECT_EQ(Names(*s), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Log(), "close.int: " + kCloseWithoutOpen + "4\n");
}

TEST_F(LoaderInterfaceFile, MismatchedClosingTagDropsTheBlockAndGoesOn) {
    auto s = Load("[window]\nname = a\n[/Button]\n[window]\nname = b\n[/window]\n");
    EXPECT_EQ(Names(*s), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Log(), kMismatch + "/button" + kOnLine + "3\n");
}

TEST_F(LoaderInterfaceFile, UnparsableParameterLineDropsTheBlockAndGoesOn) {
    auto s = Load("[window]\nname = a\nwidth 5\n[/window]\n[window]\nname = b\n[/window]\n");
    // The rest of the dropped block is read as top-level lines: "[/window]"
    // then closes nothing and reading stops there.
    EXPECT_EQ(Names(*s), (std::vector<std::string>{}));
    EXPECT_EQ(Log(), kBadParams + "3\n" + "t.int: " + kCloseWithoutOpen + "4\n");
}

TEST_F(LoaderInterfaceFile, ParameterWithoutValueIsRejected) {
    // "name =" with no value counts as an unparsable line, and the block is dropped.
    auto s = Load("[window]\nname =\n[/window]\n");
    EXPECT_TRUE(s->GetWindows().empty());
    // Checked as a prefix with rfind(..., 0), because the stray closing line that follows adds
    // more to the log.
    EXPECT_EQ(Log().rfind(kBadParams + "2\n", 0), 0u);
}

// Uses the raw log, so the note must appear exactly once even after SetPosition rebuilds the
// window.
TEST_F(LoaderInterfaceFile, WindowWithoutTextureSizeIsReportedOnce) {
    auto s = Load("[window]\nname = plain\nwidth = 4\n[/window]\n");
    s->GetWindow("plain")->SetPosition(3, 3);
    EXPECT_EQ(uitest::ReadLog(), "window \"plain\" has no texture size (0 x 0)\n");
}

TEST_F(LoaderInterfaceFile, BlockCutOffByTheEndIsDropped) {
    // A block the file ends inside is dropped without a log line; the complete block a before it
    // stays.
    auto s = Load("[window]\nname = a\n[/window]\n[window]\nname = b\n");
    EXPECT_EQ(Names(*s), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Log(), "");
}

TEST_F(LoaderInterfaceFile, CursorOfTheSameNameReplacesTheEarlierOne) {
    // Cursors are kept by name, so the second "normal" replaces the first and width 2 wins.
    auto s = Load("[cursor]\nname = normal\nwidth = 1\n[/cursor]\n[cursor]\nname = normal\nwidth = 2\n[/cursor]\n");
    ASSERT_EQ(s->GetCursors().size(), 1u);
    EXPECT_EQ(s->GetCursors().at("normal")->GetWidth(), 2);
}

TEST_F(LoaderInterfaceFile, MissingFileGivesAnEmptyScreenSilently) {
    CKLoader loader;
    // A missing file still gives a non-null, empty interface and logs nothing.
    std::unique_ptr<CKInterface> s(loader.LoadInterface("none.int"));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->GetWindows().empty());
    EXPECT_EQ(Log(), "");
}

TEST_F(LoaderInterfaceFile, LayoutFolderFollowsTheConfiguredResolution) {
    uitest::WriteFile("data/interface/800x600/r.int", "[window]\nname = big\n[/window]\n");
    uitest::WriteFile("data/interface/640x480/r.int", "[window]\nname = small\n[/window]\n");
    // The folder comes from ScreenWidth x ScreenHeight, so 800 x 600 picks 800x600/r.int over the
    // 640x480 copy.
    g_Config.ScreenWidth = 800;
    g_Config.ScreenHeight = 600;
    CKLoader loader;
    std::unique_ptr<CKInterface> s(loader.LoadInterface("r.int"));
    EXPECT_EQ(Names(*s), (std::vector<std::string>{"big"}));
}

TEST_F(LoaderInterfaceFile, GetParamReadsOneValue) {
    ParamMap p{{"x", {"10", "20"}}, {"e", {}}};
    // GetParam returns "" for an index past the end, a key with no values, or a missing key.
    EXPECT_EQ(CKLoader::GetParam(p, "x", 1), "20");
    EXPECT_EQ(CKLoader::GetParam(p, "x", 2), "");
    EXPECT_EQ(CKLoader::GetParam(p, "e", 0), "");
    EXPECT_EQ(CKLoader::GetParam(p, "y", 0), "");
    CKLoader loader;
    ParamMap q;
    // The values are split on commas and lower-cased. The empty value in the middle is kept and
    // the trailing one is dropped, giving a, "", b.
    EXPECT_TRUE(loader.ParseParamLine("List = A,,B,", q, 1));
    EXPECT_EQ(q["list"], (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
