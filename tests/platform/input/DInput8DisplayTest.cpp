// The DirectInput keyboard and mouse on a real X server with input from
// xdotool: key states by key code, relative and absolute motion, wheel and buttons, the
// notification event, and the answers when the window loses the focus.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>

#include <vector>

#include "platform/input/DInput8.h"
#include "platform/input/SystemPointer.h"
#include "platform/system/Win32Window.h"
#include "tests/platform/TestWindow.h"
#include "tests/platform/XTestSupport.h"

namespace {

class DInput8Display : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown still runs after a skip or a failed ASSERT here, which is why every member
        // starts null and TearDown checks each one before releasing it.
        if (!xtest::HaveDisplay()) GTEST_SKIP() << "no X display";
        m_Window = Make();
        ASSERT_NE(m_Window, nullptr);
        ASSERT_TRUE(xtest::Focus(PlatformGetSDLWindow(m_Window)));
        // The focus reaches the window only later, so events are pumped until it counts as active;
        // before that the foreground acquisitions below would be refused, as
        // FocusLossLosesInputUntilReacquired shows with DIERR_OTHERAPPHASPRIO.
        ASSERT_TRUE(xtest::WaitFor([] { PlatformPumpEvents(); },
                                   [this] { return PlatformIsWindowActive(m_Window); }));

