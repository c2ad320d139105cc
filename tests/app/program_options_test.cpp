// trefoil's command line: what each option does, and the exit statuses of
// --help, --version and every kind of bad command line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/version.h"
#include "tests/support/memory_stream.h"

namespace {

// What one parse left behind. A status of -1 means the program should go on and run; 0 or more is
// the status to exit with.
struct Parsed {
    int status;
    std::string out, err;
    DemoOptions options;
};

Parsed Parse(std::vector<const char*> args) {
    // The parser takes an argv, so the program's name has to come first; the tests list only what
    // follows it.
    args.insert(args.begin(), "trefoil");
    MemoryStream out;
    MemoryStream err;
    Parsed p;
    p.status = ParseDemoCommandLine(static_cast<int>(args.size()), args.data(), &p.options,
                                    out.file(), err.file());
    p.out = out.Take();
    p.err = err.Take();
    return p;
}

TEST(ProgramOptions, NoArgumentsLeaveTheHostToBeChosenAtRunTime) {
    Parsed p = Parse({});
    EXPECT_EQ(p.status, -1);
    EXPECT_EQ(p.options.host, "");
    EXPECT_EQ(p.options.fps, 30);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
}

TEST(ProgramOptions, TheHostAndTheTerminalsRateAreAskedFor) {
    EXPECT_EQ(Parse({"--terminal"}).options.host, "terminal");
    EXPECT_EQ(Parse({"--window"}).options.host, "window");
    Parsed p = Parse({"--terminal", "--fps", "12"});
    EXPECT_EQ(p.status, -1);
    EXPECT_EQ(p.options.fps, 12);
    // 1 and 240 are the ends of the accepted range; 0 and 241 are among the refused command lines
    // below. The value may follow an equals sign or stand as its own argument.
    EXPECT_EQ(Parse({"--fps=1"}).options.fps, 1);
    EXPECT_EQ(Parse({"--fps", "240"}).options.fps, 240);
}

TEST(ProgramOptions, StatsAreAskedFor) {
    EXPECT_FALSE(Parse({}).options.stats);
    Parsed p = Parse({"--stats"});
    EXPECT_EQ(p.status, -1);
    EXPECT_TRUE(p.options.stats);
}

TEST(ProgramOptions, TheWindowsOptions) {
    Parsed none = Parse({});
    EXPECT_FALSE(none.options.fullscreen);
    // 0 can only mean that no scale was given, since --scale 0 itself is refused.
    EXPECT_EQ(none.options.scale, 0) << "the default window size";
    EXPECT_EQ(none.options.renderer, "auto");

    // Each row names all three window settings, so an option that disturbs one of the others fails
    // too. Scales 1 and 16 are the ends of the range.
    const struct {
        std::vector<const char*> args;
        bool fullscreen;
        int scale;
        const char* renderer;
    } cases[] = {
        {{"--fullscreen"}, true, 0, "auto"},
        {{"--scale", "1"}, false, 1, "auto"},
        {{"--scale=16"}, false, 16, "auto"},
        {{"--renderer", "gpu"}, false, 0, "gpu"},
        {{"--renderer=cpu"}, false, 0, "cpu"},
        {{"--renderer", "auto"}, false, 0, "auto"},
        {{"--fullscreen", "--scale", "2", "--renderer", "cpu", "--stats"}, true, 2, "cpu"},
    };
    for (const auto& c : cases) {
        Parsed p = Parse(c.args);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(p.status, -1) << p.err;
        EXPECT_EQ(p.options.fullscreen, c.fullscreen);
        EXPECT_EQ(p.options.scale, c.scale);
        EXPECT_EQ(p.options.renderer, c.renderer);
        EXPECT_EQ(p.options.host, "") << "the host is still chosen at run time";
        EXPECT_EQ(p.err, "");
    }
}

TEST(ProgramOptions, HelpAndVersionPrintAndExitZero) {
    for (const char* help : {"--help", "-h"}) {
        Parsed p = Parse({help});
        EXPECT_EQ(p.status, 0) << help;
        EXPECT_NE(p.out.find("Usage: trefoil"), std::string::npos) << p.out;
        EXPECT_NE(p.out.find("--version"), std::string::npos) << p.out;
        EXPECT_NE(p.out.find("Exit status"), std::string::npos) << p.out;
        // Searching backwards from position 0 can match only at the very start, so this holds only
        // if the usage line comes first.
        EXPECT_EQ(p.out.rfind("Usage: trefoil [OPTION]...\n", 0), 0u) << p.out;
        // The spaces around each option pin the layout of the list as well as its words; the
        // newline after --renderer's choices requires its description to start on another line.
        for (const char* option :
             {"  --stats ", "  --fullscreen ", "  --scale N ", "  --fps N ", "  --terminal ",
              "  --window ", "  --renderer auto|gpu|cpu\n", "  -h, --help ", "Alt+Enter", "F11"}) {
            EXPECT_NE(p.out.find(option), std::string::npos) << option;
        }
        // In words, not in the parser's notation.
        for (const char* notation :
             {"Excludes", " INT", "[1 - 240]", " TEXT", "REQUIRED", "-h,--"}) {
            // "-h,--" without a space is the notation to keep out; the help's own "-h, --help"
            // does not match it.
            EXPECT_EQ(p.out.find(notation), std::string::npos) << notation << " in\n" << p.out;
        }
        EXPECT_EQ(p.err, "");
    }
    Parsed v = Parse({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("trefoil ") + TREFOIL_VERSION + "\n");
    EXPECT_EQ(v.err, "");
}

TEST(ProgramOptions, ABadCommandLineIsOneLineAndStatusTwo) {
    // The numbers include the nearest ones outside each range (0 and 241, 0 and 17), and "GPU"
    // shows that renderer names are case-sensitive. The last two rows carry control characters,
    // which must not break the message into several lines.
    const std::vector<std::vector<const char*>> bad = {
        {"--no-such-option"},
        {"-x"},
        {"stray-argument"},
        {"--window-size", "3"},
        {"--terminal", "--window"},
        {"--fps", "0"},
        {"--fps", "241"},
        {"--fps", "fast"},
        {"--fps"},
        {"--scale", "0"},
        {"--scale", "17"},
        {"--scale", "-1"},
        {"--scale", "2.5"},
        {"--scale", "x"},
        {"--scale"},
        {"--scale", "2", "--scale", "3"},
        {"--renderer", "opengl"},
        {"--renderer", "GPU"},
        {"--renderer", ""},
        {"--renderer"},
        {"--fullscreen=maybe"},
        {"--\nxs", "1p00"},  // found by the fuzzer: the message quoted the newline
        {"stray\nline\x1b[2J"},
    };
    for (const auto& args : bad) {
        Parsed p = Parse(args);
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.out, "");
        // The one-line check below relies on this: for an empty string size() - 1 wraps round to
        // npos, which is also what find returns, and the comparison would pass.
        ASSERT_FALSE(p.err.empty());
        EXPECT_EQ(p.err.rfind("trefoil: ", 0), 0u) << p.err;
        EXPECT_NE(p.err.find("(see --help)\n"), std::string::npos) << p.err;
        // The first newline must be the last character, so there is exactly one line even when the
        // refused argument contains a newline itself.
        EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << "one line: " << p.err;
    }
}

// Each refusal in the words that say what is wrong.
TEST(ProgramOptions, NumbersAreDecimalAndEveryRefusalSaysWhatIsWrong) {
    // The whole message is compared here, where the test above checks only its start and end.
    // Hexadecimal, binary, a leading space and a plus sign all count as "not a number", and after
    // "--" even --fps is a plain argument.
    const struct {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{"--fps", "abc"}, "trefoil: --fps: not a number: 'abc' (see --help)\n"},
        {{"--fps", "0x10"}, "trefoil: --fps: not a number: '0x10' (see --help)\n"},
        {{"--fps", " 12"}, "trefoil: --fps: not a number: ' 12' (see --help)\n"},
        {{"--fps", "+12"}, "trefoil: --fps: not a number: '+12' (see --help)\n"},
        {{"--scale", "0b11"}, "trefoil: --scale: not a number: '0b11' (see --help)\n"},
        {{"--fps", "3", "--fps", "4"}, "trefoil: --fps is given more than once (see --help)\n"},
        {{"--", "foo"}, "trefoil: unexpected argument 'foo' (see --help)\n"},
        {{"--", "--fps"}, "trefoil: unexpected argument '--fps' (see --help)\n"},
        {{"--terminal", "--scale", "3"},
         "trefoil: --scale is for the window, not for --terminal (see --help)\n"},
        {{"--terminal", "--fullscreen"},
         "trefoil: --fullscreen is for the window, not for --terminal (see --help)\n"},
        {{"--renderer", "cpu", "--terminal"},
         "trefoil: --renderer is for the window, not for --terminal (see --help)\n"},
        {{"--window", "--fps", "10"},
         "trefoil: --fps is for the terminal, not for --window (see --help)\n"},
    };
    for (const auto& c : cases) {
        Parsed p = Parse(c.args);
        // The trace reads args[1], so every row in this table needs at least two arguments.
        SCOPED_TRACE(c.args[0] + std::string(" ") + c.args[1]);
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.err, c.message);
    }
    // Leading zeros are still decimal.
    EXPECT_EQ(Parse({"--fps", "010"}).options.fps, 10);
}

