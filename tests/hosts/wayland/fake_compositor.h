// fake_compositor.h - a Wayland compositor in a child process that offers
// only the globals asked for, for the tests of what the window says when a
// compositor lacks one.
//
//   FakeCompositor c = StartFakeCompositor(runtimeDir, "trefoil-test-0", OfferCompositor);
//   ... a client connects to $runtimeDir/trefoil-test-0 ...
//   StopFakeCompositor(c);
//
// It answers the registry and binds, and nothing else: no request on the
// objects it offers is ever expected. wl_shm is libwayland's own.
#pragma once

#include <sys/types.h>

inline constexpr unsigned OfferCompositor = 1;  // wl_compositor
inline constexpr unsigned OfferXdgShell = 2;    // xdg_wm_base
inline constexpr unsigned OfferShm = 4;         // wl_shm

struct FakeCompositor {
    pid_t pid;  // 0: did not start
};

// Starts it listening on runtimeDir/name, and returns once it does.
FakeCompositor StartFakeCompositor(const char* runtimeDir, const char* name, unsigned offers);
void StopFakeCompositor(FakeCompositor& compositor);
