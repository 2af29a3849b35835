// The shipped front-end data: every screen's interface file loads through
// the real loader, holds the windows its screen looks up by name, and every
// texture, effect and font it names is a file of the data tree that decodes
// and covers the rectangles cut from it; the strings file holds every key
// the screens read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <unistd.h>

#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KVertexEffect.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KButton.h"
#include "engine/ui/KFont.h"
#include "engine/ui/KInterface.h"
#include "engine/ui/KTextBox.h"
#include "engine/ui/KWindow.h"
#include "tests/TestFiles.h"
#include "tests/data/DataFiles.h"

namespace fs = std::filesystem;

namespace {

using datafiles::CheckWindowFiles;
using datafiles::Decode;
using datafiles::kData;
using testfiles::ReadFile;

// What a screen's code needs a named window to be; Window asks only that it exists, Button and
// TextBox also check its class with dynamic_cast.
enum class Kind { Window, Button, TextBox };

struct Expected {
    std::string name;
    Kind kind;
};

// Expands a printf format holding one %d into a name for each number from first to last inclusive,
// e.g. ("save%d", 1, 3) gives save1, save2, save3; first greater than last gives an empty list,
// and a name longer than 63 characters is cut by the buffer.
std::vector<Expected> Numbered(const std::string& format, int first, int last, Kind kind) {
    std::vector<Expected> out;
    char name[64];
    for (int i = first; i <= last; ++i) {
        std::snprintf(name, sizeof name, format.c_str(), i);
        out.push_back({name, kind});
    }
    return out;
}

struct ScreenCase {
    std::string file;
    std::vector<Expected> windows;
    // When true the screen's cursor map must hold exactly one "normal" entry, when false none.
    bool cursor;  // the screen selects the cursor "normal"
};

// Builds the table of screens; credits ends with 21 windows (menu, save1..save10, rec1..rec10) and
// load with 12 (menu, save1..save11).
std::vector<ScreenCase> Screens() {
    const Kind W = Kind::Window, B = Kind::Button, T = Kind::TextBox;
    std::vector<ScreenCase> cases;
    cases.push_back({"main.int",
                     {{"new_game", B}, {"load_game", B}, {"options", B}, {"credits", B}, {"authors", B}, {"exit", B}},
                     true});
    ScreenCase credits{"credits.int", {{"menu", B}}, true};
    for (auto& e : Numbered("save%d", 1, 10, T)) credits.windows.push_back(e);
    for (auto& e : Numbered("rec%d", 1, 10, T)) credits.windows.push_back(e);
    cases.push_back(credits);
    ScreenCase options{"options.int",
                       {{"min_sound", B}, {"max_sound", B}, {"min_music", B}, {"max_music", B}, {"min_blur", B},
                        {"max_blur", B}, {"control", B}, {"control2", B}, {"invert_y", B}, {"invert_y2", B},
                        {"menu", B}, {"control_mark", W}, {"invert_y_mark", W}},
                       true};
    // Three families of six plain windows each, so options gets 18 more on top of its 13 named
    // ones, 31 in all.
    for (const char* f : {"ss%d", "m%d", "b%d"})
        for (auto& e : Numbered(f, 1, 6, W)) options.windows.push_back(e);
    cases.push_back(options);
    ScreenCase load{"load.int", {{"menu", B}}, true};
    for (auto& e : Numbered("save%d", 1, 11, T)) load.windows.push_back(e);
    cases.push_back(load);
    cases.push_back({"select.int",
                     {{"novice", B}, {"experienced", B}, {"professional", B}, {"superman", B}, {"menu", B}},
                     true});
    cases.push_back({"sure.int", {{"yes", B}, {"no", B}, {"options", B}}, true});
    cases.push_back({"authors.int", {{"menu", B}}, true});
    cases.push_back({"loading.int", {{"text", T}}, false});
    cases.push_back({"splash.int", {{"splash", W}, {"text", T}}, false});
    cases.push_back({"video.int", {{"video", W}}, false});
    cases.push_back({"fade.int", {{"fade", W}}, false});
    return cases;
}

class FrontEndData : public ::testing::Test {
protected:
    // Runs once for the whole suite: every test shares the "frontend" scratch folder, the one log
    // and the strings loaded here, which the later tests read through GetString and g_StringTable.
    static void SetUpTestSuite() { datafiles::EnterDataTree("frontend"); }
    // Read from the working folder the suite set up; the log is reset only in EnterDataTree, so it
    // holds the lines of every test run so far in the suite.
    static std::string Log() { return ReadFile("quillmar.log"); }

