// Helpers for tests that drive a real window with X input from xdotool.
#pragma once
#include <functional>
#include <string>

struct SDL_Window;

namespace xtest {

// True when an X display is reachable (the test skips otherwise).
bool HaveDisplay();
// The X window id behind an SDL window (0 when not on X11).
unsigned long XWindowOf(SDL_Window* window);
// Runs an xdotool command line ("xdotool " is prepended); true on exit 0.
bool Xdotool(const std::string& args);
// Gives the window the keyboard focus and moves the pointer over it.
bool Focus(SDL_Window* window);
// Asks the window to close as a window manager would (WM_DELETE_WINDOW).
bool RequestClose(SDL_Window* window);
// Returns once every X event that input sent before the call caused has
// reached the window's event queue: a round trip to the X server, whose
// answer comes after the events it sent before it, and one pump of SDL's
// queue. No time is guessed, however busy the machine.
void Sync(SDL_Window* window);
// Calls step() until done() holds or the time runs out; the limit is far
// beyond what any state takes on an idle machine, so that a busy one is
// slow but not failed.
bool WaitFor(const std::function<void()>& step, const std::function<bool()>& done,
             int timeoutMs = 30000);

}  // namespace xtest
