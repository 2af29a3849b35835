// The part of DirectInput 8 that the input module uses, on SDL2: a keyboard
// whose state is 256 bytes indexed by DirectInput key codes (DIK_*), and a
// mouse that reports relative motion, the wheel and its buttons, both
// acquired for a window and lost when that window loses the focus.
//
// Tests put a scripted device behind the engine by replacing the factory
// (PlatformSetDirectInput8Create); everything else goes through the two
// abstract interfaces below.
#pragma once
#include "platform/system/Guid.h"
#include "platform/system/Win32.h"

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

extern const IID IID_IDirectInput8A;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
// Property identifiers for SetProperty.
extern const GUID DIPROP_BUFFERSIZE;
extern const GUID DIPROP_AXISMODE;

// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x01;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x02;
constexpr DWORD DISCL_FOREGROUND = 0x04;
constexpr DWORD DISCL_BACKGROUND = 0x08;

constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPROPAXISMODE_ABS = 0;
constexpr DWORD DIPROPAXISMODE_REL = 1;

struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};

// What GetDeviceState fills: the data format names the record.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwDataSize;  // bytes GetDeviceState writes
};
extern const DIDATAFORMAT c_dfDIKeyboard;  // 256 bytes, top bit = key down
extern const DIDATAFORMAT c_dfDIMouse;     // DIMOUSESTATE

struct DIMOUSESTATE {
    LONG lX;  // motion since the last read (relative mode), in mouse counts
    LONG lY;
    LONG lZ;  // wheel: 120 per notch, positive away from the user
    BYTE rgbButtons[4];  // top bit = held: 0 left, 1 right, 2 middle, 3 first side button
};

// Results. Success codes are Win32's; DIERR_INPUTLOST has the documented
// value, the others are the familiar DirectInput values.
constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DIERR_INPUTLOST = (HRESULT)0x8007001Eu;
constexpr HRESULT DIERR_NOTACQUIRED = (HRESULT)0x8007000Cu;
constexpr HRESULT DIERR_OTHERAPPHASPRIO = (HRESULT)0x80070005u;
constexpr HRESULT DIERR_NOTINITIALIZED = (HRESULT)0x80070015u;
constexpr HRESULT DIERR_ACQUIRED = (HRESULT)0x800700AAu;
constexpr HRESULT DIERR_DEVICENOTREG = (HRESULT)0x80040154u;
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = (HRESULT)0x8007047Eu;
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = (HRESULT)0x80070481u;
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DIERR_HANDLE = (HRESULT)0x80070006u;

class IDirectInputDevice8A {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) = 0;
    virtual HRESULT SetEventNotification(HANDLE event) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;

protected:
    virtual ~IDirectInputDevice8A() = default;
};

class IDirectInput8A {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CreateDevice(REFGUID device, IDirectInputDevice8A** out, void* outer) = 0;

protected:
    virtual ~IDirectInput8A() = default;
};

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, void** out,
                           void* outer);

// The kernel event that the mouse is told to signal when it has new input.
HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL CloseHandle(HANDLE handle);

// ---- Layer-internal (not DirectInput).
// Replaces DirectInput8Create's implementation (null restores the SDL one).
typedef HRESULT (*PlatformDirectInput8CreateFn)(HINSTANCE instance, DWORD version, REFIID iid,
                                                void** out, void* outer);
void PlatformSetDirectInput8Create(PlatformDirectInput8CreateFn factory);
// The DirectInput key code of an SDL scancode (0 when it has none), and the
// SDL scancode of a key code (0, SDL_SCANCODE_UNKNOWN, when none).
BYTE PlatformKeyCodeFromScancode(int sdlScancode);
int PlatformScancodeFromKeyCode(BYTE keyCode);
// Whether an event made by CreateEventA is signalled (for tests).
bool PlatformIsEventSignalled(HANDLE event);
