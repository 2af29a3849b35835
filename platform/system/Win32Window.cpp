// The window, message pump, timing and COM calls on SDL2.
//
// A window is an SDL window made OpenGL-capable so that the graphics layer
// can put a context on it. SDL events become window messages in a queue of
// MSG records that PeekMessageA hands out one at a time, so a frame that
// takes one message sees the same pace as the original message loop.
#include "platform/system/Win32Window.h"

#include <SDL.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct WindowRecord {
    SDL_Window* sdl = nullptr;
    Uint32 sdlId = 0;
    WNDPROC proc = nullptr;
    std::string className;
    // Foreground as the message pump last saw it: a visible window starts
    // active, as Windows activates a window it shows on creation.
    bool active = false;
};

struct ClassRecord {
    WNDCLASSEXA wc{};
    std::string name;
    ATOM atom = 0;
};

// Windows keeps at most this many posted messages per thread; a flood of
// input beyond it is dropped rather than letting the queue grow unbounded.
constexpr size_t kMaxQueuedMessages = 10000;

struct WindowState {
    std::map<std::string, ClassRecord> classes;
    ATOM nextAtom = 0xC000;
    std::vector<WindowRecord*> windows;
    std::deque<MSG> queue;
    bool quitPosted = false;
    int quitCode = 0;
    int cursorCount = 0;
    std::map<int, PlatformEventListener> listeners;
    int nextListenerId = 1;
    bool sdlStarted = false;
    // Why the last CreateWindowExA failed ("" when it did not).
    std::string windowFailure;
};

WindowState& State() {
    static WindowState state;
    return state;
}

const auto g_ClockStart = std::chrono::steady_clock::now();

// Blocks of 256 KiB and more (decoded pictures, the GL driver's textures
// and stores) get pages of their own that go back to the system when freed.
// glibc would otherwise raise this threshold to the largest block freed so
// far and serve the next ones from the heap, where the pages of a picture
// decoded once and freed stay resident: the menus' pictures given up at a
// level's start, and every picture's decoding copies.
void KeepLargeBlocksMapped() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") || (tunables && std::strstr(tunables, "mmap_threshold"))) return;
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// SDL falls back to these drivers when it reaches no display server: the
// game would then run unseen, for as long as nobody kills it. They serve
// only when asked for by name (SDL_VIDEODRIVER, as tests may).
bool IsUnseenDriver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool DriverAskedFor() {
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return (hint && *hint) || !EnvironmentValue("SDL_VIDEODRIVER").empty();
}

// The display the environment names, for the reason a window failed.
std::string DescribeMissingDisplay() {
    const std::string x = EnvironmentValue("DISPLAY"), wayland = EnvironmentValue("WAYLAND_DISPLAY");
    if (x.empty() && wayland.empty()) return "No display to show the game on: DISPLAY is not set";
    std::string named;
    if (!x.empty()) named = "DISPLAY=" + x;
    if (!wayland.empty()) named += (named.empty() ? "" : " nor ") + ("WAYLAND_DISPLAY=" + wayland);
    return "No display to show the game on: can't open " + named;
}

