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
PtyRun Start(bool noInput, const char* shell = nullptr) {
    PtyRun run;
    struct winsize size {};
    size.ws_col = 160;
    size.ws_row = 50;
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