// Help that cannot be written is a failure, as in GNU tools.
TEST(ProgramOptions, HelpThatCannotBeWrittenFailsWithOneLine) {
    for (const char* option : {"--help", "--version"}) {
        const std::string err = testing::TempDir() + "trefoil_full_stderr";
        // On Linux every write to /dev/full fails with "No space left on device", which makes the
        // failure repeatable without filling a disk. Only standard output goes there; the error
        // text is kept in a file to be compared.
        const std::string command =
            std::string(TREFOIL_EXE) + " " + option + " >/dev/full 2>" + err;
        const int status = std::system(command.c_str());
        // system returns a wait status, and WEXITSTATUS means something only when the child exited
        // normally, so the test stops here otherwise.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << option;
        std::string text;
        // One read of 512 bytes is enough for the single line expected. If the file cannot be
        // opened, text stays empty and the comparison below fails.
        if (std::FILE* f = std::fopen(err.c_str(), "rb")) {
            char buffer[512];
            text.append(buffer, std::fread(buffer, 1, sizeof buffer, f));
            std::fclose(f);
        }
        EXPECT_EQ(text, std::string("trefoil: cannot write the ") +
                            (option[2] == 'h' ? "help" : "version") +
                            ": No space left on device\n");
        std::remove(err.c_str());
    }
}

