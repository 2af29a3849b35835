/*
 * Drives a CKInterface headless by posting "mouse" commands to g_CommandManager, running one
 * screen Update, and reading back the "window" events it posts as "name:param" strings. The
 * UiInterface fixture owns a single screen per test; Add places windows on it and Show gives it a
 * "normal" cursor and makes it visible. Together the tests fix the rules of hover and press
 * routing, the order of mouse_over, mouse_down, mouse_up and mouse_out, locking and hiding, cursor
 * handling, lookup by name, and the handover of windows and cursors with TransferTo.
 */
#include <gtest/gtest.h>

#include "engine/core/KCommandManager.h"
#include "engine/graphics/KGraphics.h"
#include "engine/ui/KButton.h"
#include "engine/ui/KInterface.h"
#include "engine/ui/KWindow.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace {

using uitest::Commands;
using Events = std::vector<std::string>;

class UiInterface : public uitest::ScratchTest {
protected:
    void SetUp() override {
        uitest::ScratchTest::SetUp();
        // A new screen starts hidden and locked, so a test must call Show or SetVisible before the
        // mouse does anything.
        screen = new CKInterface();
    }
    void TearDown() override {
        // Tests never delete the windows and cursors they add; deleting the screen disposes of
        // them.
        delete screen;
        uitest::ScratchTest::TearDown();
    }
    // A fresh screen for the next case of a table.
    void Renew() {
        // Table-driven tests call this between cases so that one case's hover, press and windows
        // cannot carry into the next.
        delete screen;
        screen = new CKInterface();
    }
    CKWindow* Add(CKWindow* w, int x, int y) {
        // The position is set before the window joins the screen; its size comes from the
        // constructor.
        w->SetPosition(x, y);
        screen->AddWindow(w);
        return w;
    }
    CKWindow* AddCursor(const std::string& name) {
        auto* c = new CKWindow(name, 16, 16, 0, 0, 16, 16);
        screen->AddCursor(c);
        return c;
    }
    void Show() {
        // Show must both set a cursor and make the screen visible, because visibility is what
        // unlocks the screen.
        AddCursor("normal");
        screen->SetCursor("normal");
        screen->SetVisible(true);
    }
    // Posts mouse commands and runs one screen update; returns the "window"
    // events of that frame.
    Events Frame(std::initializer_list<std::pair<const char*, const char*>> mouse) {
        // Parameters are "x,y" for a move and "button,x,y" for down and up.
        for (auto& [name, param] : mouse) g_CommandManager.PostCommand("mouse", name, param, 0);
        EXPECT_EQ(screen->Update(0.016f), S_OK);
        Events e = Commands("window");
        // This runs only after the events have been read, so each Frame returns that frame's
        // events alone, as the single-event expectations below require.
        g_CommandManager.Update();
        return e;
    }
    CKInterface* screen = nullptr;
};

TEST_F(UiInterface, StartsHiddenAndLockedWithTheHiddenCursor) {
    EXPECT_FALSE(screen->IsVisible());
    EXPECT_TRUE(screen->IsLocked());
    // "hidden" is a cursor name with no window behind it, so there is no current cursor.
    EXPECT_EQ(screen->GetCursorName(), "hidden");
    EXPECT_EQ(screen->GetCurrentCursor(), nullptr);
    screen->SetVisible(true);
    // Making the screen visible also unlocks it.
    EXPECT_FALSE(screen->IsLocked());
}

TEST_F(UiInterface, OverDownUpOutInThatOrder) {
    Add(new CKButton("play", 50, 20, 0, 0, 0, 20, 0, 40, 64, 64), 100, 100);
    Show();
    EXPECT_EQ(Frame({{"move", "110,105"}}), (Events{"mouse_over:play"}));
    // mouse_over is posted on every move inside the window, not only on entering it.
    EXPECT_EQ(Frame({{"move", "111,105"}}), (Events{"mouse_over:play"}));  // repeats on every move
    EXPECT_EQ(Frame({{"down", "0,111,105"}}), (Events{"mouse_down:play"}));
    EXPECT_EQ(Frame({{"up", "0,111,105"}}), (Events{"mouse_up:play"}));
    // Leaving posts mouse_out once; further moves outside every window post nothing.
    EXPECT_EQ(Frame({{"move", "10,10"}}), (Events{"mouse_out:play"}));
    EXPECT_EQ(Frame({{"move", "11,10"}}), (Events{}));
    EXPECT_EQ(screen->GetHoveredWindow(), nullptr);
}

