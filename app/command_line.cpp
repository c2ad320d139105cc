// trefoil's command line: its options, their checks and --help.
#include "app/command_line.h"

#include "app/command_line_parse.h"
#include "study/frame_seek.h"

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
    app.add_flag("--stats", options->stats,
                 "At the end, print one line on standard error: frames shown, seconds,\n"
                 "frames per second, and how the picture was shown");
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
    // Study mode and scripted runs.
    app.add_flag("--study", options->study,
                 "Study mode: pause, step, seek, overlays and a heads-up line on\n"
                 "the keys below; only q and Esc end the demo");
    app.add_option("--start", options->start,
                   "Begin at frame N (0 to 9999999), exactly as if frames 0 to N-1\n"
                   "had been played")
        ->option_text("N")
        ->check(CLI::Range(int64_t{0}, MaxStudyFrame));
    app.add_option("--frames", options->frames,
                   "Show N frames (at least 1), then end with exit status 0")
        ->option_text("N")
        ->check(CLI::Range(int64_t{1}, int64_t{1} << 62));
    app.footer(
        "Study mode keys (--study):\n"
        "  Space          pause, and play again\n"
        "  Right, Left    while paused: one frame forward, back\n"
        "  PgDn, PgUp     while paused: ten frames forward, back\n"
        "  Home           frame 0\n"
        "  g N Enter      frame N (Backspace takes a digit back, Esc forgets it)\n"
        "  1 to 5         overlays: 1 edges, 2 culled back faces, 3 draw order,\n"
        "                 4 rows written and the rows the next clear wipes, 5 vertices\n"
        "  h              heads-up line: frame, angles, faces, pixels, rate, stage times\n"
        "  s              save the frame on screen as trefoil-NNNNNN.png here\n"
        "  q, Esc         quit\n"
        "\n"
        "Exit status: 0 when the demo ends, 1 when it cannot be shown (no display),\n"
        "2 for a bad command line or --terminal when standard output is not a terminal.");
    return ParseCommandLine(app, argc, argv, out, err);
}