// Starts SDL's video on a display that can be seen; false (with the reason
// kept for PlatformGetWindowFailure) when there is none.
bool EnsureSDL() {
    WindowState& s = State();
    if (s.sdlStarted) return true;
    KeepLargeBlocksMapped();
    const Uint32 wanted = SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS;
    if (SDL_WasInit(wanted) != wanted && SDL_InitSubSystem(wanted) != 0) {
        const std::string sdl = std::string("SDL: ") + SDL_GetError();
        s.windowFailure = DriverAskedFor() ? sdl : DescribeMissingDisplay() + " (" + sdl + ")";
        return false;
    }
    if (IsUnseenDriver(SDL_GetCurrentVideoDriver()) && !DriverAskedFor()) {
        s.windowFailure = DescribeMissingDisplay();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    s.sdlStarted = true;
    return true;
}

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

WindowRecord* FindWindow(HWND hwnd) {
    for (WindowRecord* w : State().windows)
        if (reinterpret_cast<HWND>(w) == hwnd) return w;
    return nullptr;
}

WindowRecord* FindWindowBySDLId(Uint32 id) {
    for (WindowRecord* w : State().windows)
        if (w->sdlId == id) return w;
    return nullptr;
}

HWND HandleOf(WindowRecord* w) { return reinterpret_cast<HWND>(w); }

void ApplyCursor() {
    if (VideoRunning()) SDL_ShowCursor(State().cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

bool HasPending(HWND hwnd, UINT message) {
    for (const MSG& m : State().queue)
        if (m.hwnd == hwnd && m.message == message) return true;
    return false;
}

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowState& s = State();
    if (s.queue.size() >= kMaxQueuedMessages) return;
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = timeGetTime();
    int x = 0, y = 0;
    if (VideoRunning()) SDL_GetGlobalMouseState(&x, &y);
    m.pt.x = x;
    m.pt.y = y;
    s.queue.push_back(m);
}

// Windows-1251 upper half as Unicode code points (0 where the code page has
// no character).
constexpr uint16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

int UnicodeToCp1251(uint32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (int i = 0; i < 128; ++i)
        if (kCp1251High[i] != 0 && kCp1251High[i] == cp) return 0x80 + i;
    return -1;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Virtual-key codes for the keys SDL reports; keys without one get 0.
WPARAM VirtualKeyOf(const SDL_Keysym& key) {
    const SDL_Keycode k = key.sym;
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return 0x70 + (k - SDLK_F1);
    if (k >= SDLK_F13 && k <= SDLK_F24) return 0x7C + (k - SDLK_F13);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return 0x61 + (k - SDLK_KP_1);
    switch (k) {
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN: case SDLK_KP_ENTER: return 0x0D;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL: case SDLK_RCTRL: return 0x11;
    case SDLK_LALT: case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_PRINTSCREEN: return 0x2C;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_KP_0: return 0x60;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    case SDLK_NUMLOCKCLEAR: return 0x90;
    case SDLK_SCROLLLOCK: return 0x91;
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    default: return 0;
    }
}

void TranslateEvent(const SDL_Event& e) {
    WindowState& s = State();
    switch (e.type) {
    case SDL_QUIT:
        // A close request from outside (last window closed, a signal): every
        // window is asked to close unless it already has been.
        if (s.windows.empty()) {
            PostQuitMessage(0);
        } else {
            for (WindowRecord* w : s.windows)
                if (!HasPending(HandleOf(w), WM_CLOSE)) Post(HandleOf(w), WM_CLOSE, 0, 0);
        }
        break;
    case SDL_WINDOWEVENT: {
        WindowRecord* w = FindWindowBySDLId(e.window.windowID);
        if (!w) break;
        HWND h = HandleOf(w);
        switch (e.window.event) {
        // Only changes are reported, so that the procedure's paired calls
        // (ShowCursor) stay balanced.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (!w->active) {
                w->active = true;
                Post(h, WM_ACTIVATE, WA_ACTIVE, 0);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (w->active) {
                w->active = false;
                Post(h, WM_ACTIVATE, WA_INACTIVE, 0);
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            if (!HasPending(h, WM_CLOSE)) Post(h, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            if (!HasPending(h, WM_PAINT)) Post(h, WM_PAINT, 0, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            const LPARAM size = (static_cast<LPARAM>(e.window.data2 & 0xFFFF) << 16) |
                                (e.window.data1 & 0xFFFF);
            Post(h, WM_SIZE, 0, size);
            break;
        }
        default: break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        WindowRecord* w = FindWindowBySDLId(e.key.windowID);
        HWND h = w ? HandleOf(w) : (s.windows.empty() ? nullptr : HandleOf(s.windows.front()));
        const bool down = e.type == SDL_KEYDOWN;
        // Repeat count 1; bit 30 the previous state, bit 31 the transition.
        LPARAM lParam = 1;
        if (!down || e.key.repeat) lParam |= LPARAM(1) << 30;
        if (!down) lParam |= LPARAM(1) << 31;
        Post(h, down ? WM_KEYDOWN : WM_KEYUP, VirtualKeyOf(e.key.keysym), lParam);
        // The control characters that TranslateMessage makes of these keys;
        // text input carries only printable characters.
        if (down) {
            WPARAM ch = 0;
            switch (e.key.keysym.sym) {
            case SDLK_BACKSPACE: ch = 8; break;
            case SDLK_TAB: ch = 9; break;
            case SDLK_RETURN: case SDLK_KP_ENTER: ch = 13; break;
            case SDLK_ESCAPE: ch = 27; break;
            default: break;
            }
            if (ch) Post(h, WM_CHAR, ch, lParam);
        }
        break;
    }
    case SDL_TEXTINPUT: {
        WindowRecord* w = FindWindowBySDLId(e.text.windowID);
        HWND h = w ? HandleOf(w) : (s.windows.empty() ? nullptr : HandleOf(s.windows.front()));
        std::string bytes = PlatformUtf8ToCp1251(e.text.text);
        for (unsigned char c : bytes) Post(h, WM_CHAR, c, 1);
        break;
    }
    default: break;
    }
}

void OfferToListeners(const SDL_Event& e) {
    WindowState& s = State();
    if (s.listeners.empty()) return;
    // A listener may add or remove listeners while it runs.
    std::vector<int> ids;
    for (const auto& [id, fn] : s.listeners) ids.push_back(id);
    for (int id : ids) {
        auto it = s.listeners.find(id);
        if (it == s.listeners.end()) continue;
        PlatformEventListener fn = it->second;
        fn(&e);
    }
}

bool Matches(const MSG& m, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (hwnd && m.hwnd != hwnd && m.message != WM_QUIT) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return m.message >= filterMin && m.message <= filterMax;
}

constexpr uintptr_t kStockHandleBase = 0x1000;

}  // namespace

std::string PlatformUtf8ToCp1251(const char* utf8) {
    std::string out;
    if (!utf8) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        uint32_t cp;
        int extra;
        if (*p < 0x80) { cp = *p; extra = 0; }
        else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
        else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
        else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
        else { ++p; continue; }  // stray continuation or invalid lead byte
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (*p & 0x3F);
            ++p;
        }
        if (!ok) continue;
        const int c = UnicodeToCp1251(cp);
        if (c > 0) out += static_cast<char>(c);
    }
    return out;
}

std::string PlatformCp1251ToUtf8(const char* text) {
    std::string out;
    if (!text) return out;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x80) out += static_cast<char>(*p);
        else if (kCp1251High[*p - 0x80]) AppendUtf8(out, kCp1251High[*p - 0x80]);
    }
    return out;
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    // Class names given as atoms (small integers) are not supported.
    if (reinterpret_cast<uintptr_t>(wc->lpszClassName) < 0x10000) return 0;
    WindowState& s = State();
    const std::string name = wc->lpszClassName;
    auto it = s.classes.find(name);
    // Registering a name again replaces the record (a process that builds its
    // application twice, as tests do, keeps working); the atom stays.
    ClassRecord rec;
    rec.wc = *wc;
    rec.name = name;
    rec.atom = it != s.classes.end() ? it->second.atom : s.nextAtom++;
    s.classes[name] = rec;
    s.classes[name].wc.lpszClassName = s.classes[name].name.c_str();
    return s.classes[name].atom;
}

BOOL UnregisterClassA(const char* className, HINSTANCE instance) {
    if (!className || reinterpret_cast<uintptr_t>(className) < 0x10000) return FALSE;
    return State().classes.erase(className) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style,
                     int x, int y, int width, int height, HWND parent, void* menu,
                     HINSTANCE instance, void* param) {
    WindowState& s = State();
    s.windowFailure.clear();
    if (!className || reinterpret_cast<uintptr_t>(className) < 0x10000) return nullptr;
    auto cls = s.classes.find(className);
    if (cls == s.classes.end()) return nullptr;
    if (!EnsureSDL()) return nullptr;

    const bool fullScreen = (style & WS_POPUP) && !(style & WS_CAPTION);
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (fullScreen) flags |= SDL_WINDOW_FULLSCREEN;
    if (!(style & WS_VISIBLE)) flags |= SDL_WINDOW_HIDDEN;
    if (width == CW_USEDEFAULT || width <= 0) width = 640;
    if (height == CW_USEDEFAULT || height <= 0) height = 480;
    const int px = x == CW_USEDEFAULT ? int(SDL_WINDOWPOS_CENTERED) : x;
    const int py = (x == CW_USEDEFAULT || y == CW_USEDEFAULT) ? int(SDL_WINDOWPOS_CENTERED) : y;

    // A surface fit for an OpenGL 3.3 core context, without depth and
    // stencil: the graphics layer keeps those in a buffer of its own, used
    // only by draws that test depth. A window without them lets Mesa's
    // software rasterizer take its fast path for 2-D drawing.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);

    const std::string utf8Title = PlatformCp1251ToUtf8(title ? title : "");
    SDL_Window* sdl = SDL_CreateWindow(utf8Title.c_str(), px, py, width, height, flags);
    if (!sdl && fullScreen) {
        // No mode of that size: a window of the same size is better than none.
        sdl = SDL_CreateWindow(utf8Title.c_str(), px, py, width, height,
                               flags & ~Uint32(SDL_WINDOW_FULLSCREEN));
    }
    if (!sdl) {
        s.windowFailure = std::string("SDL: ") + SDL_GetError();
        return nullptr;
    }

    auto* w = new WindowRecord;
    w->sdl = sdl;
    w->sdlId = SDL_GetWindowID(sdl);
    w->proc = cls->second.wc.lpfnWndProc;
    w->className = cls->first;
    w->active = (style & WS_VISIBLE) != 0;
    s.windows.push_back(w);
    SDL_StartTextInput();
    ApplyCursor();

    HWND h = HandleOf(w);
    if (w->proc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    // Showing a window activates it: the procedure hears of it at once, as
    // on Windows, whenever the window system hands over the focus.
    if (w->active && FindWindow(h)) w->proc(h, WM_ACTIVATE, WA_ACTIVE, 0);
    return FindWindow(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    WindowState& s = State();
    WindowRecord* w = FindWindow(hwnd);
    if (!w) return FALSE;
    w->proc(hwnd, WM_DESTROY, 0, 0);
    // The procedure may have destroyed the window itself.
    w = FindWindow(hwnd);
    if (!w) return TRUE;
    for (auto it = s.windows.begin(); it != s.windows.end(); ++it)
        if (*it == w) { s.windows.erase(it); break; }
    for (auto it = s.queue.begin(); it != s.queue.end();)
        it = it->hwnd == hwnd ? s.queue.erase(it) : it + 1;
    SDL_DestroyWindow(w->sdl);
    delete w;
    return TRUE;
}

void PlatformPumpEvents() {
    if (!VideoRunning()) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        OfferToListeners(e);
        TranslateEvent(e);
    }
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (!msg) return FALSE;
    PlatformPumpEvents();
    WindowState& s = State();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (!Matches(*it, hwnd, filterMin, filterMax)) continue;
        *msg = *it;
        if (removeMsg & PM_REMOVE) s.queue.erase(it);
        return TRUE;
    }
    // As on Windows, the quit request is seen once every posted message is.
    if (s.quitPosted) {
        MSG m{};
        m.message = WM_QUIT;
        m.wParam = static_cast<WPARAM>(s.quitCode);
        m.time = timeGetTime();
        if (!(filterMin == 0 && filterMax == 0) && (WM_QUIT < filterMin || WM_QUIT > filterMax))
            return FALSE;
        *msg = m;
        if (removeMsg & PM_REMOVE) s.quitPosted = false;
        return TRUE;
    }
    return FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL, DWORD milliseconds, DWORD) {
    if (count != 0 || handles) return static_cast<DWORD>(-1);  // WAIT_FAILED
    PlatformPumpEvents();
    WindowState& s = State();
    if (!s.queue.empty() || s.quitPosted) return WAIT_OBJECT_0;
    if (!VideoRunning()) {
        Sleep(milliseconds);
        return WAIT_TIMEOUT;
    }
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, static_cast<int>(std::min<DWORD>(milliseconds, 0x7FFFFFFF)))) return WAIT_TIMEOUT;
    OfferToListeners(e);
    TranslateEvent(e);
    PlatformPumpEvents();
    return s.queue.empty() && !s.quitPosted ? WAIT_TIMEOUT : WAIT_OBJECT_0;
}

