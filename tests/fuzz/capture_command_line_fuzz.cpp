// Fuzzes trefoil-capture's command line: any words are refused with a message
// or give options that hold together.
#include <cstdlib>
#include <string>

#include "app/command_line_parse.h"
#include "tests/fuzz/fuzz_arguments.h"
#include "tools/capture/capture_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzArguments words(data, size, "trefoil-capture");
    CaptureOptions options;
    std::string error;
    const bool parsed = ParseCaptureOptions(words.count(), words.argv(), &options, &error);
    if (!parsed) {
        if (error.empty() || OneLine(error).find('\n') != std::string::npos) {
            std::abort();  // one line saying what is wrong, as main prints it
        }
        return 0;
    }
    if (options.help || options.version) {
        return 0;
    }
    if (options.count < 1 || options.every < 1 || options.first < 0 ||
        LastCapturedFrame(options) > MaxFrameNumber || options.scale < 1 ||
        options.scale > MaxScale || CaptureOutputPath(options).empty()) {
        std::abort();
    }
    if (options.format == CaptureFormat::Raw && (options.scale != 1 || options.aspect)) {
        std::abort();
    }
    return 0;
}
