// sdl_host.h - the desktop window host.
//
//   ConfigureWindowHost({.fullscreen = true});   // optional, before the window opens
//   UseHost(SdlHost);
//
// The host shows the demo in a window through SDL2 (X11, Wayland, or the
// console's KMS/DRM). Where SDL would take Wayland, trefoil shows a window of
// its own instead (hosts/wayland/wayland_host.h; app/window_choice.h says
// when), except for --renderer gpu; this host's Wayland window remains for
// that, and for where SDL reaches Wayland by itself.
//
// Mode 0x13 opens the window, titled "trefoil"; mode 0x03 closes it. Every
// copy onto the screen is presented at once, paced by the display's refresh
// (frame_pacer.h), in a 4:3 picture (picture_geometry.h).
//
// How the picture is drawn (the path): on the CPU into the window's surface
// (surface_presenter.h), or by an SDL renderer, on the GPU
// (renderer_presenter.h); both draw the same picture. By default the renderer
// is used only where renderer_choice.h finds a real GPU behind it, and the
// CPU path everywhere else; WindowSettings can insist on either. The CPU path
// has no vsync, so the host keeps to the refresh deadlines itself. On
// Wayland, where SDL has no window surface of its own, the CPU path draws
// into shared memory on the window's Wayland surface instead, paced by the
// compositor's frame callbacks (wayland_presenter.h).
//
// Every failure to show a picture is reported with a reason in words: SDL's
// error, or the host's own where SDL has none.
//
// Alt+Enter and F11 toggle desktop fullscreen. They belong to the window, as a
// window manager's keys do, and never reach the keyboard queue. Where no
// window manager would carry fullscreen out (a bare X server), the window
// covers the screen instead, without its border (x11_session.h); X errors are
// said in one line, status 1.
//
// The keyboard is a queue of characters (key_mapping.h says which events give
// which). Events waiting in SDL's queue before the window opened count as
// typed. Closing the window, or a quit request from the system (SDL turns
// SIGTERM, and Ctrl-C's SIGINT where it is not ignored, into one), ends the
// run through the ordinary shut-down: from then on the key test reports a
// character waiting, and a key read that finds nothing typed returns
// CloseRequestCharacter instead of waiting. With no window open nothing can
// be typed, so a key read that finds nothing returns it too.
//
// Should SDL fail to draw a picture during the run, the host says so on
// standard error, shuts SDL down and ends the process with status 1.
//
// The video driver is SDL's choice among those that show a picture; SDL's
// off-screen and dummy drivers are used only when SDL_VIDEODRIVER names them,
// so that without a display the host fails to start rather than run unseen.
//
// What tests can see of it is in sdl_host_internals.h.
#pragma once

#include "display/host.h"

enum class WindowRenderer {
    Auto,  // the GPU when there is a real one, else the CPU
    Gpu,   // an SDL renderer, whatever draws behind it
    Cpu,   // the CPU scaler into the window surface (on Wayland, shared memory)
};

struct WindowSettings {
    bool fullscreen = false;  // open in desktop fullscreen
    int scale = 0;            // window of scale x 320x240 desktop units; 0: DefaultWindowSize
    WindowRenderer renderer = WindowRenderer::Auto;
};

// Settings for the windows opened from now on (defaults until called).
void ConfigureWindowHost(const WindowSettings& settings);

// The window host's table; UseHost(SdlHost) to show the demo in a window.
extern const Host SdlHost;

// What a key read returns after a close request, when nothing typed is left.
inline constexpr int CloseRequestCharacter = -1;
