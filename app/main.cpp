// trefoil: the demo, shown on the host the command line chooses.
#include <cstdio>

#include "app/command_line.h"
#include "app/host_list.h"
#include "app/host_stats.h"
#include "base/standard_descriptors.h"
#include "display/host.h"
#include "driver/demo.h"
#ifdef TREFOIL_HAVE_TERMINAL
#include "hosts/terminal/terminal_host.h"
#endif
#ifdef TREFOIL_HAVE_WINDOW
#include "hosts/sdl/sdl_host.h"
#endif

int main(int argc, char** argv) {
    OccupyStandardDescriptors();
    DemoOptions options;
    int status = ParseDemoCommandLine(argc, argv, &options, stdout, stderr);
    if (status >= 0) {
        return status;
    }
    // Each host's own settings, before any host is started.
#ifdef TREFOIL_HAVE_WINDOW
    ConfigureWindowHost({
        .fullscreen = options.fullscreen,
        .scale = options.scale,
        .renderer = options.renderer == "gpu"   ? WindowRenderer::Gpu
                    : options.renderer == "cpu" ? WindowRenderer::Cpu
                                                : WindowRenderer::Auto,
    });
#endif
#ifdef TREFOIL_HAVE_TERMINAL
    TerminalHostSetRate(options.fps);
    TerminalHostSetGraphics(options.graphics == "sixel"   ? TerminalGraphics::Sixel
                            : options.graphics == "cells" ? TerminalGraphics::Cells
                                                          : TerminalGraphics::Auto);
    if (options.host == "terminal" && TerminalHostUnusable() != nullptr) {
        std::fprintf(stderr, "trefoil: --terminal: %s\n", TerminalHostUnusable());
        return 2;
    }
#endif
    const Host* host = nullptr;
    if (options.host.empty()) {
        const char* failure = nullptr;
        host = StartPreferredHost(stderr, &failure);
        if (host == nullptr) {
            std::fprintf(stderr, "trefoil: %s\n", failure);
            return 1;
        }
    } else {
        host = FindHost(options.host.c_str());
        if (host == nullptr) {
            std::fprintf(stderr, "trefoil: this build has no %s host\n", options.host.c_str());
            return 1;
        }
    }
    if (!options.stats) {
        UseHost(*host);
        return DemoMain();
    }
    UseHost(CountingFrames(*host));
    status = DemoMain();
    PrintHostStats(stderr);
    return status;
}
