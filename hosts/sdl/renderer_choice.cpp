// Whether an SDL renderer really draws on a GPU, which decides the window's path.
#include "hosts/sdl/renderer_choice.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef __unix__
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr unsigned GlRenderer = 0x1F01;  // GL_RENDERER

// Looks for word at each position of text. Only text is lowered, so word must already be in lower
// case. Neither may be null.
bool Contains(const char* text, const char* word) {
    for (const char* start = text; *start != '\0'; ++start) {
        size_t i = 0;
        while (word[i] != '\0' && start[i] != '\0' &&
               SDL_tolower(static_cast<unsigned char>(start[i])) == word[i]) {
            ++i;
        }
        if (word[i] == '\0') {
            return true;
        }
    }
    return false;
}

// The current OpenGL context's GL_RENDERER, or null.
const char* CurrentGlRenderer() {
    // glGetString has no meaning without a current context, so that case ends here with null.
    if (SDL_GL_GetCurrentContext() == nullptr) {
        return nullptr;
    }
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(getString(GlRenderer));
}

// Tries SDL's accelerated renderer on a small hidden window, SDL's video
// started for it and stopped after.
GpuProbe ProbeHere() {
    GpuProbe probe{};
    // This answer stands if any step before RendererOnGpu fails.
    std::snprintf(probe.what, sizeof probe.what, "no accelerated renderer");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return probe;
    }
    SDL_Window* window = SDL_CreateWindow("trefoil", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, 64, 48, SDL_WINDOW_HIDDEN);
    if (window != nullptr) {
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (renderer != nullptr) {
            probe.gpu = RendererOnGpu(renderer, probe.what, sizeof probe.what);
            SDL_DestroyRenderer(renderer);
        }
        SDL_DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return probe;
}

#ifdef __unix__
// Forks a child that runs ProbeHere and sends the whole GpuProbe as raw bytes through a pipe. Both
// sides are the same program, so the layout agrees.
GpuProbe ProbeApart() {
    GpuProbe probe{};
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        std::snprintf(probe.what, sizeof probe.what, "no renderer tried (no pipe)");
        return probe;
    }
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        GpuProbe found = ProbeHere();
        ssize_t written = write(pipeEnds[1], &found, sizeof found);
        // _exit skips the exit handlers and the flushing of stdio buffers that the child copied
        // from its parent.
        _exit(written == static_cast<ssize_t>(sizeof found) ? 0 : 1);
    }
    // The parent must give up its write end: once a crashed child's copy is closed too, poll wakes
    // at once and read returns 0, rather than the wait lasting the full ProbeSeconds.
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        std::snprintf(probe.what, sizeof probe.what, "no renderer tried (no process)");
        return probe;
    }
    pollfd answer{pipeEnds[0], POLLIN, 0};
    // Only a complete struct counts as an answer. A timeout, a failed poll or a short read all
    // lead to the branch below.
    bool answered = poll(&answer, 1, ProbeSeconds * 1000) == 1 &&
                    read(pipeEnds[0], &probe, sizeof probe) == static_cast<ssize_t>(sizeof probe);
    close(pipeEnds[0]);
    if (!answered) {
        // The child is killed before waitpid, which would otherwise block on one that hangs. One
        // that already crashed keeps its pid until it is reaped, so the signal cannot reach
        // another process.
        kill(child, SIGKILL);
        probe = GpuProbe{};
        std::snprintf(probe.what, sizeof probe.what, "no answer from the renderer");
    }
    // Reaps the child so that no zombie stays behind, trying again when a signal interrupts the
    // wait.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    probe.what[sizeof probe.what - 1] = '\0';
    return probe;
}
#endif

}  // namespace

GpuProbe ProbeForGpu() {
#ifdef __unix__
    return ProbeApart();
#else
    return ProbeHere();
#endif
}

// A name may stand anywhere in the string, so versions and details around it do not matter. The
// string must not be null.
bool IsSoftwareRasterizer(const char* glRenderer) {
    // Lower case: compared without regard to case.
    static const char* const software[] = {
        "llvmpipe", "softpipe", "software rasterizer", "swrast", "swiftshader", "gdi generic",
    };
    for (const char* name : software) {
        if (Contains(glRenderer, name)) {
            return true;
        }
    }
    return false;
}

bool RendererOnGpu(SDL_Renderer* renderer, char* what, size_t size) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) {
        std::snprintf(what, size, "an unknown renderer");
        return false;
    }
    bool accelerated =
        (info.flags & SDL_RENDERER_ACCELERATED) != 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
    // Six letters are compared, so "opengl", "opengles" and "opengles2" all go on to the driver
    // check. Other renderers are judged by their flags alone.
    if (SDL_strncmp(info.name, "opengl", 6) != 0) {
        std::snprintf(what, size, "%s", info.name);
        return accelerated;
    }
    const char* gl = CurrentGlRenderer();
    std::snprintf(what, size, "%s on %s", info.name, gl != nullptr ? gl : "an unknown driver");
    // The null test must stay ahead of IsSoftwareRasterizer, which reads the string without
    // checking it.
    return accelerated && gl != nullptr && !IsSoftwareRasterizer(gl);
}
