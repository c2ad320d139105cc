// The platform layer of display/host.h over SDL2: a window for mode 0x13, a
// keyboard queue fed by SDL's events, the heap from the C library.
#include "hosts/sdl/sdl_host.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/console_keyboard.h"
#include "display/host.h"
#include "hosts/kit/frame_pacer.h"
#include "hosts/kit/mode_request.h"
#include "hosts/sdl/key_mapping.h"
#include "hosts/sdl/renderer_choice.h"
#include "hosts/sdl/renderer_presenter.h"
#include "hosts/sdl/sdl_host_internals.h"
#include "hosts/sdl/surface_presenter.h"
#include "hosts/sdl/wayland_presenter.h"
#include "hosts/sdl/x11_session.h"
#include "picture/palette.h"
#include "picture/picture_geometry.h"

namespace {

// How the picture reaches the window.
enum class Path {
    None,      // no window
    Renderer,  // the GPU path
    Surface,   // the CPU path into SDL's window surface
    Wayland,   // the CPU path into shared memory on the Wayland surface
};

struct SdlHostState {
    bool started;
    SDL_Window* window;
    Path path;
    SDL_Renderer* renderer;  // the GPU path; null on the CPU path
    RendererPresenter rendererPresenter;
    SurfacePresenter surfacePresenter;
    WaylandPresenter waylandPresenter;
    bool gpuFound;           // the accelerated renderer is on a real GPU
    char rendererName[160];  // what renderer_choice.h found
    PicturePalette palette;
    FramePacer pacer;
    KeyQueue keys;
    bool closeRequested;
    long presents;
    bool covering;  // "fullscreen" as a borderless window over the screen (no window manager)
    int windowedWidth, windowedHeight;  // the size to go back to from covering
};

SdlHostState state;
WindowSettings settings;
ErrorText error;

// Why SDL failed: its own error, or ours where it set none.
const char* Reason(const char* ours) {
    const char* sdl = SDL_GetError();
    return sdl != nullptr && *sdl != '\0' ? sdl : ours;
}

bool Named(const char* name, const char* wanted) {
    return SDL_strcasecmp(name, wanted) == 0;
}

bool OnWayland() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && Named(driver, "wayland");
}

// SDL falls back to drivers that show nothing (off-screen, dummy, input
// only) when no display can be reached. Unless SDL_VIDEODRIVER asks for one
// of those, the host offers SDL only the drivers that show a window, so that
// without a display it fails to start. Wayland is left out where it cannot
// work at all (no runtime directory to find the compositor's socket in),
// which also keeps the Wayland library from reporting that on its own.
void OfferDriversThatShowAWindow(char* list, size_t size) {
    list[0] = '\0';
    const char* runtimeDir = SDL_getenv("XDG_RUNTIME_DIR");
    const char* waylandDisplay = SDL_getenv("WAYLAND_DISPLAY");
    bool waylandReachable = (runtimeDir != nullptr && *runtimeDir != '\0') ||
                            (waylandDisplay != nullptr && waylandDisplay[0] == '/');
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (name == nullptr || Named(name, "offscreen") || Named(name, "dummy") ||
            Named(name, "evdev") || (Named(name, "wayland") && !waylandReachable)) {
            continue;
        }
        if (list[0] != '\0') {
            SDL_strlcat(list, ",", size);
        }
        SDL_strlcat(list, name, size);
    }
}

bool Unset(const char* variable) {
    const char* value = SDL_getenv(variable);
    return value == nullptr || *value == '\0';
}

int RefreshRate(SDL_Window* window) {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) {
        return mode.refresh_rate;
    }
    return 0;
}

void CloseWindow() {
    RendererPresenterClose(state.rendererPresenter);
    SurfacePresenterClose(state.surfacePresenter);
    WaylandPresenterClose(state.waylandPresenter);
    state.path = Path::None;
    if (state.renderer != nullptr) {
        SDL_DestroyRenderer(state.renderer);
        state.renderer = nullptr;
    }
    if (state.window != nullptr) {
        SDL_DestroyWindow(state.window);
        state.window = nullptr;
    }
}

// Desktop fullscreen where no window manager carries it out (X11 without
// one): the window, without its border, moved and sized to cover the display
// it is on, so that the whole picture is shown.
void CoverTheScreen() {
    SDL_SetWindowFullscreen(state.window, 0);
    SDL_Rect bounds;
    int display = SDL_GetWindowDisplayIndex(state.window);
    if (SDL_GetDisplayBounds(display >= 0 ? display : 0, &bounds) != 0) {
        return;
    }
    SDL_SetWindowBordered(state.window, SDL_FALSE);
    SDL_SetWindowPosition(state.window, bounds.x, bounds.y);
    SDL_SetWindowSize(state.window, bounds.w, bounds.h);
    state.covering = true;
}

