/*
 * Reads the keyboard and mouse through DirectInput once per frame and turns what changed into
 * commands posted to g_CommandManager. Init must create and acquire both devices before Update
 * reads anything. Update then does three things in order: it adds the mouse's relative motion,
 * scaled by the configured sensitivity, to a cursor clamped to the screen; it posts wheel, button
 * and move commands on "mouse"; and through ReadKeyboard it compares the 256-key array with the
 * previous frame's and posts action names on "keyboard". The action map that ParseActions fills is
 * the only way a key code becomes a name, so keys bound to no action post nothing.
 */
#include "engine/input/KInput.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KFile.h"
#include "engine/core/KFrameClock.h"
#include "engine/core/KLog.h"
#include "engine/core/KParser.h"
#include "engine/input/KKeyNames.h"


namespace {

const char* const kModule = ".\\KINPUT";

// Reports a failed platform call of Init with its source line and hands the
// code back.
HRESULT Report(int line, HRESULT hr) {
    LogDXError(kModule, line, hr);
    return hr;
}

// Every command goes out with 0 as its last argument.
void Post(const char* channel, const std::string& name, const std::string& param) {
    g_CommandManager.PostCommand(channel, name, param, 0);
}

// One axis of the cursor: moves by the scaled delta, stays within
// [0, size - 1] and drops what is left of a pixel.
int32_t MoveAxis(int32_t position, float delta, int32_t size) {
    // A screen size of 1 or less clamps to 0, so the cursor never gets a negative upper bound.
    const int32_t last = size > 1 ? size - 1 : 0;
    // The sum is done in double so that adding a fractional delta to a large int32 position loses
    // nothing before the truncation.
    const double target = static_cast<double>(position) + static_cast<double>(delta);
    // A positive move clamps at the last pixel. Otherwise the cast drops the fraction: position 10
    // plus delta 2.7 gives 12.7, which becomes 12.
    if (delta > 0.0f) {
        if (target >= static_cast<double>(last)) return last;
        return static_cast<int32_t>(target);
    }
    // A zero or negative move clamps at 0. Example: 5 plus -0.5 gives 4.5, which becomes 4.
    if (target <= 0.0) return 0;
    return static_cast<int32_t>(target);
}

}  // namespace

// ---------------------------------------------------------------- bindings

KeyBinding::KeyBinding(const std::string& keyName, const std::string& secondField)
    : KeyCode(0), KeyName(keyName), SecondField(secondField) {
    // A linear scan in which the first equal entry wins. Code 0 has no listed name, so it holds
    // kUndefinedKeyName, and a binding written as "undefined key" resolves to code 0, the same as
    // an unknown or empty name.
    for (int code = 0; code < kKeyNameCount; ++code) {
        if (g_KeyNames[code] == keyName) {
            KeyCode = static_cast<uint8_t>(code);
            break;
        }
    }
}

// Codes 212 to 255 lie past the table and take kUndefinedKeyName.
KeyBinding::KeyBinding(uint8_t keyCode, const std::string& secondField)
    : KeyCode(keyCode),
      KeyName(keyCode < kKeyNameCount ? g_KeyNames[keyCode] : std::string(kUndefinedKeyName)),
      SecondField(secondField) {}

// ------------------------------------------------------------------ CKInput

CKInput::CKInput()
    : m_DirectInput(nullptr),
      m_Keyboard(nullptr),
      m_Mouse(nullptr),
      m_MouseEvent(nullptr),
      m_Buttons{0, 0, 0},
      m_DeltaX(0),
      m_DeltaY(0),
      m_DeltaZ(0),
      m_MouseX(0),
      m_MouseY(0) {
    // Both arrays start at zero, so the first ReadKeyboard sees every key as previously up.
    std::memset(m_Keys, 0, sizeof(m_Keys));
    std::memset(m_PrevKeys, 0, sizeof(m_PrevKeys));
}

CKInput::~CKInput() { Release(); }

