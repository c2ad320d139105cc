// renderer_presenter.h - the picture drawn by an SDL renderer (the GPU path).
//
//   RendererPresenter p{};
//   if (!RendererPresenterOpen(p, renderer)) { ... SDL_GetError() ... }
//   if (!RendererPresenterDraw(p, HostScreen, palette)) { ... }  // then SDL_RenderPresent
//   RendererPresenterClose(p);
//
// Each draw converts the 320x200 colour indices through the palette into a
// streaming 320x200 texture, draws that with nearest sampling into a render
// target an integer multiple larger, and draws the target with linear
// sampling into the 4:3 picture of picture_geometry.h, on black. The target
// is made again only when the output's size calls for other factors, so a
// steady window allocates nothing per frame. Should SDL refuse a larger
// target, the one there is goes on serving.
//
// Study mode's overlays (study/overlay/overlay.h), when StudyShown switches
// any on, are painted on the CPU into a transparent texture of the output's
// size and blended over the picture.
//
// On a GPU this costs the CPU one 256,000-byte upload a frame. Without one
// (a software OpenGL) both passes run over the whole window on the CPU; the
// window surface path (surface_presenter.h) draws the same picture for far less.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "picture/palette.h"

struct RendererPresenter {
    SDL_Renderer* renderer;
    SDL_Texture* picture;    // 320x200, streaming, the palette applied
    SDL_Texture* scaled;     // the integer blow-up, a render target
    int scaledX, scaledY;    // its factors; 0 while there is none
    int refusedX, refusedY;  // factors SDL could not make a target for
    int maxTextureWidth, maxTextureHeight;
    SDL_Texture* overlay;  // study mode's overlays, output-sized; null until needed
    int overlayW, overlayH;
};

// Makes the picture texture. False if SDL cannot, with SDL_GetError() saying why.
bool RendererPresenterOpen(RendererPresenter& p, SDL_Renderer* renderer);

// Draws the 64,000-byte screen into the renderer's output, not yet presented.
// False if SDL failed, with SDL_GetError() saying why.
bool RendererPresenterDraw(RendererPresenter& p, const uint8_t* screen,
                           const PicturePalette& palette);

void RendererPresenterClose(RendererPresenter& p);
