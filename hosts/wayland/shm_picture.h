// shm_picture.h - the picture drawn on the CPU into shared-memory buffers
// shown on a Wayland surface, paced by the compositor's frame callbacks.
//
//   ShmPicture p{};
//   if (!ShmPictureOpen(p, display, surface, refreshHz)) { ... p.error.text ... }
//   per frame:
//     if (!ShmPictureDraw(p, HostScreen, palette, width, height)) { ... }  // at the callback
//     if (!ShmPictureShow(p)) { ... p.error.text ... }                     // commits it
//   ShmPictureRepaintAll(p);            // after a resize or an expose
//   ShmPictureClose(p);                 // before the surface is destroyed
//
// Both windows on Wayland draw through it: trefoil's own xdg-shell window
// (wayland_host.h), and SDL's window, on the wl_surface SDL made for it. It
// speaks to the compositor through an event queue of its own, so whoever
// dispatches the connection's default queue (SDL, or the own window) never
// sees its events, and it never dispatches theirs: a buffer of XRGB8888
// pixels in shared memory (wl_shm, one memfd a buffer) of the size in pixels
// the caller gives, the picture scaled into it by pixel_scaler.h as on X11,
// attached, the changed rectangle damaged, and the surface committed. Each
// draw first waits for the frame callback of the commit before
// (callback_pacer.h), so the demo runs at the compositor's refresh, and not
// at all faster.
//
// The compositor reads a buffer until it sends the buffer's release, so
// frames are drawn in turn into buffers it has released: two as a rule, as
// by the frame callback it has taken the last commit and released the
// buffer before; a third when it holds both (sway does while the window
// maps), given back once it has gone unused for a few frames. They are made
// again only when the size changes. A buffer released a frame or more behind
// is first brought up to the last frame by copying what the frames since
// changed from the buffer that holds it (damage_history.h); then only what
// changed in the picture is drawn, and damaged. The whole buffer, black bars
// and all, is drawn and damaged when the buffers are new or after a repaint
// is asked for.
//
// Every failure leaves what went wrong in p.error.
//
// The scaler's tables are one static object: one ShmPicture at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hosts/kit/error_text.h"
#include "hosts/wayland/callback_pacer.h"
#include "hosts/wayland/damage_history.h"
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

// Buffers made at most.
inline constexpr int ShmBuffers = 3;

struct ShmBuffer {
    wl_buffer* buffer;  // null: not made
    uint32_t* pixels;   // the shared memory, width * height pixels
    size_t bytes;
    int width, height;
    bool busy;   // attached, and not yet released by the compositor
    long shows;  // the number of the frame it holds; 0: none
};

struct ShmPicture {
    wl_display* display;
    wl_surface* surface;
    wl_event_queue* queue;       // ours: nobody else dispatches it
    wl_display* displayOnQueue;  // wrappers that put the objects they make on it
    wl_surface* surfaceOnQueue;
    wl_registry* registry;
    wl_shm* shm;
    wl_callback* frameCallback;  // outstanding; null once it has come
    bool damageBuffer;           // the surface takes damage in buffer pixels

    ShmBuffer buffers[ShmBuffers];
    int latest;            // the buffer the last draw went into; -1: none
    DamageHistory damage;  // frames drawn, and what they changed
    bool repaintAll;
    bool overlaid;  // study overlays were painted at the last draw
    bool drawnNotShown;

    CallbackPacer pacer;
    long callbacksMet;     // presents made when the frame callback came
    long callbacksMissed;  // presents made on the host's timeline instead

    ErrorText error;  // why the last call failed
};

// Opens the picture on the surface of that connection. False, with p.error
// set, if the compositor cannot be reached or offers no shared memory.
bool ShmPictureOpen(ShmPicture& p, wl_display* display, wl_surface* surface, int refreshHz);

// Waits for the frame callback of the last commit (or the host's deadline
// while the compositor sends none), then draws the screen into a released
// buffer of width x height pixels, not yet shown.
bool ShmPictureDraw(ShmPicture& p, const uint8_t* screen, const PicturePalette& palette, int width,
                    int height);

// Attaches the buffer drawn last, damages what changed, asks for the next
// frame callback and commits.
bool ShmPictureShow(ShmPicture& p);

void ShmPictureRepaintAll(ShmPicture& p);

// A new refresh rate (the surface moved to another output).
void ShmPictureSetRefresh(ShmPicture& p, int refreshHz);

// Where the picture is in the buffer now, and the buffer's size (0 x 0 before a draw).
PictureGeometry ShmPictureGeometry();
void ShmPictureBufferSize(const ShmPicture& p, int& width, int& height);

// Destroys everything it made; the surface stays its owner's.
void ShmPictureClose(ShmPicture& p);

// The connection's own error, in words, into error; false.
bool ShmConnectionFailed(wl_display* display, ErrorText& error);
