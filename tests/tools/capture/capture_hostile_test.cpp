// The capture tool started or run the way a careless or hostile caller might:
// with standard descriptors closed, killed by any signal, its progress piped
// into a reader that leaves, over a size limit, over files it may not write,
// through a link planted in /tmp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/capture/capture_support.h"
#include "tools/capture/capture_run.h"

namespace {

typedef std::vector<std::string> Names;

// Runs a shell command line in folder; returns the exit status as a shell
// reports it (128 + n for signal n).
int Shell(const std::string& folder, const std::string& command) {
    std::string line = "cd '" + folder + "' && { " + command + "; }";
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string Tool = std::string("'") + TREFOIL_CAPTURE_EXE + "'";

// Frames far enough in to last past the first second, when the progress
// lines begin: the first of these that does, on this machine and build.
const int LongRunFirsts[] = {60000, 240000, 960000};

// Output files would take the free low numbers, so that one of them became
// standard error and received the progress lines. With the three kept
// occupied, the files hold the frames and nothing else, byte for byte as with
// the descriptors open.
TEST(CaptureHostileTest, ClosedStandardDescriptorsNeverReceiveTheFrames) {
    struct Case {
        const char* format;
        const char* output;
        const char* closing;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"gif", "k.gif", ">&- 2>&-", {"k.gif"}},
        {"raw", "shots", "<&- 2>&-", {"shots/palette.raw", "shots/frame-*.raw"}},
    };
    for (const Case& c : cases) {
        ScratchFolder open, closed;
        mkdir((open / "shots").c_str(), 0755);
        mkdir((closed / "shots").c_str(), 0755);
        std::string args;
        std::string first;
        for (int n : LongRunFirsts) {
            first = std::to_string(n);
            args = Tool + " --format " + c.format + " --first " + first + " --count 3 --output " +
                   c.output;
            ASSERT_EQ(Shell(open.path, args + " </dev/null >/dev/null 2>err.txt"), 0) << c.format;
            if (ReadFileText(open / "err.txt").find("frames") != std::string::npos) {
                break;
            }
        }
        ASSERT_NE(ReadFileText(open / "err.txt").find("frames"), std::string::npos)
            << "the run is too short to show progress, and so to show the fault";
        EXPECT_EQ(Shell(closed.path, args + " " + c.closing), 0) << c.format << " " << c.closing;
        for (std::string file : c.files) {
            if (file == "shots/frame-*.raw") {  // the first frame's file
                file = "shots/" + CaptureFrameFileName(CaptureFormat::Raw, std::stoi(first));
            }
            Bytes expected = ReadFileBytes(open / file);
            ASSERT_FALSE(expected.empty()) << file;
            EXPECT_TRUE(ReadFileBytes(closed / file) == expected)
                << file << " with " << c.closing << ": " << ReadFileBytes(closed / file).size()
                << " bytes, not " << expected.size();
        }
        EXPECT_EQ(HiddenEntries(closed / "shots"), Names{});
    }
}

// Standard error a pipe whose reader leaves after the first line (`2>&1 |
// head -1`): the next progress line raises SIGPIPE, which ends the run the
// way it ends any program, once the temporaries are removed.
TEST(CaptureHostileTest, ProgressIntoAClosedPipeEndsTheRunWithoutTemporaries) {
    ScratchFolder scratch;
    mkdir((scratch / "hp").c_str(), 0755);
    int status = Shell(scratch.path, "bash -c '" + std::string(TREFOIL_CAPTURE_EXE) +
                                         " --count 30000 --format raw --output hp 2>&1 | "
                                         "head -1 >line.txt; exit ${PIPESTATUS[0]}'");
    EXPECT_EQ(status, 128 + SIGPIPE);
    EXPECT_NE(ReadFileText(scratch / "line.txt").find("frames"), std::string::npos);
    EXPECT_EQ(HiddenEntries(scratch / "hp"), Names{});
    for (const std::string& name : FolderEntries(scratch / "hp")) {
        EXPECT_EQ(ReadFileBytes(scratch / ("hp/" + name)).size(),
                  name == "palette.raw" ? 768u : 64000u)
            << name;
    }
}

// A file that outgrows the size limit (`ulimit -f`): the write fails with
// EFBIG instead of the process dying by SIGXFSZ with its temporary left.
TEST(CaptureHostileTest, AFileOverTheSizeLimitFailsWithoutATemporary) {
    ScratchFolder scratch;
    int status =
        Shell(scratch.path, "ulimit -f 1000; " + Tool + " --count 500 --output big.gif 2>err.txt");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadFileText(scratch / "err.txt"),
              "trefoil-capture: cannot write big.gif: File too large\n");
    EXPECT_EQ(FolderEntries(scratch.path), Names{"err.txt"});
}

