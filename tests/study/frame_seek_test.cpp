// frame_seek_test.cpp - a seek to frame N draws exactly what playing from frame 0 to N draws.
#include "study/frame_seek.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "driver/demo.h"
#include "motion/depth_order.h"
#include "motion/rotate_shape.h"
#include "tests/support/scene_fixture.h"

namespace {

struct Played {
    float xAngle, yAngle;
    std::vector<int16_t> order;
    std::vector<uint8_t> screen;
};

// Every frame of the demo played from frame 0, as DrawFrame draws it, kept at
// the frames asked for: the state before the frame, and its picture.
std::map<int64_t, Played> PlayTo(const std::vector<int64_t>& frames) {
    std::map<int64_t, Played> played;
    int64_t last = 0;
    for (int64_t n : frames) {
        last = n > last ? n : last;
    }
    for (int64_t n = 0; n <= last; ++n) {
        Played state{XAngle, YAngle, std::vector<int16_t>(DrawOrder, DrawOrder + MaxVertices), {}};
        DrawFrame();
        for (int64_t wanted : frames) {
            if (wanted == n) {
                state.screen.assign(HostScreen, HostScreen + ScreenBytes);
                played[n] = state;
            }
        }
    }
    return played;
}

void ExpectSeekDraws(int64_t n, const Played& played) {
    ASSERT_TRUE(SeekFrame(n));
    EXPECT_EQ(XAngle, played.xAngle) << "frame " << n;
    EXPECT_EQ(YAngle, played.yAngle) << "frame " << n;
    EXPECT_EQ(std::memcmp(DrawOrder, played.order.data(), sizeof DrawOrder), 0) << "frame " << n;
    std::memset(HostScreen, 0xEE, ScreenBytes);
    DrawFrame();
    EXPECT_EQ(std::memcmp(HostScreen, played.screen.data(), ScreenBytes), 0) << "frame " << n;
}

class FrameSeekTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ForgetCheckpoints();
    }
};

const std::vector<int64_t> SoughtFrames = {0, 1, 2, 999, 1000, 1001, 1999, 2000, 2001, 20000};

TEST_F(FrameSeekTest, SeekFromNothingDrawsWhatPlayingDraws) {
    const std::map<int64_t, Played> played = PlayTo(SoughtFrames);
    // Out of order and from no checkpoint but frame 0's, then again with the
    // checkpoints the first seeks made.
    for (int round = 0; round < 2; ++round) {
        for (auto it = played.rbegin(); it != played.rend(); ++it) {
            if (round == 0) {
                ForgetCheckpoints();
            }
            ExpectSeekDraws(it->first, it->second);
        }
    }
}

TEST_F(FrameSeekTest, CheckpointsKeptWhilePlayingGiveTheSameFrames) {
    std::vector<int64_t> frames = {999, 1000, 1001, 2999, 3000, 3001};
    ForgetCheckpoints();
    // Play to 3001 noting the state before every frame, as study mode does.
    std::map<int64_t, Played> played;
    for (int64_t n = 0; n <= 3001; ++n) {
        NoteFrameState(n);
        Played state{XAngle, YAngle, std::vector<int16_t>(DrawOrder, DrawOrder + MaxVertices), {}};
        DrawFrame();
        state.screen.assign(HostScreen, HostScreen + ScreenBytes);
        for (int64_t f : frames) {
            if (f == n) {
                played[n] = state;
            }
        }
    }
    for (int64_t f : frames) {
        ExpectSeekDraws(f, played[f]);
        EXPECT_LE(LastSeekReplayedFrames(), CheckpointSpacing - 1) << "frame " << f;
    }
}

TEST_F(FrameSeekTest, StepBackThenForwardGivesTheSameFrame) {
    ASSERT_TRUE(SeekFrame(1500));
    DrawFrame();
    const std::vector<uint8_t> forward(HostScreen, HostScreen + ScreenBytes);
    DrawFrame();                   // 1501
    ASSERT_TRUE(SeekFrame(1500));  // back
    DrawFrame();
    EXPECT_EQ(std::memcmp(HostScreen, forward.data(), ScreenBytes), 0);
    ASSERT_TRUE(SeekFrame(1000));  // back over a checkpoint, then forward one at a time
    for (int i = 0; i < 500; ++i) {
        DrawFrame();
    }
    DrawFrame();
    EXPECT_EQ(std::memcmp(HostScreen, forward.data(), ScreenBytes), 0);
}

