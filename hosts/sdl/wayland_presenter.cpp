// The CPU path on SDL's Wayland window: shared memory on SDL's wl_surface.
#include "hosts/sdl/wayland_presenter.h"

#include <SDL_syswm.h>

const bool WaylandPathBuilt = true;

bool WaylandPresenterOpen(WaylandPresenter& p, SDL_Window* window, int refreshHz) {
    p = WaylandPresenter{};
    p.window = window;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) {
        return false;  // SDL says why
    }
    if (info.subsystem != SDL_SYSWM_WAYLAND || info.info.wl.display == nullptr ||
        info.info.wl.surface == nullptr) {
        SDL_SetError("the window is not on a Wayland compositor");
        return false;
    }
    if (!ShmPictureOpen(p.picture, info.info.wl.display, info.info.wl.surface, refreshHz)) {
        SDL_SetError("%s", p.picture.error.text);
        return false;
    }
    return true;
}

bool WaylandPresenterDraw(WaylandPresenter& p, const uint8_t* screen,
                          const PicturePalette& palette) {
    int width = 0;
    int height = 0;
    // The window's size in pixels, as the surface's buffer scale wants it
    // (SDL makes every Wayland window an OpenGL one, whose drawable it is).
    SDL_GL_GetDrawableSize(p.window, &width, &height);
    if (!ShmPictureDraw(p.picture, screen, palette, width, height)) {
        SDL_SetError("%s", p.picture.error.text);
        return false;
    }
    return true;
}

bool WaylandPresenterShow(WaylandPresenter& p) {
    if (!ShmPictureShow(p.picture)) {
        SDL_SetError("%s", p.picture.error.text);
        return false;
    }
    return true;
}

void WaylandPresenterRepaintAll(WaylandPresenter& p) {
    ShmPictureRepaintAll(p.picture);
}

void WaylandPresenterSetRefresh(WaylandPresenter& p, int refreshHz) {
    ShmPictureSetRefresh(p.picture, refreshHz);
}

PictureGeometry WaylandPresenterPicture() {
    return ShmPictureGeometry();
}

void WaylandPresenterBufferSize(const WaylandPresenter& p, int& width, int& height) {
    ShmPictureBufferSize(p.picture, width, height);
}

void WaylandPresenterClose(WaylandPresenter& p) {
    ShmPictureClose(p.picture);
    p = WaylandPresenter{};
}
