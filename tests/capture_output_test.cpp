// How the capture tool's files come into being: the same bytes on every run,
// whole files or none, and a clear failure where nothing can be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <string>
#include <vector>

#include "capture_support.h"
#include "tools/capture/atomic_file.h"
#include "tools/capture/capture_run.h"

namespace {

// Runs the built capture tool in throwaway folders and judges it from outside, by its exit status,
// its two output streams and the files it leaves behind. Runs that end by themselves go through
// RunCaptureTool, which returns once the tool has finished, so the folder can then be listed and
// read back. The interruption test starts the process itself, because it has to act while the tool
// is still working. The fixture tests call the atomic-file functions directly, in the order open,
// write to the stream, then commit or abandon.
typedef std::vector<std::string> Names;

TEST(CaptureOutputTest, SameArgumentsGiveIdenticalBytes) {
    const std::vector<std::vector<std::string>> runs = {
        {"--format", "png", "--first", "30", "--count", "3", "--every", "7", "--scale", "2",
         "--aspect"},
        {"--format", "gif", "--count", "5", "--every", "2", "--aspect", "--output", "knot.gif"},
        {"--format", "raw", "--first", "9", "--count", "2"},
    };
    for (const auto& args : runs) {
        // Two separate folders, so the second run cannot see or reuse what the first one wrote.
        ScratchFolder a, b;
        ToolRun first = RunCaptureTool(a.path, args);
        ToolRun second = RunCaptureTool(b.path, args);
        ASSERT_EQ(first.status, 0) << args[1] << ": " << first.err;
        ASSERT_EQ(second.status, 0) << args[1] << ": " << second.err;
        // Not a terminal: nothing at all on standard error or output.
        EXPECT_EQ(first.err, "");
        EXPECT_EQ(first.out, "");
        Names names = FolderEntries(a.path);
        // With no files the loop below would check nothing and still pass.
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(FolderEntries(b.path), names);
        for (const std::string& name : names) {
            // FolderEntries lists hidden names too, so a leftover temporary starting with a dot
            // shows up here.
            EXPECT_EQ(name[0] == '.', false) << "temporary left: " << name;
            Bytes bytes = ReadFileBytes(a / name);
            EXPECT_FALSE(bytes.empty()) << name;
            EXPECT_EQ(ReadFileBytes(b / name), bytes) << args[1] << " " << name;
        }
    }
}

TEST(CaptureOutputTest, EachFormatWritesTheFilesItPromises) {
    struct Case {
        std::vector<std::string> args;
        std::string folder;  // where the files go, made before the run if not "."
        Names files;
    };
    const Case cases[] = {
        {{}, ".", {"frame-000000.png"}},
        {{"--format", "gif"}, ".", {"trefoil.gif"}},
        {{"--format=raw", "--first=3", "--count=2"},
         ".",
         {"frame-000003.raw", "frame-000004.raw", "palette.raw"}},
        {{"--output", "shots/", "--count", "2"}, "shots", {"frame-000000.png", "frame-000001.png"}},
        {{"--output", "shots", "--format", "gif"}, ".", {"shots"}},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        // The last case keeps "." so that "shots" does not exist beforehand, and the GIF is then
        // written as a plain file of that name. The case before it makes "shots" first and gets
        // its frames inside.
        if (c.folder != ".") {
            mkdir((scratch / c.folder).c_str(), 0755);
        }
        ToolRun run = RunCaptureTool(scratch.path, c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(FolderEntries(scratch / c.folder), c.files);
    }
}

// Six digits is a minimum width, not a limit: 1000000 takes seven and 2147483647 takes ten, with
// nothing cut off. Past 999999 the names no longer sort in frame order, since "frame-1000000"
// comes before "frame-999999".
TEST(CaptureOutputTest, FrameNumbersKeepAtLeastSixDigits) {
    EXPECT_EQ(CaptureFrameFileName(CaptureFormat::Png, 0), "frame-000000.png");
    EXPECT_EQ(CaptureFrameFileName(CaptureFormat::Raw, 999999), "frame-999999.raw");
    EXPECT_EQ(CaptureFrameFileName(CaptureFormat::Png, 1000000), "frame-1000000.png");
    EXPECT_EQ(CaptureFrameFileName(CaptureFormat::Raw, 2147483647), "frame-2147483647.raw");
}

// The message is held without the program name and the newline, which the test adds before
// comparing the whole of standard error.
struct Unwritable {
    std::vector<std::string> args;
    std::string message;
};

// Every case exits with status 1 and one line naming the path and the reason,
// and leaves the folder as it was: a plain file "file" and an empty folder
// "folder", nothing else, no temporary.
TEST(CaptureOutputTest, UnwritablePathFailsWithStatusOneAndLeavesNothing) {
    const Unwritable cases[] = {
        {{"--output", "missing"}, "cannot write into missing: No such file or directory"},
        {{"--output", "file"}, "cannot write into file: it is not a folder"},
        {{"--format", "raw", "--output", "missing/deeper"},
         "cannot write into missing/deeper: No such file or directory"},
        {{"--format", "gif", "--output", "missing/knot.gif"},
         "cannot write missing/knot.gif: No such file or directory"},
        {{"--format", "gif", "--output", "file/knot.gif"},
         "cannot write file/knot.gif: Not a directory"},
        {{"--format", "gif", "--output", "folder"}, "cannot write folder: it is a folder"},
        {{"--format", "gif", "--output", "folder/"},
         "cannot write folder/: the path names a folder, not a file"},
    };
    for (const Unwritable& c : cases) {
        ScratchFolder scratch;
        WriteFileBytes(scratch / "file", "keep");
        mkdir((scratch / "folder").c_str(), 0755);
        ToolRun run = RunCaptureTool(scratch.path, c.args);
        // The output path is the last argument in each case, so it labels a failure.
        std::string what = c.args.back();
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_EQ(run.err, "trefoil-capture: " + c.message + "\n") << what;
        EXPECT_EQ(FolderEntries(scratch.path), (Names{"file", "folder"})) << what;
        EXPECT_EQ(FolderEntries(scratch / "folder"), Names{}) << what;
        EXPECT_EQ(ReadFileBytes(scratch / "file"), (Bytes{'k', 'e', 'e', 'p'})) << what;
    }
}

TEST(CaptureOutputTest, ReadOnlyFolderFailsWithStatusOneAndLeavesNothing) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root";
    }
    for (const char* format : {"png", "gif", "raw"}) {
        ScratchFolder scratch;
        // Mode 0555 refuses new entries but still allows listing. The listing matters, because
        // FolderEntries returns an empty list for a folder it cannot open, and the last check
        // would then prove nothing.
        mkdir((scratch / "locked").c_str(), 0555);
        // A GIF run takes a file name and the other formats take a folder, so the GIF path points
        // inside the locked folder. Wrapping "gif" in a string compares the text rather than two
        // pointers.
        std::string output = std::string("locked") + (format == std::string("gif") ? "/k.gif" : "");
        ToolRun run = RunCaptureTool(scratch.path, {"--format", format, "--output", output});
        EXPECT_EQ(run.status, 1) << format;
        EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
        EXPECT_EQ(FolderEntries(scratch / "locked"), Names{}) << format;
    }
}