TEST_F(UiInterface, PressesGoToTheWindowOfTheLastMoveNotTheirOwnPosition) {
    Add(new CKWindow("a", 10, 10, 0, 0, 16, 16), 0, 0);
    Show();
    // The press's own 500,500 is ignored: the down goes to "a", hovered by the move just before
    // it, and both events arrive in posting order within one frame.
    EXPECT_EQ(Frame({{"move", "5,5"}, {"down", "0,500,500"}}), (Events{"mouse_over:a", "mouse_down:a"}));
    EXPECT_TRUE(screen->IsButtonHeld());
    // A release of button 2 still ends the hold and reaches "a".
    EXPECT_EQ(Frame({{"up", "2,500,500"}}), (Events{"mouse_up:a"}));
    EXPECT_FALSE(screen->IsButtonHeld());
}

TEST_F(UiInterface, TheTopmostOfOverlappingWindowsIsHovered) {
    Add(new CKWindow("below", 100, 100, 0, 0, 16, 16), 0, 0);
    Add(new CKWindow("above", 50, 50, 0, 0, 16, 16), 25, 25);
    Show();
    // Windows added later lie above earlier ones. At 30,30 both "below" (0..100) and "above"
    // (25..75) contain the point, so "above" wins; at 90,90 only "below" does, and its mouse_over
    // comes before the mouse_out of "above".
    EXPECT_EQ(Frame({{"move", "30,30"}}), (Events{"mouse_over:above"}));
    EXPECT_EQ(Frame({{"move", "90,90"}}), (Events{"mouse_over:below", "mouse_out:above"}));
}

TEST_F(UiInterface, InactiveOrHiddenWindowsLetTheMouseThrough) {
    Add(new CKWindow("below", 100, 100, 0, 0, 16, 16), 0, 0);
    CKWindow* glass = Add(new CKWindow("glass", 100, 100, 0, 0, 16, 16), 0, 0);
    // The hit test skips an inactive window, and the next check shows it skips a hidden one the
    // same way.
    glass->SetActive(false);
    Show();
    EXPECT_EQ(Frame({{"move", "30,30"}}), (Events{"mouse_over:below"}));
    glass->SetActive(true);
    glass->SetVisible(false);
    EXPECT_EQ(Frame({{"move", "31,30"}}), (Events{"mouse_over:below"}));
}

