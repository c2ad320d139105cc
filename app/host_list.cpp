// The hosts built into trefoil, and the choice of the first one that can start.
#include "app/host_list.h"

#include <cstdlib>
#include <cstring>

#ifdef TREFOIL_HAVE_WINDOW
#include "app/window_choice.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/x11_session.h"
#endif
#ifdef TREFOIL_HAVE_WAYLAND
#include "hosts/wayland/wayland_host.h"
#endif
#ifdef TREFOIL_HAVE_TERMINAL
#include "hosts/terminal/terminal_host.h"
#endif

namespace {

// The window's entry is the one ChooseWindowHost picks.
const Host* hosts[] = {
#ifdef TREFOIL_HAVE_WINDOW
    &SdlHost,
#endif
#ifdef TREFOIL_HAVE_TERMINAL
    &TerminalHost,
#endif
    nullptr,
};

}  // namespace

// Overwrites the first slot of the table, which is the window's whenever this branch is built. In
// a build without both window kinds there is nothing to choose and the table stays as it is.
void ChooseWindowHost(bool gpuAsked) {
#if defined(TREFOIL_HAVE_WINDOW) && defined(TREFOIL_HAVE_WAYLAND)
    WindowPlace place{std::getenv("SDL_VIDEODRIVER"), std::getenv("WAYLAND_DISPLAY"), false,
                      gpuAsked};
    // The X server is tried only when the choice depends on it; otherwise xServer stays false.
    if (ChoiceAsksForXServer(place)) {
        place.xServer = X11ServerReachable();
    }
    hosts[0] = ChooseWindow(place) == WindowKind::OwnWayland ? &WaylandHost : &SdlHost;
#else
    (void)gpuAsked;
#endif
}

const Host* const* BuiltInHosts() {
    return hosts;
}

const Host* FindHost(const char* name) {
    for (const Host* const* host = hosts; *host != nullptr; ++host) {
        if (std::strcmp((*host)->name, name) == 0) {
            return *host;
        }
    }
    return nullptr;
}

const Host* StartPreferredHost(std::FILE* notes, const char** failure) {
    *failure = "this build has no host that shows the demo";
    // A copy, taken before the next host is started, so the note does not rely on the first host's
    // error text staying unchanged.
    char firstError[512] = "";
    for (const Host* const* host = hosts; *host != nullptr; ++host) {
        if ((*host)->start()) {
            // Compares positions in the table: a first host that starts prints nothing, and a
            // later one is reached only after firstError was filled.
            if (host != hosts) {
                std::fprintf(notes, "trefoil: %s; showing the demo in the %s instead\n", firstError,
                             (*host)->name);
            }
            return *host;
        }
        if (host == hosts) {
            // Only the first host's failure is kept; errors of later ones are not reported.
            std::snprintf(firstError, sizeof firstError, "%s", (*host)->error());
            *failure = hosts[0]->error();
        }
    }
    return nullptr;
}
