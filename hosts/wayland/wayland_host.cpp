// The platform layer of display/host.h on Wayland: an xdg-shell window of
// its own for mode 0x13, a keyboard queue fed by the seat, the C library's heap.
#include "hosts/wayland/wayland_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/console_keyboard.h"
#include "hosts/kit/error_text.h"
#include "hosts/kit/frame_pacer.h"
#include "hosts/kit/mode_request.h"
#include "hosts/wayland/shm_picture.h"
#include "hosts/wayland/wayland_keyboard.h"
#include "picture/palette.h"
#include "picture/picture_geometry.h"

namespace {

// An output announced while all eight slots are taken is not bound, so it gives the window neither
// a scale nor a refresh rate.
constexpr int MaxOutputs = 8;
// How long the compositor may take to configure a new window.
constexpr int64_t ConfigureWaitNs = 5000000000;

// A zeroed entry is a free slot. Global fills one when it binds an output, the listener events
// then complete it, and GlobalRemoved zeroes it again.
struct Output {
    wl_output* output;  // null: slot free
    uint32_t name;      // the registry's
    int32_t scale;
    int width, height;  // current mode, in pixels
    // In thousandths of a hertz, as wl_output sends it; 0 until a current mode has come. RefreshHz
    // rounds it.
    int refreshMhz;
    bool entered;  // the window's surface is on it
};

// The configure events write only the pending fields, the serial and the two flags beside it.
// ApplyConfigure moves them into width, height and fullscreen, so a draw never sees a size that
// has not been acknowledged. A zeroed struct means no window, and CloseWindow leaves it so.
struct WindowState {
    wl_surface* surface;  // null: no window
    xdg_surface* xdgSurface;
    xdg_toplevel* toplevel;
    zxdg_toplevel_decoration_v1* decoration;
    bool serverDecorations;  // the compositor draws the frame
    bool configured;         // the first configure has come
    bool ackPending;
    // Of the last configure only: acknowledging it covers the ones that came before.
    uint32_t serial;
    int pendingWidth, pendingHeight;  // of the toplevel's last configure; 0: ours to choose
    bool pendingFullscreen;
    bool pendingHeld;   // maximized or tiled: the size is the compositor's
    int width, height;  // as acknowledged, in surface units
    bool fullscreen;
    int windowedWidth, windowedHeight;  // the size out of fullscreen
    int bufferScale;
    ShmPicture picture;
};

// Start replaces the whole of it, so nothing from an earlier run, such as a close request or
// queued keys, carries over. The settings and the error text stand outside it and survive that.
struct WaylandState {
    bool started;
    wl_display* display;
    wl_registry* registry;
    wl_compositor* compositor;
    xdg_wm_base* wmBase;
    zxdg_decoration_manager_v1* decorations;
    wl_seat* seat;
    bool shmOffered;
    Output outputs[MaxOutputs];
    WindowState window;
    WaylandKeyboard keyboard;
    KeyQueue keys;
    PicturePalette palette;
    bool closeRequested;
    long presents;
};

WaylandState state;
WaylandSettings settings;
ErrorText error;

// --- signals ---------------------------------------------------------------------------
// SIGTERM, and SIGINT where nobody ignores it, end the run as the close
// button does. The handler only notes it and wakes the wait for events.

constexpr int EndingSignals[] = {SIGTERM, SIGINT};
// Entry i of this array and of installed belongs to EndingSignals[i]; the saved action means
// something only while installed[i] is true.
struct sigaction previousActions[2];
bool installed[2];
volatile sig_atomic_t signalled;
int wakePipe[2] = {-1, -1};

// It uses only what a signal handler may: a sig_atomic_t flag and write(). The pipe does not
// block, so a full one cannot hang the handler, and the byte lost then does not matter, as those
// already in it wake poll. errno is put back because the interrupted code may be about to read it.
void OnSignal(int) {
    signalled = 1;
    if (wakePipe[1] >= 0) {
        const int saved = errno;
        [[maybe_unused]] ssize_t written = write(wakePipe[1], "", 1);
        errno = saved;
    }
}

// Makes the pipe before any handler, so a handler that runs finds it open. A signal whose action
// is not the default is left alone and not marked installed, and RemoveSignals then does not touch
// it either.
bool InstallSignals() {
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        SetErrorText(error, "cannot make a pipe to wake the window on signals: %s",
                     std::strerror(errno));
        wakePipe[0] = wakePipe[1] = -1;
        return false;
    }
    // Cleared before the handlers go in, so that a signal noted in an earlier run does not end
    // this one.
    signalled = 0;
    for (int i = 0; i < 2; ++i) {
        installed[i] = false;
        struct sigaction current {};
        if (sigaction(EndingSignals[i], nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
            continue;  // ignored, or someone else's
        }
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // Slow system calls elsewhere resume after the signal instead of failing with EINTR. poll
        // is not restarted even so, which WaitForEvents relies on to notice the signal.
        action.sa_flags = SA_RESTART;
        installed[i] = sigaction(EndingSignals[i], &action, &previousActions[i]) == 0;
    }
    return true;
}

// The old actions go back before the pipe is closed, else a late signal could write into a
// descriptor number that has been reused. The flags and the -1 make a second call do nothing.
void RemoveSignals() {
    for (int i = 0; i < 2; ++i) {
        if (installed[i]) {
            sigaction(EndingSignals[i], &previousActions[i], nullptr);
            installed[i] = false;
        }
    }
    for (int& fd : wakePipe) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
}

// Reads until the pipe is empty, which ends the loop only because the pipe is non-blocking. A byte
// left behind would make the next poll return at once.
void DrainWakePipe() {
    char bytes[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

// --- outputs -----------------------------------------------------------------------------

Output* OutputOf(wl_output* output) {
    for (Output& o : state.outputs) {
        if (o.output == output) {
            return &o;
        }
    }
    return nullptr;
}

// The first output there is: what the window opens on.
const Output* FirstOutput() {
    for (const Output& o : state.outputs) {
        if (o.output != nullptr) {
            return &o;
        }
    }
    return nullptr;
}

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {}

void OutputMode(void*, wl_output* output, uint32_t flags, int32_t width, int32_t height,
                int32_t refresh) {
    Output* o = OutputOf(output);
    // An output may announce several modes; only the one flagged as current is kept.
    if (o != nullptr && (flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        o->width = width;
        o->height = height;
        o->refreshMhz = refresh;
    }
}

void OutputDone(void*, wl_output*) {}

void OutputScale(void*, wl_output* output, int32_t factor) {
    Output* o = OutputOf(output);
    if (o != nullptr) {
        // Kept at 1 or more, since sizes in pixels are divided by it to get surface units.
        o->scale = factor > 0 ? factor : 1;
    }
}

void OutputName(void*, wl_output*, const char*) {}

// The last two entries are for the name and description events, which wl_output sends from version
// 4 on. Outputs are bound at version 2 at most, so these only fill the table.
const wl_output_listener OutputListener = {OutputGeometry, OutputMode, OutputDone,
                                           OutputScale,    OutputName, OutputName};

// Rounds to the nearest hertz: 59940 gives (59940 + 500) / 1000 = 60. 0 means the rate is not
// known, or there is no output.
int RefreshHz(const Output* o) {
    return o != nullptr && o->refreshMhz > 0 ? (o->refreshMhz + 500) / 1000 : 0;
}

// The scale of the outputs the window is on (the largest), for sharp pixels.
int WantedBufferScale() {
    // A window lying across outputs of scale 1 and 2 gets 2. Before the surface has entered any
    // output the first output's scale serves as the guess, and without outputs it is 1.
    int scale = 0;
    for (const Output& o : state.outputs) {
        if (o.output != nullptr && o.entered && o.scale > scale) {
            scale = o.scale;
        }
    }
    if (scale == 0) {
        const Output* first = FirstOutput();
        scale = first != nullptr ? first->scale : 1;
    }
    return scale > 0 ? scale : 1;
}

// --- the globals -------------------------------------------------------------------------

void Ping(void*, xdg_wm_base* base, uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener WmBaseListener = {Ping};

// The event carries the whole set each time, so a set without the keyboard bit means an attached
// keyboard has gone. It also comes when another device changes, so the attach can be reached with
// a keyboard already there.
void SeatCapabilities(void*, wl_seat* seat, uint32_t capabilities) {
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0) {
        KeyboardAttach(state.keyboard, seat, &state.keys);
    } else if (state.keyboard.keyboard != nullptr) {
        KeyboardDetach(state.keyboard);
    }
}

void SeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener SeatListener = {SeatCapabilities, SeatName};

// Binding above the offered version is a protocol error, and binding above the wanted one would
// bring events the listener tables have no entry for. Offered 6 and wanted 4 gives 4.
uint32_t Version(uint32_t offered, uint32_t wanted) {
    return offered < wanted ? offered : wanted;
}

// Runs for each global during the first roundtrip in Start, and later for outputs plugged in
// during the run. Of the single objects the first one offered is kept: the null tests skip a
// second seat, for example.
void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && state.compositor == nullptr) {
        state.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, Version(version, 4)));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && state.wmBase == nullptr) {
        state.wmBase = static_cast<xdg_wm_base*>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, Version(version, 3)));
        xdg_wm_base_add_listener(state.wmBase, &WmBaseListener, nullptr);
    } else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0 &&
               state.decorations == nullptr) {
        state.decorations = static_cast<zxdg_decoration_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && state.seat == nullptr) {
        state.seat = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, Version(version, 5)));
        wl_seat_add_listener(state.seat, &SeatListener, nullptr);
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        state.shmOffered = true;  // shm_picture.h binds its own
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        for (Output& o : state.outputs) {
            if (o.output == nullptr) {
                o = Output{};
                // Kept because the registry announces a removal by this number alone.
                o.name = name;
                o.scale = 1;
                o.output = static_cast<wl_output*>(
                    wl_registry_bind(registry, name, &wl_output_interface, Version(version, 2)));
                wl_output_add_listener(o.output, &OutputListener, nullptr);
                break;
            }
        }
    }
}

