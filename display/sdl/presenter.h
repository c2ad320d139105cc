// presenter.h - draws the 8-bit screen through the palette into a renderer.
//
//   Presenter p{};
//   if (!PresenterOpen(p, renderer)) { ... SDL_GetError() ... }
//   PresenterSetEntry(p, 1, 62, 0, 0);          // 6-bit intensities
//   if (!PresenterDraw(p, HostScreen)) { ... }  // then SDL_RenderPresent
//   PresenterClose(p);
//
// Each draw converts the 320x200 colour indices through the palette into a
// streaming 320x200 texture, draws that with nearest sampling into a render
// target an integer multiple larger, and draws the target with linear
// sampling into the 4:3 picture of picture_geometry.h, on black. The target
// is made again only when the output's size calls for other factors, so a
// steady window allocates nothing per frame. Should SDL refuse a larger
// target, the one there is goes on serving.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "display/palette.h"

struct Presenter {
    SDL_Renderer* renderer;
    SDL_Texture* picture;    // 320x200, streaming, the palette applied
    SDL_Texture* scaled;     // the integer blow-up, a render target
    int scaledX, scaledY;    // its factors; 0 while there is none
    int refusedX, refusedY;  // factors SDL could not make a target for
    int maxTextureWidth, maxTextureHeight;
    PicturePalette palette;
};

// Makes the picture texture; the palette starts all black. False if SDL
// cannot, with SDL_GetError() saying why.
bool PresenterOpen(Presenter& p, SDL_Renderer* renderer);

// Every entry back to black, as a mode set leaves it.
void PresenterClearPalette(Presenter& p);

void PresenterSetEntry(Presenter& p, uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Draws the 64,000-byte screen into the renderer's output, not yet presented.
// False if SDL failed, with SDL_GetError() saying why.
bool PresenterDraw(Presenter& p, const uint8_t* screen);

void PresenterClose(Presenter& p);
