// wayland_host.h - the desktop window on Wayland: a window of trefoil's own.
//
//   ConfigureWaylandHost({.fullscreen = true});   // optional, before the window opens
//   UseHost(WaylandHost);
//
// The window host of Wayland desktops, in the place of the SDL window
// (hosts/sdl/sdl_host.h) wherever SDL would have shown that window through
// Wayland. It speaks to the compositor through libwayland-client alone: an
// xdg-shell toplevel titled "trefoil" (app id "trefoil"), with the
// compositor's own decorations where it offers xdg-decoration, and the
// picture drawn on the CPU into shared memory, paced by the compositor's
// frame callbacks (shm_picture.h). No OpenGL, EGL or GPU driver is loaded.
//
// Start connects to the compositor (WAYLAND_DISPLAY, as libwayland finds
// it) and checks that it offers what the window needs; mode 0x13 opens the
// window and mode 0x03 closes it. The window behaves as the SDL window does:
//   - its size is DefaultWindowSize of the output's, or scale x 320x240,
//     and the compositor may change it (the picture stays 4:3, boxed in
//     black); it opens in fullscreen with WaylandSettings::fullscreen;
//   - Alt+Enter and F11 ask the compositor for fullscreen, or to leave it;
//   - on an output with a scale above 1 the buffer is drawn at the output's
//     pixels;
//   - keys come through the seat's keyboard (wayland_keyboard.h), repeated
//     while held;
//   - the close button, SIGTERM or SIGINT (either unless ignored) ends
//     the run through the ordinary shut-down: from then on the key test
//     reports a character waiting, and a key read that finds nothing typed
//     returns WaylandCloseCharacter instead of waiting.
//
// Every failure says why in words. When the compositor goes away, or breaks
// the connection, during the run, the host says so on standard error and
// ends the process with status 1.
#pragma once

#include "display/host.h"

struct WaylandSettings {
    bool fullscreen = false;  // open in fullscreen
    int scale = 0;            // window of scale x 320x240; 0: DefaultWindowSize
};

// Settings for the windows opened from now on (defaults until called).
void ConfigureWaylandHost(const WaylandSettings& settings);

// The own Wayland window's table, named "window" as the SDL window is.
extern const Host WaylandHost;

// What a key read returns after a close request, when nothing typed is left.
inline constexpr int WaylandCloseCharacter = -1;