// Each device gets its data format and cooperative level before it is acquired, and the mouse's
// event and properties are set before its Acquire, because DirectInput refuses buffer-size changes
// on an acquired device. On an early return, whatever was already created stays in the members,
// and Release (also run by the destructor) frees it.
HRESULT CKInput::Init(HINSTANCE instance, HWND window) {
    HRESULT hr = DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                    reinterpret_cast<void**>(&m_DirectInput), nullptr);
    if (FAILED(hr)) return Report(39, hr);

    if (FAILED(hr = m_DirectInput->CreateDevice(GUID_SysKeyboard, &m_Keyboard, nullptr)))
        return Report(41, hr);
    if (FAILED(hr = m_Keyboard->SetDataFormat(&c_dfDIKeyboard))) return Report(42, hr);
    // Nonexclusive and foreground: other programs still get keystrokes, and the keyboard can only
    // be acquired while the window is in the foreground.
    if (FAILED(hr = m_Keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)))
        return Report(43, hr);
    if (FAILED(hr = m_Keyboard->Acquire())) return Report(44, hr);

    if (FAILED(hr = m_DirectInput->CreateDevice(GUID_SysMouse, &m_Mouse, nullptr)))
        return Report(45, hr);
    if (FAILED(hr = m_Mouse->SetDataFormat(&c_dfDIMouse))) return Report(46, hr);
    // Exclusive and foreground: while this window is in the foreground it has the mouse to itself.
    if (FAILED(hr = m_Mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND)))
        return Report(47, hr);

    // An auto-reset event that starts unsignalled.
    m_MouseEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // CreateEventA gives no HRESULT to log, so this failure returns E_FAIL unlogged.
    if (!m_MouseEvent) return E_FAIL;
    if (FAILED(hr = m_Mouse->SetEventNotification(m_MouseEvent))) return Report(54, hr);

    DIPROPDWORD prop{};
    prop.diph.dwSize = sizeof(DIPROPDWORD);
    prop.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    prop.diph.dwObj = 0;
    prop.diph.dwHow = DIPH_DEVICE;
    prop.dwData = 2;
    if (FAILED(hr = m_Mouse->SetProperty(DIPROP_BUFFERSIZE, &prop.diph))) return Report(63, hr);
    // Relative axes make lX, lY and lZ the motion since the last read. That is why Update
    // accumulates them into m_MouseX and m_MouseY.
    prop.dwData = DIPROPAXISMODE_REL;
    if (FAILED(hr = m_Mouse->SetProperty(DIPROP_AXISMODE, &prop.diph))) return Report(75, hr);

    // Acquire can return a success code other than S_OK, and it is passed on as is, so callers
    // should test with SUCCEEDED.
    hr = m_Mouse->Acquire();
    if (FAILED(hr)) return Report(77, hr);
    return hr;
}

// Safe to call more than once, because every pointer is nulled after its release. The devices are
// released only while m_DirectInput exists, since they were created from it, and each is
// unacquired first.
void CKInput::Release() {
    if (m_DirectInput) {
        if (m_Keyboard) {
            m_Keyboard->Unacquire();
            m_Keyboard->Release();
            m_Keyboard = nullptr;
        }
        if (m_Mouse) {
            m_Mouse->Unacquire();
            m_Mouse->Release();
            m_Mouse = nullptr;
        }
        m_DirectInput->Release();
        m_DirectInput = nullptr;
    }
    // The devices no longer refer to it.
    if (m_MouseEvent) {
        CloseHandle(m_MouseEvent);
        m_MouseEvent = nullptr;
    }
}

// Follows g_AppActive, ignores what Acquire and Unacquire return, and always reports S_OK. Update
// calls it every frame, so the devices are taken again once focus comes back.
HRESULT CKInput::AcquireDevices() {
    if (g_AppActive) {
        if (m_Mouse) m_Mouse->Acquire();
        if (m_Keyboard) m_Keyboard->Acquire();
    } else {
        if (m_Mouse) m_Mouse->Unacquire();
        if (m_Keyboard) m_Keyboard->Unacquire();
    }
    return S_OK;
}

