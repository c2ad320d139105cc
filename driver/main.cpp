// trefoil: the demo, shown on the host the command line chooses.
#include <cstdio>

#include "display/host.h"
#include "display/host_list.h"
#include "display/host_stats.h"
#include "driver/command_line.h"
#include "driver/demo.h"

#ifdef TREFOIL_HAVE_WINDOW
#include "display/sdl/sdl_host.h"
#endif

int main(int argc, char** argv) {
    DemoOptions options;
    int status = ParseDemoCommandLine(argc, argv, &options, stdout, stderr);
    if (status >= 0) {
        return status;
    }
    // The name is looked up before anything is started, so an unknown host needs no clean-up.
    const Host* host = FindHost(options.host.c_str());
    if (host == nullptr) {
        std::fprintf(stderr, "trefoil: this build has no %s host\n", options.host.c_str());
        return 1;
    }
#ifdef TREFOIL_HAVE_WINDOW
    ConfigureWindowHost({
        .fullscreen = options.fullscreen,
        .scale = options.scale,
        .renderer = options.renderer == "gpu"   ? WindowRenderer::Gpu
                    : options.renderer == "cpu" ? WindowRenderer::Cpu
                                                : WindowRenderer::Auto,
    });
#endif
    // UseHost has to come before DemoMain, whose first step already calls the host in use.
    if (!options.stats) {
        UseHost(*host);
        return DemoMain();
    }
    UseHost(CountingFrames(*host));
    status = DemoMain();
    // Printed once DemoMain has returned, so after the host's stop on a normal run; a start that
    // failed gets here too, and its status 1 is still what is returned.
    PrintHostStats(stderr);
    return status;
}
