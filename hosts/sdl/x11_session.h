// x11_session.h - what the window host needs to know of, and say about, the
// X server its window is on, when SDL uses X11 (elsewhere these do nothing).
//
//   if (!X11WindowManagerRuns(window)) { ... cover the screen with the window ... }
//   X11ReportErrorsOnOneLine(window);   // once a window is open
//
// Without a window manager nothing carries out a request for desktop
// fullscreen: the window keeps its size while SDL draws for the whole screen,
// and the picture is cut off. X11WindowManagerRuns tells (an EWMH window
// manager announces itself on the root window); false only when known.
//
// Xlib's own handlers print several lines when the connection breaks or a
// request fails (another program destroyed the window, say) and exit with
// status 1. X11ReportErrorsOnOneLine puts handlers in their place that say
// what happened in one line, "trefoil: the window's X server ...", and end
// the process with status 1 all the same.
//
// The Xlib functions are looked up in the libX11 that SDL has already loaded,
// so the host does not link it.
#pragma once

#include <SDL.h>

bool X11WindowManagerRuns(SDL_Window* window);

// Whether the X server that DISPLAY names can be reached, found out as SDL's
// X11 driver does: by opening a connection to it (and closing it again).
// False without DISPLAY, or where libX11 cannot be loaded.
bool X11ServerReachable();
void X11ReportErrorsOnOneLine(SDL_Window* window);
