// The sample screen of tests/engine/ui/data, loaded the way every game
// screen loads itself, driven by mouse commands, headless.
#include <gtest/gtest.h>

#include "engine/graphics/KGraphics.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KButton.h"
#include "engine/ui/KFont.h"
#include "engine/ui/KInterface.h"
#include "engine/ui/KTextBox.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace {

using Events = std::vector<std::string>;

// A screen as the front end builds them: load, take over, normal cursor.
class SampleScreen : public CKInterface {
public:
    // Init loads sample.int into a separate definition, moves its windows and cursors into this
    // screen, deletes the now empty definition and selects the "normal" cursor.
    HRESULT Init() override {
        CKLoader loader;
        CKInterface* definition = loader.LoadInterface("sample.int");
        definition->TransferTo(this);
        delete definition;
        SetCursor("normal");
        return S_OK;
    }
};

class UiSampleScreen : public uitest::ScratchTest {
protected:
    void SetUp() override {
        uitest::ScratchTest::SetUp();
        // The sample data is linked into the scratch folder so that the loader's relative data
        // paths resolve.
        uitest::LinkSampleData();
        CKLoader loader;
        // The string table is loaded before Init builds the screen.
        ASSERT_EQ(loader.LoadStrings(), S_OK);
        ASSERT_EQ(screen.Init(), S_OK);
        screen.SetVisible(true);
    }
    void TearDown() override {
        // The string table is global and is cleared so that the next test starts without these
        // keys.
        g_StringTable.clear();
        uitest::ScratchTest::TearDown();
    }
    // Each frame posts a single mouse command and steps the screen by 0.02 seconds.
    Events Frame(const char* name, const char* param) {
        g_CommandManager.PostCommand("mouse", name, param, 0);
        EXPECT_EQ(screen.Update(0.02f), S_OK);
        Events e = uitest::Commands("window");
        g_CommandManager.Update();
        return e;
    }
    SampleScreen screen;
};

TEST_F(UiSampleScreen, LoadsEveryElement) {
    // The three windows come in file order, and "back" is inactive so the mouse passes through it.
    ASSERT_EQ(screen.GetWindows().size(), 3u);
    EXPECT_EQ(screen.GetWindows()[0]->GetName(), "back");
    EXPECT_FALSE(screen.GetWindow("back")->IsActive());
    EXPECT_NE(dynamic_cast<CKButton*>(screen.GetWindow("start")), nullptr);
    EXPECT_EQ(screen.GetWindow("Start"), nullptr);
    auto* title = dynamic_cast<CKTextBox*>(screen.GetWindow("title"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->GetFont(), nullptr);
    EXPECT_EQ(title->GetLines(), (std::vector<std::string>{"ASTRAL HERON", "Sample screen"}));
    ASSERT_NE(screen.GetCurrentCursor(), nullptr);
    EXPECT_EQ(screen.GetCurrentCursor()->GetTextureName(0), "sample_cursor.png");
    EXPECT_EQ(uitest::ReadLog(), "");
}

TEST_F(UiSampleScreen, RoutesTheMouseToTheButton) {
    auto* start = static_cast<CKButton*>(screen.GetWindow("start"));
    // 10,10 lies over "back" only, and an inactive window is never hovered, so no event fires.
    EXPECT_EQ(Frame("move", "10,10"), (Events{}));
    EXPECT_EQ(Frame("move", "300,320"), (Events{"mouse_over:start"}));
    EXPECT_EQ(start->GetState(), CKButton::kLit);
    EXPECT_EQ(Frame("down", "0,300,320"), (Events{"mouse_down:start"}));
    EXPECT_EQ(start->GetState(), CKButton::kPressed);
    EXPECT_EQ(Frame("up", "0,300,320"), (Events{"mouse_up:start"}));
    EXPECT_EQ(start->GetState(), CKButton::kLit);
    EXPECT_EQ(Frame("move", "50,50"), (Events{"mouse_out:start"}));
    EXPECT_EQ(start->GetState(), CKButton::kNormal);
    // The cursor has followed the last move.
    EXPECT_EQ(screen.GetCurrentCursor()->GetX(), 50);
}

TEST_F(UiSampleScreen, QueuesWindowsTextAndCursorInDrawingOrder) {
    Frame("move", "5,5");
    const auto& q = g_Graphics.GetWindowQueue();
    // One entry each for back, start, the title text and the cursor, in that order.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].window->GetName(), "back");
    EXPECT_EQ(q[0].effectName, "window.fx");
    EXPECT_EQ(q[0].textureName, "sample_back.png");
    EXPECT_EQ(q[1].window->GetName(), "start");
    EXPECT_EQ(q[2].effectName, "font.fx");
    EXPECT_EQ(q[2].textureName, "sample.tga");
    // "ASTRAL HERON" and "Sample screen": 25 glyphs.
    EXPECT_EQ(q[2].window->GetVertexCount(), 25 * 4);
    // The cursor is queued last, so it is drawn above the title text.
    EXPECT_EQ(q[3].window, screen.GetCurrentCursor());
}

}  // namespace
