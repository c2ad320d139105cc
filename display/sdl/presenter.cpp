/*
 * Turns a frame of palette indices into a picture on an SDL renderer, in two enlargements: a sharp
 * whole-number one into an offscreen target, then a smooth one to the final size. Opening must
 * come first, since it creates the streaming texture and blackens the palette; the offscreen
 * target is created by the first draw that needs it. Palette changes touch only the colour table,
 * so they show at the next draw. Presenting the result is left to the caller.
 */
#include "display/sdl/presenter.h"

#include <cstring>

#include "display/host.h"
#include "display/palette_widen.h"
#include "display/sdl/picture_geometry.h"

namespace {

// The target is sized for the factors the current output needs. If SDL
// cannot make one that large, the one there is stays in use (the linear step
// then enlarges a little) and the same size is not asked for again.
bool EnsureScaled(Presenter& p, int scaleX, int scaleY) {
    if (p.scaled != nullptr && p.scaledX == scaleX && p.scaledY == scaleY) {
        return true;
    }
    // A refused size still counts as success while an older target exists; the result is false
    // only when there is none to draw with.
    if (p.refusedX == scaleX && p.refusedY == scaleY) {
        return p.scaled != nullptr;
    }
    SDL_Texture* made =
        SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                          ScreenWidth * scaleX, ScreenHeight * scaleY);
    if (made == nullptr) {
        p.refusedX = scaleX;
        p.refusedY = scaleY;
        return p.scaled != nullptr;
    }
    SDL_SetTextureScaleMode(made, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(made, SDL_BLENDMODE_NONE);
    // The old target is destroyed only once its replacement exists, so a failed creation leaves a
    // usable one behind.
    if (p.scaled != nullptr) {
        SDL_DestroyTexture(p.scaled);
    }
    p.scaled = made;
    p.scaledX = scaleX;
    p.scaledY = scaleY;
    return true;
}

bool Convert(Presenter& p, const uint8_t* screen) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(p.picture, nullptr, &pixels, &pitch) != 0) {
        return false;
    }
    for (int y = 0; y < ScreenHeight; ++y) {
        // The pitch is in bytes and may be more than 320 * 4, so the row's address is worked out
        // in bytes before the cast.
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* source = screen + y * ScreenWidth;
        for (int x = 0; x < ScreenWidth; ++x) {
            row[x] = p.colours[source[x]];
        }
    }
    SDL_UnlockTexture(p.picture);
    return true;
}

}  // namespace

uint32_t PaletteColour(uint8_t red, uint8_t green, uint8_t blue) {
    // Opaque ARGB. The masks keep the low six bits, so 64 counts as 0. For example, (62, 0, 0)
    // widens 62 to 248 | 3 = 251 and gives 0xFFFB0000.
    return 0xFF000000u | uint32_t{Widen6To8(red & 63)} << 16 |
           uint32_t{Widen6To8(green & 63)} << 8 | uint32_t{Widen6To8(blue & 63)};
}

bool PresenterOpen(Presenter& p, SDL_Renderer* renderer) {
    // This forgets any textures already held without destroying them, so an open presenter must be
    // closed first.
    p = Presenter{};
    p.renderer = renderer;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        p.maxTextureWidth = info.max_texture_width;
        p.maxTextureHeight = info.max_texture_height;
    }
    p.picture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  ScreenWidth, ScreenHeight);
    if (p.picture == nullptr) {
        return false;
    }
    SDL_SetTextureScaleMode(p.picture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(p.picture, SDL_BLENDMODE_NONE);
    PresenterClearPalette(p);
    return true;
}

void PresenterClearPalette(Presenter& p) {
    for (uint32_t& colour : p.colours) {
        colour = PaletteColour(0, 0, 0);
    }
}

void PresenterSetEntry(Presenter& p, uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    p.colours[index] = PaletteColour(red, green, blue);
}

bool PresenterDraw(Presenter& p, const uint8_t* screen) {
    if (!Convert(p, screen)) {
        return false;
    }
    // The output size is asked for on every draw, so a resized window is followed from the next
    // frame on.
    int outputWidth = 0;
    int outputHeight = 0;
    if (SDL_GetRendererOutputSize(p.renderer, &outputWidth, &outputHeight) != 0) {
        return false;
    }
    PictureGeometry g =
        FitPicture(outputWidth, outputHeight, p.maxTextureWidth, p.maxTextureHeight);
    if (!EnsureScaled(p, g.scaleX, g.scaleY)) {
        return false;
    }
    if (SDL_SetRenderTarget(p.renderer, p.scaled) != 0) {
        return false;
    }
    bool drawn = SDL_RenderCopy(p.renderer, p.picture, nullptr, nullptr) == 0;
    // The target is reset even when the copy failed; otherwise later drawing would still land in
    // the offscreen texture.
    if (SDL_SetRenderTarget(p.renderer, nullptr) != 0 || !drawn) {
        return false;
    }
    // Clearing the whole output supplies the black bars around the picture.
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    if (SDL_RenderClear(p.renderer) != 0) {
        return false;
    }
    if (g.width > 0 && g.height > 0) {
        SDL_Rect where{g.x, g.y, g.width, g.height};
        if (SDL_RenderCopy(p.renderer, p.scaled, nullptr, &where) != 0) {
            return false;
        }
    }
    return true;
}

void PresenterClose(Presenter& p) {
    if (p.scaled != nullptr) {
        SDL_DestroyTexture(p.scaled);
    }
    if (p.picture != nullptr) {
        SDL_DestroyTexture(p.picture);
    }
    // With the pointers null again, a second close does nothing. The renderer itself is not
    // destroyed here.
    p = Presenter{};
}
