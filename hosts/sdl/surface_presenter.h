// surface_presenter.h - the picture drawn on the CPU straight into the
// window's own surface (the CPU path).
//
//   SurfacePresenter p{};
//   SurfacePresenterOpen(p, window);
//   if (!SurfacePresenterDraw(p, HostScreen, palette)) { ... SDL_GetError() ... }
//   if (!SurfacePresenterShow(p)) { ... }       // SDL_UpdateWindowSurface: no vsync
//   SurfacePresenterRepaintAll(p);              // after a resize or an expose
//   SurfacePresenterClose(p);
//
// The window surface is SDL's plain framebuffer (on X11 shared memory sent
// with XShmPutImage, without the OpenGL texture SDL would otherwise build
// behind it: sdl_host.cpp asks for that before SDL starts). The picture is
// scaled into it by pixel_scaler.h, the same picture the GPU path draws.
// Each frame only what changed in the picture is drawn, and the rectangle
// around it sent; the whole surface, black bars and all, is drawn and sent
// when the surface is new, was resized, or the window was exposed.
//
// Surfaces of 32-bit XRGB or ARGB pixels, the usual ones, are written
// directly. Any other format is drawn into a buffer of the output's size
// (made again only when that size changes) and converted by SDL.
//
// Study mode's overlays and heads-up line (study/overlay/overlay.h), when
// StudyShown switches any on, are painted over the picture; the surface is
// then drawn and sent whole each frame.
//
// The scaler's tables are one static object: one SurfacePresenter at a time.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "picture/palette.h"
#include "picture/picture_geometry.h"
#include "picture/pixel_scaler.h"

struct SurfacePresenter {
    SDL_Window* window;
    SDL_Surface* surface;  // the window surface drawn last
    bool repaintAll;       // the bars, and the whole surface sent, at the next draw
    PictureRect changed;   // what the last draw changed
    uint32_t* converted;   // for other formats: the output in 0xAARRGGBB
    int convertedW, convertedH;
    bool overlaid;  // study overlays were painted at the last draw
};

void SurfacePresenterOpen(SurfacePresenter& p, SDL_Window* window);

// Draws the screen into the window surface, not yet shown. False if SDL
// failed, with SDL_GetError() saying why.
bool SurfacePresenterDraw(SurfacePresenter& p, const uint8_t* screen,
                          const PicturePalette& palette);

// Sends what the last draw changed to the window.
bool SurfacePresenterShow(SurfacePresenter& p);

void SurfacePresenterRepaintAll(SurfacePresenter& p);

// Where the picture is in the window surface now (0 x 0 before a draw).
PictureGeometry SurfacePresenterPicture();

void SurfacePresenterClose(SurfacePresenter& p);
