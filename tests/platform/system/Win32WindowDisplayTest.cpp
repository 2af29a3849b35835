// The window and message pump on a real X server, fed with X input from
// xdotool: creation at the client size, activation, typed characters, the
// close-destroy-quit sequence and one message per PeekMessageA.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/system/Win32Window.h"
#include "tests/platform/XTestSupport.h"

namespace {

// Filled by RecordingProc in dispatch order. SetUp and several tests clear it, so the counts and
// indices they check cover only messages since the last clear.
std::vector<MSG> g_Seen;  // every message that reached the procedure

// Every message is recorded before it is handled. WM_DESTROY posts the quit message and returns 0;
// the WM_QUIT that CloseDestroysTheWindowAndQuits waits for comes from here. Everything else goes
// on to DefWindowProcA.
LRESULT RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    MSG rec{};
    rec.hwnd = h;
    rec.message = m;
    rec.wParam = w;
    rec.lParam = l;
    g_Seen.push_back(rec);
    if (m == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

// Style words handed to CreateWindowExA. The tests below show what each one yields: kWindowed
// gives a shown, resizable, non-fullscreen OpenGL window, and kFullScreen gives a fullscreen,
// non-resizable one.
constexpr DWORD kWindowed = 0x90CF0000u;
constexpr DWORD kFullScreen = 0x90000000u;

class Win32WindowDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body. TearDown still runs, with an empty
        // m_Windows.
        if (!xtest::HaveDisplay()) GTEST_SKIP() << "no X display";
        g_Seen.clear();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
        wc.lpfnWndProc = RecordingProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = "TestWindowClass";
        // The same class name is registered again for every test. This works because a repeated
        // registration returns the existing atom rather than 0.
        ASSERT_NE(RegisterClassExA(&wc), 0);
    }
    void TearDown() override {
        // Only windows that still have an SDL window are destroyed. A window the test has already
        // closed maps to none, so it is not destroyed a second time.
        for (HWND h : m_Windows)
            if (PlatformGetSDLWindow(h)) DestroyWindow(h);
        MSG msg;
        // Drains every queued message, including a WM_QUIT posted by the destroys above, so the
        // next test starts with an empty queue.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    }
    HWND Make(DWORD style, int w = 640, int h = 480) {
        // The w and h passed here are checked later as the client size, not the outer frame.
        HWND hwnd = CreateWindowExA(0, "TestWindowClass", "Astral Heron", style, CW_USEDEFAULT,
                                    CW_USEDEFAULT, w, h, nullptr, nullptr, nullptr, nullptr);
        if (hwnd) m_Windows.push_back(hwnd);
        return hwnd;
    }
    // One frame of the shell: at most one message taken and dispatched.
    static bool PumpOne(MSG* out = nullptr) {
        MSG msg{};
        // Returns false only when the queue is empty, so `while (PumpOne())` drains it. WM_QUIT is
        // handed back but never dispatched, and it still counts as true.
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
        if (out) *out = msg;
        if (msg.message == WM_QUIT) return true;
        // Runs on each message as a shell loop does. The key tests expect WM_CHAR to arrive
        // between each key's WM_KEYDOWN and WM_KEYUP.
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        return true;
    }
    // Matches on message and wParam only, never on the window. Any record since the last clear
    // counts.
    static bool Seen(UINT message, WPARAM wParam) {
        for (const MSG& m : g_Seen)
            if (m.message == message && m.wParam == wParam) return true;
        return false;
    }
    bool Activate(HWND h) {
        if (!xtest::Focus(PlatformGetSDLWindow(h))) return false;
        // Pumps one message per round until some WA_ACTIVE activation is recorded. Because Seen
        // ignores the window, an activation recorded at creation already satisfies this once Focus
        // succeeds.
        return xtest::WaitFor([] { PumpOne(); }, [] { return Seen(WM_ACTIVATE, WA_ACTIVE); });
    }
    // Every window Make created, in creation order. Entries are never removed, even when a window
    // is destroyed.
    std::vector<HWND> m_Windows;
};

TEST_F(Win32WindowDisplay, WindowedStyleGivesAResizableGLWindowOfTheClientSize) {
    HWND h = Make(kWindowed, 640, 480);
    ASSERT_NE(h, nullptr);
    // Created, then activated as it is shown.
    ASSERT_EQ(g_Seen.size(), 2u);
    EXPECT_EQ(g_Seen[0].message, WM_CREATE);
    EXPECT_EQ(g_Seen[1].message, WM_ACTIVATE);
    EXPECT_EQ(g_Seen[1].wParam, WA_ACTIVE);
    EXPECT_TRUE(PlatformIsWindowActive(h));
    SDL_Window* sdl = PlatformGetSDLWindow(h);
    ASSERT_NE(sdl, nullptr);
    int w = 0, hgt = 0;
    SDL_GetWindowSize(sdl, &w, &hgt);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(hgt, 480);
    RECT rc{};
    ASSERT_TRUE(GetClientRect(h, &rc));
    EXPECT_EQ(rc.right - rc.left, 640);
    EXPECT_EQ(rc.bottom - rc.top, 480);
    const Uint32 flags = SDL_GetWindowFlags(sdl);
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);

