// CKInput on the real devices with X input from xdotool: a key press, a
// mouse move, clicks and the wheel arrive as "keyboard" and "mouse"
// commands, input survives the window losing and regaining the focus, and a
// button let go over another window meanwhile is released when the focus
// comes back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KFrameClock.h"
#include "engine/input/KInput.h"
#include "platform/system/Win32Window.h"
#include "tests/platform/XTestSupport.h"


namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

HWND g_MainWindow = nullptr;  // the one whose activation the shell follows

LRESULT ShellLikeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_ACTIVATE && h == g_MainWindow) {
        g_AppActive = w ? 1 : 0;
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

bool Has(const Records& r, const std::string& name, const std::string& param) {
    for (const auto& [n, p] : r)
        if (n == name && p == param) return true;
    return false;
}

class KInputDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xtest::HaveDisplay()) GTEST_SKIP() << "no X display";
        g_Config = ConfigBlock();
        g_Config.ScreenWidth = 640;
        g_Config.ScreenHeight = 480;
        g_Config.Mouse = 0.5f;
        g_AppActive = 1;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ShellLikeProc;
        wc.lpszClassName = "QuillmarWindowClass";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        m_Window = Make();
        ASSERT_NE(m_Window, nullptr);
        g_MainWindow = m_Window;
        ASSERT_TRUE(xtest::Focus(PlatformGetSDLWindow(m_Window)));
        ASSERT_EQ(m_Input.Init(nullptr, m_Window), S_OK);
        ASSERT_EQ(m_Input.LoadActions(QM_SOURCE_DIR "/data/quillmar.act"), S_OK);
        // Every event of the focus and the pointer grab in the queue, read
        // (a frame dispatches one window message), then start clean.
        Frame();
        xtest::Sync(PlatformGetSDLWindow(m_Window));
        for (int i = 0; i < 20; ++i) Frame();
        m_Input.SetMousePosition(100, 100);
    }
    void TearDown() override {
        m_Input.Release();
        for (HWND h : m_Windows)
            if (PlatformGetSDLWindow(h)) DestroyWindow(h);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
        g_CommandManager.Update();
        g_AppActive = 1;
    }
    HWND Make() {
        HWND h = CreateWindowExA(0, "QuillmarWindowClass", "Astral Heron", 0x90CF0000u,
                                 CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr, nullptr,
                                 nullptr, nullptr);
        if (h) m_Windows.push_back(h);
        return h;
    }
    // One frame as the game runs it: a window message, the input, expiry.
    HRESULT Frame() {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        const HRESULT hr = m_Input.Update();
        m_Mouse.clear();
        m_Keyboard.clear();
        if (auto* l = g_CommandManager.GetCommands("mouse"))
            for (const CommandRecord& r : *l) m_Mouse.emplace_back(r.name, r.param);
        if (auto* l = g_CommandManager.GetCommands("keyboard"))
            for (const CommandRecord& r : *l) m_Keyboard.emplace_back(r.name, r.param);
        g_CommandManager.Update();
        return hr;
    }
    bool FramesUntil(const std::function<bool()>& done) {
        return xtest::WaitFor([this] { Frame(); }, done);
    }
    std::string Position() {
        int x, y;
        m_Input.GetMousePosition(&x, &y);
        return std::to_string(x) + "," + std::to_string(y);
    }

    CKInput m_Input;
    HWND m_Window = nullptr;
    std::vector<HWND> m_Windows;
    Records m_Mouse, m_Keyboard;
};

TEST_F(KInputDisplay, HeldKeyPostsItsActionUntilReleased) {
    ASSERT_TRUE(xtest::Xdotool("keydown Left"));
    EXPECT_TRUE(FramesUntil([&] { return Has(m_Keyboard, "left", "down"); }));
    Frame();
    EXPECT_TRUE(Has(m_Keyboard, "left", "down"));  // again in the next frame
    EXPECT_TRUE(m_Input.IsKeyDown(203));
    ASSERT_TRUE(xtest::Xdotool("keyup Left"));
    EXPECT_TRUE(FramesUntil([&] { return Has(m_Keyboard, "left", "up"); }));
    Frame();
    EXPECT_TRUE(m_Keyboard.empty());

    ASSERT_TRUE(xtest::Xdotool("keydown Escape"));
    EXPECT_TRUE(FramesUntil([&] { return Has(m_Keyboard, "esc", "down"); }));
    ASSERT_TRUE(xtest::Xdotool("keyup Escape"));
    EXPECT_TRUE(FramesUntil([&] { return Has(m_Keyboard, "esc", "up"); }));
}

