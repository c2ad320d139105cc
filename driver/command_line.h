// command_line.h - the options of trefoil, the demo itself.
//
//   DemoOptions options;
//   int status = ParseDemoCommandLine(argc, argv, &options, stdout, stderr);
//   if (status >= 0) return status;   // --help, --version (0) or a usage error (2)
//
// With no arguments the demo runs in a window, exactly as it always has.
#pragma once

#include <cstdio>
#include <string>

struct DemoOptions {
    std::string host = "window";  // the host the demo is shown on, by its name
    bool stats = false;           // one line on standard error at the end
};

int ParseDemoCommandLine(int argc, const char* const* argv, DemoOptions* options, std::FILE* out,
                         std::FILE* err);
