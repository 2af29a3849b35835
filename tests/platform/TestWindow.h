// The window of a display test: a window class with the default window
// procedure and a visible "Astral Heron" window of it, by default captioned,
// 640 x 480, at the top left of the screen; when none opens, the reason.
#pragma once
#include <chrono>
#include <string>
#include <thread>

#include "platform/system/Win32Window.h"

namespace testwindow {

inline LRESULT DefaultProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Why the last Open failed ("" after one that succeeded).
inline std::string& Failure() {
    static std::string why;
    return why;
}

// Null when the window cannot be made, with the reason in Failure(). A
// busy X server may turn a window down for a moment, so a refusal is tried
// again until a window opens or a limit no busy machine reaches has passed.
// Registering the class on every call only replaces its record, so each
// test may open windows of its own.
inline HWND Open(int width = 640, int height = 480, DWORD style = WS_CAPTION | WS_VISIBLE, int x = 0, int y = 0) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefaultProc;
    wc.lpszClassName = "QuillmarTestWindow";
    if (RegisterClassExA(&wc) == 0) {
        Failure() = "the window class was not registered";
        return nullptr;
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int tries = 1;; ++tries) {
        HWND window = CreateWindowExA(0, "QuillmarTestWindow", "Astral Heron", style, x, y, width, height, nullptr,
                                      nullptr, nullptr, nullptr);
        if (window) {
            Failure().clear();
            return window;
        }
        const std::string why = PlatformGetWindowFailure();
        Failure() = "no window after " + std::to_string(tries) + " tries: " + (why.empty() ? "bad arguments" : why);
        if (why.empty() || std::chrono::steady_clock::now() > giveUp) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

}  // namespace testwindow
