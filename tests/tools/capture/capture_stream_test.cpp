// Frames streamed to standard output: raw indices or 24-bit RGB one frame
// after another, a reader that leaves early ends the run quietly, a terminal
// is refused, and the stream makes a video through ffmpeg.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "picture/palette.h"
#include "tests/tools/capture/capture_support.h"

namespace {

typedef std::vector<std::string> Names;

const DemoFrames& Demo() {
    static const DemoFrames frames = DrawDemoFrames(8);
    return frames;
}

Bytes Concatenated(std::initializer_list<int> numbers, bool rgb) {
    Bytes all;
    for (int n : numbers) {
        for (uint8_t index : Demo().frames[n]) {
            if (rgb) {
                for (int c = 0; c < 3; ++c) {
                    all.push_back(Widen6To8(Demo().palette[index * 3 + c]));
                }
            } else {
                all.push_back(index);
            }
        }
    }
    return all;
}

TEST(CaptureStreamTest, StandardOutputCarriesTheFramesBackToBack) {
    struct Case {
        std::vector<std::string> args;
        Bytes expected;
    };
    const Case cases[] = {
        {{"--format", "raw", "--first", "2", "--count", "3", "--every", "2", "--output", "-"},
         Concatenated({2, 4, 6}, false)},
        {{"--format", "rgb24", "--count", "2", "--output", "-"}, Concatenated({0, 1}, true)},
        {{"--format=rgb24", "--first=7", "--output=-"}, Concatenated({7}, true)},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        ToolRun run = RunCaptureTool(scratch.path, c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.size(), c.expected.size()) << c.args[1];
        EXPECT_TRUE(Bytes(run.out.begin(), run.out.end()) == c.expected) << c.args[1];
        EXPECT_EQ(FolderEntries(scratch.path), Names{}) << "nothing but the stream";
    }
}

// Standard output is a pipe whose reader stops after 1000 bytes, as "| head -c
// 1000" does: the run ends at its next write, quietly and with status 0,
// whether SIGPIPE came in ignored or not.
TEST(CaptureStreamTest, ClosedPipeEndsTheRunQuietly) {
    for (bool ignored : {false, true}) {
        for (const char* format : {"raw", "rgb24", "gif", "png"}) {
            ScratchFolder scratch;
            int pipeEnds[2];
            ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
            ToolStart how;
            how.standardOutput = pipeEnds[1];
            if (ignored) {
                how.ignored = {SIGPIPE};
            }
            ToolProcess tool = StartCaptureTool(
                scratch.path, {"--format", format, "--count", "100000", "--output", "-"}, how);
            close(pipeEnds[1]);
            char head[1000];
            size_t got = 0;
            while (got < sizeof head) {
                ssize_t n = read(pipeEnds[0], head + got, sizeof head - got);
                if (n <= 0) {
                    break;
                }
                got += static_cast<size_t>(n);
            }
            close(pipeEnds[0]);
            ToolRun run = FinishCaptureTool(&tool);
            EXPECT_EQ(got, sizeof head) << format;
            EXPECT_EQ(run.signal, 0) << format << (ignored ? ", SIGPIPE ignored" : "");
            EXPECT_EQ(run.status, 0) << format << (ignored ? ", SIGPIPE ignored" : "");
            EXPECT_EQ(run.err, "") << format;
        }
    }
}

// Binary frames on a terminal would only garble it.
TEST(CaptureStreamTest, TerminalOnStandardOutputIsRefused) {
    int terminal = -1, device = -1;
    if (openpty(&terminal, &device, nullptr, nullptr, nullptr) != 0) {
        GTEST_SKIP() << "no pseudo-terminal here: " << std::strerror(errno);
    }
    ScratchFolder scratch;
    ToolStart how;
    how.standardOutput = device;
    ToolRun run = RunCaptureTool(scratch.path, {"--format", "raw", "--output", "-"}, how);
    close(device);
    close(terminal);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "trefoil-capture: cannot write to standard output: it is a terminal (pipe it into "
              "a program, or give --output a file)\n");
    EXPECT_EQ(FolderEntries(scratch.path), Names{});
}

// The command the README gives, shortened to 14 frames: ffmpeg reads the
// stream and the video has the frames and the size asked for.
TEST(CaptureStreamTest, Rgb24StreamMakesAVideoWithFfmpeg) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") !=
        0) {
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    ScratchFolder scratch;
    std::string command =
        "cd '" + scratch.path + "' && '" + TREFOIL_CAPTURE_EXE +
        "' --count 14 --format rgb24 --output - | ffmpeg -nostdin -loglevel error -f rawvideo "
        "-pixel_format rgb24 -video_size 320x200 -framerate 70 -i - -vf "
        "scale=1280:960:flags=neighbor knot.mp4 && ffprobe -v error -count_frames "
        "-select_streams v:0 -show_entries stream=width,height,nb_read_frames -of csv=p=0 "
        "knot.mp4 >probe.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFileText(scratch / "probe.txt"), "1280,960,14\n");
}

}  // namespace