BOOL TranslateMessage(const MSG* msg) {
    // Characters already arrive as WM_CHAR from the text input events.
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    WindowRecord* w = FindWindow(msg->hwnd);
    if (!w) return 0;
    return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) DestroyWindow(hwnd);
    return 0;
}

void PostQuitMessage(int exitCode) {
    State().quitPosted = true;
    State().quitCode = exitCode;
}

int ShowCursor(BOOL show) {
    WindowState& s = State();
    s.cursorCount += show ? 1 : -1;
    ApplyCursor();
    return s.cursorCount;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!ps) return nullptr;
    std::memset(ps, 0, sizeof(*ps));
    ps->hdc = reinterpret_cast<HDC>(kStockHandleBase + 0x100);
    GetClientRect(hwnd, &ps->rcPaint);
    return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) { return TRUE; }

HICON LoadIconA(HINSTANCE instance, const char* name) {
    return reinterpret_cast<HICON>(kStockHandleBase + 0x200);
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
    return reinterpret_cast<HCURSOR>(kStockHandleBase + 0x300);
}

HGDIOBJ GetStockObject(int object) {
    return reinterpret_cast<HGDIOBJ>(kStockHandleBase + static_cast<uintptr_t>(object & 0xFF));
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    WindowRecord* w = FindWindow(hwnd);
    if (!w || !rect) return FALSE;
    int width = 0, height = 0;
    SDL_GetWindowSize(w->sdl, &width, &height);
    rect->left = 0;
    rect->top = 0;
    rect->right = width;
    rect->bottom = height;
    return TRUE;
}