HRESULT CKInput::Update() {
    // While inactive nothing is read or posted, and the cursor, the button flags and the keys keep
    // their last values.
    if (!g_AppActive) return S_OK;
    // Without devices (Init not run or failed) there is nothing to read.
    if (!m_Mouse || !m_Keyboard) return E_FAIL;
    // Acquisition is lost whenever focus changes, so it is renewed before every read.
    AcquireDevices();

    DIMOUSESTATE state{};
    const HRESULT hr = m_Mouse->GetDeviceState(sizeof(DIMOUSESTATE), &state);
    // Lost: the cursor, the button flags and the keyboard stay as they
    // were, so that a button let go meanwhile posts its "up" at the next
    // good read.
    if (hr == DIERR_INPUTLOST) {
        AcquireDevices();
        return E_FAIL;
    }
    // Any other failed read counts as a still mouse with no button held:
    // whatever the device left in the record is not input.
    if (FAILED(hr)) std::memset(&state, 0, sizeof(state));

    // The raw deltas are stored before scaling, for GetMouseDeltas.
    m_DeltaX = state.lX;
    m_DeltaY = state.lY;
    m_DeltaZ = state.lZ;

    // Example: a Mouse setting of 0.5 gives a factor of 1.5, so lX = 4 moves 6 pixels. A
    // non-finite setting, such as an out-of-range value that strtof read as infinity, falls back
    // to 1.5.
    float sensitivity = g_Config.Mouse + 1.0f;
    if (!std::isfinite(sensitivity)) sensitivity = 1.5f;
    const float fx = static_cast<float>(state.lX) * sensitivity;
    const float fy = static_cast<float>(state.lY) * sensitivity;

    char text[64];
    // One wheel command per frame that has wheel motion, carrying the raw lZ, for example "-120".
    if (state.lZ != 0) {
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(state.lZ));
        Post("mouse", "wheel", text);
    }

    // The old position is kept so that "move" is posted only when the clamped cursor actually
    // changed.
    const int32_t oldX = m_MouseX, oldY = m_MouseY;
    m_MouseX = MoveAxis(m_MouseX, fx, g_Config.ScreenWidth);
    m_MouseY = MoveAxis(m_MouseY, fy, g_Config.ScreenHeight);
    // Shared by the button and move commands, for example "320,240".
    std::snprintf(text, sizeof(text), "%d,%d", static_cast<int>(m_MouseX), static_cast<int>(m_MouseY));
    const std::string position = text;

    for (int b = 0; b < 3; ++b) {
        // Example: the right button at 320,240 gives "1,320,240".
        const std::string param = std::to_string(b) + "," + position;
        // The high bit of a button byte means the button is pressed.
        if (state.rgbButtons[b] & 0x80) {
            // The primary button repeats "down" for as long as it is held.
            if (b == 0 || !m_Buttons[b]) Post("mouse", "down", param);
            m_Buttons[b] = 1;
        } else {
            // "up" is posted only for a button that was flagged held, so each release is reported
            // once.
            if (m_Buttons[b]) Post("mouse", "up", param);
            m_Buttons[b] = 0;
        }
    }

    // At a screen edge the clamp keeps the position unchanged, so pushing further posts no "move".
    if (m_MouseX != oldX || m_MouseY != oldY) Post("mouse", "move", position);

    // Read after the mouse, so this frame's keyboard commands are queued after its mouse commands.
    ReadKeyboard();
    return S_OK;
}

void CKInput::ReadKeyboard() {
    std::memcpy(m_PrevKeys, m_Keys, sizeof(m_Keys));
    const HRESULT hr = m_Keyboard->GetDeviceState(sizeof(m_Keys), m_Keys);
    if (FAILED(hr)) {
        // No reading this frame: keep the keys as they were, so that nothing
        // is posted from a half-written state and releases are still seen
        // at the next good read.
        std::memcpy(m_Keys, m_PrevKeys, sizeof(m_Keys));
        // Only a lost device is acquired again; any other failure just skips the frame.
        if (hr == DIERR_INPUTLOST) m_Keyboard->Acquire();
        return;
    }
    // A release posts "up" once, while a held key posts "down" again every frame, the same as the
    // primary mouse button.
    for (int code = 0; code < 256; ++code) {
        const bool was = (m_PrevKeys[code] & 0x80) != 0;
        const bool is = (m_Keys[code] & 0x80) != 0;
        if (was && !is) {
            // GetActionName scans the whole action map, so each held or released key costs one
            // pass over it.
            const std::string& name = GetActionName(static_cast<uint8_t>(code));
            if (!name.empty()) Post("keyboard", name, "up");
        } else if (is) {
            const std::string& name = GetActionName(static_cast<uint8_t>(code));
            if (!name.empty()) Post("keyboard", name, "down");
        }
    }
}