    // The caller owns the interface the loader returns, freed when the unique_ptr goes.
    std::unique_ptr<CKInterface> Load(const std::string& file) {
        CKLoader loader;
        return std::unique_ptr<CKInterface>(loader.LoadInterface(file));
    }
};

TEST_F(FrontEndData, EveryScreenHoldsTheWindowsItsCodeUses) {
    for (const ScreenCase& sc : Screens()) {
        SCOPED_TRACE(sc.file);
        auto screen = Load(sc.file);
        // An empty window list is how a missing or unreadable file shows here.
        ASSERT_FALSE(screen->GetWindows().empty()) << "not found or empty";
        for (const Expected& e : sc.windows) {
            CKWindow* w = screen->GetWindow(e.name);
            // ASSERT ends the whole test, so the screens after the first missing window go
            // unchecked.
            ASSERT_NE(w, nullptr) << e.name;
            switch (e.kind) {
                case Kind::Button: EXPECT_NE(dynamic_cast<CKButton*>(w), nullptr) << e.name; break;
                case Kind::TextBox: EXPECT_NE(dynamic_cast<CKTextBox*>(w), nullptr) << e.name; break;
                case Kind::Window: break;
            }
            // Buttons take the mouse; names the screens look up are unique.
            if (e.kind == Kind::Button) {
                EXPECT_TRUE(w->IsActive()) << e.name;
            }
            int count = 0;
            // Counts by name across all windows, skipping null entries; two windows of the same
            // name would make GetWindow's answer depend on their order.
            for (CKWindow* other : screen->GetWindows()) count += other && other->GetName() == e.name;
            EXPECT_EQ(count, 1) << e.name;
        }
        EXPECT_EQ(screen->GetCursors().count("normal"), sc.cursor ? 1u : 0u);
    }
    // Any "can't" anywhere in the log fails the test, and the message prints the whole log.
    EXPECT_EQ(Log().find("can't"), std::string::npos) << Log();
}

TEST_F(FrontEndData, EveryTextureEffectAndFontExistsAndFits) {
    for (const ScreenCase& sc : Screens()) {
        auto screen = Load(sc.file);
        // Every window of the file is checked, not only those listed in Screens.
        for (CKWindow* w : screen->GetWindows()) {
            ASSERT_NE(w, nullptr);
            // An ASSERT that fails inside this helper returns only from the helper, so the loop
            // goes on to the next window.
            CheckWindowFiles(sc.file, *w);
            // Windows lie on the 640 x 480 screen.
            EXPECT_GE(w->GetX(), 0) << w->GetName();
            EXPECT_GE(w->GetTop(), 0) << w->GetName();
            // A window at x 600 with width 50 reaches 650 and fails.
            EXPECT_LE(w->GetX() + w->GetWidth(), 640) << w->GetName();
            EXPECT_LE(w->GetTop() + w->GetHeight(), 480) << w->GetName();
            if (auto* box = dynamic_cast<CKTextBox*>(w)) {
                SCOPED_TRACE(sc.file + ": " + w->GetName());
                ASSERT_NE(box->GetNormalFont(), nullptr) << "normal font missing";
                // The lit and pressed fonts are optional and skipped when null; the normal one was
                // asserted just above.
                for (CKFont* f : {box->GetNormalFont(), box->GetLitFont(), box->GetPressedFont()}) {
                    if (!f) continue;
                    // One line of the font fits the box's height.
                    EXPECT_LE(f->GetCellHeight(), float(w->GetHeight()));
                    // The font's picture is loaded from the texture folder.
                    EXPECT_TRUE(fs::is_regular_file(kData / "textures" / f->GetTextureName(0)))
                        << f->GetTextureName(0) << " is not in data/textures";
                    EXPECT_TRUE(fs::is_regular_file(kData / "effects" / f->GetEffectName()));
                }
            }
        }
        // Cursors are windows too and get the same texture, cut and effect checks.
        for (const auto& [name, cursor] : screen->GetCursors()) {
            ASSERT_NE(cursor, nullptr);
            CheckWindowFiles(sc.file, *cursor);
        }
    }
    // The pictures the screen manager puts into the splash window, and the
    // level-slot font looks the level list switches between.
    for (const char* picture : {"developer.tga", "publisher.tga", "final.tga"})
        EXPECT_NE(Decode(picture), nullptr) << picture;
    // Font descriptions live under interface/fonts as .fnt files, not in the texture folder.
    for (const char* font : {"derby", "derby3"})
        EXPECT_TRUE(fs::is_regular_file(kData / "interface" / "fonts" / (std::string(font) + ".fnt"))) << font;
    EXPECT_EQ(Log().find("can't"), std::string::npos) << Log();
}

TEST_F(FrontEndData, TheFadeOverlayHasAMovingTexture) {
    auto screen = Load("fade.int");
    CKWindow* fade = screen->GetWindow("fade");
    ASSERT_NE(fade, nullptr);
    // dynamic_cast gives null both for another kind of vertex effect and for none.
    EXPECT_NE(dynamic_cast<CKMovingTexture*>(fade->GetVertexEffect()), nullptr);
    EXPECT_EQ(fade->GetWidth(), 640);
    EXPECT_EQ(fade->GetHeight(), 480);
    // Unlike the buttons checked above, the overlay must not be active.
    EXPECT_FALSE(fade->IsActive());
}

// SetText wraps the text into GetLines, so a size of one means the whole string fit on one line of
// the box's width.
TEST_F(FrontEndData, SlotsAndTitlesFitTheirBoxes) {
    // Every level title fits one line of its level slot and of the loading
    // screen (a wrapped title would lose its second line).
    auto load = Load("load.int");
    auto loading = Load("loading.int");
    auto* title = dynamic_cast<CKTextBox*>(loading->GetWindow("text"));
    ASSERT_NE(title, nullptr);
    char key[32];
    // clevel1..clevel11 go into save1..save11, the same eleven slots Screens asks of load.int.
    for (int n = 1; n <= 11; ++n) {
        std::snprintf(key, sizeof key, "clevel%d", n);
        SCOPED_TRACE(key);
        auto* slot = dynamic_cast<CKTextBox*>(load->GetWindow("save" + std::to_string(n)));
        ASSERT_NE(slot, nullptr);
        // An empty string means the key is missing from the strings file.
        ASSERT_FALSE(GetString(key).empty());
        slot->SetText(GetString(key));
        ASSERT_EQ(slot->GetLines().size(), 1u);
        // The one line must equal the whole title, so nothing was dropped while wrapping.
        EXPECT_EQ(slot->GetLines()[0], GetString(key));
        title->SetText(GetString(key));
        EXPECT_EQ(title->GetLines().size(), 1u);
    }
    // The high-score rows hold the longest name the entry allows.
    auto credits = Load("credits.int");
    auto* row = dynamic_cast<CKTextBox*>(credits->GetWindow("save10"));
    // Row 10 is used, the last row of the table.
    auto* score = dynamic_cast<CKTextBox*>(credits->GetWindow("rec10"));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(score, nullptr);
    row->SetText("10. WWWWWWWWWWWWWWWW_");
    EXPECT_EQ(row->GetLines().size(), 1u);
    // Five digits, the widest score the row is tested with.
    score->SetText("99999");
    EXPECT_EQ(score->GetLines().size(), 1u);
}

TEST_F(FrontEndData, StringsHoldEveryKeyTheGameReads) {
    std::vector<std::string> keys = {"player", "final", "authors"};
    for (int n = 1; n <= 11; ++n) keys.push_back("clevel" + std::to_string(n));
    for (int n = 1; n <= 4; ++n) keys.push_back("help" + std::to_string(n));
    // An empty value counts as a missing key.
    for (const std::string& k : keys) EXPECT_FALSE(g_StringTable[k].empty()) << k;
    // The authors page and the final text fit their boxes whole.
    for (const auto& [file, box] : std::vector<std::pair<std::string, std::string>>{{"authors.int", "text"},
                                                                                    {"splash.int", "text"}}) {
        auto screen = Load(file);
        auto* t = dynamic_cast<CKTextBox*>(screen->GetWindow(box));
        ASSERT_NE(t, nullptr) << file;
        ASSERT_NE(t->GetFont(), nullptr);
        // The authors page goes into authors.int's box, the final text into splash.int's.
        t->SetText(file == "authors.int" ? GetString("authors") : GetString("final"));
        // Lines are taken as the font's cell height plus 2 pixels apart: a 14-pixel cell gives a
        // step of 16, so a 200-pixel box holds 12 lines (192).
        const int step = int(t->GetFont()->GetCellHeight()) + 2;
        EXPECT_LE(int(t->GetLines().size()) * step, t->GetHeight()) << file;
    }
}

}  // namespace
