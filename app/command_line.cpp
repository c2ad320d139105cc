// trefoil's command line: its options, their checks and --help.
#include "app/command_line.h"

#include "app/command_line_parse.h"

namespace {

// Only decimal digits, read as decimal: CLI11 alone would also take "0x10",
// "0b11" or " 12", and read "010" as octal. Leading zeros are dropped here.
const CLI::Validator Decimal(
    [](std::string& text) -> std::string {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
            return "not a number: '" + text + "'";
        }
        const size_t first = text.find_first_not_of('0');
        text = first == std::string::npos ? "0" : text.substr(first);
        return std::string();
    },
    "", "decimal");

// An option of the one host given with the other host chosen would do
// nothing; it is refused rather than ignored.
int RefuseOtherHostsOption(const CLI::App& app, const char* host, std::FILE* err) {
    const char* const windowOptions[] = {"--fullscreen", "--scale", "--renderer"};
    const char* const terminalOptions[] = {"--fps"};
    auto refused = [&](const char* option, const char* belongs, const char* chosen) {
        std::fprintf(err, "trefoil: %s is for the %s, not for --%s (see --help)\n", option, belongs,
                     chosen);
        return 2;
    };
    if (std::string(host) == "terminal") {
        for (const char* option : windowOptions) {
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
    return -1;
}

}  // namespace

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
        ->transform(Decimal)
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
        ->transform(Decimal)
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
    int status = ParseCommandLine(app, argc, argv, out, err);
    if (status >= 0) {
        return status;
    }
    return RefuseOtherHostsOption(app, options->host.c_str(), err);
}