TEST_F(KInputDisplay, MouseMoveClickAndWheel) {
    ASSERT_TRUE(xtest::Xdotool("mousemove_relative -- 40 20"));
    ASSERT_TRUE(FramesUntil([&] { return !m_Mouse.empty(); }));
    // Motion is relative and scaled by 1.5: the cursor went right and down.
    int x, y;
    m_Input.GetMousePosition(&x, &y);
    EXPECT_GT(x, 100);
    EXPECT_GT(y, 100);
    EXPECT_TRUE(Has(m_Mouse, "move", Position()));

    ASSERT_TRUE(xtest::Xdotool("mousedown 1"));
    ASSERT_TRUE(FramesUntil([&] { return Has(m_Mouse, "down", "0," + Position()); }));
    Frame();
    EXPECT_TRUE(Has(m_Mouse, "down", "0," + Position()));  // held: again
    ASSERT_TRUE(xtest::Xdotool("mouseup 1"));
    EXPECT_TRUE(FramesUntil([&] { return Has(m_Mouse, "up", "0," + Position()); }));

    ASSERT_TRUE(xtest::Xdotool("mousedown 3"));
    ASSERT_TRUE(FramesUntil([&] { return Has(m_Mouse, "down", "1," + Position()); }));
    Frame();
    EXPECT_FALSE(Has(m_Mouse, "down", "1," + Position()));  // once only
    ASSERT_TRUE(xtest::Xdotool("mouseup 3"));
    EXPECT_TRUE(FramesUntil([&] { return Has(m_Mouse, "up", "1," + Position()); }));

    ASSERT_TRUE(xtest::Xdotool("click 4"));
    EXPECT_TRUE(FramesUntil([&] { return Has(m_Mouse, "wheel", "120"); }));
    ASSERT_TRUE(xtest::Xdotool("click 5"));
    EXPECT_TRUE(FramesUntil([&] { return Has(m_Mouse, "wheel", "-120"); }));
}

TEST_F(KInputDisplay, FocusLostAndRegained) {
    HWND other = Make();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(xtest::Focus(PlatformGetSDLWindow(other)));
    // The input notices the loss: a failed frame, or the window procedure
    // marking the application inactive.
    bool lost = false;
    EXPECT_TRUE(FramesUntil([&] {
        if (FAILED(m_Input.Update())) lost = true;
        return lost || g_AppActive == 0;
    }));
    FramesUntil([&] { return g_AppActive == 0; });
    EXPECT_EQ(g_AppActive, 0);
    EXPECT_EQ(Frame(), S_OK);  // inactive: nothing is read
    EXPECT_TRUE(m_Mouse.empty() && m_Keyboard.empty());

    ASSERT_TRUE(xtest::Focus(PlatformGetSDLWindow(m_Window)));
    ASSERT_TRUE(FramesUntil([&] { return g_AppActive == 1; }));
    ASSERT_TRUE(xtest::Xdotool("keydown Right"));
    EXPECT_TRUE(FramesUntil([&] { return Has(m_Keyboard, "right", "down"); }));
    ASSERT_TRUE(xtest::Xdotool("keyup Right"));
    EXPECT_TRUE(FramesUntil([&] { return Has(m_Keyboard, "right", "up"); }));
}

}  // namespace

namespace {

bool HasName(const Records& r, const std::string& name, const std::string& paramStart = "") {
    for (const auto& [n, p] : r)
        if (n == name && p.rfind(paramStart, 0) == 0) return true;
    return false;
}

// The button pressed here and let go over another window: its "up" comes
// once the focus is back, in the first frame that reads the mouse, and
// never while the button was still held.
TEST_F(KInputDisplay, APressLetGoOverAnotherWindowIsReleasedWhenTheFocusComesBack) {
    ASSERT_TRUE(xtest::Xdotool("mousedown 1"));
    ASSERT_TRUE(FramesUntil([&] { return HasName(m_Mouse, "down", "0,"); }));
    HWND other = Make();
    ASSERT_NE(other, nullptr);
    bool releasedEarly = false, unknown = false;
    auto watch = [&] {
        for (const auto& [n, p] : m_Mouse) unknown = unknown || (n != "down" && n != "up" && n != "move" && n != "wheel");
    };
    ASSERT_TRUE(xtest::Focus(PlatformGetSDLWindow(other)));
    ASSERT_TRUE(FramesUntil([&] {
        watch();
        releasedEarly = releasedEarly || HasName(m_Mouse, "up", "0,");
        return g_AppActive == 0;
    }));
    ASSERT_TRUE(xtest::Xdotool("mouseup 1"));
    xtest::Sync(PlatformGetSDLWindow(other));
    EXPECT_FALSE(releasedEarly);
    EXPECT_TRUE(m_Input.IsLeftButtonDown());  // kept while inactive

    ASSERT_TRUE(xtest::Focus(PlatformGetSDLWindow(m_Window)));
    HRESULT read = E_FAIL;
    ASSERT_TRUE(xtest::WaitFor(
        [&] {
            read = Frame();
            watch();
        },
        [&] { return g_AppActive == 1 && read == S_OK; }));
    EXPECT_TRUE(HasName(m_Mouse, "up", "0,"));
    for (int i = 0; i < 10; ++i) {
        Frame();
        watch();
    }
    EXPECT_FALSE(unknown);
    EXPECT_FALSE(m_Input.IsLeftButtonDown());
    // A click made now is read as one.
    ASSERT_TRUE(xtest::Xdotool("mousedown 1"));
    EXPECT_TRUE(FramesUntil([&] { return HasName(m_Mouse, "down", "0,"); }));
    ASSERT_TRUE(xtest::Xdotool("mouseup 1"));
    EXPECT_TRUE(FramesUntil([&] { return HasName(m_Mouse, "up", "0,"); }));
}

}  // namespace
