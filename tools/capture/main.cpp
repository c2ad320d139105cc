// trefoil-capture: renders the demo's frames without a display and writes them
// as PNG, GIF, raw or RGB files, or streams them. See --help.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/command_line_parse.h"
#include "base/standard_descriptors.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"
#include "tools/capture/progress_bar.h"
#include "tools/capture/stop_signals.h"

namespace {

// --help and --version: 0 once the text is out, 1 if it could not be written
// (a full disk, a closed pipe), as GNU tools do.
int Printed(const char* what) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "trefoil-capture: cannot write %s: %s\n", what, std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    OccupyStandardDescriptors();
    CaptureOptions options;
    std::string error;
    if (!ParseCaptureOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "trefoil-capture: %s (see --help)\n", OneLine(error).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(CaptureHelpText().c_str(), stdout);
        return Printed("the help");
    }
    if (options.version) {
        std::puts(CaptureVersionText());
        return Printed("the version");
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
    std::fprintf(stderr, "trefoil-capture: %s\n", OneLine(result.error).c_str());
    return 1;
}
