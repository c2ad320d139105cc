// wayland_presenter.h - the CPU path on SDL's Wayland window: the picture in
// shared memory on the wl_surface SDL made (shm_picture.h).
//
//   WaylandPresenter p{};
//   if (!WaylandPresenterOpen(p, window, refreshHz)) { ... SDL_GetError() ... }
//   per frame:
//     if (!WaylandPresenterDraw(p, HostScreen, palette)) { ... }  // at the frame callback
//     if (!WaylandPresenterShow(p)) { ... SDL_GetError() ... }    // commits it
//   WaylandPresenterRepaintAll(p);            // after a resize or an expose
//   WaylandPresenterClose(p);                 // before the window is destroyed
//
// trefoil shows its own window on Wayland (hosts/wayland/wayland_host.h)
// wherever SDL would have chosen its Wayland driver; SDL's window comes to
// Wayland only where SDL chose that driver on its own (an X server named in
// DISPLAY that it could not reach, say). SDL has no window surface there but
// one it would draw through an OpenGL texture, which without a GPU is a
// software rasterizer, so this path draws into shared memory on SDL's
// wl_surface (SDL_GetWindowWMInfo) instead, at the window's size in pixels.
//
// Every failure sets SDL's error (SDL_GetError) to what went wrong. Where the
// build has no Wayland part, opening says so and fails.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "hosts/wayland/shm_picture.h"
#include "picture/palette.h"
#include "picture/picture_geometry.h"

// Whether this build has the Wayland path.
extern const bool WaylandPathBuilt;

struct WaylandPresenter {
    SDL_Window* window;
    ShmPicture picture;
};

// Opens the path on the window's surface. False, with SDL's error set, if
// the window is not a Wayland one or the compositor offers no shared memory.
bool WaylandPresenterOpen(WaylandPresenter& p, SDL_Window* window, int refreshHz);

bool WaylandPresenterDraw(WaylandPresenter& p, const uint8_t* screen,
                          const PicturePalette& palette);
bool WaylandPresenterShow(WaylandPresenter& p);
void WaylandPresenterRepaintAll(WaylandPresenter& p);
void WaylandPresenterSetRefresh(WaylandPresenter& p, int refreshHz);
PictureGeometry WaylandPresenterPicture();
void WaylandPresenterBufferSize(const WaylandPresenter& p, int& width, int& height);
void WaylandPresenterClose(WaylandPresenter& p);
