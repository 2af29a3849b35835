// The window of a display test: a window class with the default window
// procedure and a visible "Astral Heron" window of it, by default captioned,
// 640 x 480, at the top left of the screen.
#pragma once
#include "platform/system/Win32Window.h"

namespace testwindow {

inline LRESULT DefaultProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Null when the window cannot be made. Registering the class on every call
// only replaces its record, so each test may open windows of its own.
inline HWND Open(int width = 640, int height = 480, DWORD style = WS_CAPTION | WS_VISIBLE, int x = 0, int y = 0) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefaultProc;
    wc.lpszClassName = "QuillmarTestWindow";
    if (RegisterClassExA(&wc) == 0) return nullptr;
    return CreateWindowExA(0, "QuillmarTestWindow", "Astral Heron", style, x, y, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}

}  // namespace testwindow