// The code is a uint8_t, so it always indexes inside the 256-byte array.
bool CKInput::IsKeyDown(uint8_t code) const { return (m_Keys[code] & 0x80) != 0; }

void CKInput::GetMousePosition(int* x, int* y) const {
    if (x) *x = m_MouseX;
    if (y) *y = m_MouseY;
}

// Not clamped here. MoveAxis clamps only toward the end it moves to: x = 2000 on a 1024-wide
// screen stays 2000 while the mouse is still, moves to 1997 after a delta of -3, and becomes 1023
// on the first move to the right.
void CKInput::SetMousePosition(int x, int y) {
    m_MouseX = x;
    m_MouseY = y;
}

void CKInput::GetMouseDeltas(int* dx, int* dy, int* dz) const {
    if (dx) *dx = m_DeltaX;
    if (dy) *dy = m_DeltaY;
    if (dz) *dz = m_DeltaZ;
}

// ------------------------------------------------------------------ actions

HRESULT CKInput::LoadActions(const std::string& path) {
    CKFileReader reader(path, false);
    const HRESULT hr = reader.Load();
    if (FAILED(hr)) return hr;
    const char* data = reinterpret_cast<const char*>(reader.GetData());
    // A failed Load returns before the map is touched, so the old bindings survive. A loaded file
    // with no data parses as empty and clears them.
    ParseActions(data, data ? reader.GetSize() : 0);
    return hr;
}

void CKInput::ParseActions(const char* data, uint32_t size) {
    m_Actions.clear();
    if (!data) size = 0;
    // The parser stops at an empty result, which a line "[]" also gives:
    // bound the walk by the text's line count instead.
    uint32_t lines = 1;
    for (uint32_t i = 0; i < size; ++i)
        if (data[i] == '\n') ++lines;
    CKParser parser(data, size);
    std::string line;
    for (uint32_t i = 0; i < lines; ++i) {
        // Missing fields come back empty: "Jump;x" binds Jump to the key name "", which means code
        // 0.
        if (!parser.ReadLine(line) && line.empty()) continue;
        CKStringSplitter splitter(line, ";", true);
        std::string action, second, key;
        splitter.NextToken(action);
        splitter.NextToken(second);
        splitter.NextToken(key);
        // A later line for the same action replaces the earlier one.
        m_Actions.insert_or_assign(action, KeyBinding(key, second));
    }
}

// std::map iterates in ascending key order. Unbound actions hold code 0, so GetActionName(0)
// returns the first of them.
const std::string& CKInput::GetActionName(uint8_t code) {
    for (const auto& [action, binding] : m_Actions) {
        if (binding.KeyCode == code) {
            m_ActionName = action;
            return m_ActionName;
        }
    }
    m_ActionName.clear();
    return m_ActionName;
}

void CKInput::SetBinding(const std::string& action, uint8_t code) {
    auto target = m_Actions.find(action);
    if (target == m_Actions.end()) return;
    // The loop stops at the first other action holding the code. If a file bound several actions
    // to one key, the rest keep it.
    for (auto it = m_Actions.begin(); it != m_Actions.end(); ++it) {
        if (it == target) continue;
        if (it->second.KeyCode == code) {
            // The displaced action keeps its middle field and takes code 0, whose table name is
            // kUndefinedKeyName.
            it->second = KeyBinding(uint8_t(0), it->second.SecondField);
            break;
        }
    }
    target->second.KeyCode = code;
    // Codes past the table have no name of their own.
    target->second.KeyName = code < kKeyNameCount ? g_KeyNames[code] : std::string(kUndefinedKeyName);
}
