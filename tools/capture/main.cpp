// trefoil-capture: renders the demo's frames without a display and writes them
// as PNG, GIF or raw files. See --help.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/capture/atomic_file.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"
#include "tools/capture/progress_bar.h"

int main(int argc, char** argv) {
    CaptureOptions options;
    std::string error;
    if (!ParseCaptureOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "trefoil-capture: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(CaptureHelpText(), stdout);
        return 0;
    }
    RemoveTemporaryOnSignal();
    ProgressBar progress;
    ProgressStart(&progress, static_cast<long>(LastCapturedFrame(options) + 1),
                  isatty(STDERR_FILENO) != 0);
    if (!RunCapture(options, &progress, &error)) {
        std::fprintf(stderr, "trefoil-capture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