std::string PlatformGetWindowFailure() { return State().windowFailure; }

SDL_Window* PlatformGetSDLWindow(HWND hwnd) {
    WindowRecord* w = FindWindow(hwnd);
    return w ? w->sdl : nullptr;
}

bool PlatformIsWindowActive(HWND hwnd) {
    WindowRecord* w = FindWindow(hwnd);
    return w && w->active;
}

int PlatformAddEventListener(PlatformEventListener listener) {
    WindowState& s = State();
    const int id = s.nextListenerId++;
    s.listeners[id] = std::move(listener);
    return id;
}

void PlatformRemoveEventListener(int id) { State().listeners.erase(id); }

namespace {
PlatformClockFn g_TestClock = nullptr;
}  // namespace

void PlatformSetClock(PlatformClockFn clock) { g_TestClock = clock; }

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    if (g_TestClock) {
        frequency->QuadPart = 1000000;
        return TRUE;
    }
    frequency->QuadPart = static_cast<LONGLONG>(SDL_GetPerformanceFrequency());
    return frequency->QuadPart != 0;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return FALSE;
    if (g_TestClock) {
        counter->QuadPart = static_cast<LONGLONG>(g_TestClock());
        return TRUE;
    }
    counter->QuadPart = static_cast<LONGLONG>(SDL_GetPerformanceCounter());
    return TRUE;
}

