// trefoil-capture: renders the demo's frames without a display and writes them
// as PNG, GIF, raw or RGB files, or streams them. See --help.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"
#include "tools/capture/progress_bar.h"
#include "tools/capture/stop_signals.h"

int main(int argc, char** argv) {
    CaptureOptions options;
    std::string error;
    if (!ParseCaptureOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "trefoil-capture: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(CaptureHelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts(CaptureVersionText());
        return 0;
    }
    ProgressBar progress;
    ProgressStart(&progress, static_cast<long>(LastCapturedFrame(options) + 1),
                  isatty(STDERR_FILENO) != 0);
    CaptureResult result = RunCapture(options, &progress);
    switch (result.end) {
        case CaptureEnd::Done:
        case CaptureEnd::OutputClosed:
            return 0;
        case CaptureEnd::Interrupted:
            DieBySignal(result.signal);
        case CaptureEnd::Failed:
            break;
    }
    std::fprintf(stderr, "trefoil-capture: %s\n", result.error.c_str());
    return 1;
}
