/*
 * Describes the demo's options to a CLI11 parser and leaves the parsing to ParseCommandLine, whose
 * result goes back to the caller unchanged.
 */
#include "driver/command_line.h"

#include "driver/command_line_parse.h"

int ParseDemoCommandLine(int argc, const char* const* argv, DemoOptions* options, std::FILE* out,
                         std::FILE* err) {
    *options = DemoOptions{};
    CLI::App app{
        "A trefoil knot tube, spinning, Gouraud-shaded in 320x200 with 256 colours.\n"
        "Any key ends it (after the frame being drawn has been shown); so do closing\n"
        "the window, Ctrl-C and SIGTERM. The exit status is then 0.",
        "trefoil"};
    AddVersionFlag(app);
    // The flag is bound to options->stats itself, so parsing writes straight into the caller's
    // struct; the reset to defaults has to come before.
    app.add_flag("--stats", options->stats,
                 "At the end, print one line on standard error: frames shown, seconds,\n"
                 "frames per second, and how the picture was shown");
    app.footer(
        "Exit status: 0 when the demo ends, 1 when it cannot be shown (no display),\n"
        "2 for a bad command line.");
    return ParseCommandLine(app, argc, argv, out, err);
}