    // The graphics layer's context fits on it.
    SDL_GLContext gl = SDL_GL_CreateContext(sdl);
    ASSERT_NE(gl, nullptr) << SDL_GetError();
    int major = 0, minor = 0, profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    // The version is compared as major*10+minor: 3.3 gives 33 and 4.1 gives 41, so any context of
    // 3.3 or later passes.
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_DeleteContext(gl);
}

TEST_F(Win32WindowDisplay, PopupWithoutCaptionIsFullScreen) {
    HWND h = Make(kFullScreen, 640, 480);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(PlatformGetSDLWindow(h)) & SDL_WINDOW_FULLSCREEN);
    EXPECT_FALSE(SDL_GetWindowFlags(PlatformGetSDLWindow(h)) & SDL_WINDOW_RESIZABLE);
}

TEST_F(Win32WindowDisplay, HiddenWithoutVisibleStyle) {
    // No visible style is in this style word, so the window is created hidden.
    HWND h = Make(WS_POPUP | WS_CAPTION, 320, 200);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(PlatformGetSDLWindow(h)) & SDL_WINDOW_HIDDEN);
}

TEST_F(Win32WindowDisplay, TypedKeysArriveInOrderOneMessagePerCall) {
    HWND h = Make(kWindowed);
    ASSERT_NE(h, nullptr);
    int keyEvents = 0;
    // Counts the raw SDL key-down events next to the messages. The id is kept so the listener can
    // be removed before the comparison.
    const int listener = PlatformAddEventListener([&](const void* e) {
        if (static_cast<const SDL_Event*>(e)->type == SDL_KEYDOWN) ++keyEvents;
    });
    ASSERT_TRUE(Activate(h));
    while (PumpOne()) {}
    // Drains what activation left behind, then clears the record so only the typed keys' messages
    // remain.
    g_Seen.clear();

    ASSERT_TRUE(xtest::Xdotool("type --delay 30 ab"));
    // Every X event has arrived, so that several wait in the queue together.
    xtest::Sync(PlatformGetSDLWindow(h));
    PlatformPumpEvents();
    std::vector<MSG> taken;
    MSG msg;
    while (PumpOne(&msg)) taken.push_back(msg);
    PlatformRemoveEventListener(listener);

    // Each call handed out exactly the one message it dispatched.
    ASSERT_EQ(taken.size(), g_Seen.size());
    std::vector<std::pair<UINT, WPARAM>> keys;
    for (const MSG& m : taken)
        if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_CHAR)
            keys.emplace_back(m.message, m.wParam);
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'},
        {WM_KEYDOWN, 'B'}, {WM_CHAR, 'b'}, {WM_KEYUP, 'B'},
    };
    EXPECT_EQ(keys, expected);
    // Only the two key presses, a and b, are SDL key-downs, even though each one yields three
    // messages.
    EXPECT_EQ(keyEvents, 2);
    for (const MSG& m : taken) EXPECT_EQ(m.hwnd, h);
}

