/*
 * Keeps the compiled-in hosts in one null-terminated table, which callers walk in order or search
 * by exact, case-sensitive name.
 */
#include "display/host_list.h"

#include <cstring>

#ifdef TREFOIL_HAVE_WINDOW
#include "display/sdl/sdl_host.h"
#endif

namespace {

// The closing null also keeps the array non-empty when no window host is compiled in.
const Host* const hosts[] = {
#ifdef TREFOIL_HAVE_WINDOW
    &SdlHost,
#endif
    nullptr,
};

}  // namespace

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
