// window_choice.h - which window shows the demo on this desktop: SDL's, or
// on Wayland the window of trefoil's own (hosts/wayland/wayland_host.h).
//
//   WindowPlace place{.sdlVideoDriver = getenv("SDL_VIDEODRIVER"),
//                     .waylandDisplay = getenv("WAYLAND_DISPLAY"),
//                     .xServer = ..., .gpuAsked = false};
//   if (ChooseWindow(place) == WindowKind::OwnWayland) ...
//
// The own window takes the place of SDL's wherever SDL would have shown it
// through its Wayland driver, and would draw it through OpenGL there:
//   - SDL_VIDEODRIVER set: when the first driver it names is wayland;
//   - else when a Wayland compositor is named (WAYLAND_DISPLAY) and there is
//     no X server to reach, as SDL tries X11 first.
// --renderer gpu keeps SDL's window and its renderer in every case, and so
// does everything else: X11, KMS/DRM, or SDL_VIDEODRIVER naming another driver.
#pragma once

enum class WindowKind { Sdl, OwnWayland };

struct WindowPlace {
    const char* sdlVideoDriver;  // SDL_VIDEODRIVER; null or empty: unset
    const char* waylandDisplay;  // WAYLAND_DISPLAY; null or empty: unset
    bool xServer;                // an X server can be reached (DISPLAY)
    bool gpuAsked;               // --renderer gpu
};

WindowKind ChooseWindow(const WindowPlace& place);

// Whether the choice needs to know of an X server: only when SDL would
// otherwise choose between X11 and Wayland by itself.
bool ChoiceAsksForXServer(const WindowPlace& place);
