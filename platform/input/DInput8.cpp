// DirectInput 8 keyboard and mouse on SDL2.
//
// Each device listens to the SDL events that the message pump takes (the
// pump offers every event to the listeners first): the mouse sums motion
// and wheel between reads and follows its buttons; a key or button pressed
// and released again between two reads reads as held once, so a tap during
// a long frame is not lost; both devices drop their acquisition when their
// window loses the focus and answer the next read with DIERR_INPUTLOST, as
// DirectInput does for foreground devices.
//
// A pointer that reports absolute positions (a warp of the pointer, a
// tablet, a touch screen, the pointer of a virtual machine or a remote
// desktop) sends no relative motion at all while the mouse is captured; it
// only moves the system pointer. The mouse therefore also reads the system
// pointer at each read and, when no relative motion came since the last
// one, reports how far the pointer went, as DirectInput turns absolute
// pointer input into relative motion. The same reading tells which buttons
// are held, which the events alone get wrong once a release went to
// another window.
#include "platform/input/DInput8.h"

#include <SDL.h>

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstring>
#include <set>

#include "platform/input/SystemPointer.h"
#include "platform/system/DXErr.h"
#include "platform/system/RefCounted.h"
#include "platform/system/Win32Window.h"

const IID IID_IDirectInput8A = {0x51A3C7E1, 0x2B44, 0x4D0A, {0x9E, 0x31, 0x51, 0x4B, 0x80, 0x08, 0x00, 0x01}};
const GUID GUID_SysKeyboard = {0x51A3C7E2, 0x2B44, 0x4D0A, {0x9E, 0x31, 0x51, 0x4B, 0x80, 0x08, 0x00, 0x02}};
const GUID GUID_SysMouse = {0x51A3C7E3, 0x2B44, 0x4D0A, {0x9E, 0x31, 0x51, 0x4B, 0x80, 0x08, 0x00, 0x03}};
const GUID DIPROP_BUFFERSIZE = {0x51A3C7E4, 0x2B44, 0x4D0A, {0x9E, 0x31, 0x51, 0x4B, 0x80, 0x08, 0x00, 0x04}};
const GUID DIPROP_AXISMODE = {0x51A3C7E5, 0x2B44, 0x4D0A, {0x9E, 0x31, 0x51, 0x4B, 0x80, 0x08, 0x00, 0x05}};

const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 256};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIMOUSESTATE)};