TEST_F(UiInterface, HiddenCursorIgnoresMovesAndPressesButNotReleases) {
    Add(new CKWindow("a", 10, 10, 0, 0, 16, 16), 0, 0);
    Show();
    EXPECT_EQ(Frame({{"move", "5,5"}}), (Events{"mouse_over:a"}));
    // With the hidden cursor, moves and presses are dropped and the position stays at 5,5, yet the
    // release still reaches "a".
    screen->SetCursor("hidden");
    EXPECT_EQ(screen->GetCurrentCursor(), nullptr);
    EXPECT_EQ(Frame({{"move", "50,50"}, {"down", "0,5,5"}}), (Events{}));
    int x, y;
    screen->GetMousePosition(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(Frame({{"up", "0,5,5"}}), (Events{"mouse_up:a"}));
}

TEST_F(UiInterface, MalformedMouseCommandsAreIgnored) {
    Add(new CKWindow("a", 10, 10, 0, 0, 16, 16), 0, 0);
    Show();
    // A move needs two numbers and a down or up needs three; "wheel" is not a known name; none of
    // these changes anything.
    EXPECT_EQ(Frame({{"move", "5"}, {"move", ""}, {"wheel", "120"}, {"down", "0,5"}, {"up", ""}}), (Events{}));
    // The valid move hovers "a", while the down that lacks a coordinate still fires nothing.
    EXPECT_EQ(Frame({{"move", "5,5"}, {"down", "0,5"}}), (Events{"mouse_over:a"}));
}

TEST_F(UiInterface, LockedScreenIgnoresTheMouseButStillDraws) {
    Add(new CKWindow("a", 10, 10, 0, 0, 16, 16), 0, 0);
    Show();
    // A locked screen drops mouse input, but its windows and cursor are still queued for drawing.
    screen->SetLocked(true);
    const size_t queued = g_Graphics.GetWindowQueue().size();
    EXPECT_EQ(Frame({{"move", "5,5"}}), (Events{}));
    EXPECT_EQ(g_Graphics.GetWindowQueue().size(), queued + 2);  // window and cursor
}

TEST_F(UiInterface, CursorFollowsTheMouseAndIsQueuedLast) {
    Add(new CKWindow("a", 10, 10, 0, 0, 16, 16), 0, 0);
    Show();
    CKWindow* cursor = screen->GetCurrentCursor();
    const size_t queued = g_Graphics.GetWindowQueue().size();
    Frame({{"move", "40,30"}});
    // The cursor window's top-left corner is placed at the mouse position.
    EXPECT_EQ(cursor->GetX(), 40);
    EXPECT_EQ(cursor->GetTop(), 30);
    const auto& queue = g_Graphics.GetWindowQueue();
    ASSERT_EQ(queue.size(), queued + 2);
    // Windows are queued in the order they were added, and the cursor is queued after them so that
    // it is drawn on top.
    EXPECT_EQ(queue[queued].window->GetName(), "a");
    EXPECT_EQ(queue[queued + 1].window, cursor);
    // SetMousePosition moves the cursor at once, without waiting for a frame.
    screen->SetMousePosition(7, 8);
    EXPECT_EQ(cursor->GetX(), 7);
}

TEST_F(UiInterface, UnknownCursorNameKeepsTheCurrentCursor) {
    Show();
    CKWindow* normal = screen->GetCurrentCursor();
    ASSERT_NE(normal, nullptr);
    // An unknown name is still recorded as the cursor name, while the current cursor window is
    // left in place.
    screen->SetCursor("busy");
    EXPECT_EQ(screen->GetCursorName(), "busy");
    EXPECT_EQ(screen->GetCurrentCursor(), normal);
}

TEST_F(UiInterface, HidingTheScreenReturnsTheButtonToNormalWithoutAnEvent) {
    auto* b = static_cast<CKButton*>(Add(new CKButton("b", 50, 20, 0, 0, 0, 20, 0, 40, 64, 64), 0, 0));
    Show();
    Frame({{"move", "5,5"}});
    EXPECT_EQ(b->GetState(), CKButton::kLit);
    // Hiding the screen clears the hover and locks the screen again; the button returns to normal
    // without a mouse_out.
    screen->SetVisible(false);
    EXPECT_EQ(b->GetState(), CKButton::kNormal);
    // The drawn vertices follow the state: the first vertex's v coordinate is 0 again.
    EXPECT_FLOAT_EQ(b->GetTransformedVertices()[0].v, 0.0f);
    EXPECT_EQ(Commands("window"), (Events{}));
    EXPECT_EQ(screen->GetHoveredWindow(), nullptr);
    EXPECT_TRUE(screen->IsLocked());
}

TEST_F(UiInterface, HeldPressLeavingTheButtonEndsNormalAndTheReleaseReachesNothing) {
    auto* b = static_cast<CKButton*>(Add(new CKButton("b", 50, 20, 0, 0, 0, 20, 0, 40, 64, 64), 0, 0));
    Show();
    Frame({{"move", "5,5"}, {"down", "0,5,5"}});
    EXPECT_EQ(b->GetState(), CKButton::kPressed);
    // Moving off a pressed button posts mouse_out and returns it to normal, and the release, over
    // no window, then fires nothing.
    EXPECT_EQ(Frame({{"move", "200,200"}}), (Events{"mouse_out:b"}));
    EXPECT_EQ(b->GetState(), CKButton::kNormal);
    EXPECT_EQ(Frame({{"up", "0,200,200"}}), (Events{}));
}

// A release goes to the window hovered by the last move, whatever window
// the press began over: dragged onto a button, it releases that button.
TEST_F(UiInterface, AReleaseGoesToTheWindowOfTheLastMoveWhereverThePressBegan) {
    const struct {
        const char* label;
        const char* pressAt;  // "x,y" of the move before the press
        int button;           // 0 repeats "down" while held, 1 does not
    } cases[] = {
        {"pressed outside every window", "200,200", 0},
        {"pressed on another button", "5,35", 0},
        {"pressed on another button with the right button", "5,35", 1},
    };
    for (const auto& c : cases) {
        Renew();
        auto* b = static_cast<CKButton*>(Add(new CKButton("b", 50, 20, 0, 0, 0, 20, 0, 40, 64, 64), 0, 0));
        Add(new CKButton("other", 50, 20, 0, 0, 0, 20, 0, 40, 64, 64), 0, 30);
        Show();
        // The press coordinates are 0,0 on purpose; only the move before the press decides where
        // it lands.
        const std::string held = std::to_string(c.button) + ",0,0";
        // 200,200 is over no window, and 5,35 is over "other", which spans 0..50 by 30..50.
        Frame({{"move", c.pressAt}, {"down", held.c_str()}});
        Frame({{"move", "5,5"}});
        EXPECT_TRUE(screen->IsButtonHeld()) << c.label;
        EXPECT_EQ(Frame({{"up", held.c_str()}}), (Events{"mouse_up:b"})) << c.label;
        // After the release the button is lit, not normal, because the cursor is still over it.
        EXPECT_EQ(b->GetState(), CKButton::kLit) << c.label;
        EXPECT_FALSE(screen->IsButtonHeld()) << c.label;
    }
}

// A lock in the middle of a press drops the hover but not the press, and a
// mouse command of no known name ("cancel" among them) changes nothing: the
// release, over the window hovered again, reaches it.
TEST_F(UiInterface, APressOutlivesALockAndUnknownCommandsAndItsReleaseReachesTheHoveredWindow) {
    for (const char* road : {"unknown command", "lock"}) {
        Renew();
        auto* b = static_cast<CKButton*>(Add(new CKButton("b", 50, 20, 0, 0, 0, 20, 0, 40, 64, 64), 0, 0));
        Show();
        Frame({{"move", "5,5"}, {"down", "1,5,5"}});
        ASSERT_EQ(b->GetState(), CKButton::kPressed) << road;
        if (std::string(road) == "lock") {
            // The lock resets the pressed button to normal and drops the hover, but the press
            // stays held.
            screen->SetLocked(true);
            EXPECT_EQ(b->GetState(), CKButton::kNormal) << road;
            EXPECT_EQ(screen->GetHoveredWindow(), nullptr) << road;
            screen->SetLocked(false);
            // After unlocking, a move hovers the button again so that the release can reach it.
            EXPECT_EQ(Frame({{"move", "6,5"}}), (Events{"mouse_over:b"})) << road;
        } else {
            // Neither "cancel" nor "drag" is a known name, so both leave the press and the button
            // state untouched.
            EXPECT_EQ(Frame({{"cancel", ""}, {"drag", "0,6,5"}}), (Events{})) << road;
            EXPECT_EQ(b->GetState(), CKButton::kPressed) << road;
        }
        EXPECT_TRUE(screen->IsButtonHeld()) << road;
        EXPECT_EQ(Frame({{"up", "1,6,5"}}), (Events{"mouse_up:b"})) << road;
        EXPECT_FALSE(screen->IsButtonHeld()) << road;
    }
}

TEST_F(UiInterface, GetWindowIsCaseSensitive) {
    CKWindow* play = Add(new CKWindow("play", 1, 1, 0, 0, 1, 1), 0, 0);
    EXPECT_EQ(screen->GetWindow("play"), play);
    // Lookup compares names exactly, and an unknown name gives null.
    EXPECT_EQ(screen->GetWindow("Play"), nullptr);
    EXPECT_EQ(screen->GetWindow("none"), nullptr);
}

TEST_F(UiInterface, TransferHandsOverWindowsAndCursors) {
    auto* definition = new CKInterface();
    auto* w = new CKWindow("w", 1, 1, 0, 0, 1, 1);
    definition->AddWindow(w);
    auto* arrow = new CKWindow("normal", 16, 16, 0, 0, 16, 16);
    definition->AddCursor(arrow);
    Add(new CKWindow("first", 1, 1, 0, 0, 1, 1), 0, 0);
    AddCursor("normal");  // the definition's cursor of that name wins
    screen->SetCursor("normal");
    // TransferTo appends the definition's windows after the screen's own, replaces a cursor of the
    // same name and points the current cursor at the replacement. The definition can then be
    // deleted while its windows live on in the screen.
    definition->TransferTo(screen);
    delete definition;
    ASSERT_EQ(screen->GetWindows().size(), 2u);
    EXPECT_EQ(screen->GetWindows()[1], w);
    EXPECT_EQ(screen->GetWindow("w"), w);
    EXPECT_EQ(screen->GetCursors().at("normal"), arrow);
    EXPECT_EQ(screen->GetCurrentCursor(), arrow);
    screen->SetVisible(true);
    Frame({{"move", "3,4"}});
    // The transferred cursor is the one that follows the mouse.
    EXPECT_EQ(arrow->GetX(), 3);
}

TEST_F(UiInterface, ReplacedCursorIsDeleted) {
    // The sanitizer build reports the first cursor as leaked otherwise.
    AddCursor("normal");
    // A second cursor of the same name replaces the first and deletes it, leaving one entry.
    CKWindow* second = AddCursor("normal");
    EXPECT_EQ(screen->GetCursors().size(), 1u);
    EXPECT_EQ(screen->GetCursors().at("normal"), second);
    // Adding the window already stored under that name must not delete it.
    screen->AddCursor(second);  // the same window again is kept
    EXPECT_EQ(screen->GetCursors().at("normal"), second);
}

TEST_F(UiInterface, UpdateSkipsSlotsEmptiedByDeleteWindows) {
    Add(new CKWindow("a", 10, 10, 0, 0, 16, 16), 0, 0);
    Show();
    Frame({{"move", "5,5"}});
    // DeleteWindows frees the windows but leaves their slots as null and clears the current
    // cursor. Update and GetWindow must skip those empty slots.
    screen->DeleteWindows();
    EXPECT_EQ(screen->GetWindows().size(), 1u);
    EXPECT_EQ(screen->GetWindows()[0], nullptr);
    EXPECT_EQ(screen->GetCurrentCursor(), nullptr);
    // With only an empty slot, input neither crashes nor posts events.
    EXPECT_EQ(Frame({{"move", "6,6"}, {"down", "0,6,6"}}), (Events{}));
    EXPECT_EQ(screen->GetWindow("a"), nullptr);
}

}  // namespace