// An atomic file opened over an existing file that holds "old".
class AtomicFileTest : public ::testing::Test {
  protected:
    // The temporary already exists when a test body starts. A failed assertion here keeps the body
    // from running with a file that was not opened.
    void SetUp() override {
        path = scratch / "out.bin";
        WriteFileBytes(path, "old");
        ASSERT_TRUE(AtomicOpen(path, &file, &error)) << error;
    }

    ScratchFolder scratch;
    std::string path;
    AtomicFile file;
    std::string error;
};

TEST_F(AtomicFileTest, AppearsOnlyWhenCommitted) {
    std::fputs("new contents", file.stream);
    // Pushes the text out of the stream's buffer, so the old contents seen below are not just the
    // result of bytes still waiting in memory.
    std::fflush(file.stream);
    // While it is being written, the final name still holds the old file.
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'o', 'l', 'd'}));
    // The old file and the temporary, side by side in the same folder.
    EXPECT_EQ(FolderEntries(scratch.path).size(), 2u);
    ASSERT_TRUE(AtomicCommit(&file, &error)) << error;
    std::string expected = "new contents";
    EXPECT_EQ(ReadFileBytes(path), Bytes(expected.begin(), expected.end()));
    EXPECT_EQ(FolderEntries(scratch.path), Names{"out.bin"});
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the committed file must have mode 0644, like any newly created file; one left at 0600
    // would fail.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(AtomicFileTest, AbandonedOrFailedLeavesTheOldFileAlone) {
    std::fputs("half", file.stream);
    AtomicAbandon(&file);
    EXPECT_EQ(FolderEntries(scratch.path), Names{"out.bin"});
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'o', 'l', 'd'}));

    // A write that fails (here: to a stream opened for reading only) makes the
    // commit fail and take its temporary with it.
    ASSERT_TRUE(AtomicOpen(path, &file, &error)) << error;
    FILE* writable = file.stream;
    // Passing no name reopens the same file in another mode. The result goes back into the
    // structure, because that is the stream the commit will look at.
    file.stream = std::freopen(nullptr, "rb", writable);
    ASSERT_NE(file.stream, nullptr);
    // The result is ignored on purpose: the failure stays in the stream's error flag, and the
    // commit has to notice it there.
    std::fputs("lost", file.stream);
    EXPECT_FALSE(AtomicCommit(&file, &error));
    EXPECT_EQ(error, "cannot write " + path + ": a write to the temporary file failed");
    EXPECT_EQ(FolderEntries(scratch.path), Names{"out.bin"});
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'o', 'l', 'd'}));
}