namespace {

const DXErrorInfo kInputErrors[] = {
    {DIERR_INPUTLOST, "DIERR_INPUTLOST",
     "Access to the input device has been lost. It must be reacquired."},
    {DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED",
     "The operation cannot be performed unless the device is acquired."},
    {DIERR_OTHERAPPHASPRIO, "DIERR_OTHERAPPHASPRIO",
     "Another application has a higher priority level, preventing this call from succeeding."},
    {DIERR_NOTINITIALIZED, "DIERR_NOTINITIALIZED", "This object has not been initialized."},
    {DIERR_ACQUIRED, "DIERR_ACQUIRED", "The operation cannot be performed while the device is acquired."},
    {DIERR_DEVICENOTREG, "DIERR_DEVICENOTREG", "The device or device instance is not registered with DirectInput."},
    {DIERR_OLDDIRECTINPUTVERSION, "DIERR_OLDDIRECTINPUTVERSION",
     "The application requires a newer version of DirectInput."},
    {DIERR_BETADIRECTINPUTVERSION, "DIERR_BETADIRECTINPUTVERSION",
     "The application was written for an unsupported prerelease version of DirectInput."},
    {DIERR_HANDLE, "DIERR_HANDLE", "The handle is not valid."},
};

const DXErrorRegistrar g_ErrorRegistrar(kInputErrors);

// SDL scancode -> DirectInput key code (the PC set-1 scancode, extended keys
// with the top bit). Where two SDL keys share a code the first is the one
// the reverse lookup gives.
struct KeyMapping {
    SDL_Scancode scancode;
    BYTE code;
};
const KeyMapping kKeyMap[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // Kana (katakana/hiragana)
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // Ro / Brazilian "/?"
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // Convert (henkan)
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // NoConvert (muhenkan)
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // Yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90},  // shares its code with the Japanese circumflex key
    {SDL_SCANCODE_LANG5, 0x94},      // Kanji (zenkaku/hankaku)
    {SDL_SCANCODE_STOP, 0x95}, {SDL_SCANCODE_AUDIONEXT, 0x99}, {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_CALCULATOR, 0xA1},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2}, {SDL_SCANCODE_AUDIOSTOP, 0xA4}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0}, {SDL_SCANCODE_AC_HOME, 0xB2}, {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SYSREQ, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE}, {SDL_SCANCODE_SLEEP, 0xDF}, {SDL_SCANCODE_AC_SEARCH, 0xE5},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6}, {SDL_SCANCODE_AC_REFRESH, 0xE7}, {SDL_SCANCODE_AC_STOP, 0xE8},
    {SDL_SCANCODE_AC_FORWARD, 0xE9}, {SDL_SCANCODE_AC_BACK, 0xEA}, {SDL_SCANCODE_COMPUTER, 0xEB},
    {SDL_SCANCODE_MAIL, 0xEC}, {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// Events made by CreateEventA; a handle is valid while it is in the set.
struct EventObject {
    bool manualReset = false;
    bool signalled = false;
};
std::set<EventObject*>& Events() {
    static std::set<EventObject*> events;
    return events;
}
EventObject* AsEvent(HANDLE h) {
    auto* e = static_cast<EventObject*>(h);
    return Events().count(e) ? e : nullptr;
}

// The buttons the system pointer reports: all but the side button.
constexpr unsigned kPointerButtons = kPointerLeft | kPointerRight | kPointerMiddle;

LONG Saturate(long long v) {
    return static_cast<LONG>(std::clamp<long long>(v, LONG_MIN, LONG_MAX));
}

class SdlInputDevice final : public IDirectInputDevice8A {
public:
    enum class Kind { Keyboard, Mouse };

    explicit SdlInputDevice(Kind kind) : m_Kind(kind) {
        m_Listener = PlatformAddEventListener([this](const void* e) {
            OnEvent(*static_cast<const SDL_Event*>(e));
        });
    }

    ULONG AddRef() override { return ++m_Refs; }
    ULONG Release() override {
        const ULONG left = --m_Refs;
        if (left == 0) {
            if (m_Acquired) Unacquire();
            PlatformRemoveEventListener(m_Listener);
            delete this;
        }
        return left;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        if (m_Acquired) return DIERR_ACQUIRED;
        if (!format || format->dwDataSize != StateSize()) return DIERR_INVALIDPARAM;
        m_HasFormat = true;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        if (m_Acquired) return DIERR_ACQUIRED;
        const bool exclusive = flags & DISCL_EXCLUSIVE, nonExclusive = flags & DISCL_NONEXCLUSIVE;
        const bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
        if (exclusive == nonExclusive || foreground == background) return DIERR_INVALIDPARAM;
        SDL_Window* sdl = PlatformGetSDLWindow(window);
        if (!sdl) return DIERR_HANDLE;
        m_Window = window;
        m_WindowId = SDL_GetWindowID(sdl);
        m_Exclusive = exclusive;
        m_Foreground = foreground;
        return DI_OK;
    }

    HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) override {
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
            header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE ||
            header->dwObj != 0)
            return DIERR_INVALIDPARAM;
        if (m_Acquired) return DIERR_ACQUIRED;
        const DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        if (property == DIPROP_BUFFERSIZE) {
            m_BufferSize = value;
            return DI_OK;
        }
        if (property == DIPROP_AXISMODE) {
            if (m_Kind != Kind::Mouse) return E_NOTIMPL;
            if (value != DIPROPAXISMODE_REL && value != DIPROPAXISMODE_ABS) return DIERR_INVALIDPARAM;
            m_AbsoluteAxes = value == DIPROPAXISMODE_ABS;
            return DI_OK;
        }
        return E_NOTIMPL;
    }

    HRESULT SetEventNotification(HANDLE event) override {
        if (m_Acquired) return DIERR_ACQUIRED;
        if (event && !AsEvent(event)) return DIERR_HANDLE;
        m_Event = event;
        return DI_OK;
    }

    HRESULT Acquire() override {
        if (!m_HasFormat) return DIERR_INVALIDPARAM;
        if (m_Acquired) return DI_NOEFFECT;
        PlatformPumpEvents();
        if (m_Foreground && m_Window && !PlatformIsWindowActive(m_Window))
            return DIERR_OTHERAPPHASPRIO;
        m_Acquired = true;
        m_Lost = false;
        m_DX = m_DY = m_DZ = 0;
        m_FracX = m_FracY = 0.0f;
        m_PressedSinceRead = 0;
        m_KeysPressedSinceRead.reset();
        if (m_Kind == Kind::Mouse && m_Exclusive) SDL_SetRelativeMouseMode(SDL_TRUE);
        if (m_Kind == Kind::Mouse) {
            // Where the pointer is once captured: nothing moved it yet. What
            // the events said of the buttons before the focus came back may
            // be stale: a button let go over another window sent no release
            // here. The pointer knows what is held; without it, nothing is.
            unsigned held = 0;
            m_HavePointer = QueryPointer(&m_PointerX, &m_PointerY, &held);
            m_Buttons = held;
        }
        m_RelativeSinceRead = false;
        return DI_OK;
    }

    HRESULT Unacquire() override {
        m_Lost = false;
        if (!m_Acquired) return DI_NOEFFECT;
        m_Acquired = false;
        if (m_Kind == Kind::Mouse && m_Exclusive) SDL_SetRelativeMouseMode(SDL_FALSE);
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, void* data) override {
        if (!data || !m_HasFormat || size != StateSize()) return DIERR_INVALIDPARAM;
        // The pointer is read before the events are taken, so that the
        // relative motion that moved it is among them.
        int pointerX = 0, pointerY = 0;
        unsigned pointerButtons = 0;
        const bool pointer =
            m_Kind == Kind::Mouse && m_Acquired && QueryPointer(&pointerX, &pointerY, &pointerButtons);
        PlatformPumpEvents();
        if (m_Acquired && m_Foreground && m_Window && !PlatformIsWindowActive(m_Window)) Lose();
        if (m_Lost) {
            m_Lost = false;
            return DIERR_INPUTLOST;
        }
        if (!m_Acquired) return DIERR_NOTACQUIRED;
        if (m_Kind == Kind::Keyboard) {
            ReadKeyboard(static_cast<BYTE*>(data));
        } else {
            if (pointer) {
                FollowPointer(pointerX, pointerY);
                // The X server's buttons, not SDL's events, say what is held
                // (the side button, which it does not report, excepted): SDL
                // keeps a button down whose release went to another window,
                // and then drops the next press of it as a repeat.
                m_Buttons = (m_Buttons & ~kPointerButtons) | pointerButtons;
            }
            ReadMouse(static_cast<DIMOUSESTATE*>(data));
        }
        return DI_OK;
    }

