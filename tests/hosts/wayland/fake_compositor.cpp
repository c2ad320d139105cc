// A compositor of a few bare globals, in a child process, for the window's tests.
#include "tests/hosts/wayland/fake_compositor.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-server.h>

// The generated xdg-shell code (the protocol's library) defines it.
extern "C" const struct wl_interface xdg_wm_base_interface;

namespace {

// Makes the bound object and gives it no requests: the tests' client sends none.
void BindBare(wl_client* client, void* data, uint32_t version, uint32_t id) {
    const auto* interface = static_cast<const wl_interface*>(data);
    wl_resource_create(client, interface, static_cast<int>(version), id);
}

// Runs only in the forked child and never returns: it exits with 1 if the socket cannot be made,
// and otherwise stays in the event loop until it is killed. It leaves by _exit, since exit would
// run the atexit handlers and flush the stdio buffers that fork copied from the test process.
[[noreturn]] void Serve(const char* runtimeDir, const char* name, unsigned offers, int ready) {
    setenv("XDG_RUNTIME_DIR", runtimeDir, 1);
    wl_display* display = wl_display_create();
    if (display == nullptr || wl_display_add_socket(display, name) != 0) {
        _exit(1);
    }
    if ((offers & OfferCompositor) != 0) {
        wl_global_create(display, &wl_compositor_interface, 4,
                         const_cast<wl_interface*>(&wl_compositor_interface), BindBare);
    }
    if ((offers & OfferXdgShell) != 0) {
        wl_global_create(display, &xdg_wm_base_interface, 3,
                         const_cast<wl_interface*>(&xdg_wm_base_interface), BindBare);
    }
    if ((offers & OfferShm) != 0) {
        wl_display_init_shm(display);
    }
    // Written only once the socket listens and the globals are registered, so a client that
    // connects after this byte finds them all.
    [[maybe_unused]] ssize_t written = write(ready, "r", 1);
    close(ready);
    wl_display_run(display);
    _exit(0);
}

}  // namespace

FakeCompositor StartFakeCompositor(const char* runtimeDir, const char* name, unsigned offers) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {0};
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Serve(runtimeDir, name, offers, fds[1]);
    }
    // The parent gives up its write end before it reads. Were it still open, a child that died
    // early would leave the read blocked instead of ending it with 0 bytes.
    close(fds[1]);
    char byte = 0;
    const bool listening = pid > 0 && read(fds[0], &byte, 1) == 1;
    close(fds[0]);
    if (!listening) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return {0};
    }
    return {pid};
}

void StopFakeCompositor(FakeCompositor& compositor) {
    // Pid 0 must not reach kill, which would then signal the caller's whole process group. Zeroing
    // it below makes a second stop harmless.
    if (compositor.pid > 0) {
        kill(compositor.pid, SIGKILL);
        waitpid(compositor.pid, nullptr, 0);
    }
    compositor.pid = 0;
}
