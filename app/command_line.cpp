// trefoil's command line: its options, their checks and --help.
#include "app/command_line.h"

#include "app/command_line_parse.h"
#include "study/frame_seek.h"

namespace {

// Only decimal digits, read as decimal: CLI11 alone would also take "0x10",
// "0b11" or " 12", and read "010" as octal. Leading zeros are dropped here.
const CLI::Validator Decimal(
    [](std::string& text) -> std::string {
        // An empty string has no character that is not a digit, so the search alone would let it
        // pass; it is tested by itself. A sign is not a digit either, so "-5" and "+5" are refused
        // here, before any range is looked at.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
            return "not a number: '" + text + "'";
        }
        // "0060" has its first other digit at index 2 and becomes "60"; "000" has none and becomes
        // "0", so a number always keeps at least one digit.
        const size_t first = text.find_first_not_of('0');
        text = first == std::string::npos ? "0" : text.substr(first);
        // For CLI11 an empty result means accepted, and any other text is the error message. The
        // shortened number goes back through the reference, which is why this validator is
        // attached with transform() and not check().
        return std::string();
    },
    "", "decimal");

// An option of the one host given with the other host chosen would do
// nothing; it is refused rather than ignored.
int RefuseOtherHostsOption(const CLI::App& app, const char* host, std::FILE* err) {
    // These names must match the ones registered in ParseDemoCommandLine: count() throws for an
    // option the app does not have, and this call is outside the try block of ParseCommandLine.
    const char* const windowOptions[] = {"--fullscreen", "--scale", "--renderer"};
    const char* const terminalOptions[] = {"--fps", "--graphics"};
    // Gives the same form of line and the same status, 2, as a refusal by the parser.
    auto refused = [&](const char* option, const char* belongs, const char* chosen) {
        std::fprintf(err, "trefoil: %s is for the %s, not for --%s (see --help)\n", option, belongs,
                     chosen);
        return 2;
    };
    // With neither --terminal nor --window the host is still empty and neither branch runs: the
    // options of both hosts are accepted, since which one will show the demo is not known yet.
    if (std::string(host) == "terminal") {
        for (const char* option : windowOptions) {
            // count() tells a given option from a default, which the value cannot: "--window --fps
            // 30" is refused although 30 is the default.
            if (app.count(option) > 0) {
                return refused(option, "window", "terminal");
            }
        }
    } else if (std::string(host) == "window") {
        for (const char* option : terminalOptions) {
            if (app.count(option) > 0) {
                return refused(option, "terminal", "window");
            }
        }
    }
    // The same "go on and run" value as ParseCommandLine gives.
    return -1;
}

}  // namespace

