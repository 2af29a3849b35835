// The Win32 window, message and timing calls that the application shell
// makes, on SDL2. A window is an SDL window with an OpenGL-capable surface;
// the message pump turns SDL events into window messages.
#pragma once
#include <functional>
#include <string>
#include "platform/system/Win32.h"

// Messages the shell handles; values are Win32's.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WA_INACTIVE = 0;
constexpr UINT WA_ACTIVE = 1;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr DWORD QS_ALLINPUT = 0x04FF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_OWNDC = 0x0020;

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
constexpr int CW_USEDEFAULT = (int)0x80000000;

constexpr int BLACK_BRUSH = 4;
#define IDC_ARROW ((const char*)(uintptr_t)32512)
#define MAKEINTRESOURCEA(i) ((const char*)(uintptr_t)(i))

struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;
typedef void* HGDIOBJ;
struct HDC__;
typedef HDC__* HDC;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct POINT { LONG x, y; };
struct RECT { LONG left, top, right, bottom; };

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

typedef WORD ATOM;
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
// The window's client area is width x height: on this platform the picture
// must not shrink by the frame's size.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style,
                     int x, int y, int width, int height, HWND parent, void* menu,
                     HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
// Waits up to `milliseconds` for a message in the queue (the handles are
// not supported: count must be 0): WAIT_OBJECT_0 + count when one is there,
// WAIT_TIMEOUT when none came.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
int ShowCursor(BOOL show);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HICON LoadIconA(HINSTANCE instance, const char* name);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
HGDIOBJ GetStockObject(int object);
BOOL GetClientRect(HWND hwnd, RECT* rect);

// Timing.
typedef union _LARGE_INTEGER { LONGLONG QuadPart; } LARGE_INTEGER;
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
HANDLE GetCurrentThread();
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);
DWORD timeGetTime();
void Sleep(DWORD milliseconds);
// Replaces the clock behind QueryPerformanceCounter (microseconds, at a
// frequency of 1,000,000) and timeGetTime (its thousandth), so that tests
// can run the real frame loop on a fixed frame time; null restores the
// real clock.
using PlatformClockFn = uint64_t (*)();
void PlatformSetClock(PlatformClockFn clock);
// Milliseconds on the clock behind timeGetTime, in 64 bits so that it never
// wraps: what the platform layer itself times things by, so that tests
// that replace the clock move them too.
uint64_t PlatformMilliseconds();

// COM start-up and shutdown around the run.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// Letters and digits as the user's code page classes them (Windows-1251).
BOOL IsCharAlphaNumericA(char ch);

// ---- Layer-internal hooks (not Win32): how the other platform modules
// ---- reach the window that CreateWindowExA made.
struct SDL_Window;
SDL_Window* PlatformGetSDLWindow(HWND hwnd);
// Why the last CreateWindowExA failed, as one line without its end ("" when
// it succeeded or failed on its arguments): no display to be seen (DISPLAY
// unset or naming no server; SDL's offscreen and dummy drivers count only
// when SDL_VIDEODRIVER asks for them), or SDL's own reason.
std::string PlatformGetWindowFailure();
// Whether the window is the foreground window as far as the message pump
// has seen: true from its creation when it is visible, then following the
// focus (the input devices acquire only for an active window).
bool PlatformIsWindowActive(HWND hwnd);
// Every SDL event the message pump takes is first offered to the listeners
// (the input devices accumulate motion, wheel and buttons from them).
// The argument is a const SDL_Event*; the result is a listener id.
typedef std::function<void(const void* sdlEvent)> PlatformEventListener;
int PlatformAddEventListener(PlatformEventListener listener);
void PlatformRemoveEventListener(int id);
// Pulls pending SDL events into the message queue without handing any
// message out (devices call it before reading their state).
void PlatformPumpEvents();
// Back-buffer pixels per window pixel of mouse motion: the OpenGL device
// sets it while it shows the picture scaled into the window (full screen on
// a display that kept its own size), so that the mouse maps to the picture;
// 1 otherwise.
void PlatformSetPointerScale(float scale);
float PlatformGetPointerScale();
// Text conversion between the program's code page (Windows-1251) and the
// UTF-8 that SDL speaks; characters the other side lacks are dropped.
std::string PlatformUtf8ToCp1251(const char* utf8);
std::string PlatformCp1251ToUtf8(const char* text);