void UncoverTheScreen() {
    SDL_SetWindowBordered(state.window, SDL_TRUE);
    SDL_SetWindowSize(state.window, state.windowedWidth, state.windowedHeight);
    SDL_SetWindowPosition(state.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    state.covering = false;
}

bool MakeWindow(Uint32 flags) {
    WindowSize size{320 * settings.scale, 240 * settings.scale};
    if (settings.scale <= 0) {
        SDL_Rect usable;
        bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
        size = DefaultWindowSize(known ? usable.w : 0, known ? usable.h : 0);
    }
    flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    state.window = SDL_CreateWindow("trefoil", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    size.width, size.height, flags);
    if (state.window == nullptr) {
        SetErrorText(error, "cannot open the window: %s", Reason("SDL gave no reason"));
        return false;
    }
    state.covering = false;
    state.windowedWidth = size.width;
    state.windowedHeight = size.height;
    X11ReportErrorsOnOneLine(state.window);
    if (settings.fullscreen && !X11WindowManagerRuns(state.window)) {
        CoverTheScreen();
    }
    return true;
}

// An SDL renderer on the window, with vsync where it has it.
bool MakeRenderer(Uint32 flags) {
    flags |= SDL_RENDERER_TARGETTEXTURE;
    state.renderer = SDL_CreateRenderer(state.window, -1, flags | SDL_RENDERER_PRESENTVSYNC);
    if (state.renderer == nullptr) {
        state.renderer = SDL_CreateRenderer(state.window, -1, flags);
    }
    if (state.renderer == nullptr) {
        SetErrorText(error, "cannot draw in the window: %s",
                     Reason("SDL made no renderer, and gave no reason"));
        return false;
    }
    RendererOnGpu(state.renderer, state.rendererName, sizeof state.rendererName);
    return true;
}

// The GPU path on the window there is.
bool UseRenderer() {
    if (!RendererPresenterOpen(state.rendererPresenter, state.renderer)) {
        SetErrorText(error, "cannot make the picture's texture: %s", Reason("SDL gave no reason"));
        return false;
    }
    state.path = Path::Renderer;
    SDL_RendererInfo info;
    bool vsync = SDL_GetRendererInfo(state.renderer, &info) == 0 &&
                 (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    state.pacer = NewFramePacer(RefreshRate(state.window), vsync);
    return true;
}

// The CPU path on the window there is. SDL's window surface has no vsync,
// and on Wayland none at all: there the picture goes into shared memory on
// the window's Wayland surface, at the compositor's frame callbacks.
bool UseSurface() {
    if (OnWayland()) {
        if (!WaylandPresenterOpen(state.waylandPresenter, state.window,
                                  RefreshRate(state.window))) {
            SetErrorText(error, "cannot draw in the window: %s", Reason("SDL gave no reason"));
            return false;
        }
        state.path = Path::Wayland;
        // SDL's Wayland driver makes every window an OpenGL one, loading
        // EGL and its driver (without a GPU a software rasterizer) for a
        // surface this path never draws on. Unloading it gives back the
        // driver and its own connection to the compositor; SDL touches the
        // window's EGL surface again only to destroy it, and skips that
        // when EGL is no longer loaded.
        if ((SDL_GetWindowFlags(state.window) & SDL_WINDOW_OPENGL) != 0) {
            SDL_GL_UnloadLibrary();
        }
        return true;
    }
    SurfacePresenterOpen(state.surfacePresenter, state.window);
    state.pacer = NewFramePacer(RefreshRate(state.window), false);
    state.path = Path::Surface;
    return true;
}

// The GPU path with the accelerated renderer where ProbeForGpu found a real
// GPU, or else the CPU path.
bool OpenWindowOnTheBestPath() {
    if (!MakeWindow(0)) {
        return false;
    }
    if (state.gpuFound) {
        if (MakeRenderer(SDL_RENDERER_ACCELERATED) && UseRenderer()) {
            return true;
        }
        // The renderer failed after all; a window it may have changed is
        // made again for the CPU path.
        CloseWindow();
        if (!MakeWindow(0)) {
            return false;
        }
    }
    return UseSurface();
}

bool OpenWindow() {
    bool opened = false;
    switch (settings.renderer) {
        case WindowRenderer::Auto:
            opened = OpenWindowOnTheBestPath();
            break;
        case WindowRenderer::Gpu:
            opened = MakeWindow(0) && MakeRenderer(0) && UseRenderer();
            break;
        case WindowRenderer::Cpu:
            opened = MakeWindow(0) && UseSurface();
            break;
    }
    if (!opened) {
        CloseWindow();
        return false;
    }
    SDL_StartTextInput();
    return true;
}

bool Draw() {
    switch (state.path) {
        case Path::Renderer:
            return RendererPresenterDraw(state.rendererPresenter, HostScreen, state.palette);
        case Path::Surface:
            return SurfacePresenterDraw(state.surfacePresenter, HostScreen, state.palette);
        case Path::Wayland:
            return WaylandPresenterDraw(state.waylandPresenter, HostScreen, state.palette);
        case Path::None:
            break;
    }
    SDL_SetError("no window is open");
    return false;
}

// Draws HostScreen, waits for the refresh deadline if the host keeps it, and
// presents. False if SDL could not draw, with SDL's error saying why (our
// own words where SDL has none: see Reason).
bool DrawAndPresent() {
    SDL_ClearError();
    if (!Draw()) {
        return false;
    }
    if (state.path == Path::Wayland) {
        // Paced by the compositor.
        if (!WaylandPresenterShow(state.waylandPresenter)) {
            return false;
        }
        ++state.presents;
        return true;
    }
    int64_t wait = PacerWaitBeforePresent(state.pacer, MonotonicNow());
    SleepFor(wait);
    if (state.renderer == nullptr) {
        if (!SurfacePresenterShow(state.surfacePresenter)) {
            return false;
        }
        ++state.presents;
        return true;
    }
    SDL_RenderPresent(state.renderer);
    ++state.presents;
    if (PacerPresented(state.pacer, MonotonicNow())) {
        // The renderer said it waits for the refresh but does not; waiting
        // twice could halve the rate should it start to.
        SDL_RenderSetVSync(state.renderer, 0);
    }
    return true;
}

void ToggleFullscreen() {
    if (state.window == nullptr) {
        return;
    }
    bool full = (SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (state.covering) {
        UncoverTheScreen();
    } else if (full) {
        SDL_SetWindowFullscreen(state.window, 0);
    } else if (!X11WindowManagerRuns(state.window)) {
        SDL_GetWindowSize(state.window, &state.windowedWidth, &state.windowedHeight);
        CoverTheScreen();
    } else {
        SDL_SetWindowFullscreen(state.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    SurfacePresenterRepaintAll(state.surfacePresenter);
    WaylandPresenterRepaintAll(state.waylandPresenter);
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            state.closeRequested = true;
            break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            if (state.window != nullptr) {
                PacerSetRefresh(state.pacer, RefreshRate(state.window));
                WaylandPresenterSetRefresh(state.waylandPresenter, RefreshRate(state.window));
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            SurfacePresenterRepaintAll(state.surfacePresenter);
            WaylandPresenterRepaintAll(state.waylandPresenter);
            break;
        default:
            break;
    }
}

void HandleEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        state.closeRequested = true;
        return;
    }
    if (event.type == SDL_WINDOWEVENT) {
        HandleWindowEvent(event.window);
        return;
    }
    if (TogglesFullscreen(event)) {
        if (event.key.repeat == 0) {
            ToggleFullscreen();
        }
        return;
    }
    int characters[MaxEventCharacters];
    KeyQueuePushKey(state.keys, characters, CharactersForEvent(event, characters));
}

void HandleWaitingEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        HandleEvent(event);
    }
}

struct Window;

}  // namespace

