// Outputs that are not regular files: FIFOs, devices and symbolic links are
// written through, straight and in order, and never replaced; where files are
// written atomically, anything that is not a regular file is left alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/capture/capture_support.h"

namespace {

typedef std::vector<std::string> Names;

mode_t TypeOf(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Reads everything a FIFO receives while the tool runs. The FIFO is held open
// for reading and writing, so the tool's open never waits and the reads never
// see an end of file; once the tool has ended, whatever is left is drained.
class FifoReader {
  public:
    explicit FifoReader(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd_, 0) << path;
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd wait = {fd_, POLLIN, 0};
                poll(&wait, 1, 20);
                Drain();
            }
            Drain();
        });
    }
    // Call once the tool has ended.
    Bytes Finish() {
        stop_ = true;
        thread_.join();
        close(fd_);
        return bytes_;
    }

  private:
    void Drain() {
        uint8_t chunk[65536];
        ssize_t n;
        while ((n = read(fd_, chunk, sizeof chunk)) > 0) {
            bytes_.insert(bytes_.end(), chunk, chunk + n);
        }
    }
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    Bytes bytes_;
};

struct StreamCase {
    std::vector<std::string> args;  // without --output
    std::string reference;          // the same frames as a regular file or folder
    Names referenceFiles;           // what the reference run writes, concatenated in order
};

const StreamCase streamCases[] = {
    {{"--format", "gif", "--count", "3"}, "ref.gif", {"ref.gif"}},
    {{"--format", "raw", "--first", "4", "--count", "3"}, "ref.raw", {"ref.raw"}},
    {{"--format", "rgb24", "--count", "2", "--aspect"}, "ref.rgb", {"ref.rgb"}},
    {{"--count", "2", "--every", "3"},
     "shots",
     {"shots/frame-000000.png", "shots/frame-000003.png"}},
};