// Only outputs are given up here. Clearing the slot also drops its entered flag, so
// WantedBufferScale stops counting an output that has gone.
void GlobalRemoved(void*, wl_registry*, uint32_t name) {
    for (Output& o : state.outputs) {
        if (o.output != nullptr && o.name == name) {
            wl_output_destroy(o.output);
            o = Output{};
        }
    }
}

const wl_registry_listener RegistryListener = {Global, GlobalRemoved};

// Also undoes a Start that failed halfway, hence the null tests. The objects go before the
// connection they live on, and the window must already be closed, as Shutdown sees to. The
// pointers are cleared so that a second call finds nothing to destroy.
void Disconnect() {
    KeyboardDetach(state.keyboard);
    for (Output& o : state.outputs) {
        if (o.output != nullptr) {
            wl_output_destroy(o.output);
        }
        o = Output{};
    }
    if (state.seat != nullptr) {
        wl_seat_destroy(state.seat);
    }
    if (state.decorations != nullptr) {
        zxdg_decoration_manager_v1_destroy(state.decorations);
    }
    if (state.wmBase != nullptr) {
        xdg_wm_base_destroy(state.wmBase);
    }
    if (state.compositor != nullptr) {
        wl_compositor_destroy(state.compositor);
    }
    if (state.registry != nullptr) {
        wl_registry_destroy(state.registry);
    }
    if (state.display != nullptr) {
        wl_display_disconnect(state.display);
    }
    state.seat = nullptr;
    state.decorations = nullptr;
    state.wmBase = nullptr;
    state.compositor = nullptr;
    state.registry = nullptr;
    state.display = nullptr;
}

