// Where the system's own pointer is, for the DirectInput mouse: pointers
// that report absolute positions (a pointer warp, a tablet, a touch screen,
// a virtual machine's or a remote desktop's pointer) move it without any
// relative motion reaching the window, so the mouse follows it as well. Its
// buttons are the truth about what is held: a button released over another
// window while the game had no focus sends the game no release.
#pragma once

struct SDL_Window;

// Button bits of PlatformQuerySystemPointer, in DirectInput's order.
constexpr unsigned kPointerLeft = 1u << 0;
constexpr unsigned kPointerRight = 1u << 1;
constexpr unsigned kPointerMiddle = 1u << 2;

// The pointer's position in screen pixels and, when `buttons` is given, the
// buttons held, read from the display server now (not from the events seen
// so far); false where it cannot be read (no X11 window).
bool PlatformQuerySystemPointer(SDL_Window* window, int* x, int* y, unsigned* buttons = nullptr);