template <>
bool HostEntries<Window>::Start() {
    if (state.started) {
        return true;
    }
    state = SdlHostState{};
    // A window among others: leave the desktop's compositor on.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The window surface as the system gives it (on X11 shared memory), not
    // an OpenGL texture that SDL would draw it through; decided as SDL starts.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, "trefoil");
    if (Unset("SDL_VIDEODRIVER")) {
        static char drivers[256];
        OfferDriversThatShowAWindow(drivers, sizeof drivers);
        if (drivers[0] == '\0') {
            SetErrorText(
                error,
                "cannot start SDL's video: this SDL has no video driver that shows a window");
            SDL_Quit();
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
    }
    if (settings.renderer == WindowRenderer::Auto) {
        GpuProbe probe = ProbeForGpu();
        state.gpuFound = probe.gpu;
        std::snprintf(state.rendererName, sizeof state.rendererName, "%s", probe.what);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        bool noDisplay = Unset("DISPLAY") && Unset("WAYLAND_DISPLAY");
        SetErrorText(error, "cannot start SDL's video: %s%s", Reason("SDL gave no reason"),
                     noDisplay ? " (no display: DISPLAY and WAYLAND_DISPLAY are not set)" : "");
        SDL_Quit();
        return false;
    }
    state.started = true;
    return true;
}

template <>
void HostEntries<Window>::Stop() {
    CloseWindow();
    SDL_Quit();
    state.started = false;
}

template <>
bool HostEntries<Window>::SetVideoMode(uint8_t mode) {
    switch (RequestMode(mode, state.palette, error, "window")) {
        case ModeRequest::Text:
            CloseWindow();
            return true;
        case ModeRequest::Refused:
            return false;
        case ModeRequest::Graphics:
            break;
    }
    // The window shows the black picture of the new mode at once.
    if (state.window == nullptr && !OpenWindow()) {
        return false;
    }
    SurfacePresenterRepaintAll(state.surfacePresenter);
    WaylandPresenterRepaintAll(state.waylandPresenter);
    if (!DrawAndPresent()) {
        SetErrorText(error, "cannot show the picture: %s", Reason("SDL gave no reason"));
        CloseWindow();
        return false;
    }
    return true;
}

template <>
void HostEntries<Window>::SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    PaletteSetEntry(state.palette, index, red, green, blue);
}