// --- waiting for the compositor ------------------------------------------------------------

// Reads and dispatches the default queue's events until deadline (now: only
// what has come), waking early for an event, a signal or a key repeat due.
// False, with error set, when the connection has failed.
bool WaitForEvents(int64_t deadline) {
    wl_display* d = state.display;
    if (wl_display_dispatch_pending(d) < 0) {
        return ShmConnectionFailed(d, error);
    }
    // prepare_read refuses while the default queue still holds events, so they are dispatched
    // until it succeeds. From then on a read is announced, and every way out must either read or
    // cancel it.
    while (wl_display_prepare_read(d) != 0) {
        if (wl_display_dispatch_pending(d) < 0) {
            return ShmConnectionFailed(d, error);
        }
    }
    // What was requested must be sent before sleeping, or both sides could wait for each other.
    // EAGAIN only means the socket is full: the rest stays buffered for a later flush.
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(d);
        return ShmConnectionFailed(d, error);
    }
    const int64_t repeat = RepeatNextAt(state.keyboard.repeat);
    const int64_t until = repeat < deadline ? repeat : deadline;
    const int64_t left = until - MonotonicNow();
    // Rounded up to a whole millisecond, so the wait does not end just short of its time and spin:
    // 2500000 ns left gives 3 ms. A time already past gives 0. The cap of 1 s keeps the cast in
    // range, and means the function can return well before the deadline, so callers loop.
    const int timeoutMs = left <= 0            ? 0
                          : left >= 1000000000 ? 1000
                                               : static_cast<int>(left / 1000000) + 1;
    pollfd fds[2] = {{wl_display_get_fd(d), POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    // A signal already noted must not be slept on. One that arrives after this test has put its
    // byte in the pipe, so poll returns at once all the same.
    const int ready = poll(fds, wakePipe[0] >= 0 ? 2 : 1, signalled ? 0 : timeoutMs);
    // Errors and hangups go to the read as well, as it is the read that reports a broken
    // connection. When only the pipe, the time limit or a signal ended the wait, the announced
    // read is cancelled.
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(d) < 0) {
            return ShmConnectionFailed(d, error);
        }
    } else {
        wl_display_cancel_read(d);
    }
    DrainWakePipe();
    // Reading only puts the events in their queues; the listeners run here.
    if (wl_display_dispatch_pending(d) < 0) {
        return ShmConnectionFailed(d, error);
    }
    // After the dispatch, so that a key release just read is handled before a repeat is made.
    KeyboardRepeat(state.keyboard, MonotonicNow());
    if (signalled) {
        // From here a signal is the same as the close button to the rest of the code.
        state.closeRequested = true;
    }
    return true;
}