// A FIFO whose reader goes away ends the run as a closed standard output
// does: quietly, with status 0.
TEST(CaptureHostileTest, AFifoWhoseReaderLeavesEndsTheRunQuietly) {
    ScratchFolder scratch;
    ASSERT_EQ(mkfifo((scratch / "pipe").c_str(), 0600), 0);
    int status = Shell(scratch.path, "head -c 1000 pipe >/dev/null & " + Tool +
                                         " --format raw --count 100000 --output pipe 2>err.txt; "
                                         "s=$?; wait; exit $s");
    EXPECT_EQ(status, 0) << ReadFileText(scratch / "err.txt");
    EXPECT_EQ(ReadFileText(scratch / "err.txt"), "");
}

// What the tool was given is quoted in its messages on one line, control
// characters spelt out, so that a newline in a name cannot make two lines of
// one message or an escape sequence move the cursor.
TEST(CaptureHostileTest, MessagesStayOneLineWhateverTheyQuote) {
    ScratchFolder scratch;
    ToolRun bad = RunCaptureTool(scratch.path, {"--bogus\nline"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "trefoil-capture: unknown option '--bogus\\nline' (see --help)\n");
    ToolRun missing = RunCaptureTool(scratch.path, {"--output", "no\x1b[2Jfolder/k.gif"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.find('\x1b'), std::string::npos) << missing.err;
    EXPECT_EQ(missing.err.find('\n'), missing.err.size() - 1) << missing.err;
}

TEST(CaptureHostileTest, HelpThatCannotBeWrittenFails) {
    ScratchFolder scratch;
    EXPECT_EQ(Shell(scratch.path, Tool + " --help >/dev/full 2>err.txt"), 1);
    EXPECT_EQ(ReadFileText(scratch / "err.txt"),
              "trefoil-capture: cannot write the help: No space left on device\n");
    EXPECT_EQ(Shell(scratch.path, Tool + " --version >/dev/full 2>/dev/null"), 1);
}

mode_t ModeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The user tests run as, and another one (from root: nobody).
struct OtherUser {
    bool known = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

OtherUser Nobody() {
    OtherUser other;
    if (geteuid() == 0) {
        if (passwd* entry = getpwnam("nobody")) {
            other = {true, entry->pw_uid, entry->pw_gid};
        }
    }
    return other;
}

// A replaced file keeps its permissions (a 0600 file stays private), and its
// owner and group where the system permits it (here, as root).
TEST(CaptureHostileTest, AReplacedFileKeepsItsModeAndOwner) {
    umask(022);
    for (mode_t mode : {0600, 0640, 0664, 0755}) {
        ScratchFolder scratch;
        WriteFileBytes(scratch / "knot.gif", "old");
        WriteFileBytes(scratch / "frame-000000.png", "old");
        chmod((scratch / "knot.gif").c_str(), mode);
        chmod((scratch / "frame-000000.png").c_str(), mode);
        OtherUser other = Nobody();
        if (other.known) {
            ASSERT_EQ(chown((scratch / "knot.gif").c_str(), other.uid, other.gid), 0);
        }
        ToolRun gif = RunCaptureTool(scratch.path, {"--output", "knot.gif"});
        ToolRun png = RunCaptureTool(scratch.path, {});
        ASSERT_EQ(gif.status, 0) << gif.err;
        ASSERT_EQ(png.status, 0) << png.err;
        EXPECT_GT(ReadFileBytes(scratch / "knot.gif").size(), 3u);
        EXPECT_EQ(ModeOf(scratch / "knot.gif"), mode) << std::oct << mode;
        EXPECT_EQ(ModeOf(scratch / "frame-000000.png"), mode) << std::oct << mode;
        if (other.known) {
            struct stat info;
            ASSERT_EQ(stat((scratch / "knot.gif").c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, other.uid);
            EXPECT_EQ(info.st_gid, other.gid);
        }
    }
    // A new file is made as the umask says.
    ScratchFolder scratch;
    ASSERT_EQ(RunCaptureTool(scratch.path, {"--output", "new.gif"}).status, 0);
    EXPECT_EQ(ModeOf(scratch / "new.gif"), 0644u);
}

// A file the user may not write is not replaced, though the folder would let
// it be: one line, status 1, the file as it was. (Root may write any file;
// from root the tool runs as nobody.)
TEST(CaptureHostileTest, AFileTheUserMayNotWriteIsRefused) {
    ScratchFolder scratch;
    ToolStart how;
    OtherUser other = Nobody();
    if (geteuid() == 0) {
        ASSERT_TRUE(other.known) << "no user nobody to run as";
        how.user = other.uid;
        how.group = other.gid;
        ASSERT_EQ(chown(scratch.path.c_str(), other.uid, other.gid), 0);
    }
    for (const char* name : {"knot.gif", "frame-000000.png"}) {
        WriteFileBytes(scratch / name, "keep");
        if (other.known) {
            ASSERT_EQ(chown((scratch / name).c_str(), other.uid, other.gid), 0);
        }
        chmod((scratch / name).c_str(), 0444);
    }
    ToolRun gif = RunCaptureTool(scratch.path, {"--output", "knot.gif"}, how);
    EXPECT_EQ(gif.status, 1);
    EXPECT_EQ(gif.err,
              "trefoil-capture: cannot write knot.gif: it is read-only for you (permission "
              "denied), left as it is\n");
    ToolRun png = RunCaptureTool(scratch.path, {}, how);
    EXPECT_EQ(png.status, 1);
    EXPECT_EQ(png.err,
              "trefoil-capture: cannot write ./frame-000000.png: it is read-only for you "
              "(permission denied), left as it is\n");
    EXPECT_EQ(ReadFileText(scratch / "knot.gif"), "keep");
    EXPECT_EQ(ReadFileText(scratch / "frame-000000.png"), "keep");
    EXPECT_EQ(FolderEntries(scratch.path), (Names{"frame-000000.png", "knot.gif"}));
}

// In a sticky folder anyone may write, like /tmp, a link that another user
// planted is not followed: it would make this run replace the file it names,
// a root-only file, say. A link of one's own there is followed as anywhere.
TEST(CaptureHostileTest, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
    OtherUser other = Nobody();
    if (!other.known) {
        GTEST_SKIP() << "planting another user's link needs root (and a user nobody)";
    }
    ScratchFolder scratch;
    ASSERT_EQ(mkdir((scratch / "tmp").c_str(), 0777), 0);
    ASSERT_EQ(chmod((scratch / "tmp").c_str(), 01777), 0);
    WriteFileBytes(scratch / "secret", "root only");
    chmod((scratch / "secret").c_str(), 0600);
    for (const char* name : {"tmp/planted.gif", "tmp/planted.rgb", "tmp/hop"}) {
        ASSERT_EQ(symlink((scratch / "secret").c_str(), (scratch / name).c_str()), 0);
        ASSERT_EQ(lchown((scratch / name).c_str(), other.uid, other.gid), 0);
    }
    // One's own link, through another's: refused all the same.
    ASSERT_EQ(symlink("hop", (scratch / "tmp/chain.gif").c_str()), 0);
    const struct {
        const char* output;
        const char* message;
    } cases[] = {
        {"tmp/planted.gif",
         "trefoil-capture: cannot write tmp/planted.gif: it is another user's symbolic link in "
         "a folder that anyone may write: not followed, left as it is\n"},
        {"tmp/planted.rgb",
         "trefoil-capture: cannot write tmp/planted.rgb: it is another user's symbolic link in "
         "a folder that anyone may write: not followed, left as it is\n"},
        {"tmp/chain.gif",
         "trefoil-capture: cannot write tmp/chain.gif: it leads to tmp/hop, another user's "
         "symbolic link in a folder that anyone may write: not followed, left as it is\n"},
    };
    for (const auto& c : cases) {
        ToolRun run = RunCaptureTool(scratch.path, {"--output", c.output});
        EXPECT_EQ(run.status, 1) << c.output;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(ReadFileText(scratch / "secret"), "root only") << c.output;
    }
    EXPECT_EQ(HiddenEntries(scratch / "tmp"), Names{});
    EXPECT_EQ(HiddenEntries(scratch.path), Names{});
    // The folder's owner's link is followed, and so is one's own.
    ASSERT_EQ(symlink((scratch / "secret").c_str(), (scratch / "tmp/mine.gif").c_str()), 0);
    ToolRun mine = RunCaptureTool(scratch.path, {"--output", "tmp/mine.gif"});
    EXPECT_EQ(mine.status, 0) << mine.err;
    EXPECT_EQ(ReadFileText(scratch / "secret").rfind("GIF89a", 0), 0u);
    EXPECT_EQ(ModeOf(scratch / "secret"), 0600u) << "and keeps its mode";
}

}  // namespace