Bytes ReferenceBytes(const ScratchFolder& scratch, const StreamCase& c) {
    if (c.referenceFiles.size() > 1) {
        mkdir((scratch / c.reference).c_str(), 0755);
    }
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output", c.reference});
    ToolRun run = RunCaptureTool(scratch.path, args);
    EXPECT_EQ(run.status, 0) << run.err;
    Bytes all;
    for (const std::string& name : c.referenceFiles) {
        Bytes bytes = ReadFileBytes(scratch / name);
        EXPECT_FALSE(bytes.empty()) << name;
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

// Each format streams into a FIFO exactly the bytes it writes to files, one
// frame after another, and the FIFO is still a FIFO afterwards.
TEST(CaptureTargetsTest, FifoReceivesTheFramesInOrderAndStays) {
    for (const StreamCase& c : streamCases) {
        ScratchFolder scratch;
        Bytes expected = ReferenceBytes(scratch, c);
        ASSERT_EQ(mkfifo((scratch / "pipe").c_str(), 0600), 0);
        FifoReader reader(scratch / "pipe");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", "pipe"});
        ToolRun run = RunCaptureTool(scratch.path, args);
        Bytes received = reader.Finish();
        EXPECT_EQ(run.status, 0) << c.args[1] << ": " << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(TypeOf(scratch / "pipe"), static_cast<mode_t>(S_IFIFO)) << c.args[1];
        EXPECT_EQ(received.size(), expected.size()) << c.args[1];
        EXPECT_TRUE(received == expected) << c.args[1];
        EXPECT_EQ(HiddenEntries(scratch.path), Names{}) << c.args[1];
    }
}

struct DeviceCase {
    std::string name;  // made in the scratch folder
    int status;
    std::string err;
};

// A null device swallows the frames; a full one fails with the system's
// reason. Either way the node is still the same device afterwards.
void ExpectDevicesWrittenThrough(const ScratchFolder& scratch, const DeviceCase& c) {
    struct stat before;
    ASSERT_EQ(stat((scratch / c.name).c_str(), &before), 0);
    mode_t type = TypeOf(scratch / c.name);
    for (const char* format : {"gif", "png", "raw", "rgb24"}) {
        ToolRun run = RunCaptureTool(scratch.path, {"--format", format, "--output", c.name});
        EXPECT_EQ(run.status, c.status) << c.name << " " << format << ": " << run.err;
        EXPECT_EQ(run.err, c.err) << c.name << " " << format;
        struct stat after;
        ASSERT_EQ(stat((scratch / c.name).c_str(), &after), 0);
        EXPECT_EQ(TypeOf(scratch / c.name), type) << c.name << " " << format;
        EXPECT_TRUE(S_ISCHR(after.st_mode)) << c.name << " " << format;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << c.name << " " << format;
        EXPECT_EQ(HiddenEntries(scratch.path), Names{}) << c.name << " " << format;
    }
}

TEST(CaptureTargetsTest, CharacterDevicesAreWrittenThroughAndKept) {
    ScratchFolder scratch;
    if (mknod((scratch / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod((scratch / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "cannot make device nodes here (" << std::strerror(errno)
                     << "); the links to /dev/null and /dev/full cover the same path";
    }
    ExpectDevicesWrittenThrough(scratch, {"null", 0, ""});
    ExpectDevicesWrittenThrough(
        scratch, {"full", 1, "trefoil-capture: cannot write full: No space left on device\n"});
}

TEST(CaptureTargetsTest, LinksToDevicesAreWrittenThroughAndKept) {
    ScratchFolder scratch;
    ASSERT_EQ(symlink("/dev/null", (scratch / "to-null").c_str()), 0);
    ASSERT_EQ(symlink("/dev/full", (scratch / "to-full").c_str()), 0);
    ExpectDevicesWrittenThrough(scratch, {"to-null", 0, ""});
    ExpectDevicesWrittenThrough(
        scratch,
        {"to-full", 1, "trefoil-capture: cannot write to-full: No space left on device\n"});
    EXPECT_EQ(TypeOf("/dev/null"), static_cast<mode_t>(S_IFCHR));
    EXPECT_EQ(TypeOf("/dev/full"), static_cast<mode_t>(S_IFCHR));
}

// A link to a regular file keeps pointing at it, and the file it points at
// gets the new bytes; a link to nothing is left alone.
TEST(CaptureTargetsTest, LinkToAFileIsFollowedAndKept) {
    ScratchFolder scratch;
    mkdir((scratch / "real").c_str(), 0755);
    WriteFileBytes(scratch / "real/knot.gif", "old");
    ASSERT_EQ(symlink("real/knot.gif", (scratch / "latest.gif").c_str()), 0);
    ToolRun run = RunCaptureTool(scratch.path, {"--count", "2", "--output", "latest.gif"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(TypeOf(scratch / "latest.gif"), static_cast<mode_t>(S_IFLNK));
    Bytes gif = ReadFileBytes(scratch / "real/knot.gif");
    ASSERT_GT(gif.size(), 6u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    EXPECT_EQ(FolderEntries(scratch / "real"), Names{"knot.gif"});
    EXPECT_EQ(FolderEntries(scratch.path), (Names{"latest.gif", "real"}));

    ASSERT_EQ(symlink("real/none.gif", (scratch / "dangling.gif").c_str()), 0);
    run = RunCaptureTool(scratch.path, {"--output", "dangling.gif"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "trefoil-capture: cannot write dangling.gif: it is a symbolic link to nothing, left "
              "as it is\n");
    EXPECT_EQ(TypeOf(scratch / "dangling.gif"), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(FolderEntries(scratch / "real"), Names{"knot.gif"});
}

// Frame files are written atomically, so a frame's name that holds anything
// but a regular file stops the run before it is touched.
TEST(CaptureTargetsTest, FrameNamesThatAreNotFilesAreRefused) {
    struct Case {
        const char* what;
        std::string message;
    };
    const Case cases[] = {
        {"fifo", "it is a FIFO, left as it is"},
        {"folder", "it is a folder, left as it is"},
        {"link to /dev/null", "it is a symbolic link to a character device, left as it is"},
        {"link to a folder", "it is a symbolic link to a folder, left as it is"},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        mkdir((scratch / "shots").c_str(), 0755);
        std::string frame = scratch / "shots/frame-000001.png";
        std::string what = c.what;
        if (what == "fifo") {
            ASSERT_EQ(mkfifo(frame.c_str(), 0600), 0);
        } else if (what == "folder") {
            ASSERT_EQ(mkdir(frame.c_str(), 0755), 0);
        } else if (what == "link to /dev/null") {
            ASSERT_EQ(symlink("/dev/null", frame.c_str()), 0);
        } else {
            ASSERT_EQ(symlink(scratch.path.c_str(), frame.c_str()), 0);
        }
        mode_t type = TypeOf(frame);
        ToolRun run = RunCaptureTool(scratch.path, {"--count", "3", "--output", "shots"});
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_EQ(run.err,
                  "trefoil-capture: cannot write shots/frame-000001.png: " + c.message + "\n")
            << what;
        EXPECT_EQ(TypeOf(frame), type) << what;
        // The frame before it was finished, and is kept.
        EXPECT_EQ(FolderEntries(scratch / "shots"), (Names{"frame-000000.png", "frame-000001.png"}))
            << what;
    }
}

// Frame files that are links to regular files: the link is replaced by the new
// frame, and the file it pointed at is left as it was.
TEST(CaptureTargetsTest, FrameNameLinkedToAFileIsReplacedNotWrittenThrough) {
    ScratchFolder scratch;
    WriteFileBytes(scratch / "keep.png", "keep");
    mkdir((scratch / "shots").c_str(), 0755);
    ASSERT_EQ(symlink("../keep.png", (scratch / "shots/frame-000000.png").c_str()), 0);
    ToolRun run = RunCaptureTool(scratch.path, {"--output", "shots"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(TypeOf(scratch / "shots/frame-000000.png"), static_cast<mode_t>(S_IFREG));
    EXPECT_EQ(ReadFileText(scratch / "keep.png"), "keep");
}

TEST(CaptureTargetsTest, BlockDevicesAndSocketsAreRefused) {
    ScratchFolder scratch;
    if (mknod((scratch / "disk").c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0) {
        ToolRun run = RunCaptureTool(scratch.path, {"--format", "raw", "--output", "disk"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "trefoil-capture: cannot write disk: it is a block device, left as it is\n");
        EXPECT_EQ(TypeOf(scratch / "disk"), static_cast<mode_t>(S_IFBLK));
    }
    ASSERT_EQ(mknod((scratch / "socket").c_str(), S_IFSOCK | 0600, 0), 0);
    ToolRun run = RunCaptureTool(scratch.path, {"--format", "gif", "--output", "socket"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "trefoil-capture: cannot write socket: it is not a regular file, left as it is\n");
    EXPECT_EQ(TypeOf(scratch / "socket"), static_cast<mode_t>(S_IFSOCK));
}

}  // namespace
