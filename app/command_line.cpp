// trefoil's command line: its options, their checks and --help.
#include "app/command_line.h"

#include "app/command_line_parse.h"

int ParseDemoCommandLine(int argc, const char* const* argv, DemoOptions* options, std::FILE* out,
                         std::FILE* err) {
    *options = DemoOptions{};
    CLI::App app{
        "A trefoil knot tube, spinning, Gouraud-shaded in 320x200 with 256 colours.\n"
        "It is shown in a window when a display can be reached, otherwise in the\n"
        "terminal. Any key ends it (after the frame being drawn has been shown); so do\n"
        "closing the window, Ctrl-C and SIGTERM. The exit status is then 0. In the\n"
        "window, Alt+Enter and F11 toggle fullscreen instead.",
        "trefoil"};
    AddVersionFlag(app);
    auto* terminal = app.add_flag_callback(
        "--terminal", [options] { options->host = "terminal"; },
        "Show the demo in this terminal (standard output must be one)");
    auto* window = app.add_flag_callback(
        "--window", [options] { options->host = "window"; }, "Show the demo in a window");
    terminal->excludes(window);
    window->excludes(terminal);
    app.add_option("--fps", options->fps,
                   "In the terminal, at most this many frames a second (1 to 240; default 30)")
        ->check(CLI::Range(1, 240));
    app.add_option("--graphics", options->graphics,
                   "In the terminal, how the picture is drawn: cells (coloured character\n"
                   "cells), sixel (a sixel image, the frame's own pixels), or auto (the\n"
                   "default: sixel where the terminal says it draws sixel images, one of\n"
                   "320x240 fits, and it is not tmux or screen; cells elsewhere)")
        ->option_text("auto|cells|sixel")
        ->check(CLI::IsMember({"auto", "cells", "sixel"}));
    app.add_flag("--stats", options->stats,
                 "At the end, print one line on standard error: frames drawn, seconds,\n"
                 "frames per second, and how the picture was shown (in the terminal:\n"
                 "frames shown and dropped, and the bytes a frame took)");
    app.add_flag("--fullscreen", options->fullscreen,
                 "Open the window in desktop fullscreen (Alt+Enter or F11 leaves it)");
    app.add_option("--scale", options->scale,
                   "Open the window at N times 320x240 (1 to 16), instead of 960x720\n"
                   "or the largest 4:3 size that fits the screen")
        ->option_text("N")
        ->check(CLI::Range(1, MaxWindowScale));
    app.add_option("--renderer", options->renderer,
                   "How the window's picture is drawn: gpu (by an SDL renderer),\n"
                   "cpu (scaled on the CPU straight into the window), or auto\n"
                   "(the default: gpu where SDL's renderer runs on a real GPU,\n"
                   "not a software OpenGL; cpu everywhere else)")
        ->option_text("auto|gpu|cpu")
        ->check(CLI::IsMember({"auto", "gpu", "cpu"}));
    app.footer(
        "Exit status: 0 when the demo ends, 1 when it cannot be shown (no display),\n"
        "2 for a bad command line or --terminal when standard output is not a terminal.");
    return ParseCommandLine(app, argc, argv, out, err);
}
