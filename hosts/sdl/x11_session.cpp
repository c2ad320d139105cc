// Asks the X server whether a window manager runs, and says X errors in one line.
#include "hosts/sdl/x11_session.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#endif

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)

// The display of window, if SDL shows it through X11.
Display* DisplayOf(SDL_Window* window) {
    // SDL reads the version to learn which struct layout the caller was built with, so it must be
    // filled in before the call. The subsystem is checked before info.info.x11 is read, because
    // that member belongs to a union.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    return info.info.x11.display;
}

// A function of the libX11 already in the process, or null.
template <typename Function>
Function* Xlib(const char* name) {
    // RTLD_NOLOAD gives a handle only if the library is already loaded. Each Function type has its
    // own static, set on its first call, and a null found then stays, so SDL must have loaded
    // libX11 by that time.
    static void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return library != nullptr ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
}

// If the text cannot be looked up, what stays empty and the line is still printed. _exit skips
// atexit handlers and static destructors, which might otherwise use the display again.
int OnError(Display* display, XErrorEvent* event) {
    char what[160] = "";
    if (auto* text = Xlib<decltype(XGetErrorText)>("XGetErrorText")) {
        text(display, event->error_code, what, sizeof what);
    }
    std::fprintf(stderr,
                 "trefoil: the window's X server refused a request (%s; was the window "
                 "closed by another program?)\n",
                 what);
    _exit(1);
}

int OnConnectionLost(Display*) {
    std::fprintf(stderr, "trefoil: the connection to the window's X server was lost\n");
    _exit(1);
}

#endif

}  // namespace

bool X11WindowManagerRuns(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = DisplayOf(window);
    auto* intern = Xlib<decltype(XInternAtom)>("XInternAtom");
    auto* property = Xlib<decltype(XGetWindowProperty)>("XGetWindowProperty");
    auto* release = Xlib<decltype(XFree)>("XFree");
    if (display == nullptr || intern == nullptr || property == nullptr || release == nullptr) {
        return true;  // not X11, or not known
    }
    const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    // Reads at most one 32-bit item, the window ID, and leaves the property in place. If the
    // property does not exist the call still returns Success, but with type None and count 0, so
    // all three conditions are needed.
    const int status = property(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                &type, &format, &count, &left, &data);
    const bool announced = status == Success && type == XA_WINDOW && count == 1;
    if (data != nullptr) {
        release(data);
    }
    return announced;
#else
    (void)window;
    return true;
#endif
}

bool X11ServerReachable() {
    const char* name = SDL_getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return false;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    // Loads the library itself, unlike Xlib(), so this works before SDL has started its X11
    // driver.
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    auto* open = reinterpret_cast<decltype(XOpenDisplay)*>(dlsym(library, "XOpenDisplay"));
    auto* close = reinterpret_cast<decltype(XCloseDisplay)*>(dlsym(library, "XCloseDisplay"));
    // Connects only if the connection can also be closed again. Closing comes before dlclose,
    // while the library's code is still mapped.
    Display* display = open != nullptr && close != nullptr ? open(name) : nullptr;
    if (display != nullptr) {
        close(display);
    }
    // SDL's X11 driver loads the library again when it is used.
    dlclose(library);
    return display != nullptr;
#else
    return false;
#endif
}

void X11ReportErrorsOnOneLine(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    // Xlib's handlers are global to the process, not tied to one display, so they are replaced
    // only when this window really is on X11.
    if (DisplayOf(window) == nullptr) {
        return;
    }
    if (auto* set = Xlib<decltype(XSetErrorHandler)>("XSetErrorHandler")) {
        set(OnError);
    }
    if (auto* set = Xlib<decltype(XSetIOErrorHandler)>("XSetIOErrorHandler")) {
        set(OnConnectionLost);
    }
#else
    (void)window;
#endif
}
