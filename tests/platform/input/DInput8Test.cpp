// The DirectInput layer's contract where no display is needed: creation
// and its refusals, device set-up rules, acquisition without a window, the
// key-code table, the events and the registered error texts.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/input/DInput8.h"
#include "platform/system/DXErr.h"

namespace {

// EXPECT rather than ASSERT because ASSERT can only be used in functions returning void; a failed
// creation still returns whatever was written to out.
IDirectInput8A* MakeDirectInput() {
    void* out = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr),
              DI_OK);
    return static_cast<IDirectInput8A*>(out);
}

// out starts non-null so the first check shows a refused creation clears it; version 0x0700 is too
// old, 0x0900 too new, GUID_SysMouse is no interface to create, and a null out is refused.
TEST(DInput8, CreationChecksVersionInterfaceAndOutput) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr),
              DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0900, IID_IDirectInput8A, &out, nullptr),
              DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, GUID_SysMouse, &out, nullptr), DIERR_NOINTERFACE);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, nullptr, nullptr),
              DIERR_INVALIDPARAM);
}

TEST(DInput8, FactoryCanBeReplacedAndRestored) {
    // Static, since the lambda must convert to a plain function pointer and so cannot capture, yet
    // the count is read after the call.
    static int calls = 0;
    PlatformSetDirectInput8Create([](HINSTANCE, DWORD, REFIID, void**, void*) -> HRESULT {
        ++calls;
        return E_FAIL;
    });
    void* out = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr), E_FAIL);
    EXPECT_EQ(calls, 1);
    // Null puts the built-in factory back; the Release returning 0 shows the new object held one
    // reference.
    PlatformSetDirectInput8Create(nullptr);
    IDirectInput8A* di = MakeDirectInput();
    ASSERT_NE(di, nullptr);
    EXPECT_EQ(di->Release(), 0u);
}

TEST(DInput8, DevicesAreMadeForKeyboardAndMouseOnly) {
    IDirectInput8A* di = MakeDirectInput();
    IDirectInputDevice8A* dev = nullptr;
    // A GUID that is neither the keyboard nor the mouse is refused with DIERR_DEVICENOTREG, and
    // dev stays null.
    EXPECT_EQ(di->CreateDevice(IID_IDirectInput8A, &dev, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(dev, nullptr);
    EXPECT_EQ(di->CreateDevice(GUID_SysKeyboard, nullptr, nullptr), DIERR_INVALIDPARAM);
    ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &dev, nullptr), DI_OK);
    // A new device holds one reference, so AddRef gives 2.
    EXPECT_EQ(dev->AddRef(), 2u);
    EXPECT_EQ(dev->Release(), 1u);
    EXPECT_EQ(dev->Release(), 0u);
    di->Release();
}

TEST(DInput8, SetUpRulesBeforeAcquisition) {
    IDirectInput8A* di = MakeDirectInput();
    IDirectInputDevice8A* mouse = nullptr;
    ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    DIMOUSESTATE ms{};
    // No data format yet.
    EXPECT_EQ(mouse->Acquire(), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->GetDeviceState(sizeof(ms), &ms), DIERR_INVALIDPARAM);
    // The mouse refuses the keyboard's format as well as no format at all.
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIKeyboard), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetDataFormat(nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    // Cooperative levels need one of each pair and a window of ours.
    EXPECT_EQ(mouse->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DIERR_HANDLE);
    // Properties: a DWORD header on the whole device.
    DIPROPDWORD p{};
    p.diph.dwSize = sizeof(p);
    p.diph.dwHeaderSize = sizeof(p.diph);
    p.diph.dwHow = DIPH_DEVICE;
    p.dwData = 2;
    EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
    // Axis mode takes only its defined values, so 7 is refused; a dwSize of 24, not the size of
    // DIPROPDWORD, and a null header are refused too.
    p.dwData = 7;
    EXPECT_EQ(mouse->SetProperty(DIPROP_AXISMODE, &p.diph), DIERR_INVALIDPARAM);
    p.dwData = DIPROPAXISMODE_REL;
    EXPECT_EQ(mouse->SetProperty(DIPROP_AXISMODE, &p.diph), DI_OK);
    p.diph.dwSize = 24;
    EXPECT_EQ(mouse->SetProperty(DIPROP_AXISMODE, &p.diph), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetProperty(DIPROP_AXISMODE, nullptr), DIERR_INVALIDPARAM);
    // Events: only ours.
    int notAnEvent = 0;
    // Only handles made by CreateEventA are accepted.
    EXPECT_EQ(mouse->SetEventNotification(&notAnEvent), DIERR_HANDLE);
    HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(mouse->SetEventNotification(e), DI_OK);

    // Not acquired: the read says so.
    EXPECT_EQ(mouse->GetDeviceState(sizeof(ms), &ms), DIERR_NOTACQUIRED);
    // The size is checked before the acquisition: a wrong size gives DIERR_INVALIDPARAM even on an
    // unacquired device.
    EXPECT_EQ(mouse->GetDeviceState(8, &ms), DIERR_INVALIDPARAM);
    // Unacquiring what is not acquired, or acquiring twice, is DI_NOEFFECT rather than an error.
    EXPECT_EQ(mouse->Unacquire(), DI_NOEFFECT);
    // Without a window the device is a background one and acquires.
    EXPECT_EQ(mouse->Acquire(), DI_OK);
    EXPECT_EQ(mouse->Acquire(), DI_NOEFFECT);
    // Once acquired, neither the data format nor the event can be changed.
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DIERR_ACQUIRED);
    EXPECT_EQ(mouse->SetEventNotification(nullptr), DIERR_ACQUIRED);
    // Non-zero values are put in first so the read is seen to overwrite them: with no window there
    // is no motion and no button.
    ms.lX = 99;
    ms.rgbButtons[0] = 0x80;
    EXPECT_EQ(mouse->GetDeviceState(sizeof(ms), &ms), DI_OK);
    EXPECT_EQ(ms.lX, 0);
    EXPECT_EQ(ms.rgbButtons[0], 0);
    EXPECT_EQ(mouse->Unacquire(), DI_OK);
    mouse->Release();
    EXPECT_TRUE(CloseHandle(e));
    di->Release();
}

