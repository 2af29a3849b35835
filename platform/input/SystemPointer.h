// Where the system's own pointer is, for the DirectInput mouse: pointers
// that report absolute positions (a pointer warp, a tablet, a touch screen,
// a virtual machine's or a remote desktop's pointer) move it without any
// relative motion reaching the window, so the mouse follows it as well.
#pragma once

struct SDL_Window;

// The pointer's position in screen pixels, read from the display server
// now (not from the events seen so far); false where it cannot be read
// (no X11 window).
bool PlatformQuerySystemPointer(SDL_Window* window, int* x, int* y);
