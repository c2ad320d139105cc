// wayland_presenter.h - the picture drawn on the CPU into shared-memory
// buffers shown on the window's Wayland surface (the CPU path on Wayland).
//
//   WaylandPresenter p{};
//   if (!WaylandPresenterOpen(p, window, refreshHz)) { ... SDL_GetError() ... }
//   per frame:
//     if (!WaylandPresenterDraw(p, HostScreen, palette)) { ... }  // at the frame callback
//     if (!WaylandPresenterShow(p)) { ... SDL_GetError() ... }    // commits it
//   WaylandPresenterRepaintAll(p);            // after a resize or an expose
//   WaylandPresenterClose(p);                 // before the window is destroyed
//
// SDL has no window surface on Wayland but one it would draw through an
// OpenGL texture, which without a GPU is a software rasterizer. So this path
// speaks to the compositor itself, on the wl_surface SDL made for the window
// (SDL_GetWindowWMInfo), through a connection's event queue of its own that
// SDL never dispatches: a buffer of XRGB8888 pixels in shared memory
// (wl_shm, one memfd a buffer) of the window's size in pixels, the picture
// scaled into it by pixel_scaler.h as on X11, attached, the changed
// rectangle damaged, and the surface committed. Each draw first waits for
// the frame callback of the commit before (callback_pacer.h), so the demo
// runs at the compositor's refresh, and not at all faster.
//
// The compositor reads a buffer until it sends the buffer's release, so
// frames are drawn in turn into buffers it has released: two as a rule, as
// by the frame callback it has taken the last commit and released the
// buffer before; a third when it holds both (sway does while the window
// maps), given back once it has gone unused for a few frames. They are made
// again only when the window's size changes. A buffer
// released a frame or more behind is first brought up to the last frame by
// copying what the frames since changed from the buffer that holds it
// (damage_history.h); then only what changed in the picture is drawn, and
// damaged. The whole buffer, black bars and all, is drawn and damaged when
// the buffers are new or after a repaint is asked for.
//
// Every failure sets SDL's error (SDL_GetError) to what went wrong. Where the
// build has no libwayland-client, opening says so and fails.
//
// The scaler's tables are one static object: one WaylandPresenter at a time.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "hosts/sdl/callback_pacer.h"
#include "hosts/sdl/damage_history.h"
#include "picture/palette.h"
#include "picture/picture_geometry.h"
#include "picture/pixel_scaler.h"

struct wl_buffer;
struct wl_callback;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_surface;

// Whether this build has the Wayland path.
extern const bool WaylandPathBuilt;

// Buffers made at most.
inline constexpr int WaylandBuffers = 3;

struct WaylandBuffer {
    wl_buffer* buffer;  // null: not made
    uint32_t* pixels;   // the shared memory, width * height pixels
    size_t bytes;
    int width, height;
    bool busy;   // attached, and not yet released by the compositor
    long shows;  // the number of the frame it holds; 0: none
};

struct WaylandPresenter {
    SDL_Window* window;
    wl_display* display;
    wl_surface* surface;
    wl_event_queue* queue;       // ours: SDL dispatches only its own
    wl_display* displayOnQueue;  // wrappers that put the objects they make on it
    wl_surface* surfaceOnQueue;
    wl_registry* registry;
    wl_shm* shm;
    wl_callback* frameCallback;  // outstanding; null once it has come
    bool damageBuffer;           // the surface takes damage in buffer pixels

    WaylandBuffer buffers[WaylandBuffers];
    int latest;            // the buffer the last draw went into; -1: none
    DamageHistory damage;  // frames drawn, and what they changed
    bool repaintAll;
    bool overlaid;  // study overlays were painted at the last draw
    bool drawnNotShown;

    CallbackPacer pacer;
    long callbacksMet;     // presents made when the frame callback came
    long callbacksMissed;  // presents made on the host's timeline instead
};

// Opens the path on the window's surface. False, with SDL's error set, if
// the window is not a Wayland one or the compositor offers no shared memory.
bool WaylandPresenterOpen(WaylandPresenter& p, SDL_Window* window, int refreshHz);

// Waits for the frame callback of the last commit (or the host's deadline
// while the compositor sends none), then draws the screen into a buffer the
// compositor has released, not yet shown.
bool WaylandPresenterDraw(WaylandPresenter& p, const uint8_t* screen,
                          const PicturePalette& palette);

// Attaches the buffer drawn last, damages what changed, asks for the next
// frame callback and commits.
bool WaylandPresenterShow(WaylandPresenter& p);

void WaylandPresenterRepaintAll(WaylandPresenter& p);

// A new refresh rate (the window moved to another display).
void WaylandPresenterSetRefresh(WaylandPresenter& p, int refreshHz);

// Where the picture is in the buffer now, and the buffer's size (0 x 0 before a draw).
PictureGeometry WaylandPresenterPicture();
void WaylandPresenterBufferSize(const WaylandPresenter& p, int& width, int& height);

// Destroys everything the path made; the window's surface stays SDL's.
void WaylandPresenterClose(WaylandPresenter& p);
