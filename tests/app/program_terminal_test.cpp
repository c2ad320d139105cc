// trefoil --terminal on a pseudo-terminal that the test reads (or does not):
// a terminal that stops reading gets frames skipped, not queued; the end of
// input ends the run; Ctrl-Z's signal gives the terminal back and takes it
// again.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct PtyRun {
    pid_t pid = -1;
    int master = -1;
    std::string output;
};

// trefoil --terminal --stats on a new 160x50 pseudo-terminal, in 24-bit
// colour; standard input from /dev/null when noInput. With a shell command,
// that is run instead, with trefoil as $0.
PtyRun Start(bool noInput, const char* shell = nullptr, unsigned short columns = 160,
             unsigned short rows = 50) {
    PtyRun run;
    struct winsize size {};
    size.ws_col = columns;
    size.ws_row = rows;
    run.pid = forkpty(&run.master, nullptr, nullptr, &size);
    if (run.pid == 0) {
        setenv("COLORTERM", "truecolor", 1);
        unsetenv("DISPLAY");
        if (noInput) {
            freopen("/dev/null", "r", stdin);
        }
        if (shell != nullptr) {
            execl("/bin/sh", "sh", "-c", shell, TREFOIL_EXE, static_cast<char*>(nullptr));
        }
        execl(TREFOIL_EXE, TREFOIL_EXE, "--terminal", "--stats", static_cast<char*>(nullptr));
        _exit(127);
    }
    return run;
}

// Reads what the terminal is sent for the time given, or until it closes.
void Read(PtyRun& run, std::chrono::milliseconds time) {
    const Clock::time_point end = Clock::now() + time;
    while (Clock::now() < end) {
        struct pollfd p {
            run.master, POLLIN, 0
        };
        if (poll(&p, 1, 20) <= 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t n = read(run.master, buffer, sizeof buffer);
        if (n <= 0) {
            return;  // the other side is closed
        }
        run.output.append(buffer, static_cast<size_t>(n));
    }
}

// Reads to the end and returns the exit status (-1 if it did not end within
// ten seconds, when it is killed).
int Finish(PtyRun& run) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (Clock::now() < end) {
        Read(run, std::chrono::milliseconds(50));
        if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
            Read(run, std::chrono::milliseconds(100));
            close(run.master);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &status, 0);
    close(run.master);
    return -1;
}

long Number(const std::string& text, const std::string& before) {
    const size_t at = text.rfind(before);
    if (at == std::string::npos) {
        return -1;
    }
    size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) {
        --start;
    }
    return start == at ? -1 : std::stol(text.substr(start, at - start));
}

TEST(ProgramTerminal, ATerminalThatStopsReadingGetsFramesSkippedNotQueued) {
    PtyRun run = Start(false);
    ASSERT_GT(run.pid, 0);
    Read(run, std::chrono::milliseconds(700));
    const size_t before = run.output.size();
    ASSERT_GT(before, 20000u) << "the first frames";
    // Two seconds without reading: the kernel's buffer fills and trefoil goes
    // on, skipping the frames the terminal cannot take.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Read(run, std::chrono::milliseconds(300));
    ASSERT_EQ(write(run.master, "q", 1), 1);
    EXPECT_EQ(Finish(run), 0);
    const std::string& out = run.output;
    const long frames = Number(out, " frames in ");
    const long sent = Number(out, " frames sent ");
    const long skipped = Number(out, " skipped");
    EXPECT_GT(skipped, 20) << out.substr(out.rfind("trefoil:"));
    // Every frame drawn was sent or skipped (and the black picture of the
    // mode set was sent too): the run did not wait for the terminal.
    EXPECT_EQ(sent + skipped, frames + 1) << out.substr(out.rfind("trefoil:"));
    // The terminal was given back after the last frame, whole.
    EXPECT_NE(out.rfind("\x1b[0m\x1b[?25h\x1b[?1049l"), std::string::npos);
}

TEST(ProgramTerminal, TheEndOfInputEndsTheRunLikeAKey) {
    PtyRun run = Start(true);
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(Finish(run), 0);
    const std::string& out = run.output;
    EXPECT_EQ(out.find("\x1b[?1049h\x1b[?25l"), 0u) << "took the terminal first";
    EXPECT_NE(out.find("\x1b[0m\x1b[?25h\x1b[?1049l"), std::string::npos) << "and gave it back";
    EXPECT_NE(out.find("trefoil: 0 frames in"), std::string::npos) << out;
}

TEST(ProgramTerminal, OneKeyIsReadAndWhatIsTypedAfterItStaysInTheInput) {
    PtyRun run = Start(false, "\"$0\" --terminal; dd bs=1 count=3 2>/dev/null");
    ASSERT_GT(run.pid, 0);
    Read(run, std::chrono::milliseconds(500));
    ASSERT_EQ(write(run.master, "qxyz", 4), 4);
    EXPECT_EQ(Finish(run), 0);
    const size_t left = run.output.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos);
    EXPECT_NE(run.output.find("xyz", left), std::string::npos)
        << "the shell's next command reads what followed the key";
}

// Started with standard input closed, trefoil finds it at its end (it is
// /dev/null now) and ends at once, instead of taking the descriptor its
// terminal output was given for keys and drawing onto it.
TEST(ProgramTerminal, ClosedStandardInputIsTheEndOfInput) {
    PtyRun run = Start(false, "exec \"$0\" --terminal --stats <&-");
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(Finish(run), 0);
    const std::string& out = run.output;
    EXPECT_EQ(out.find("\x1b[?1049h\x1b[?25l"), 0u) << "took the terminal first";
    EXPECT_NE(out.find("\x1b[0m\x1b[?25h\x1b[?1049l"), std::string::npos) << "and gave it back";
    EXPECT_NE(out.find("trefoil: 0 frames in"), std::string::npos) << out.substr(0, 200);
}