// --- the window ------------------------------------------------------------------------------

void SurfaceEnter(void*, wl_surface*, wl_output* output) {
    if (Output* o = OutputOf(output)) {
        o->entered = true;
        if (RefreshHz(o) > 0) {
            ShmPictureSetRefresh(state.window.picture, RefreshHz(o));
        }
    }
}

void SurfaceLeave(void*, wl_surface*, wl_output* output) {
    if (Output* o = OutputOf(output)) {
        o->entered = false;
    }
}

const wl_surface_listener SurfaceListener = {SurfaceEnter, SurfaceLeave};

// This event closes a batch: the toplevel's configure comes before it, so the pending fields are
// complete by now. The acknowledgement waits for ApplyConfigure, which runs just before the draw
// and commit that follow the new size. If several batches arrive between two draws, only the last
// is answered.
void SurfaceConfigure(void*, xdg_surface*, uint32_t serial) {
    state.window.configured = true;
    state.window.ackPending = true;
    state.window.serial = serial;
}

const xdg_surface_listener XdgSurfaceListener = {SurfaceConfigure};

void ToplevelConfigure(void*, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
    WindowState& w = state.window;
    w.pendingWidth = width;
    w.pendingHeight = height;
    // Each configure lists every state that holds, so a state not listed has ended and the flags
    // start from false.
    w.pendingFullscreen = false;
    w.pendingHeld = false;
    const auto* begin = static_cast<const uint32_t*>(states->data);
    // The array's size is in bytes, not in entries.
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
        switch (begin[i]) {
            case XDG_TOPLEVEL_STATE_FULLSCREEN:
                w.pendingFullscreen = true;
                break;
            case XDG_TOPLEVEL_STATE_MAXIMIZED:
            case XDG_TOPLEVEL_STATE_TILED_LEFT:
            case XDG_TOPLEVEL_STATE_TILED_RIGHT:
            case XDG_TOPLEVEL_STATE_TILED_TOP:
            case XDG_TOPLEVEL_STATE_TILED_BOTTOM:
                w.pendingHeld = true;
                break;
            default:
                break;
        }
    }
}

void ToplevelClose(void*, xdg_toplevel*) {
    state.closeRequested = true;
}

// These two events came with versions 4 and 5 of xdg_wm_base, which is bound at 3 at most; the
// functions only fill the table.
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener ToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                ToplevelCapabilities};

