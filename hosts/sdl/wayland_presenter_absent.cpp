// The CPU path on Wayland in a build without libwayland-client: it cannot
// open, and says so.
#include "hosts/sdl/wayland_presenter.h"

const bool WaylandPathBuilt = false;

namespace {

// Has static storage, so it is zeroed before use, and nothing here writes to it.
PictureGeometry none;

}  // namespace

// Resets p before storing the window, so no state from an earlier use survives the failed open.
// The reason is left in SDL's error string, which the caller should read before another SDL call
// replaces it.
bool WaylandPresenterOpen(WaylandPresenter& p, SDL_Window* window, int /*refreshHz*/) {
    p = WaylandPresenter{};
    p.window = window;
    SDL_SetError(
        "SDL draws no window surface on Wayland, and this trefoil was built without its "
        "Wayland part to draw one itself (choose --renderer gpu, or SDL_VIDEODRIVER=x11)");
    return false;
}

bool WaylandPresenterDraw(WaylandPresenter&, const uint8_t*, const PicturePalette&) {
    SDL_SetError("the Wayland path is not built");
    return false;
}

bool WaylandPresenterShow(WaylandPresenter&) {
    SDL_SetError("the Wayland path is not built");
    return false;
}

void WaylandPresenterRepaintAll(WaylandPresenter&) {}

void WaylandPresenterSetRefresh(WaylandPresenter&, int) {}

PictureGeometry WaylandPresenterPicture() {
    return none;
}

void WaylandPresenterBufferSize(const WaylandPresenter&, int& width, int& height) {
    width = height = 0;
}

// Open acquires nothing, so clearing p is enough, even if repeated. The window is forgotten, not
// destroyed.
void WaylandPresenterClose(WaylandPresenter& p) {
    p = WaylandPresenter{};
}
