// x11-close-request - asks an X11 window to close, as a window manager does
// when its close button is pressed: a WM_PROTOCOLS client message carrying
// WM_DELETE_WINDOW, sent to the window itself. The window's program decides
// what to do about it (an SDL program receives SDL_WINDOWEVENT_CLOSE and
// SDL_QUIT). Needed where no window manager runs, as under Xvfb in the tests.
//
//   x11-close-request <window id>     # decimal or 0x hex, e.g. from xdotool search
//   x11-close-request --destroy <id>  # destroys the window instead, as a
//                                     # hostile or careless program might
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int failures = 0;

// One line per X error instead of Xlib's report and exit.
int ReportError(Display* display, XErrorEvent* error) {
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "x11-close-request: %s\n", text);
    ++failures;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(
            "usage: x11-close-request [--destroy] <window id>\n"
            "Sends the window a WM_DELETE_WINDOW request on the display named by DISPLAY,\n"
            "as a window manager's close button does; with --destroy, destroys it.\n");
        return 0;
    }
    const bool destroy = argc == 3 && std::strcmp(argv[1], "--destroy") == 0;
    if (destroy) {
        --argc;
        ++argv;
    }
    if (argc != 2) {
        std::fprintf(stderr, "x11-close-request: expected one window id (see --help)\n");
        return 2;
    }
    char* end = nullptr;
    unsigned long window = std::strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || window == 0) {
        std::fprintf(stderr, "x11-close-request: not a window id: %s\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(
            stderr, "x11-close-request: cannot open display %s\n",
            std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "(DISPLAY unset)");
        return 1;
    }
    XSetErrorHandler(ReportError);
    if (destroy) {
        XDestroyWindow(display, window);
        XSync(display, False);
        XCloseDisplay(display);
        return failures > 0 ? 1 : 0;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    if (failures > 0) {
        return 1;
    }
    if (sent == 0) {
        std::fprintf(stderr, "x11-close-request: the request could not be sent to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