// The compositor's answer to the mode OpenWindow asks for; it may choose otherwise.
void DecorationConfigure(void*, zxdg_toplevel_decoration_v1*, uint32_t mode) {
    state.window.serverDecorations = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
}

const zxdg_toplevel_decoration_v1_listener DecorationListener = {DecorationConfigure};

// Takes the compositor's last configure: acknowledges it, and sizes the
// picture to it. A size of 0 leaves the size to the window: the one it had
// out of fullscreen, or the output's in fullscreen. Out of fullscreen a
// floating window goes back to the size it had before, as an X11 window
// manager gives it back, whatever size the compositor suggests (a window
// opened in fullscreen never had another, and is offered the output's).
void ApplyConfigure() {
    WindowState& w = state.window;
    if (!w.ackPending) {
        return;
    }
    // The acknowledgement must come before the commit that answers this configure, which
    // ShmPictureShow makes.
    xdg_surface_ack_configure(w.xdgSurface, w.serial);
    w.ackPending = false;
    // Taken before w.fullscreen is overwritten on the next line. A window of 960x720 leaving
    // fullscreen goes back to 960x720 even if 1920x1080 is suggested, but one that becomes
    // maximized or tiled takes the compositor's size.
    const bool leavingFullscreen = w.fullscreen && !w.pendingFullscreen && !w.pendingHeld;
    w.fullscreen = w.pendingFullscreen;
    int width = w.pendingWidth;
    int height = w.pendingHeight;
    if (width <= 0 || height <= 0 || leavingFullscreen) {
        const Output* o = FirstOutput();
        const int scale = o != nullptr && o->scale > 0 ? o->scale : 1;
        if (w.fullscreen && o != nullptr && o->width > 0) {
            // The mode is in pixels and the window in surface units: 3840 pixels at scale 2 make a
            // width of 1920.
            width = o->width / scale;
            height = o->height / scale;
        } else {
            width = w.windowedWidth;
            height = w.windowedHeight;
        }
    }
    // Fullscreen sizes are not recorded, so the size to go back to is still there afterwards.
    if (!w.fullscreen) {
        w.windowedWidth = width;
        w.windowedHeight = height;
    }
    // Compared before the new size is stored below.
    if (width != w.width || height != w.height) {
        ShmPictureRepaintAll(w.picture);
    }
    w.width = width;
    w.height = height;
}

// This only asks. w.fullscreen changes when the compositor's configure is applied, so a refused
// request leaves the state right.
void ToggleFullscreen() {
    WindowState& w = state.window;
    if (w.fullscreen) {
        xdg_toplevel_unset_fullscreen(w.toplevel);
    } else {
        xdg_toplevel_set_fullscreen(w.toplevel, nullptr);
    }
}

// The keyboard counts the toggles and they are carried out here, after the events have been
// dispatched. They are used up even without a window, so that old ones do not act on the next
// window.
void ActOnWindowKeys() {
    for (; state.keyboard.fullscreenToggles > 0; --state.keyboard.fullscreenToggles) {
        if (state.window.toplevel != nullptr) {
            ToggleFullscreen();
        }
    }
}

// Takes apart a window at any stage of opening, hence the null tests. The order is fixed: the
// picture goes before its surface, the decoration before the toplevel, the toplevel before the
// xdg_surface, and that before the wl_surface. Out of order, the compositor may end the connection
// with a protocol error.
void CloseWindow() {
    WindowState& w = state.window;
    ShmPictureClose(w.picture);
    if (w.decoration != nullptr) {
        zxdg_toplevel_decoration_v1_destroy(w.decoration);
    }
    if (w.toplevel != nullptr) {
        xdg_toplevel_destroy(w.toplevel);
    }
    if (w.xdgSurface != nullptr) {
        xdg_surface_destroy(w.xdgSurface);
    }
    if (w.surface != nullptr) {
        wl_surface_destroy(w.surface);
    }
    // No leave event will come for a destroyed surface, and a flag left set would count towards
    // the next window's scale.
    for (Output& o : state.outputs) {
        o.entered = false;
    }
    if (state.display != nullptr) {
        // In text mode nothing may dispatch the connection for a while, and without this the
        // window would stay on the screen until something did.
        wl_display_flush(state.display);
    }
    w = WindowState{};
}