        void* out = nullptr;
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr),
                  DI_OK);
        m_DI = static_cast<IDirectInput8A*>(out);
        ASSERT_EQ(m_DI->CreateDevice(GUID_SysKeyboard, &m_Keyboard, nullptr), DI_OK);
        ASSERT_EQ(m_Keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        // The keyboard is acquired non-exclusively and the mouse exclusively, both for the
        // foreground only.
        ASSERT_EQ(m_Keyboard->SetCooperativeLevel(m_Window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(m_Keyboard->Acquire(), DI_OK);
        ASSERT_EQ(m_DI->CreateDevice(GUID_SysMouse, &m_Mouse, nullptr), DI_OK);
        ASSERT_EQ(m_Mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
        ASSERT_EQ(m_Mouse->SetCooperativeLevel(m_Window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        // An auto-reset event, created unsignalled; tests reset it again just before the motion
        // whose signal they check, so a signal left over from set-up cannot pass for one.
        m_Event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        // The event is given before Acquire because an acquired device refuses
        // SetEventNotification with DIERR_ACQUIRED.
        ASSERT_EQ(m_Mouse->SetEventNotification(m_Event), DI_OK);
        ASSERT_EQ(m_Mouse->Acquire(), DI_OK);
        // Acquiring the mouse exclusively puts SDL in relative mouse mode; losing the focus takes
        // it out again, as FocusLossLosesInputUntilReacquired checks.
        EXPECT_TRUE(SDL_GetRelativeMouseMode());
        // The grab in place: a probe's motion reaches the device. Then
        // whatever the grab and the probe produced is read away.
        ASSERT_TRUE(xtest::Xdotool("mousemove_relative -- 1 0"));
        long probe = 0;
        // The probe's one pixel may come over several reads, so lX is summed until something has
        // arrived.
        ASSERT_TRUE(xtest::WaitFor([] {}, [&] { return (probe += ReadMouse().lX) != 0; }));
        xtest::Sync(PlatformGetSDLWindow(m_Window));
        ReadMouse();
    }
    void TearDown() override {
        if (m_Keyboard) m_Keyboard->Release();
        if (m_Mouse) m_Mouse->Release();
        if (m_DI) m_DI->Release();
        if (m_Event) CloseHandle(m_Event);
        // m_Windows also holds the extra windows tests made with Make; only those that still have
        // an SDL window are destroyed.
        for (HWND h : m_Windows)
            if (PlatformGetSDLWindow(h)) DestroyWindow(h);
        MSG msg;
        // Messages left for destroyed windows are dropped so that none reaches the next test.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    }
    HWND Make() {
        HWND h = testwindow::Open(320, 240, 0x90CF0000u, CW_USEDEFAULT, CW_USEDEFAULT);
        if (h) m_Windows.push_back(h);
        return h;
    }
    // The state is zeroed first, so a failed read returns no motion and no buttons; the result
    // code goes to hr only when one is given.
    DIMOUSESTATE ReadMouse(HRESULT* hr = nullptr) {
        DIMOUSESTATE s{};
        const HRESULT r = m_Mouse->GetDeviceState(sizeof(s), &s);
        if (hr) *hr = r;
        return s;
    }
    // A key is down when the high bit of its byte is set; a failed read counts as up.
    bool KeyDown(BYTE code) {
        BYTE keys[256];
        return SUCCEEDED(m_Keyboard->GetDeviceState(sizeof(keys), keys)) && (keys[code] & 0x80);
    }

    HWND m_Window = nullptr;
    std::vector<HWND> m_Windows;
    IDirectInput8A* m_DI = nullptr;
    IDirectInputDevice8A* m_Keyboard = nullptr;
    IDirectInputDevice8A* m_Mouse = nullptr;
    HANDLE m_Event = nullptr;
};

TEST_F(DInput8Display, KeyboardStateIsIndexedByKeyCode) {
    const struct { const char* key; BYTE code; } keys[] = {
        {"Left", 0xCB}, {"a", 0x1E}, {"Control_L", 0x1D}, {"KP_Enter", 0x9C}, {"Escape", 0x01},
    };
    // Each key is awaited both down and up, so a key still held cannot show in the next key's
    // check.
    for (const auto& k : keys) {
        ASSERT_TRUE(xtest::Xdotool(std::string("keydown ") + k.key));
        EXPECT_TRUE(xtest::WaitFor([] {}, [&] { return KeyDown(k.code); })) << k.key;
        ASSERT_TRUE(xtest::Xdotool(std::string("keyup ") + k.key));
        EXPECT_TRUE(xtest::WaitFor([] {}, [&] { return !KeyDown(k.code); })) << k.key;
    }
}

TEST_F(DInput8Display, MouseReportsMotionSinceTheLastRead) {
    ResetEvent(m_Event);
    ASSERT_TRUE(xtest::Xdotool("mousemove_relative -- 30 -12"));
    // Motion is summed across reads because one move may be split between them; waiting for at
    // least the target and then requiring it exactly makes any extra motion fail.
    long x = 0, y = 0;
    EXPECT_TRUE(xtest::WaitFor([] {}, [&] {
        const DIMOUSESTATE s = ReadMouse();
        x += s.lX;
        y += s.lY;
        return x >= 30 && y <= -12;
    }));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, -12);
    EXPECT_TRUE(PlatformIsEventSignalled(m_Event));
    // Read once: the next read starts from nothing.
    const DIMOUSESTATE after = ReadMouse();
    EXPECT_EQ(after.lX, 0);
    EXPECT_EQ(after.lY, 0);
}

// Pointers that report positions (a warp of the pointer, a tablet, a touch
// screen, a virtual machine) move the system pointer without relative
// motion; the mouse reports the way the pointer went, once.
TEST_F(DInput8Display, AbsolutePointerMovesReadAsMotion) {
    SDL_Window* window = PlatformGetSDLWindow(m_Window);
    int wx = 0, wy = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    SDL_GetWindowSize(window, &w, &h);
    // The window's centre in screen coordinates: a 320 by 240 window at (100, 50) has its centre
    // at (260, 170), and both moves aim for (300, 145).
    const int cx = wx + w / 2, cy = wy + h / 2;
    const unsigned long id = xtest::XWindowOf(window);
    const struct {
        const char* label;
        std::string move;  // puts the pointer 40 right of and 25 above the centre
    } moves[] = {
        {"absolute motion (XTest)", "mousemove " + std::to_string(cx + 40) + " " + std::to_string(cy - 25)},
        {"pointer warp", "mousemove --window " + std::to_string(id) + " " + std::to_string(w / 2 + 40) + " " +
                             std::to_string(h / 2 - 25)},
    };
    for (const auto& m : moves) {
        // The pointer is put at the centre and reads repeat until the system pointer is there and
        // a read brings no motion, so getting there is read away before x and y restart from zero.
        ASSERT_TRUE(xtest::Xdotool("mousemove " + std::to_string(cx) + " " + std::to_string(cy))) << m.label;
        long x = 0, y = 0;
        EXPECT_TRUE(xtest::WaitFor([] {}, [&] {
            const DIMOUSESTATE s = ReadMouse();
            x += s.lX;
            y += s.lY;
            int px = 0, py = 0;
            return PlatformQuerySystemPointer(window, &px, &py) && px == cx && py == cy && s.lX == 0 && s.lY == 0;
        })) << m.label;
        ResetEvent(m_Event);
        ASSERT_TRUE(xtest::Xdotool(m.move)) << m.label;
        x = y = 0;
        EXPECT_TRUE(xtest::WaitFor([] {}, [&] {
            const DIMOUSESTATE s = ReadMouse();
            x += s.lX;
            y += s.lY;
            return x >= 40 && y <= -25;
        })) << m.label;
        EXPECT_EQ(x, 40) << m.label;
        EXPECT_EQ(y, -25) << m.label;
        EXPECT_TRUE(PlatformIsEventSignalled(m_Event)) << m.label;
        xtest::Sync(window);  // anything more the move caused has come
        const DIMOUSESTATE after = ReadMouse();
        EXPECT_EQ(after.lX, 0) << m.label;
        EXPECT_EQ(after.lY, 0) << m.label;
    }
    // Relative motion moves the system pointer too, and counts once.
    ASSERT_TRUE(xtest::Xdotool("mousemove_relative -- -30 12"));
    long x = 0, y = 0;
    EXPECT_TRUE(xtest::WaitFor([] {}, [&] {
        const DIMOUSESTATE s = ReadMouse();
        x += s.lX;
        y += s.lY;
        return x <= -30 && y >= 12;
    }));
    xtest::Sync(window);
    // A last read after the sync is added to x, so motion counted twice would show as -60 instead
    // of -30.
    x += ReadMouse().lX;
    EXPECT_EQ(x, -30);
    EXPECT_EQ(y, 12);
}

// X buttons 4 and 5 are the wheel up and down: two notches up add up to 240, one down to -120.
TEST_F(DInput8Display, WheelCountsNotchesOf120) {
    ASSERT_TRUE(xtest::Xdotool("click 4 click 4"));
    long z = 0;
    EXPECT_TRUE(xtest::WaitFor([] {}, [&] {
        z += ReadMouse().lZ;
        return z >= 240;
    }));
    EXPECT_EQ(z, 240);
    ASSERT_TRUE(xtest::Xdotool("click 5"));
    z = 0;
    EXPECT_TRUE(xtest::WaitFor([] {}, [&] {
        z += ReadMouse().lZ;
        return z != 0;
    }));
    EXPECT_EQ(z, -120);
}

TEST_F(DInput8Display, ButtonsAreLeftRightMiddle) {
    // X numbers left, middle and right as 1, 2, 3, while DirectInput's indices are left 0, right
    // 1, middle 2; each press must set its own button and no other.
    const struct { int xButton; int index; } buttons[] = {{1, 0}, {3, 1}, {2, 2}};
    for (const auto& b : buttons) {
        ASSERT_TRUE(xtest::Xdotool("mousedown " + std::to_string(b.xButton)));
        EXPECT_TRUE(xtest::WaitFor([] {}, [&] {
            const DIMOUSESTATE s = ReadMouse();
            for (int i = 0; i < 3; ++i)
                if (i != b.index && s.rgbButtons[i]) return false;
            return s.rgbButtons[b.index] == 0x80;
        })) << b.xButton;
        ASSERT_TRUE(xtest::Xdotool("mouseup " + std::to_string(b.xButton)));
        EXPECT_TRUE(xtest::WaitFor([] {}, [&] { return ReadMouse().rgbButtons[b.index] == 0; }));
    }
}

TEST_F(DInput8Display, AClickReleasedBeforeTheReadStillReadsAsHeldOnce) {
    // This read takes away anything pending, so the click is the only input the next reads see.
    ReadMouse();
    // Press and release reach the window together, with no read between.
    ASSERT_TRUE(xtest::Xdotool("click 1"));
    xtest::Sync(PlatformGetSDLWindow(m_Window));
    // The first read reports the button held though its release has already come; the second
    // reports it released.
    EXPECT_EQ(ReadMouse().rgbButtons[0], 0x80);
    EXPECT_EQ(ReadMouse().rgbButtons[0], 0);
}

TEST_F(DInput8Display, AKeyTappedBetweenTwoReadsStillReadsAsHeldOnce) {
    BYTE keys[256];
    ASSERT_EQ(m_Keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    bool released = false;
    // The listener watches for the SDL key-up of Escape; pumping until it has come makes sure
    // press and release were both handled before the next read, which must show key code 0x01 held
    // once.
    const int listener = PlatformAddEventListener([&](const void* e) {
        const SDL_Event& event = *static_cast<const SDL_Event*>(e);
        if (event.type == SDL_KEYUP && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) released = true;
    });
    // Press and release reach the window with no read between them.
    ASSERT_TRUE(xtest::Xdotool("key Escape"));
    EXPECT_TRUE(xtest::WaitFor([] { PlatformPumpEvents(); }, [&] { return released; }));
    PlatformRemoveEventListener(listener);
    ASSERT_EQ(m_Keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    EXPECT_EQ(keys[0x01], 0x80);
    ASSERT_EQ(m_Keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    EXPECT_EQ(keys[0x01], 0);
}

// A window of another program: its own connection to the X server, so that
// what it is sent never reaches SDL.
class ForeignWindow {
public:
    // A connection of its own and a 200 by 200 window in the screen's corner taking button and
    // structure events; XSync sends the creation and mapping to the server before the constructor
    // returns.
    ForeignWindow() {
        m_Display = XOpenDisplay(nullptr);
        if (!m_Display) return;
        m_Window = XCreateSimpleWindow(m_Display, DefaultRootWindow(m_Display), 0, 0, 200, 200, 0, 0, 0);
        XSelectInput(m_Display, m_Window, ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
        XMapRaised(m_Display, m_Window);
        XSync(m_Display, False);
    }
    ~ForeignWindow() {
        if (!m_Display) return;
        if (m_Window) XDestroyWindow(m_Display, m_Window);
        XCloseDisplay(m_Display);
    }
    // Mapping completes later, so callers wait until the window is viewable before moving the
    // pointer onto it.
    bool Viewable() const {
        XWindowAttributes a{};
        return m_Display && m_Window && XGetWindowAttributes(m_Display, m_Window, &a) && a.map_state == IsViewable;
    }
    // The pointer over it and the keyboard focus to it.
    bool Focus() const {
        const std::string id = std::to_string(m_Window);
        return xtest::Xdotool("mousemove --window " + id + " 20 20") && xtest::Xdotool("windowfocus --sync " + id);
    }

private:
    Display* m_Display = nullptr;
    ::Window m_Window = 0;
};

// A button let go over another program's window while the game has no
// focus sends the game no release: once the focus is back the button must
// not read as held, and the next press must read as one.
TEST_F(DInput8Display, AButtonReleasedWhileAnotherProgramHasTheFocusIsNotStuck) {
    // The button is pressed while the game has the focus, the focus moves to the other window, the
    // loss is awaited as DIERR_INPUTLOST, and only then is the button released, over the other
    // window.
    ForeignWindow other;
    ASSERT_TRUE(xtest::WaitFor([] {}, [&] { return other.Viewable(); }));
    ASSERT_TRUE(xtest::Xdotool("mousedown 1"));
    ASSERT_TRUE(xtest::WaitFor([] {}, [&] { return ReadMouse().rgbButtons[0] == 0x80; }));
    ASSERT_TRUE(other.Focus());
    HRESULT hr = DI_OK;
    ASSERT_TRUE(xtest::WaitFor([] {}, [&] {
        ReadMouse(&hr);
        return hr == DIERR_INPUTLOST;
    }));
    ASSERT_TRUE(xtest::Xdotool("mouseup 1"));
    ASSERT_TRUE(xtest::Focus(PlatformGetSDLWindow(m_Window)));
    // Acquire is retried because it is refused until the focus is back.
    ASSERT_TRUE(xtest::WaitFor([] {}, [&] { return m_Mouse->Acquire() == DI_OK; }));
    EXPECT_EQ(ReadMouse(&hr).rgbButtons[0], 0);
    EXPECT_EQ(hr, DI_OK);
    ASSERT_TRUE(xtest::Xdotool("mousedown 1"));
    EXPECT_TRUE(xtest::WaitFor([] {}, [&] { return ReadMouse().rgbButtons[0] == 0x80; }));
    ASSERT_TRUE(xtest::Xdotool("mouseup 1"));
    EXPECT_TRUE(xtest::WaitFor([] {}, [&] { return ReadMouse().rgbButtons[0] == 0; }));
}

TEST_F(DInput8Display, FocusLossLosesInputUntilReacquired) {
    // A second window of the game takes the focus; the first read after that gives DIERR_INPUTLOST
    // and the next DIERR_NOTACQUIRED, since the loss unacquires the device.
    HWND other = Make();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(xtest::Focus(PlatformGetSDLWindow(other)));
    HRESULT hr = DI_OK;
    ASSERT_TRUE(xtest::WaitFor([] {}, [&] {
        ReadMouse(&hr);
        return hr == DIERR_INPUTLOST;
    }));
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    ReadMouse(&hr);
    EXPECT_EQ(hr, DIERR_NOTACQUIRED);
    BYTE keys[256];
    EXPECT_EQ(m_Keyboard->GetDeviceState(256, keys), DIERR_INPUTLOST);
    EXPECT_EQ(m_Keyboard->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
    // While another window has the focus, foreground devices cannot be acquired again.
    EXPECT_EQ(m_Mouse->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(m_Keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);

    ASSERT_TRUE(xtest::Focus(PlatformGetSDLWindow(m_Window)));
    EXPECT_TRUE(xtest::WaitFor([] {}, [&] { return m_Mouse->Acquire() == DI_OK; }));
    EXPECT_EQ(m_Keyboard->Acquire(), DI_OK);
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    ReadMouse(&hr);
    EXPECT_EQ(hr, DI_OK);
    ASSERT_TRUE(xtest::Xdotool("keydown space"));
    EXPECT_TRUE(xtest::WaitFor([] {}, [&] { return KeyDown(0x39); }));
    // The key is released so that nothing stays held after the test.
    ASSERT_TRUE(xtest::Xdotool("keyup space"));
}

}  // namespace