private:
    ~SdlInputDevice() override = default;

    DWORD StateSize() const { return m_Kind == Kind::Keyboard ? 256u : DWORD(sizeof(DIMOUSESTATE)); }

    void Lose() {
        if (!m_Acquired) return;
        Unacquire();
        m_Lost = true;
    }

    void Signal() {
        if (EventObject* e = AsEvent(m_Event)) e->signalled = true;
    }

    void OnEvent(const SDL_Event& e) {
        switch (e.type) {
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && e.window.windowID == m_WindowId &&
                m_Foreground)
                Lose();
            break;
        case SDL_MOUSEMOTION:
            if (m_Kind == Kind::Mouse && m_Acquired) {
                AddMotion(e.motion.xrel, e.motion.yrel);
                m_RelativeSinceRead = true;
            }
            break;
        case SDL_MOUSEWHEEL:
            if (m_Kind == Kind::Mouse && m_Acquired) {
                const long long notches =
                    e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                m_DZ += notches * 120;
                Signal();
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (m_Kind == Kind::Mouse) {
                const int bit = ButtonIndex(e.button.button);
                if (bit >= 0) {
                    if (e.type == SDL_MOUSEBUTTONDOWN) {
                        m_Buttons |= 1u << bit;
                        m_PressedSinceRead |= 1u << bit;
                    } else {
                        m_Buttons &= ~(1u << bit);
                    }
                }
                if (m_Acquired) Signal();
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (m_Kind == Kind::Keyboard && m_Acquired) {
                if (e.type == SDL_KEYDOWN) {
                    if (const BYTE code = PlatformKeyCodeFromScancode(e.key.keysym.scancode))
                        m_KeysPressedSinceRead.set(code);
                }
                Signal();
            }
            break;
        default: break;
        }
    }

    // DirectInput numbers the buttons left, right, middle, then the side ones.
    static int ButtonIndex(Uint8 sdlButton) {
        switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        default: return -1;
        }
    }

    // Window pixels to picture pixels, the remainder kept.
    void AddMotion(long long windowDX, long long windowDY) {
        const float scale = PlatformGetPointerScale();
        m_FracX += static_cast<float>(windowDX) * scale;
        m_FracY += static_cast<float>(windowDY) * scale;
        const long long dx = static_cast<long long>(m_FracX), dy = static_cast<long long>(m_FracY);
        m_FracX -= static_cast<float>(dx);
        m_FracY -= static_cast<float>(dy);
        m_DX += dx;
        m_DY += dy;
        Signal();
    }

    bool QueryPointer(int* x, int* y, unsigned* buttons = nullptr) const {
        SDL_Window* window = m_Window ? PlatformGetSDLWindow(m_Window) : nullptr;
        return window && PlatformQuerySystemPointer(window, x, y, buttons);
    }

    // The system pointer at this read, as read before the events were
    // taken (x, y). Relative motion moves it too, and is already counted
    // (unaccelerated): the pointer is then read again after the events, so
    // that the next read starts from a place that includes every motion
    // counted now (a move taken with this read's events, after the first
    // reading, would otherwise count once more next time). With no relative
    // motion, the pointer moved by absolute moves alone: every event they
    // sent before the first reading has been taken, so that reading is the
    // one to compare.
    void FollowPointer(int x, int y) {
        if (m_RelativeSinceRead) {
            m_HavePointer = QueryPointer(&m_PointerX, &m_PointerY);
            m_RelativeSinceRead = false;
            return;
        }
        if (m_HavePointer && (x != m_PointerX || y != m_PointerY)) AddMotion(x - m_PointerX, y - m_PointerY);
        m_PointerX = x;
        m_PointerY = y;
        m_HavePointer = true;
    }

    void ReadKeyboard(BYTE* keys) {
        std::memset(keys, 0, 256);
        // A key pressed and released again before this read (a tap while a
        // frame took long) still reads as held once, as a click does.
        for (int code = 0; code < 256; ++code)
            if (m_KeysPressedSinceRead.test(code)) keys[code] = 0x80;
        m_KeysPressedSinceRead.reset();
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        if (!state) return;
        for (const KeyMapping& k : kKeyMap)
            if (k.scancode < count && state[k.scancode]) keys[k.code] = 0x80;
    }

    void ReadMouse(DIMOUSESTATE* ms) {
        if (m_AbsoluteAxes) {
            m_AbsX += m_DX;
            m_AbsY += m_DY;
            m_AbsZ += m_DZ;
            ms->lX = Saturate(m_AbsX);
            ms->lY = Saturate(m_AbsY);
            ms->lZ = Saturate(m_AbsZ);
        } else {
            ms->lX = Saturate(m_DX);
            ms->lY = Saturate(m_DY);
            ms->lZ = Saturate(m_DZ);
        }
        m_DX = m_DY = m_DZ = 0;
        // A press released again before this read (a quick tap) still reads
        // as held once, so the click is not lost between two frames.
        const unsigned held = m_Buttons | m_PressedSinceRead;
        m_PressedSinceRead = 0;
        for (int i = 0; i < 4; ++i) ms->rgbButtons[i] = (held & (1u << i)) ? 0x80 : 0;
    }

    Kind m_Kind;
    ULONG m_Refs = 1;
    int m_Listener = 0;
    bool m_HasFormat = false;
    HWND m_Window = nullptr;
    Uint32 m_WindowId = 0;
    bool m_Exclusive = false;
    bool m_Foreground = false;
    bool m_Acquired = false;
    bool m_Lost = false;
    HANDLE m_Event = nullptr;
    DWORD m_BufferSize = 0;
    bool m_AbsoluteAxes = false;
    long long m_DX = 0, m_DY = 0, m_DZ = 0;
    float m_FracX = 0.0f, m_FracY = 0.0f;
    long long m_AbsX = 0, m_AbsY = 0, m_AbsZ = 0;
    // The system pointer at the last read (screen pixels), and whether
    // relative motion arrived since.
    bool m_HavePointer = false;
    int m_PointerX = 0, m_PointerY = 0;
    bool m_RelativeSinceRead = false;
    unsigned m_Buttons = 0;
    unsigned m_PressedSinceRead = 0;  // buttons that went down since the last read
    std::bitset<256> m_KeysPressedSinceRead;  // key codes that went down since the last read
};

