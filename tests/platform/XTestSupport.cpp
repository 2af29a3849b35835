/*
 * Bridges SDL windows to X11 for input tests. XWindowOf, RequestClose and Sync each ask SDL for
 * the window's system info and act on X only when SDL reports X11; otherwise they return 0 or
 * false, or just pump SDL's queue. Focus passes the X id to xdotool as a decimal string, and each
 * command runs through the shell with its output sent to xdotool.out in the working directory.
 * WaitFor polls every 5 ms.
 */
#include "tests/platform/XTestSupport.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace xtest {

bool HaveDisplay() {
    const char* d = std::getenv("DISPLAY");
    // An unset DISPLAY and an empty one both count as no display.
    return d && *d;
}

unsigned long XWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL fills the info only when the version field is set before the call.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

bool Xdotool(const std::string& args) {
    const std::string cmd = "xdotool " + args + " >xdotool.out 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool Focus(SDL_Window* window) {
    const unsigned long id = XWindowOf(window);
    if (!id) return false;
    const std::string w = std::to_string(id);
    // The results of the raise and the pointer move are ignored; only the synchronous focus
    // decides what Focus returns.
    Xdotool("windowraise " + w);
    Xdotool("mousemove --window " + w + " 20 20");
    return Xdotool("windowfocus --sync " + w);
}

bool RequestClose(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = info.info.x11.window;
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the data read as longs, with the delete atom in the first slot, as
    // WM_PROTOCOLS messages carry it.
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    const Status ok = XSendEvent(display, info.info.x11.window, False, NoEventMask, &ev);
    // Without the flush the event could sit in Xlib's buffer; ok only says Xlib took the request,
    // not that the window closed.
    XFlush(display);
    return ok != 0;
}

void Sync(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
    SDL_PumpEvents();
}

bool WaitFor(const std::function<void()>& step, const std::function<bool()>& done,
             int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last step and check after the deadline, so a state reached just at the limit still
    // counts.
    step();
    return done();
}

}  // namespace xtest
