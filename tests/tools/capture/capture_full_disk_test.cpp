// A filesystem that fills up during a run: the error names the file and the
// system's reason, the files finished before it are whole and kept, and no
// temporary is left. Needs a small tmpfs, which only root can mount.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/tools/capture/capture_support.h"

namespace {

typedef std::vector<std::string> Names;

// A tmpfs at scratch/small, unmounted at the end, of 49 pages: exactly the
// raw palette (one page) and three raw frames (16 pages each), so the fourth
// frame's very first write finds the disk full.
class CaptureFullDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        small = scratch / "small";
        ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
        if (mount("trefoil-capture-test", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                  "size=196k,mode=0755") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs to fill (" << std::strerror(errno)
                         << "); needs root or CAP_SYS_ADMIN";
        }
        mounted = true;
    }
    void TearDown() override {
        if (mounted) {
            umount2(small.c_str(), MNT_DETACH);
        }
    }

    ScratchFolder scratch;
    std::string small;
    bool mounted = false;
};

TEST_F(CaptureFullDiskTest, FolderOfFramesStopsWithTheReasonAndKeepsWholeFrames) {
    const DemoFrames demo = DrawDemoFrames(8);
    for (const char* format : {"raw", "png"}) {
        ToolRun run = RunCaptureTool(
            scratch.path, {"--format", format, "--count", "500000", "--output", "small"});
        EXPECT_EQ(run.status, 1) << format;
        // "... small/frame-NNNNNN.raw: ...": the frame that found the disk full.
        std::string head = "trefoil-capture: cannot write small/frame-";
        std::string tail = std::string(".") + format + ": No space left on device\n";
        bool named = run.err.size() == head.size() + 6 + tail.size() &&
                     run.err.rfind(head, 0) == 0 &&
                     run.err.compare(head.size() + 6, tail.size(), tail) == 0 &&
                     run.err.find_first_not_of("0123456789", head.size()) == head.size() + 6;
        EXPECT_TRUE(named) << run.err;
        EXPECT_EQ(HiddenEntries(small), Names{}) << format;
        Names names = FolderEntries(small);
        EXPECT_GE(names.size(), 3u) << format;
        for (const std::string& name : names) {
            Bytes bytes = ReadFileBytes(small + "/" + name);
            if (name == "palette.raw") {
                EXPECT_EQ(bytes, demo.palette);
            } else if (std::string(format) == "raw") {
                int n = std::stoi(name.substr(6, 6));
                ASSERT_LT(n, 8) << name;
                EXPECT_EQ(bytes, demo.frames[n]) << name;
            } else {
                ASSERT_GT(bytes.size(), 8u) << name;
                EXPECT_EQ(bytes.back(), 0x82) << name << " does not end with IEND";
            }
        }
        for (const std::string& name : names) {
            unlink((small + "/" + name).c_str());
        }
    }
}

TEST_F(CaptureFullDiskTest, SingleFileStopsWithTheReasonAndLeavesNothing) {
    WriteFileBytes(small + "/knot.gif", "old");
    struct Case {
        std::vector<std::string> args;
        std::string path;
    };
    const Case cases[] = {
        {{"--format", "gif", "--count", "100", "--output", "small/knot.gif"}, "small/knot.gif"},
        {{"--count", "100", "--output", "small/frames.raw"}, "small/frames.raw"},
        {{"--count", "100", "--format", "rgb24", "--output", "small/video"}, "small/video"},
    };
    for (const Case& c : cases) {
        ToolRun run = RunCaptureTool(scratch.path, c.args);
        EXPECT_EQ(run.status, 1) << c.path;
        EXPECT_EQ(run.err,
                  "trefoil-capture: cannot write " + c.path + ": No space left on device\n");
        EXPECT_EQ(FolderEntries(small), Names{"knot.gif"}) << c.path;
        EXPECT_EQ(ReadFileText(small + "/knot.gif"), "old") << c.path;
    }
}

}  // namespace
