// Fuzzes trefoil's command line: any words give a status, one line of refusal
// at most, and options within their ranges.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "tests/fuzz/fuzz_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzArguments words(data, size, "trefoil");
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    DemoOptions options;
    const int status = ParseDemoCommandLine(words.count(), words.argv(), &options, out, err);
    std::fclose(out);
    std::fclose(err);
    const std::string refusal(errText, errSize);
    std::free(outText);
    std::free(errText);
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
