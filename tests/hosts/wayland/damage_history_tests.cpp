// Bringing a buffer that shows an older frame up to the latest: what it
// lacks, and, over long random runs of buffers handed back in any order and
// at any age, that copying that much from the latest buffer and then drawing
// only the new frame's change gives the whole new frame.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "hosts/wayland/damage_history.h"

namespace {

bool Same(const PictureRect& a, const PictureRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

::testing::AssertionResult Is(const PictureRect& got, const PictureRect& want) {
    if (Same(got, want)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << got.x << "," << got.y << " " << got.width << "x" << got.height << ", not " << want.x
           << "," << want.y << " " << want.width << "x" << want.height;
}

TEST(DamageHistory, WhatABufferLacksByItsAge) {
    DamageHistory h{};
    HistoryRecord(h, {10, 10, 5, 5});  // frame 1
    HistoryRecord(h, {0, 0, 0, 0});    // frame 2: nothing changed
    HistoryRecord(h, {20, 4, 2, 30});  // frame 3
    HistoryRecord(h, {12, 12, 1, 1});  // frame 4
    EXPECT_TRUE(Is(HistoryLatest(h), {12, 12, 1, 1}));
    EXPECT_TRUE(Is(HistoryStaleSince(h, 4, 100, 80), {0, 0, 0, 0})) << "up to date";
    EXPECT_TRUE(Is(HistoryStaleSince(h, 3, 100, 80), {12, 12, 1, 1})) << "one behind";
    EXPECT_TRUE(Is(HistoryStaleSince(h, 2, 100, 80), {12, 4, 10, 30})) << "two behind";
    EXPECT_TRUE(Is(HistoryStaleSince(h, 1, 100, 80), {12, 4, 10, 30}))
        << "an empty change adds nothing";
    EXPECT_TRUE(Is(HistoryStaleSince(h, 0, 100, 80), {0, 0, 100, 80})) << "shows nothing yet";
    HistoryRecord(h, {1, 1, 1, 1});  // frame 5: frame 1 is forgotten
    EXPECT_TRUE(Is(HistoryStaleSince(h, 1, 100, 80), {1, 1, 21, 33})) << "four behind";
    HistoryRecord(h, {2, 2, 1, 1});  // frame 6
    EXPECT_TRUE(Is(HistoryStaleSince(h, 1, 100, 80), {0, 0, 100, 80})) << "older than remembered";
}

TEST(DamageHistory, NothingRecordedNothingLatest) {
    DamageHistory h{};
    EXPECT_TRUE(Is(HistoryLatest(h), {0, 0, 0, 0}));
    EXPECT_TRUE(Is(HistoryStaleSince(h, 0, 10, 10), {0, 0, 0, 0}));
}

TEST(DamageHistory, BuffersBroughtUpToDateHoldTheLatestFrame) {
    constexpr int W = 23;
    constexpr int H = 17;
    using Picture = std::array<int, W * H>;
    std::mt19937 random(26);
    for (int buffers : {2, 3, 5}) {
        Picture truth{};
        std::vector<Picture> buffer(buffers);
        std::vector<long> shows(buffers, 0);
        int latest = -1;
        DamageHistory h{};
        for (int frame = 1; frame <= 3000; ++frame) {
            // The compositor hands back any buffer but the one on screen
            // (two buffers: the other one), so ages vary from 1 up.
            int b;
            do {
                b = static_cast<int>(random() % buffers);
            } while (b == latest && buffers > 1);
            if (latest >= 0) {
                PictureRect stale = HistoryStaleSince(h, shows[b], W, H);
                for (int y = stale.y; y < stale.y + stale.height; ++y) {
                    for (int x = stale.x; x < stale.x + stale.width; ++x) {
                        buffer[b][y * W + x] = buffer[latest][y * W + x];
                    }
                }
            } else {
                buffer[b] = truth;
            }
            // The new frame changes a random rectangle (sometimes nothing);
            // only that is drawn into the buffer.
            PictureRect changed{};
            if (random() % 8 != 0) {
                changed.x = static_cast<int>(random() % W);
                changed.y = static_cast<int>(random() % H);
                changed.width = 1 + static_cast<int>(random() % (W - changed.x));
                changed.height = 1 + static_cast<int>(random() % (H - changed.y));
            }
            for (int y = changed.y; y < changed.y + changed.height; ++y) {
                for (int x = changed.x; x < changed.x + changed.width; ++x) {
                    truth[y * W + x] = frame;
                    buffer[b][y * W + x] = frame;
                }
            }
            HistoryRecord(h, changed);
            shows[b] = h.frames;
            latest = b;
            ASSERT_EQ(buffer[b], truth) << buffers << " buffers, frame " << frame;
        }
    }
}

}  // namespace