// The built program, without a display: the command line is dealt with
// before any host is started.
int ExitStatusOf(const std::string& command) {
    int status = std::system((command + " >/dev/null 2>&1").c_str());
    // -1 stands for a child that did not exit normally; no exit status is negative, so it fails
    // every comparison below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramOptions, TheProgramAnswersBeforeLookingForADisplay) {
    // Both display variables are removed from the environment, so the results are the same on a
    // desktop as on a machine without one.
    const std::string trefoil = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + TREFOIL_EXE;
    EXPECT_EQ(ExitStatusOf(trefoil + " --version"), 0);
    EXPECT_EQ(ExitStatusOf(trefoil + " --help"), 0);
    // With no display a run that gets as far as choosing a host ends with 1, so a 2 shows that the
    // command line was refused first.
    EXPECT_EQ(ExitStatusOf(trefoil + " --no-such-option"), 2);
    EXPECT_EQ(ExitStatusOf(trefoil + " --scale 0"), 2);
    EXPECT_EQ(ExitStatusOf(trefoil + " --renderer opengl"), 2);
    // Standard input comes from /dev/null and ExitStatusOf sends both outputs there, so the
    // program has no terminal to use either.
    EXPECT_EQ(ExitStatusOf(trefoil + " --fullscreen --scale 2 --renderer cpu </dev/null"), 1)
        << "good options, no display: status 1";
    EXPECT_EQ(ExitStatusOf(trefoil + " </dev/null"), 1) << "no display: status 1";
    EXPECT_EQ(ExitStatusOf(trefoil + " --window </dev/null"), 1) << "no display: status 1";
}

TEST(ProgramOptions, TheTerminalWithoutATerminalIsAClearErrorAndStatusTwo) {
    const std::string err = testing::TempDir() + "trefoil_terminal_stderr";
    const std::string out = testing::TempDir() + "trefoil_terminal_stdout";
    // Standard output goes to a file, which is what makes --terminal refuse; the two streams are
    // kept apart so that the message can be shown to be on standard error alone.
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + TREFOIL_EXE +
                                " --terminal </dev/null >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    auto read = [](const std::string& path) {
        std::string text;
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[512];
            size_t n;
            // Reads until nothing is left, so unexpected output longer than the buffer still
            // appears whole in a failure message.
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
                text.append(buffer, n);
            }
            std::fclose(f);
        }
        return text;
    };
    EXPECT_EQ(read(err), "trefoil: --terminal: standard output is not a terminal\n");
    EXPECT_EQ(read(out), "") << "nothing written to the file";
    std::remove(err.c_str());
    std::remove(out.c_str());
}

}  // namespace
