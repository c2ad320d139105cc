// Signals against a running capture: a stop signal removes every temporary
// and ends the run as the signal would; signals the caller ignores stay
// ignored; a run that will take long says so even when nobody watches a
// terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/capture/capture_support.h"

namespace {

typedef std::vector<std::string> Names;

// Frame 50,000,000 is minutes away: a run asked for it is still drawing when
// the signal comes.
const std::vector<std::string> endlessGif = {"--format", "gif",      "--first",
                                             "50000000", "--output", "knot.gif"};

// Stopped while its GIF is being written, a run takes the temporary with it,
// whichever of the four stop signals ends it.
TEST(CaptureSignalsTest, StopSignalRemovesTheTemporaryAndEndsTheRun) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ScratchFolder scratch;
        ToolProcess tool = StartCaptureTool(scratch.path, endlessGif);
        bool temporarySeen = WaitFor(5, [&] {
            Names names = FolderEntries(scratch.path);
            return names.size() == 1 && names[0].rfind(".knot.gif.tmp-", 0) == 0;
        });
        kill(tool.pid, signal);
        ToolRun run = FinishCaptureTool(&tool);
        EXPECT_TRUE(temporarySeen) << "the temporary never appeared";
        EXPECT_EQ(run.signal, signal) << strsignal(signal) << ", status " << run.status;
        EXPECT_EQ(FolderEntries(scratch.path), Names{}) << strsignal(signal);
    }
}

// Signals land at every moment of a run that makes files as fast as it can:
// between the creation of a temporary and its rename, in the middle of a
// batch, during a commit. None may leave a temporary or a partial frame.
TEST(CaptureSignalsTest, SignalAtAnyMomentLeavesOnlyWholeFiles) {
    const DemoFrames demo = DrawDemoFrames(2);
    for (int attempt = 0; attempt < 40; ++attempt) {
        ScratchFolder scratch;
        ToolProcess tool = StartCaptureTool(scratch.path, {"--format", "raw", "--count", "100000"});
        // The first temporary shows that the run is under way; the wait after
        // it sweeps the moment of the signal across the run's work.
        WaitFor(5, [&] { return !FolderEntries(scratch.path).empty(); });
        std::this_thread::sleep_for(std::chrono::microseconds(attempt * 1500));
        kill(tool.pid, attempt % 2 == 0 ? SIGINT : SIGTERM);
        ToolRun run = FinishCaptureTool(&tool);
        EXPECT_NE(run.signal, 0) << "attempt " << attempt << ": status " << run.status << " "
                                 << run.err;
        EXPECT_EQ(HiddenEntries(scratch.path), Names{}) << "attempt " << attempt;
        for (const std::string& name : FolderEntries(scratch.path)) {
            size_t size = ReadFileBytes(scratch / name).size();
            EXPECT_EQ(size, name == "palette.raw" ? 768u : 64000u)
                << "attempt " << attempt << ": " << name;
        }
        if (PathExists(scratch / "frame-000001.raw")) {
            EXPECT_EQ(ReadFileBytes(scratch / "frame-000001.raw"), demo.frames[1]);
        }
    }
}

// As nohup, or a background job of a shell that is not interactive, leaves
// them: the run takes no notice of SIGHUP and SIGINT and finishes its work.
TEST(CaptureSignalsTest, SignalsIgnoredAtStartStayIgnored) {
    ScratchFolder scratch;
    ToolStart how;
    how.ignored = {SIGHUP, SIGINT};
    ToolProcess tool = StartCaptureTool(
        scratch.path,
        {"--format", "gif", "--count", "2", "--first", "1500", "--output", "knot.gif"}, how);
    WaitFor(5, [&] { return !FolderEntries(scratch.path).empty(); });
    for (int round = 0; round < 5; ++round) {
        kill(tool.pid, SIGHUP);
        kill(tool.pid, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ToolRun run = FinishCaptureTool(&tool);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FolderEntries(scratch.path), Names{"knot.gif"});
}

// The same as a shell leaves them: nohup ignores SIGHUP, and a background job
// of a shell that is not interactive starts with SIGINT and SIGQUIT ignored.
TEST(CaptureSignalsTest, NohupAndBackgroundJobsSurviveTheirIgnoredSignals) {
    struct Case {
        const char* prefix;
        const char* signal;
    };
    for (Case c : {Case{"nohup ", "HUP"}, Case{"", "INT"}, Case{"", "QUIT"}}) {
        if (c.prefix[0] != '\0' && std::system("command -v nohup >/dev/null 2>&1") != 0) {
            continue;  // nohup is not installed; the test above covers the same ground
        }
        ScratchFolder scratch;
        std::string command = "cd '" + scratch.path + "' && " + c.prefix + "'" +
                              TREFOIL_CAPTURE_EXE +
                              "' --format gif --first 1500 --count 2 --output knot.gif "
                              ">/dev/null 2>err.txt </dev/null & pid=$!; sleep 0.2; kill -" +
                              c.signal + " $pid; wait $pid";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.signal;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.signal << ": " << ReadFileText(scratch / "err.txt");
        EXPECT_EQ(FolderEntries(scratch.path), (Names{"err.txt", "knot.gif"})) << c.signal;
    }
}

// With standard error in a file, a run that will last for days says within a
// second or two how far it is and how long is left.
TEST(CaptureSignalsTest, LongRunReportsProgressWithoutATerminal) {
    ScratchFolder scratch;
    ToolProcess tool = StartCaptureTool(scratch.path, {"--format", "raw", "--first", "2147483647"});
    bool reported = WaitFor(10, [&] { return !ReadFileText(tool.errPath).empty(); });
    kill(tool.pid, SIGTERM);
    ToolRun run = FinishCaptureTool(&tool);
    ASSERT_TRUE(reported) << "no progress line in 10 s";
    EXPECT_EQ(run.err.rfind("trefoil-capture: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("/2147483648 frames (0 %), "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" left\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << "a bar, not lines";
    // The palette was finished before the signal, and is kept.
    EXPECT_EQ(FolderEntries(scratch.path), Names{"palette.raw"});
}

}  // namespace