// A run stopped by a signal while its GIF is being written takes the
// temporary with it.
TEST(CaptureOutputTest, InterruptedRunLeavesNoTemporary) {
    for (int signal : {SIGINT, SIGTERM}) {
        ScratchFolder scratch;
        // Forked directly because the test needs the tool's own process id and must not wait for
        // it to end.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(scratch.path.c_str()) != 0) {
                // Leaves without running the exit handlers or flushing the buffers copied from the
                // test process. Codes 99 and 98 tell a failed folder change from a failed start.
                _exit(99);
            }
            // Frame 50,000,000 is minutes away: the run is still drawing when
            // the signal comes.
            execl(TREFOIL_CAPTURE_EXE, TREFOIL_CAPTURE_EXE, "--format", "gif", "--first",
                  "50000000", "--output", "knot.gif", static_cast<char*>(nullptr));
            _exit(98);
        }
        bool temporarySeen = false;
        // Waits up to about five seconds, 500 tries of 10 ms, and stops as soon as the temporary
        // is there. Signalling earlier could end the tool before it had anything to remove.
        for (int tries = 0; tries < 500 && !temporarySeen; ++tries) {
            Names names = FolderEntries(scratch.path);
            // The size is tested first, so names[0] is not touched in an empty list. Searching
            // backwards from position 0 can match only at the start, which makes this a prefix
            // test.
            temporarySeen = names.size() == 1 && names[0].rfind(".knot.gif.tmp-", 0) == 0;
            if (!temporarySeen) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // Sent even if the temporary never appeared, so that the wait below does not last as long
        // as the drawing.
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(temporarySeen) << "the temporary never appeared";
        // The process must die of the signal itself. A tool that caught SIGINT, tidied up and
        // exited with a code such as 130 would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(FolderEntries(scratch.path), Names{}) << signal;
    }
}

}  // namespace