TEST(DInput8, UnfocusedKeyboardReadsAllKeysUp) {
    IDirectInput8A* di = MakeDirectInput();
    IDirectInputDevice8A* kb = nullptr;
    ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &kb, nullptr), DI_OK);
    ASSERT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    BYTE keys[256];
    // Every byte starts as pressed, so all zeros after the read show the keyboard wrote every key
    // as up.
    std::memset(keys, 0x80, sizeof(keys));
    // Only the full 256-byte buffer is accepted.
    EXPECT_EQ(kb->GetDeviceState(255, keys), DIERR_INVALIDPARAM);
    ASSERT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    for (BYTE k : keys) EXPECT_EQ(k, 0);
    kb->Release();  // releasing an acquired device unacquires it
    di->Release();
}

TEST(DInput8, KeyCodeTableFollowsTheScancodes) {
    const struct { SDL_Scancode sc; BYTE code; } cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_F15, 0x66}, {SDL_SCANCODE_LGUI, 0xDB},
    };
    // Each pair is checked both ways, so for these keys the table maps back and forth.
    for (const auto& c : cases) {
        EXPECT_EQ(PlatformKeyCodeFromScancode(c.sc), c.code) << int(c.sc);
        EXPECT_EQ(PlatformScancodeFromKeyCode(c.code), c.sc) << int(c.code);
    }
    EXPECT_EQ(PlatformKeyCodeFromScancode(SDL_SCANCODE_NONUSHASH), 0x2B);  // with the backslash
    // The reverse is not one-to-one here: 0x2B maps back to the backslash, not to NONUSHASH.
    EXPECT_EQ(PlatformScancodeFromKeyCode(0x2B), SDL_SCANCODE_BACKSLASH);
    // Unknown or out-of-range scancodes give 0, and the codes 0 and 0x54 give no scancode.
    EXPECT_EQ(PlatformKeyCodeFromScancode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(PlatformKeyCodeFromScancode(9999), 0);
    EXPECT_EQ(PlatformScancodeFromKeyCode(0), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(PlatformScancodeFromKeyCode(0x54), SDL_SCANCODE_UNKNOWN);
}

TEST(DInput8, EventsSignalAndClose) {
    // Auto-reset but created signalled, so the first check sees it set.
    HANDLE e = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(PlatformIsEventSignalled(e));
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_FALSE(PlatformIsEventSignalled(e));
    EXPECT_TRUE(SetEvent(e));
    EXPECT_TRUE(PlatformIsEventSignalled(e));
    EXPECT_TRUE(CloseHandle(e));
    // A handle closes once; after that SetEvent fails on it, and a null handle reads as not
    // signalled.
    EXPECT_FALSE(CloseHandle(e));
    EXPECT_FALSE(SetEvent(e));
    EXPECT_FALSE(PlatformIsEventSignalled(nullptr));
}

TEST(DInput8, ErrorTextsAreRegistered) {
    EXPECT_STREQ(DXGetErrorString9A(DIERR_INPUTLOST), "DIERR_INPUTLOST");
    EXPECT_STREQ(DXGetErrorString9A(DIERR_NOTACQUIRED), "DIERR_NOTACQUIRED");
    // DIERR_INPUTLOST also has a description other than "n/a".
    EXPECT_STRNE(DXGetErrorDescription9A(DIERR_INPUTLOST), "n/a");
    // The generic codes keep their own names.
    EXPECT_STREQ(DXGetErrorString9A(E_INVALIDARG), "E_INVALIDARG");
}

}  // namespace
