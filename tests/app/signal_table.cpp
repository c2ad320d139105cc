// Every signal whose default action ends a process, sent to the capture tool
// in the middle of a run into a folder and to trefoil on a terminal: the
// capture leaves no temporary and only whole files, the terminal is left as it
// was (its settings, the ordinary screen, the cursor shown), and each program
// ends the way the signal ends a program (trefoil's SIGINT and SIGTERM end
// the demo the ordinary way, with status 0).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/capture/capture_support.h"

namespace {

using Clock = std::chrono::steady_clock;
typedef std::vector<std::string> Names;

std::vector<int> TerminatingSignals() {
    return {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,  SIGABRT,      SIGBUS,  SIGFPE,  SIGUSR1,
            SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGSTKFLT,    SIGXCPU, SIGXFSZ, SIGVTALRM,
            SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
}

std::string Name(int signal) {
    return std::to_string(signal) + " (" + strsignal(signal) + ")";
}

// The capture tool, writing raw frames into a folder as fast as it can.
void ExpectCaptureCleanedUp(int signal) {
    ScratchFolder scratch;
    ToolProcess tool = StartCaptureTool(scratch.path, {"--format", "raw", "--count", "1000000"});
    bool started = WaitFor(10, [&] { return FolderEntries(scratch.path).size() > 2; });
    kill(tool.pid, signal);
    ToolRun run = FinishCaptureTool(&tool);
    EXPECT_TRUE(started) << Name(signal) << ": the run never got going";
    EXPECT_EQ(run.signal, signal) << Name(signal) << ": status " << run.status << " " << run.err;
    EXPECT_EQ(HiddenEntries(scratch.path), Names{}) << Name(signal);
    for (const std::string& name : FolderEntries(scratch.path)) {
        EXPECT_EQ(ReadFileBytes(scratch / name).size(), name == "palette.raw" ? 768u : 64000u)
            << Name(signal) << ": " << name;
    }
}

// What a new pseudo-terminal is set to, before anyone changes it.
struct termios FreshTerminalSettings() {
    int master = -1, slave = -1;
    struct termios settings {};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(slave, &settings);
        close(master);
        close(slave);
    }
    return settings;
}

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads what the terminal is sent until done says so, the other side closes
// or the time is up.
template <typename Done>
void ReadTerminal(int master, std::string* output, double seconds, Done done) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end && !done()) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            return;
        }
        output->append(buffer, static_cast<size_t>(n));
    }
}

// trefoil --terminal on a fresh pseudo-terminal, its output read throughout.
void ExpectTerminalGivenBack(int signal) {
    const termios fresh = FreshTerminalSettings();
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("COLORTERM", "truecolor", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execl(TREFOIL_EXE, TREFOIL_EXE, "--terminal", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string output;
    // Taken, and the first frames sent.
    ReadTerminal(master, &output, 10, [&] {
        size_t taken = output.find("\x1b[?1049h");
        return taken != std::string::npos && output.size() > taken + 2000;
    });
    const bool running = output.find("\x1b[?1049h") != std::string::npos;
    kill(pid, signal);
    int status = 0;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    bool ended = false;
    while (!ended && Clock::now() < end) {
        ReadTerminal(master, &output, 0.05, [] { return false; });
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ReadTerminal(master, &output, 0.1, [] { return false; });
    termios left{};
    const bool readable = tcgetattr(master, &left) == 0;
    close(master);

    ASSERT_TRUE(running) << Name(signal) << ": trefoil never took the terminal";
    ASSERT_TRUE(ended) << Name(signal) << ": still running 10 s later";
    if (signal == SIGINT || signal == SIGTERM) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Name(signal);
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << Name(signal) << ": status " << status;
    }
    const size_t lastTaken = output.rfind("\x1b[?1049h");
    const std::string after = output.substr(lastTaken);
    EXPECT_NE(after.find("\x1b[0m\x1b[?25h\x1b[?1049l"), std::string::npos)
        << Name(signal) << ": the cursor and the ordinary screen were not given back";
    if (readable) {
        EXPECT_TRUE(SameSettings(left, fresh))
            << Name(signal) << ": the settings were not restored";
    }
}

TEST(SignalTable, EverySignalThatEndsAProgramLeavesNoTemporaryAndTheTerminalAsItWas) {
    for (int signal : TerminatingSignals()) {
        ExpectCaptureCleanedUp(signal);
        ExpectTerminalGivenBack(signal);
    }
}

}  // namespace
