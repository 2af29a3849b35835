// The system pointer read straight from the X server: SDL's own global
// state is a cache refreshed by relative motion alone, so it misses the
// positions that absolute pointers report, and buttons released while
// another window had the focus.
#include "platform/input/SystemPointer.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

bool PlatformQuerySystemPointer(SDL_Window* window, int* x, int* y, unsigned* buttons) {
    if (!window || !x || !y) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, &windowX,
                       &windowY, &mask))
        return false;  // the pointer is on another screen
    *x = rootX;
    *y = rootY;
    if (buttons) {
        *buttons = ((mask & Button1Mask) ? kPointerLeft : 0u) | ((mask & Button3Mask) ? kPointerRight : 0u) |
                   ((mask & Button2Mask) ? kPointerMiddle : 0u);
    }
    return true;
#else
    return false;
#endif
}
