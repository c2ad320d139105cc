// Fuzzes trefoil's command line: any words give a status, one line of refusal
// at most, and options within their ranges.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "tests/fuzz/fuzz_arguments.h"
#include "tests/support/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzArguments words(data, size, "trefoil");
    MemoryStream out;
    MemoryStream err;
    DemoOptions options;
    const int status =
        ParseDemoCommandLine(words.count(), words.argv(), &options, out.file(), err.file());
    out.Take();
    const std::string refusal = err.Take();
    if (status != -1 && status != 0 && status != 2) {
        std::abort();
    }
    if (status == 2 && (refusal.rfind("trefoil: ", 0) != 0 || refusal.empty() ||
                        refusal.find('\n') != refusal.size() - 1)) {
        std::abort();  // a refusal is one line naming the program
    }
    if (status == -1 &&
        (options.fps < 1 || options.fps > 240 || options.scale < 0 ||
         options.scale > MaxWindowScale || !refusal.empty() ||
         (options.renderer != "auto" && options.renderer != "gpu" && options.renderer != "cpu"))) {
        std::abort();
    }
    return 0;
}