// Resets *options, binds each option to its field, parses, then checks the options against the
// chosen host. The parser writes straight into the fields, so after a status of 0 or more they may
// be partly filled and are not meant to be used.
int ParseDemoCommandLine(int argc, const char* const* argv, DemoOptions* options, std::FILE* out,
                         std::FILE* err) {
    *options = DemoOptions{};
    CLI::App app{
        "A trefoil knot tube, spinning, Gouraud-shaded in 320x200 with 256 colours.\n"
        "It is shown in a window when a display can be reached, otherwise in the\n"
        "terminal. Any key ends it (after the frame being drawn has been shown); so do\n"
        "closing the window, Ctrl-C and SIGTERM. The exit status is then 0. In the\n"
        "window, Alt+Enter and F11 toggle fullscreen instead.\n",
        "trefoil"};
    app.formatter(std::make_shared<PlainHelp>());
    app.set_help_flag("-h,--help", "print this text and exit");
    AddVersionFlag(app);
    // The callback stores the host's name in the form FindHost compares, "terminal" or "window".
    // When neither flag is given the string stays empty, which main takes as a request to choose.
    auto* terminal = app.add_flag_callback(
        "--terminal", [options] { options->host = "terminal"; },
        "show the demo in this terminal (standard output must\n"
        "be one)");
    auto* window = app.add_flag_callback(
        "--window", [options] { options->host = "window"; },
        "show the demo in a window; without a display, fail");
    // Giving both is a parse error, so the host never depends on which flag came last.
    terminal->excludes(window);
    window->excludes(terminal);
    // CLI11 runs a transform before the checks, so Range sees the digits already shortened: "0060"
    // is tested and stored as 60, while "0" passes Decimal and is refused by Range.
    app.add_option("--fps", options->fps,
                   "in the terminal, show at most N frames a second, 1 to\n"
                   "240 (default 30)")
        ->option_text("N")
        ->transform(Decimal)
        ->check(CLI::Range(1, 240));
    // The match is exact, capitals included, so main needs to compare with "sixel" and "cells"
    // only and can take whatever is left as auto.
    app.add_option("--graphics", options->graphics,
                   "in the terminal, draw the picture as cells (coloured\n"
                   "character cells), sixel (a sixel image of the frame's\n"
                   "own pixels) or auto (the default: sixel where the\n"
                   "terminal says it draws sixel images, one of 320x240\n"
                   "fits and it is not tmux or screen; cells elsewhere)")
        ->option_text("auto|cells|sixel")
        ->check(CLI::IsMember({"auto", "cells", "sixel"}));
    app.add_flag("--stats", options->stats,
                 "at the end, print one line on standard error: the\n"
                 "frames drawn, the seconds they took, the frames per\n"
                 "second, and how the picture was shown (in the\n"
                 "terminal also the frames shown and dropped, and the\n"
                 "bytes a frame shown took)");
    app.add_flag("--fullscreen", options->fullscreen,
                 "open the window in desktop fullscreen (Alt+Enter or\n"
                 "F11 leaves it)");
    // Checks apply to given values, not to the default: scale 0 lies outside 1 to 16, so it can
    // only mean that the option was not given.
    app.add_option("--scale", options->scale,
                   "open the window at N times 320x240, 1 to 16 (default\n"
                   "960x720, or the largest 4:3 size that fits in nine\n"
                   "tenths of the screen)")
        ->option_text("N")
        ->transform(Decimal)
        ->check(CLI::Range(1, MaxWindowScale));
    app.add_option("--renderer", options->renderer,
                   "how the window's picture is drawn: gpu (by an SDL\n"
                   "renderer), cpu (scaled on the CPU straight into the\n"
                   "window), or auto (the default: gpu where SDL's renderer\n"
                   "runs on a real GPU, not a software OpenGL; cpu\n"
                   "everywhere else)")
        ->option_text("auto|gpu|cpu")
        ->check(CLI::IsMember({"auto", "gpu", "cpu"}));
    // Study mode and scripted runs.
    app.add_flag("--study", options->study,
                 "study mode: pause, step, seek, overlays and a\n"
                 "heads-up line on the keys below; only q and Esc end\n"
                 "the demo");
    app.add_option("--start", options->start,
                   "begin at frame N, 0 to 9999999, exactly as if frames\n"
                   "0 to N-1 had been played")
        ->option_text("N")
        ->check(CLI::Range(int64_t{0}, MaxStudyFrame));
    // A given count is at least 1, so the default of -1 stays distinct as "no limit". At the upper
    // bound, 2^62, adding the largest --start still fits in an int64_t.
    app.add_option("--frames", options->frames,
                   "show N frames (at least 1), then end with exit\n"
                   "status 0")
        ->option_text("N")
        ->check(CLI::Range(int64_t{1}, int64_t{1} << 62));
    app.footer(
        "With neither --terminal nor --window, the demo opens a window when a display\n"
        "can be reached, and otherwise uses the terminal when standard output is one.\n"
        "The two cannot be given together.\n"
        "\n"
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
    // Help, version and usage errors return here, so "--help --window --fps 5" prints the help and
    // gives 0 without reaching the host check.
    int status = ParseCommandLine(app, argc, argv, out, err);
    if (status >= 0) {
        return status;
    }
    return RefuseOtherHostsOption(app, options->host.c_str(), err);
}
