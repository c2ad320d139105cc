// trefoil: the demo, shown on the host the command line chooses.
#include <cstdio>

#include "app/command_line.h"
#include "app/frame_saver.h"
#include "app/host_list.h"
#include "app/host_stats.h"
#include "base/standard_descriptors.h"
#include "display/host.h"
#include "driver/demo.h"
#include "driver/study_run.h"
#ifdef TREFOIL_HAVE_TERMINAL
#include "hosts/terminal/terminal_host.h"
#endif
#ifdef TREFOIL_HAVE_WINDOW
#include "hosts/sdl/sdl_host.h"
#endif
#ifdef TREFOIL_HAVE_WAYLAND
#include "hosts/wayland/wayland_host.h"
#endif

int main(int argc, char** argv) {
    OccupyStandardDescriptors();
    DemoOptions options;
    int status = ParseDemoCommandLine(argc, argv, &options, stdout, stderr);
    // 0 and 2 end the program here with no host configured or started; only -1 goes on.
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
    // Must come before the host is looked up or started below, as it may change the table's window
    // entry. With --terminal that entry is not used, so the choice is skipped.
    if (options.host != "terminal") {
        ChooseWindowHost(options.renderer == "gpu");
    }
#endif
#ifdef TREFOIL_HAVE_WAYLAND
    ConfigureWaylandHost({.fullscreen = options.fullscreen, .scale = options.scale});
#endif
#ifdef TREFOIL_HAVE_TERMINAL
    TerminalHostSetRate(options.fps);
    TerminalHostSetGraphics(options.graphics == "sixel"   ? TerminalGraphics::Sixel
                            : options.graphics == "cells" ? TerminalGraphics::Cells
                                                          : TerminalGraphics::Auto);
    // A terminal asked for by name and unusable counts as a usage error, status 2. When the host
    // is left open, an unusable terminal is no error at this point; failing to start any host
    // gives 1.
    if (options.host == "terminal" && TerminalHostUnusable() != nullptr) {
        std::fprintf(stderr, "trefoil: --terminal: %s\n", TerminalHostUnusable());
        return 2;
    }
#endif
    const Host* host = nullptr;
    if (options.host.empty()) {
        const char* failure = nullptr;
        // This host comes back already started, whereas FindHost below only looks one up.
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
    // Study mode's s key needs the palette the demo loads; a run with
    // --start or --frames goes through the same loop.
    const bool studyRun = options.study || options.start != 0 || options.frames >= 0;
    // Both branches must be lvalues of the same type: shown refers to the host's table or to the
    // recording one, and copies neither.
    const Host& shown = studyRun ? RecordingPalette(*host) : *host;
    RunChoice choice;
    choice.study = options.study;
    choice.start = options.start;
    choice.frames = options.frames;
    choice.save = SaveShownFrame;
    if (!options.stats) {
        UseHost(shown);
        return RunDemo(choice);
    }
    // The counter wraps whatever was chosen above, so in a study run a mode or palette call passes
    // through the recording table before it reaches the host.
    UseHost(CountingFrames(shown));
    status = RunDemo(choice);
    // Printed after the run, when the times are complete; the exit status remains that of the run.
    PrintHostStats(stderr);
    return status;
}