// A key that types a character of several bytes (UTF-8) is read whole: none
// of its bytes is left for the shell, only what was typed after it.
TEST(ProgramTerminal, AKeyOfSeveralBytesIsReadWhole) {
    for (const char* key : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x99\x82"}) {
        PtyRun run = Start(false, "\"$0\" --terminal; dd bs=1 count=3 2>/dev/null | od -An -c");
        ASSERT_GT(run.pid, 0);
        Read(run, std::chrono::milliseconds(500));
        const std::string typed = std::string(key) + "xyz";
        ASSERT_EQ(write(run.master, typed.data(), typed.size()),
                  static_cast<ssize_t>(typed.size()));
        EXPECT_EQ(Finish(run), 0);
        const size_t left = run.output.rfind("\x1b[?1049l");
        ASSERT_NE(left, std::string::npos);
        EXPECT_NE(run.output.find("x   y   z", left), std::string::npos)
            << "the shell's next command reads what followed the key: " << run.output.substr(left);
    }
}

// Where the bytes sent to the terminal stop making sense: the offset of the
// first byte outside an escape sequence that is not part of a cell (a space, a
// half or full block), or npos. A part of the stream thrown away leaves such
// a byte where the rest resumes, in the middle of an escape sequence.
size_t FirstStrayByte(const std::string& out, size_t from) {
    size_t i = from;
    while (i < out.size()) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
            i += 2;
            while (i < out.size() &&
                   ((out[i] >= '0' && out[i] <= '9') || out[i] == ';' || out[i] == '?')) {
                ++i;
            }
            if (i < out.size() && (out[i] < '@' || out[i] > '~')) {
                return i;
            }
            ++i;
        } else if (c == ' ' || c == 0x18 || c == 0xe2 || c == 0x96 || c == 0x80 || c == 0x84 ||
                   c == 0x88) {
            ++i;
        } else {
            return i;
        }
    }
    return std::string::npos;
}

// A key, then Ctrl-C right after it, on a terminal that has stopped taking
// its output for a moment (a slow link): the interrupt would flush whatever
// the terminal had not taken yet, and the rest of the frame being sent would
// follow from the middle of an escape sequence. The interrupt keys flush
// nothing while the demo runs (NOFLSH): every byte sent arrives, in order, and
// the run ends by the key, status 0, the terminal given back.
TEST(ProgramTerminal, AnInterruptAfterTheKeyThrowsAwayNothingSent) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        PtyRun run = Start(false);
        ASSERT_GT(run.pid, 0);
        Read(run, std::chrono::milliseconds(300));
        struct termios running;
        ASSERT_EQ(tcgetattr(run.master, &running), 0);
        EXPECT_NE(running.c_lflag & NOFLSH, 0u) << "the interrupt keys flush nothing";
        const size_t mark = run.output.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // frames pile up
        ASSERT_EQ(write(run.master, "q", 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 5 * attempt));
        ASSERT_EQ(write(run.master, "\x03", 1), 1);
        EXPECT_EQ(Finish(run), 0) << "attempt " << attempt;
        const std::string& out = run.output;
        const size_t taken = out.find("\x1b[?25l");
        ASSERT_NE(taken, std::string::npos);
        const size_t stray = FirstStrayByte(out, taken + 6);
        const size_t givenBack = out.rfind("\x1b[0m\x1b[?25h\x1b[?1049l");
        ASSERT_NE(givenBack, std::string::npos) << "attempt " << attempt;
        EXPECT_GE(stray, givenBack)
            << "attempt " << attempt << ": bytes lost before offset " << stray << " (read up to "
            << mark << " before the pause): " << out.substr(stray, 40);
    }
}

TEST(ProgramTerminal, CtrlZGivesTheTerminalBackAndTakesItAgain) {
    PtyRun run = Start(false);
    ASSERT_GT(run.pid, 0);
    Read(run, std::chrono::milliseconds(500));
    struct termios taken;
    ASSERT_EQ(tcgetattr(run.master, &taken), 0);
    EXPECT_EQ(taken.c_lflag & (ICANON | ECHO), 0u);
    const size_t mark = run.output.size();
    // trefoil leads its own session here, with no shell to stop it for: the
    // stop itself is not carried out, but the terminal is given back first
    // and taken again after, with the picture drawn whole.
    kill(run.pid, SIGTSTP);
    Read(run, std::chrono::milliseconds(500));
    const std::string after = run.output.substr(mark);
    const size_t given = after.find("\x18\x1b[0m\x1b[?25h\x1b[?1049l");
    ASSERT_NE(given, std::string::npos);
    const size_t takenAgain = after.find("\x1b[?1049h\x1b[?25l", given);
    ASSERT_NE(takenAgain, std::string::npos);
    EXPECT_NE(after.find("\x1b[2J", takenAgain), std::string::npos) << "drawn whole";
    ASSERT_EQ(tcgetattr(run.master, &taken), 0);
    EXPECT_EQ(taken.c_lflag & (ICANON | ECHO), 0u) << "the modes are taken again";
    ASSERT_EQ(write(run.master, "\x1b[A", 3), 3);
    EXPECT_EQ(Finish(run), 0);
    struct termios left;
    // The master side shows the terminal's modes even after trefoil ended.
    if (tcgetattr(run.master, &left) == 0) {
        EXPECT_NE(left.c_lflag & ICANON, 0u);
    }
}

}  // namespace