// In surface units. A scale setting of 3 gives 960x720: 240 rather than 200 lines, as mode 0x13
// fills a 4:3 screen with pixels that are not square. Without a setting the size follows the first
// output, whose 2560x1440 pixels at scale 2 count as 1280x720.
WindowSize ChosenSize() {
    if (settings.scale > 0) {
        return {320 * settings.scale, 240 * settings.scale};
    }
    const Output* o = FirstOutput();
    const int scale = o != nullptr && o->scale > 0 ? o->scale : 1;
    return o != nullptr && o->width > 0 ? DefaultWindowSize(o->width / scale, o->height / scale)
                                        : DefaultWindowSize(0, 0);
}

// On failure it returns with the window half built, and the caller must call CloseWindow.
bool OpenWindow() {
    WindowState& w = state.window;
    w = WindowState{};
    const WindowSize size = ChosenSize();
    // Set before the first configure, since ApplyConfigure falls back on them when the compositor
    // leaves the size open.
    w.windowedWidth = size.width;
    w.windowedHeight = size.height;
    // A new surface has scale 1, so DrawAndPresent sends a scale only when another is wanted.
    w.bufferScale = 1;
    w.surface = wl_compositor_create_surface(state.compositor);
    wl_surface_add_listener(w.surface, &SurfaceListener, nullptr);
    w.xdgSurface = xdg_wm_base_get_xdg_surface(state.wmBase, w.surface);
    xdg_surface_add_listener(w.xdgSurface, &XdgSurfaceListener, nullptr);
    w.toplevel = xdg_surface_get_toplevel(w.xdgSurface);
    xdg_toplevel_add_listener(w.toplevel, &ToplevelListener, nullptr);
    xdg_toplevel_set_title(w.toplevel, "trefoil");
    xdg_toplevel_set_app_id(w.toplevel, "trefoil");
    // Optional: without the manager, serverDecorations stays false and the window opens all the
    // same.
    if (state.decorations != nullptr) {
        w.decoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(state.decorations, w.toplevel);
        zxdg_toplevel_decoration_v1_add_listener(w.decoration, &DecorationListener, nullptr);
        zxdg_toplevel_decoration_v1_set_mode(w.decoration,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    // Asked for before the first commit, so the first configure can already be the fullscreen one.
    if (settings.fullscreen) {
        xdg_toplevel_set_fullscreen(w.toplevel, nullptr);
    }
    // The first commit, without a buffer, asks the compositor to configure
    // the window; only then may a buffer be attached.
    wl_surface_commit(w.surface);
    const int64_t deadline = MonotonicNow() + ConfigureWaitNs;
    // A close request also ends this loop, with the window not configured. Opening then still
    // succeeds, and DrawAndPresent shows nothing.
    while (!w.configured && !state.closeRequested) {
        if (!WaitForEvents(deadline)) {
            // The old text is copied first, as the message is formatted into the same object it
            // quotes.
            SetErrorText(error, "cannot open the window: %s", ErrorText(error).text);
            return false;
        }
        // Tested again because the configure may have come during the last wait.
        if (!w.configured && MonotonicNow() >= deadline) {
            SetErrorText(error,
                         "cannot open the window: the compositor did not configure it "
                         "within 5 s");
            return false;
        }
    }
    // The surface has entered no output yet, so the first one's rate is the guess until
    // SurfaceEnter gives the real one.
    const Output* first = FirstOutput();
    if (!ShmPictureOpen(w.picture, state.display, w.surface, RefreshHz(first))) {
        SetErrorText(error, "cannot draw in the window: %s", w.picture.error.text);
        return false;
    }
    ApplyConfigure();
    return true;
}

// Takes what the compositor sent, and draws and shows the screen at the
// next frame callback. False, with error set, if the picture cannot be shown.
bool DrawAndPresent() {
    // A deadline of now means this does not wait for events; the wait that paces the frames is in
    // ShmPictureDraw.
    if (!WaitForEvents(MonotonicNow())) {
        return false;
    }
    ActOnWindowKeys();
    WindowState& w = state.window;
    if (!w.configured) {
        return true;  // closed before the compositor configured it: nothing may be shown
    }
    ApplyConfigure();
    const int scale = WantedBufferScale();
    // Surfaces older than version 3 do not know this request; there bufferScale stays 1 and the
    // compositor enlarges the picture.
    if (scale != w.bufferScale &&
        wl_surface_get_version(w.surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) {
        // Takes effect with the commit in ShmPictureShow, together with the buffer made for it.
        // The buffer's sides must be multiples of the scale, which the products below ensure: a
        // 960x720 window at scale 2 draws 1920x1440 pixels.
        wl_surface_set_buffer_scale(w.surface, scale);
        w.bufferScale = scale;
        ShmPictureRepaintAll(w.picture);
    }
    if (!ShmPictureDraw(w.picture, HostScreen, state.palette, w.width * w.bufferScale,
                        w.height * w.bufferScale) ||
        !ShmPictureShow(w.picture)) {
        // Passed through %s so that a percent sign in the message is not read as a format.
        SetErrorText(error, "%s", w.picture.error.text);
        return false;
    }
    ++state.presents;
    return true;
}

// The window goes first, as destroying and flushing it needs the connection. With started false, a
// later Start connects afresh.
void Shutdown() {
    CloseWindow();
    Disconnect();
    RemoveSignals();
    state.started = false;
}

// The compositor went away, or broke the connection, during the run.
[[noreturn]] void LostTheCompositor() {
    // The entries that end up here return no failure to their caller, so the run ends on the spot.
    // Shutdown is called by name because std::exit does not call it.
    std::fprintf(stderr, "trefoil: cannot show the picture: %s\n", error.text);
    Shutdown();
    std::exit(1);
}

}  // namespace

// Never defined: it is only a tag that picks out the HostEntries specialisations below.
struct OwnWayland;

template <>
bool HostEntries<OwnWayland>::Start() {
    // A second Start keeps the connection and the window as they are.
    if (state.started) {
        return true;
    }
    state = WaylandState{};
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // Used for this check and for the messages. wl_display_connect(nullptr) reads the variable
    // itself and has the same default.
    name = name != nullptr && *name != '\0' ? name : "wayland-0";
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    // An absolute socket path needs no runtime directory.
    if (name[0] != '/' && (runtimeDir == nullptr || *runtimeDir == '\0')) {
        // libwayland would say so itself, on a line of its own.
        SetErrorText(error,
                     "cannot connect to the Wayland compositor at %s: XDG_RUNTIME_DIR, where "
                     "its socket is, is not set",
                     name);
        return false;
    }
    // Cleared so that a failure which sets no errno is reported as a refused connection, not with
    // a stale reason.
    errno = 0;
    state.display = wl_display_connect(nullptr);
    if (state.display == nullptr) {
        SetErrorText(error, "cannot connect to the Wayland compositor at %s: %s", name,
                     std::strerror(errno != 0 ? errno : ECONNREFUSED));
        return false;
    }
    state.registry = wl_display_get_registry(state.display);
    wl_registry_add_listener(state.registry, &RegistryListener, nullptr);
    // The globals, then what they tell of themselves (outputs' modes, the seat).
    if (wl_display_roundtrip(state.display) < 0 || wl_display_roundtrip(state.display) < 0) {
        // Before Disconnect, since the reason is read from the connection.
        ShmConnectionFailed(state.display, error);
        Disconnect();
        return false;
    }
    // Only these three are required. Without a seat there is no keyboard, and without outputs or
    // decorations the window falls back on defaults.
    const char* lacking = state.compositor == nullptr ? "no wl_compositor to make a surface with"
                          : state.wmBase == nullptr
                              ? "no xdg_wm_base (xdg-shell) to make a window with"
                          : !state.shmOffered ? "no shared-memory buffers (wl_shm)"
                                              : nullptr;
    if (lacking != nullptr) {
        SetErrorText(error, "the Wayland compositor offers %s", lacking);
        Disconnect();
        return false;
    }
    // Last, so that the failures above have no signal handlers to take back.
    if (!InstallSignals()) {
        Disconnect();
        return false;
    }
    state.started = true;
    return true;
}

template <>
void HostEntries<OwnWayland>::Stop() {
    Shutdown();
}

template <>
bool HostEntries<OwnWayland>::SetVideoMode(uint8_t mode) {
    // Text mode closes the window but keeps the connection, so a later graphics mode opens a
    // window without a new Start. A refused mode leaves an open window as it was.
    switch (RequestMode(mode, state.palette, error, "window")) {
        case ModeRequest::Text:
            CloseWindow();
            return true;
        case ModeRequest::Refused:
            return false;
        case ModeRequest::Graphics:
            break;
    }
    // A window already open is used again for the new graphics mode.
    if (state.window.surface == nullptr && !OpenWindow()) {
        CloseWindow();
        return false;
    }
    // The window shows the black picture of the new mode at once.
    ShmPictureRepaintAll(state.window.picture);
    if (!DrawAndPresent()) {
        SetErrorText(error, "cannot show the picture: %s", ErrorText(error).text);
        CloseWindow();
        return false;
    }
    return true;
}

template <>
void HostEntries<OwnWayland>::SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green,
                                              uint8_t blue) {
    // Nothing is drawn here; the colour shows at the next draw, which passes the palette on.
    PaletteSetEntry(state.palette, index, red, green, blue);
}

template <>
void HostEntries<OwnWayland>::ScreenCopied() {
    // Blocks until the frame callback by way of ShmPictureDraw, which is what paces the caller.
    // Without a window it returns at once.
    if (state.window.surface != nullptr && !DrawAndPresent()) {
        LostTheCompositor();
    }
}

template <>
bool HostEntries<OwnWayland>::KeyWaiting() {
    if (state.window.surface != nullptr) {
        // Does not block, and keeps the window answering pings while the program only polls for
        // keys.
        if (!WaitForEvents(MonotonicNow())) {
            LostTheCompositor();
        }
        ActOnWindowKeys();
        // A new size while no frames come (study mode, paused): the screen
        // as it is, shown again at that size.
        if (state.window.ackPending && !DrawAndPresent()) {
            LostTheCompositor();
        }
    }
    // A close request counts as a key, so the caller goes on to ReadKey and gets the close
    // character there.
    return !KeyQueueEmpty(state.keys) || state.closeRequested || signalled;
}

template <>
int HostEntries<OwnWayland>::ReadKey() {
    // Without a window nothing can be typed, so there is nothing to wait for.
    while (KeyQueueEmpty(state.keys) && !state.closeRequested && !signalled &&
           state.window.surface != nullptr) {
        // One wait lasts a second at most, so the loop tests its conditions again even when
        // nothing happens.
        if (!WaitForEvents(NoRepeat)) {
            LostTheCompositor();
        }
        ActOnWindowKeys();
    }
    // Keys typed before the close are handed out first.
    if (!KeyQueueEmpty(state.keys)) {
        return KeyQueuePop(state.keys);
    }
    // The request is not cleared, so every further read with an empty queue gives this character
    // again.
    return WaylandCloseCharacter;
}

template <>
const char* HostEntries<OwnWayland>::Error() {
    return error.text;
}

// How the picture reaches the screen: the window, what draws it and what paces it.
template <>
const char* HostEntries<OwnWayland>::Describe() {
    // Static, so the pointer stays valid after the return; the next call overwrites the text.
    static char text[512];
    const WindowState& w = state.window;
    if (w.surface == nullptr) {
        return "no window open";
    }
    const PictureGeometry g = ShmPictureGeometry();
    int width = 0;
    int height = 0;
    ShmPictureBufferSize(w.picture, width, height);
    char missed[96] = "";
    if (w.picture.callbacksMissed > 0) {
        std::snprintf(missed, sizeof missed, " (%ld presents by the host while it sent none)",
                      w.picture.callbacksMissed);
    }
    std::snprintf(
        text, sizeof text,
        "cpu: own Wayland window (xdg-shell, %s), scaler into wl_shm buffers, %dx%d "
        "picture in %dx%d, paced by the compositor's frame callbacks%s",
        w.serverDecorations ? "decorated by the compositor" : "no decorations from the compositor",
        g.width, g.height, width, height, missed);
    return text;
}

// Stands after the specialisations because each must be declared before a use that would
// instantiate it.
const Host WaylandHost = HostTable<OwnWayland>("window");

void ConfigureWaylandHost(const WaylandSettings& chosen) {
    // The size and fullscreen settings are read when a window opens, so a change does not touch
    // one already open.
    settings = chosen;
}
