// The queue between the drawing thread and the writing thread: frames come
// out in the order they went in, the writer may hold several at once, and a
// full queue holds the drawer back until the oldest is done with.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "tools/capture/frame_queue.h"

namespace {

FrameQueue queue;
uint8_t frame[ScreenBytes];

const uint8_t* Frame(uint8_t fill) {
    std::memset(frame, fill, sizeof frame);
    return frame;
}

bool Holds(const uint8_t* taken, uint8_t fill) {
    for (int i = 0; i < ScreenBytes; ++i) {
        if (taken[i] != fill) {
            return false;
        }
    }
    return true;
}

TEST(FrameQueue, SeveralFramesHeldAtOnceComeOutInOrder) {
    FrameQueueReset(&queue);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(FramePut(&queue, Frame(static_cast<uint8_t>(10 + i))));
    }
    const uint8_t* held[3];
    for (int i = 0; i < 3; ++i) {
        held[i] = FrameTake(&queue);
        ASSERT_NE(held[i], nullptr);
    }
    // Taking a frame does not free it: all three are still whole.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Holds(held[i], static_cast<uint8_t>(10 + i))) << i;
    }
    FrameDone(&queue);
    FrameDone(&queue);
    FrameDone(&queue);
    FramesEnd(&queue, false);
    EXPECT_EQ(FrameTake(&queue), nullptr);
}

TEST(FrameQueue, AFullQueueWaitsForTheOldestToBeDone) {
    FrameQueueReset(&queue);
    for (int i = 0; i < QueuedFrames; ++i) {
        ASSERT_TRUE(FramePut(&queue, Frame(static_cast<uint8_t>(i))));
    }
    const uint8_t* first = FrameTake(&queue);
    const uint8_t* second = FrameTake(&queue);
    ASSERT_NE(second, nullptr);
    std::atomic<bool> put{false};
    std::thread drawer([&] {
        FramePut(&queue, Frame(200));
        put = true;
    });
    // Taken but not done: the drawer must still be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(put);
    EXPECT_TRUE(Holds(first, 0));
    FrameDone(&queue);
    drawer.join();
    EXPECT_TRUE(put);
    // The new frame went into the oldest's slot; the second is untouched.
    EXPECT_TRUE(Holds(first, 200));
    EXPECT_TRUE(Holds(second, 1));
    FramesEnd(&queue, true);
    EXPECT_EQ(FrameTake(&queue), nullptr);  // cancelled: the rest are dropped
}

}  // namespace