TEST_F(Win32WindowDisplay, ControlKeysGiveTheirCharacters) {
    HWND h = Make(kWindowed);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(Activate(h));
    while (PumpOne()) {}
    g_Seen.clear();
    ASSERT_TRUE(xtest::Xdotool("key --delay 30 x Return BackSpace Escape Tab"));
    std::vector<WPARAM> chars;
    xtest::WaitFor([] { PumpOne(); }, [&] {
        // Rebuilt from scratch each round because g_Seen keeps growing. The wait's result is not
        // asserted, so a timeout shows up as the comparison below failing.
        chars.clear();
        for (const MSG& m : g_Seen)
            if (m.message == WM_CHAR) chars.push_back(m.wParam);
        return chars.size() >= 5;
    });
    // Return, BackSpace, Escape and Tab give the ASCII control codes 13, 8, 27 and 9.
    EXPECT_EQ(chars, (std::vector<WPARAM>{'x', 13, 8, 27, 9}));
}

TEST_F(Win32WindowDisplay, ActivationIsReportedOnlyWhenItChanges) {
    HWND a = Make(kWindowed, 320, 240);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(xtest::Focus(PlatformGetSDLWindow(a)));
    xtest::Sync(PlatformGetSDLWindow(a));  // every event the focus caused has come
    while (PumpOne()) {}
    int activations = 0;
    for (const MSG& m : g_Seen)
        if (m.message == WM_ACTIVATE) ++activations;
    EXPECT_EQ(activations, 1);  // the one at creation; the focus changed nothing
}

TEST_F(Win32WindowDisplay, FocusMovingAwayDeactivates) {
    HWND a = Make(kWindowed, 320, 240);
    HWND b = Make(kWindowed, 320, 240);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(Activate(a));
    // Cleared after a is active, so the match below can only come from focus moving to b.
    g_Seen.clear();
    ASSERT_TRUE(xtest::Focus(PlatformGetSDLWindow(b)));
    EXPECT_TRUE(xtest::WaitFor([] { PumpOne(); }, [&] {
        for (const MSG& m : g_Seen)
            if (m.hwnd == a && m.message == WM_ACTIVATE && m.wParam == WA_INACTIVE) return true;
        return false;
    }));
}

TEST_F(Win32WindowDisplay, CloseDestroysTheWindowAndQuits) {
    HWND h = Make(kWindowed);
    ASSERT_NE(h, nullptr);
    while (PumpOne()) {}
    g_Seen.clear();
    ASSERT_TRUE(xtest::RequestClose(PlatformGetSDLWindow(h)));
    bool quit = false;
    ASSERT_TRUE(xtest::WaitFor(
        [&] {
            MSG m{};
            if (PumpOne(&m) && m.message == WM_QUIT) quit = true;
        },
        [&] { return quit; }));
    // WM_CLOSE went to the procedure, its default handling destroyed the
    // window, and the quit came after.
    ASSERT_GE(g_Seen.size(), 2u);
    // Both indices start at size(), meaning not found. close keeps the first WM_CLOSE and destroy
    // the last WM_DESTROY, so a missing message leaves its index at size() and fails the checks
    // below.
    size_t close = g_Seen.size(), destroy = g_Seen.size();
    for (size_t i = 0; i < g_Seen.size(); ++i) {
        if (g_Seen[i].message == WM_CLOSE && close == g_Seen.size()) close = i;
        if (g_Seen[i].message == WM_DESTROY) destroy = i;
    }
    EXPECT_LT(close, destroy);
    EXPECT_LT(destroy, g_Seen.size());
    // A destroyed handle maps to no SDL window, which is also how TearDown knows to skip it.
    EXPECT_EQ(PlatformGetSDLWindow(h), nullptr);
    MSG m{};
    // WM_QUIT was taken once and nothing else is left queued.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32WindowDisplay, ShowCursorFollowsTheCounter) {
    ASSERT_NE(Make(kWindowed), nullptr);
    // The cursor follows a counter: one FALSE then one TRUE brings the counter back to where it
    // started, and the cursor is shown again.
    ShowCursor(FALSE);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    ShowCursor(TRUE);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