HANDLE GetCurrentThread() {
    // The pseudo handle: "the calling thread".
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

DWORD_PTR SetThreadAffinityMask(HANDLE, DWORD_PTR mask) {
    // The engine pins its thread around each clock read because processors'
    // own counters once disagreed. The monotonic clock behind the counter
    // reads alike on every processor, so the thread is not moved: the call
    // keeps its contract (the previous mask comes back, a zero mask fails)
    // as a record per thread, without the system calls and migrations a
    // real pin would cost every frame.
    static thread_local DWORD_PTR current = 0;
    constexpr int kBits = static_cast<int>(sizeof(DWORD_PTR) * 8);
    if (mask == 0) return 0;
    if (current == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (pthread_getaffinity_np(pthread_self(), sizeof(set), &set) == 0)
            for (int i = 0; i < kBits; ++i)
                if (CPU_ISSET(i, &set)) current |= DWORD_PTR(1) << i;
        if (current == 0) current = ~DWORD_PTR(0);
    }
    const DWORD_PTR previous = current;
    current = mask;
    return previous;
}

namespace {
std::atomic<float> g_PointerScale{1.0f};
}  // namespace

void PlatformSetPointerScale(float scale) { g_PointerScale = scale > 0.0f ? scale : 1.0f; }
float PlatformGetPointerScale() { return g_PointerScale; }

uint64_t PlatformMilliseconds() {
    if (g_TestClock) return g_TestClock() / 1000;
    const auto elapsed = std::chrono::steady_clock::now() - g_ClockStart;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

DWORD timeGetTime() { return static_cast<DWORD>(PlatformMilliseconds()); }

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

HRESULT CoInitialize(void* reserved) { return S_OK; }
void CoUninitialize() {}

BOOL IsCharAlphaNumericA(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return TRUE;
    if (c < 0x80) return FALSE;
    const uint16_t cp = kCp1251High[c - 0x80];
    // The Cyrillic block's letters and the micro sign; the rest of the upper
    // half is punctuation and symbols.
    if (cp >= 0x0400 && cp <= 0x045F) return TRUE;
    if (cp == 0x0490 || cp == 0x0491 || cp == 0x00B5) return TRUE;
    return FALSE;
}
