// The CPU path: the picture scaled straight into the window's surface.
#include "hosts/sdl/surface_presenter.h"

#include "picture/pixel_scaler.h"
#include "study/overlay/overlay.h"

namespace {

// It outlives any one presenter: Close leaves it alone, and the full repaint that Open requests
// makes the next draw start afresh.
PictureScaler scaler;

bool WritableDirectly(const SDL_Surface* surface) {
    Uint32 format = surface->format->format;
    // The pitch is later counted in whole pixels, so it must divide by 4: 2562 bytes would become
    // 640 pixels, and each row would start 2 bytes short.
    return (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) &&
           surface->pitch % 4 == 0;
}

// The buffer for surfaces in other formats, the size of the output.
bool EnsureConverted(SurfacePresenter& p, int width, int height) {
    // The old contents matter here, since later draws touch only what changed.
    if (p.converted != nullptr && p.convertedW == width && p.convertedH == height) {
        return true;
    }
    // Nothing is carried over to the new buffer, hence the full repaint below. If the allocation
    // fails, the null pointer makes the next draw try again, whatever size is recorded.
    SDL_free(p.converted);
    p.converted = static_cast<uint32_t*>(
        SDL_malloc(sizeof(uint32_t) * static_cast<size_t>(width) * static_cast<size_t>(height)));
    if (p.converted == nullptr) {
        SDL_OutOfMemory();
        return false;
    }
    p.convertedW = width;
    p.convertedH = height;
    p.repaintAll = true;
    return true;
}

}  // namespace

void SurfacePresenterOpen(SurfacePresenter& p, SDL_Window* window) {
    p = SurfacePresenter{};
    p.window = window;
    p.repaintAll = true;
}

bool SurfacePresenterDraw(SurfacePresenter& p, const uint8_t* screen,
                          const PicturePalette& palette) {
    // Asked for at every draw, because SDL invalidates the old surface when the window is resized.
    SDL_Surface* surface = SDL_GetWindowSurface(p.window);
    if (surface == nullptr) {
        if (*SDL_GetError() == '\0') {
            SDL_SetError("SDL offers no window surface on the %s video driver",
                         SDL_GetCurrentVideoDriver());
        }
        return false;
    }
    if (surface != p.surface) {
        p.surface = surface;
        p.repaintAll = true;
    }
    if (ScalerResize(scaler, surface->w, surface->h)) {
        p.repaintAll = true;
    }
    bool direct = WritableDirectly(surface);
    if (!direct && !EnsureConverted(p, surface->w, surface->h)) {
        return false;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return false;
    }
    // Read after the lock, since a surface that needs locking has valid pixels only while locked.
    uint32_t* pixels = direct ? static_cast<uint32_t*>(surface->pixels) : p.converted;
    int pitch = direct ? surface->pitch / 4 : surface->w;
    // Study overlays are painted over the picture (and the heads-up line over
    // the bars too), so while any is on, and once after the last is switched
    // off, the whole surface is drawn afresh.
    const bool overlaid = StudyShown.overlays != 0 || StudyShown.hud;
    // p.overlaid still holds the previous draw's state. With overlays on in frame 1 and off in
    // frame 2, frame 2 is redrawn whole to erase them, and frame 3 is partial again.
    if (overlaid || p.overlaid) {
        p.repaintAll = true;
    }
    p.overlaid = overlaid;
    // The flag stays set here and is cleared by SurfacePresenterShow, so a draw that fails before
    // being shown is repainted whole next time.
    if (p.repaintAll) {
        ScalerClearBoxing(scaler, pixels, pitch);
        ScalerRedrawAll(scaler);
    }
    p.changed = ScalePicture(scaler, screen, palette, pixels, pitch);
    if (overlaid) {
        const PictureGeometry& g = scaler.geometry;
        PaintStudy({reinterpret_cast<uint8_t*>(pixels),
                    surface->w,
                    surface->h,
                    static_cast<ptrdiff_t>(pitch) * 4,
                    PixelFormat::Xrgb8888,
                    {g.x, g.y, g.width, g.height}},
                   StudyView, StudyShown);
    }
    // Converts the whole buffer, however little changed, and before the unlock because it writes
    // to the surface's pixels.
    bool converted =
        direct || SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_ARGB8888, p.converted,
                                    surface->w * 4, surface->format->format, surface->pixels,
                                    surface->pitch) == 0;
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    return converted;
}

bool SurfacePresenterShow(SurfacePresenter& p) {
    // p.changed is passed over here, as it covers neither bars nor overlays.
    if (p.repaintAll) {
        p.repaintAll = false;
        return SDL_UpdateWindowSurface(p.window) == 0;
    }
    if (p.changed.width <= 0 || p.changed.height <= 0) {
        return true;
    }
    SDL_Rect changed{p.changed.x, p.changed.y, p.changed.width, p.changed.height};
    return SDL_UpdateWindowSurfaceRects(p.window, &changed, 1) == 0;
}

void SurfacePresenterRepaintAll(SurfacePresenter& p) {
    p.repaintAll = true;
}

PictureGeometry SurfacePresenterPicture() {
    return scaler.geometry;
}

void SurfacePresenterClose(SurfacePresenter& p) {
    // Only this buffer is the presenter's own; the surface belongs to SDL's window.
    SDL_free(p.converted);
    p = SurfacePresenter{};
}