// The window starts at one frame, so that it must double over and over; every
// window size gives the order playing gives.
TEST_F(FrameSeekTest, OrderFromAWindowIsTheOrderOfTheWholeRun) {
    const std::map<int64_t, Played> played = PlayTo({3000, 4000});
    for (int first : {1, 2, 5, 64, 4000}) {
        for (int64_t c : {int64_t{3000}, int64_t{4000}}) {
            ForgetCheckpoints();
            FindCheckpointState(c, first);
            EXPECT_EQ(XAngle, played.at(c).xAngle) << c << " from window " << first;
            EXPECT_EQ(YAngle, played.at(c).yAngle) << c << " from window " << first;
            EXPECT_EQ(std::memcmp(DrawOrder, played.at(c).order.data(), sizeof DrawOrder), 0)
                << c << " from window " << first;
        }
    }
}

// Rotation and sort alone, 250,000 frames, against the seek from nothing.
TEST_F(FrameSeekTest, FarSeekMatchesTheRotationAndSortOfEveryFrame) {
    constexpr int64_t Far = 250'000;
    for (int64_t n = 0; n < Far; ++n) {
        RotateShape();
        SortDrawOrder();
    }
    const float x = XAngle, y = YAngle;
    const std::vector<int16_t> order(DrawOrder, DrawOrder + MaxVertices);
    InitDrawOrder();
    XAngle = YAngle = 0;
    ForgetCheckpoints();
    ASSERT_TRUE(SeekFrame(Far));
    EXPECT_EQ(XAngle, x);
    EXPECT_EQ(YAngle, y);
    EXPECT_EQ(std::memcmp(DrawOrder, order.data(), sizeof DrawOrder), 0);
    EXPECT_LT(LastSeekReplayedFrames(), 2000);
}

// Above the frames whose orders are kept, every seek finds its order again;
// it must agree with a wider window and with one more frame played.
TEST_F(FrameSeekTest, SeeksAboveTheKeptCheckpointsAgree) {
    const int64_t c = KeptOrderFrames + 76 * CheckpointSpacing;
    ASSERT_TRUE(SeekFrame(c + 1));
    const float x = XAngle, y = YAngle;
    const std::vector<int16_t> order(DrawOrder, DrawOrder + MaxVertices);
    FindCheckpointState(c, 4096);
    RotateShape();
    SortDrawOrder();
    EXPECT_EQ(XAngle, x);
    EXPECT_EQ(YAngle, y);
    EXPECT_EQ(std::memcmp(DrawOrder, order.data(), sizeof DrawOrder), 0);
    ASSERT_TRUE(SeekFrame(c));
    RotateShape();
    SortDrawOrder();
    EXPECT_EQ(std::memcmp(DrawOrder, order.data(), sizeof DrawOrder), 0);
}

TEST_F(FrameSeekTest, FramesOutOfRangeAreRefusedAndChangeNothing) {
    ASSERT_TRUE(SeekFrame(10));
    const float x = XAngle;
    const std::vector<int16_t> order(DrawOrder, DrawOrder + MaxVertices);
    EXPECT_FALSE(SeekFrame(-1));
    EXPECT_FALSE(SeekFrame(MaxStudyFrame + 1));
    EXPECT_EQ(XAngle, x);
    EXPECT_EQ(std::memcmp(DrawOrder, order.data(), sizeof DrawOrder), 0);
}

TEST_F(FrameSeekTest, SeekLeavesTheFrameAndTheScreenAlone) {
    DrawFrame();
    const std::vector<uint8_t> screen(HostScreen, HostScreen + ScreenBytes);
    const std::vector<uint8_t> frame(Segment, Segment + ScreenBytes);
    ASSERT_TRUE(SeekFrame(123456));
    EXPECT_EQ(std::memcmp(HostScreen, screen.data(), ScreenBytes), 0);
    EXPECT_EQ(std::memcmp(Segment, frame.data(), ScreenBytes), 0);
}

}  // namespace
