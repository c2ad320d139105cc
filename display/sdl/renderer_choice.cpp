/*
 * Decides whether an SDL renderer really draws on a GPU and describes it in a few words. SDL's own
 * flags settle it for most backends. An OpenGL one can be flagged as accelerated while its driver
 * draws on the CPU, so there the driver's name is searched for known software rasterizers as well.
 */
#include "display/sdl/renderer_choice.h"

#include <cstdio>

namespace {

constexpr unsigned GlRenderer = 0x1F01;  // GL_RENDERER

bool Contains(const char* text, const char* word) {
    for (const char* start = text; *start != '\0'; ++start) {
        size_t i = 0;
        // Only the text is folded to lower case, so word must already be lower case. The check for
        // the text's end stops a partial match there.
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
    // OpenGL strings can be queried only while a context is current.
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

}  // namespace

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
    bool accelerated = (info.flags & SDL_RENDERER_ACCELERATED) != 0 &&
                       (info.flags & SDL_RENDERER_SOFTWARE) == 0;
    // Comparing six characters also catches the OpenGL ES backends, such as "opengles2".
    if (SDL_strncmp(info.name, "opengl", 6) != 0) {
        std::snprintf(what, size, "%s", info.name);
        return accelerated;
    }
    const char* gl = CurrentGlRenderer();
    std::snprintf(what, size, "%s on %s", info.name, gl != nullptr ? gl : "an unknown driver");
    // An unknown driver counts as not on the GPU, and the null test must precede the search, which
    // reads the name.
    return accelerated && gl != nullptr && !IsSoftwareRasterizer(gl);
}
