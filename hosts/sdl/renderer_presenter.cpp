// The GPU path: the frame as a texture, drawn by SDL's renderer.
#include "hosts/sdl/renderer_presenter.h"

#include <cstring>

#include "base/screen.h"
#include "picture/palette.h"
#include "picture/picture_geometry.h"
#include "study/overlay/overlay.h"

namespace {

// The target is sized for the factors the current output needs. If SDL
// cannot make one that large, the one there is stays in use (the linear step
// then enlarges a little) and the same size is not asked for again.
bool EnsureScaled(RendererPresenter& p, int scaleX, int scaleY) {
    if (p.scaled != nullptr && p.scaledX == scaleX && p.scaledY == scaleY) {
        return true;
    }
    // Only the latest refused pair is remembered. The answer is still true when an older target
    // exists: its size differs from the one asked for, but both passes stretch to fit.
    if (p.refusedX == scaleX && p.refusedY == scaleY) {
        return p.scaled != nullptr;
    }
    SDL_Texture* made =
        SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                          ScreenWidth * scaleX, ScreenHeight * scaleY);
    // The new target is made before the old one is destroyed, so a refusal leaves the old one and
    // its factors untouched.
    if (made == nullptr) {
        p.refusedX = scaleX;
        p.refusedY = scaleY;
        return p.scaled != nullptr;
    }
    // The scale mode belongs to the texture being read, so this governs the second pass, from the
    // target to the window. The first pass uses the picture's nearest mode.
    SDL_SetTextureScaleMode(made, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(made, SDL_BLENDMODE_NONE);
    if (p.scaled != nullptr) {
        SDL_DestroyTexture(p.scaled);
    }
    p.scaled = made;
    p.scaledX = scaleX;
    p.scaledY = scaleY;
    return true;
}

bool Convert(RendererPresenter& p, const uint8_t* screen, const PicturePalette& palette) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(p.picture, nullptr, &pixels, &pitch) != 0) {
        return false;
    }
    // SDL gives the pitch in bytes, while FrameToPixels takes pixels: 1280 bytes are 320 pixels. A
    // row may be padded, so the pitch cannot be assumed to equal the width.
    FrameToPixels(screen, palette, static_cast<uint32_t*>(pixels),
                  pitch / static_cast<int>(sizeof(uint32_t)));
    SDL_UnlockTexture(p.picture);
    return true;
}

}  // namespace

bool RendererPresenterOpen(RendererPresenter& p, SDL_Renderer* renderer) {
    // Overwrites the struct without freeing anything, so a presenter that is already open must be
    // closed first.
    p = RendererPresenter{};
    p.renderer = renderer;
    SDL_RendererInfo info;
    // If SDL gives no information, both limits stay 0 and are passed to FitPicture like that.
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
    return true;
}

namespace {

// Study mode's overlays, painted on the CPU into a transparent texture of the
// output's size (made again only when that size changes) and blended over the
// picture.
bool DrawOverlays(RendererPresenter& p, int width, int height, const PictureGeometry& g) {
    if (p.overlay == nullptr || p.overlayW != width || p.overlayH != height) {
        if (p.overlay != nullptr) {
            SDL_DestroyTexture(p.overlay);
        }
        p.overlay = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, width, height);
        // The pointer is null after a failure, so the next draw tries again whatever size is
        // recorded.
        if (p.overlay == nullptr) {
            return false;
        }
        p.overlayW = width;
        p.overlayH = height;
        SDL_SetTextureBlendMode(p.overlay, SDL_BLENDMODE_BLEND);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(p.overlay, nullptr, &pixels, &pitch) != 0) {
        return false;
    }
    // A locked streaming texture does not promise its old contents, so each row is cleared to
    // zero, which is fully transparent. Going by pitch keeps to the row starts where rows are
    // padded.
    for (int y = 0; y < height; ++y) {
        std::memset(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch, 0,
                    static_cast<size_t>(width) * 4);
    }
    PaintStudy({static_cast<uint8_t*>(pixels),
                width,
                height,
                pitch,
                PixelFormat::Xrgb8888,
                {g.x, g.y, g.width, g.height}},
               StudyView, StudyShown);
    SDL_UnlockTexture(p.overlay);
    // The overlay has the output's size, so copying whole to whole maps it pixel for pixel.
    return SDL_RenderCopy(p.renderer, p.overlay, nullptr, nullptr) == 0;
}

}  // namespace

// Runs convert, fit, enlarge, clear, place and overlay in that order. The output size is asked for
// on every draw, so a resized window needs no separate notice here.
bool RendererPresenterDraw(RendererPresenter& p, const uint8_t* screen,
                           const PicturePalette& palette) {
    if (!Convert(p, screen, palette)) {
        return false;
    }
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
    // The result of the copy is held until the target is set back to the window. Returning early
    // would leave later drawing going into p.scaled.
    if (SDL_SetRenderTarget(p.renderer, nullptr) != 0 || !drawn) {
        return false;
    }
    // The whole output is cleared on every draw, since the back buffer's contents are not
    // dependable after a present and the borders around the picture must be black.
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    if (SDL_RenderClear(p.renderer) != 0) {
        return false;
    }
    // With an empty picture rectangle the copy is skipped, and the draw still succeeds with a
    // black output.
    if (g.width > 0 && g.height > 0) {
        SDL_Rect where{g.x, g.y, g.width, g.height};
        if (SDL_RenderCopy(p.renderer, p.scaled, nullptr, &where) != 0) {
            return false;
        }
    }
    if (StudyShown.overlays != 0 || StudyShown.hud) {
        return DrawOverlays(p, outputWidth, outputHeight, g);
    }
    return true;
}

// Call it before the renderer is destroyed, as the textures belong to it; the renderer itself
// stays with the caller. The null tests and the final reset let it run on a presenter that was
// never opened, opened only in part, or already closed.
void RendererPresenterClose(RendererPresenter& p) {
    if (p.overlay != nullptr) {
        SDL_DestroyTexture(p.overlay);
    }
    if (p.scaled != nullptr) {
        SDL_DestroyTexture(p.scaled);
    }
    if (p.picture != nullptr) {
        SDL_DestroyTexture(p.picture);
    }
    p = RendererPresenter{};
}