class SdlDirectInput final : public RefCounted<IDirectInput8A> {
public:
    HRESULT CreateDevice(REFGUID device, IDirectInputDevice8A** out, void* outer) override {
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer) return DIERR_NOINTERFACE;
        if (device == GUID_SysKeyboard)
            *out = new SdlInputDevice(SdlInputDevice::Kind::Keyboard);
        else if (device == GUID_SysMouse)
            *out = new SdlInputDevice(SdlInputDevice::Kind::Mouse);
        else
            return DIERR_DEVICENOTREG;
        return DI_OK;
    }

private:
    ~SdlDirectInput() override = default;
};

HRESULT CreateSdlDirectInput(HINSTANCE, DWORD version, REFIID iid, void** out, void* outer) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
    if (iid != IID_IDirectInput8A || outer) return DIERR_NOINTERFACE;
    *out = static_cast<IDirectInput8A*>(new SdlDirectInput);
    return DI_OK;
}

PlatformDirectInput8CreateFn g_Factory = nullptr;

}  // namespace

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, void** out,
                           void* outer) {
    return (g_Factory ? g_Factory : CreateSdlDirectInput)(instance, version, iid, out, outer);
}

void PlatformSetDirectInput8Create(PlatformDirectInput8CreateFn factory) { g_Factory = factory; }

BYTE PlatformKeyCodeFromScancode(int sdlScancode) {
    for (const KeyMapping& k : kKeyMap)
        if (k.scancode == sdlScancode) return k.code;
    return 0;
}

int PlatformScancodeFromKeyCode(BYTE keyCode) {
    if (keyCode == 0) return SDL_SCANCODE_UNKNOWN;
    for (const KeyMapping& k : kKeyMap)
        if (k.code == keyCode) return k.scancode;
    return SDL_SCANCODE_UNKNOWN;
}

HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, const char* name) {
    auto* e = new EventObject;
    e->manualReset = manualReset != 0;
    e->signalled = initialState != 0;
    Events().insert(e);
    return e;
}

BOOL SetEvent(HANDLE event) {
    EventObject* e = AsEvent(event);
    if (!e) return FALSE;
    e->signalled = true;
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    EventObject* e = AsEvent(event);
    if (!e) return FALSE;
    e->signalled = false;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    EventObject* e = AsEvent(handle);
    if (!e) return FALSE;
    Events().erase(e);
    delete e;
    return TRUE;
}

bool PlatformIsEventSignalled(HANDLE event) {
    EventObject* e = AsEvent(event);
    return e && e->signalled;
}
