// command_line.h - the options of trefoil, the demo itself.
//
//   DemoOptions options;
//   int status = ParseDemoCommandLine(argc, argv, &options, stdout, stderr);
//   if (status >= 0) return status;   // --help, --version (0) or a usage error (2)
//
// With no arguments the host is chosen when the demo starts: the window when a
// display can be reached, else the terminal when standard output is one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr int MaxWindowScale = 16;

struct DemoOptions {
    std::string host;               // the host the demo is shown on, by its name; empty: chosen
    int fps = 30;                   // the terminal's most frames a second
    std::string graphics = "auto";  // the terminal's picture: cells, sixel or auto
    bool stats = false;             // one line on standard error at the end
    // The window's own settings (hosts/sdl/sdl_host.h, WindowSettings).
    bool fullscreen = false;        // open in desktop fullscreen
    int scale = 0;                  // window of scale x 320x240; 0: the default size
    std::string renderer = "auto";  // auto, gpu or cpu
    // Study mode and scripted runs (driver/study_run.h).
    bool study = false;   // the study keys: pause, step, seek, overlays, save
    int64_t start = 0;    // the first frame shown
    int64_t frames = -1;  // frames shown before the run ends; -1: until a key
};

int ParseDemoCommandLine(int argc, const char* const* argv, DemoOptions* options, std::FILE* out,
                         std::FILE* err);