template <>
void HostEntries<Window>::ScreenCopied() {
    if (state.window == nullptr) {
        return;
    }
    if (!DrawAndPresent()) {
        std::fprintf(stderr, "trefoil: cannot show the picture: %s\n",
                     Reason("SDL gave no reason"));
        Stop();
        std::exit(1);
    }
}

template <>
bool HostEntries<Window>::KeyWaiting() {
    HandleWaitingEvents();
    return !KeyQueueEmpty(state.keys) || state.closeRequested;
}

template <>
int HostEntries<Window>::ReadKey() {
    HandleWaitingEvents();
    // Without a window nothing can be typed, so there is nothing to wait for.
    while (KeyQueueEmpty(state.keys) && !state.closeRequested && state.window != nullptr) {
        SDL_Event event;
        if (SDL_WaitEvent(&event) == 0) {
            break;
        }
        HandleEvent(event);
    }
    if (!KeyQueueEmpty(state.keys)) {
        return KeyQueuePop(state.keys);
    }
    return CloseRequestCharacter;
}

template <>
const char* HostEntries<Window>::Error() {
    return error.text;
}

static int PacedHz() {
    return static_cast<int>((int64_t{1000000000} + state.pacer.periodNs / 2) /
                            state.pacer.periodNs);
}

// How the picture reaches the screen: the path, what draws it, what paces
// the presents, and SDL's video driver.
template <>
const char* HostEntries<Window>::Describe() {
    static char text[512];
    if (state.window == nullptr) {
        return "no window open";
    }
    char pacing[128];
    if (state.path == Path::Wayland) {
        long missed = state.waylandPresenter.picture.callbacksMissed;
        int length =
            std::snprintf(pacing, sizeof pacing, "paced by the compositor's frame callbacks");
        if (missed > 0 && length > 0 && length < static_cast<int>(sizeof pacing)) {
            std::snprintf(pacing + length, sizeof pacing - length,
                          " (%ld presents by the host while it sent none)", missed);
        }
    } else if (state.pacer.pacing) {
        std::snprintf(pacing, sizeof pacing, "paced by the host at %d Hz", PacedHz());
    } else {
        std::snprintf(pacing, sizeof pacing, "vsync");
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) {
        driver = "unknown";
    }
    if (state.path == Path::Renderer) {
        std::snprintf(text, sizeof text, "gpu: SDL renderer %s, %s, SDL video driver %s",
                      state.rendererName, pacing, driver);
        return text;
    }
    PictureGeometry g{};
    int width = 0;
    int height = 0;
    const char* into = "the window surface";
    if (state.path == Path::Wayland) {
        g = WaylandPresenterPicture();
        WaylandPresenterBufferSize(state.waylandPresenter, width, height);
        into = "shared memory on the Wayland surface";
    } else {
        g = SurfacePresenterPicture();
        SDL_Surface* surface = state.surfacePresenter.surface;
        width = surface != nullptr ? surface->w : 0;
        height = surface != nullptr ? surface->h : 0;
    }
    int length = std::snprintf(
        text, sizeof text, "cpu: scaler into %s, %dx%d picture in %dx%d, %s, SDL video driver %s",
        into, g.width, g.height, width, height, pacing, driver);
    if (settings.renderer == WindowRenderer::Auto && !state.gpuFound && length > 0 &&
        length < static_cast<int>(sizeof text)) {
        std::snprintf(text + length, sizeof text - length, " (no GPU: %s)", state.rendererName);
    }
    return text;
}

const Host SdlHost = HostTable<Window>("window");

void ConfigureWindowHost(const WindowSettings& chosen) {
    settings = chosen;
}

SDL_Window* SdlHostWindow() {
    return state.window;
}
SDL_Renderer* SdlHostRenderer() {
    return state.renderer;
}
long SdlHostPresents() {
    return state.presents;
}
