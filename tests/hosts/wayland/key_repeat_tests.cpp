// A held key's repeats, at the compositor's rate and delay: simulated time.
#include "hosts/wayland/key_repeat.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t Ms = 1000000;

KeyRepeat Rate(int32_t rate, int32_t delayMs) {
    KeyRepeat repeat{};
    RepeatSetRate(repeat, rate, delayMs);
    return repeat;
}

TEST(KeyRepeat, FirstAfterTheDelayThenAtTheRate) {
    KeyRepeat repeat = Rate(25, 600);  // one every 40 ms
    RepeatPressed(repeat, 30, 1000 * Ms);
    EXPECT_EQ(RepeatNextAt(repeat), 1600 * Ms);
    EXPECT_EQ(RepeatsDue(repeat, 1599 * Ms), 0);
    EXPECT_EQ(RepeatsDue(repeat, 1600 * Ms), 1);
    EXPECT_EQ(RepeatsDue(repeat, 1639 * Ms), 0);
    EXPECT_EQ(RepeatsDue(repeat, 1640 * Ms), 1);
    EXPECT_EQ(RepeatNextAt(repeat), 1680 * Ms);
}

TEST(KeyRepeat, RepeatsDueWhileNobodyLookedAreAllCounted) {
    KeyRepeat repeat = Rate(10, 500);
    RepeatPressed(repeat, 30, 0);
    // Due at 500, 600, ..., 1000 ms: six, and the next at 1100.
    EXPECT_EQ(RepeatsDue(repeat, 1050 * Ms), 6);
    EXPECT_EQ(RepeatNextAt(repeat), 1100 * Ms);
    EXPECT_EQ(RepeatsDue(repeat, 1050 * Ms), 0);
}

TEST(KeyRepeat, TheKeyPressedLastRepeatsUntilReleased) {
    KeyRepeat repeat = Rate(25, 600);
    RepeatPressed(repeat, 30, 0);
    RepeatPressed(repeat, 31, 100 * Ms);
    RepeatReleased(repeat, 30);  // the first key's release stops nothing
    EXPECT_EQ(RepeatsDue(repeat, 700 * Ms), 1);
    RepeatReleased(repeat, 31);
    EXPECT_EQ(RepeatsDue(repeat, 5000 * Ms), 0);
    EXPECT_EQ(RepeatNextAt(repeat), NoRepeat);
}

TEST(KeyRepeat, LosingTheFocusStopsIt) {
    KeyRepeat repeat = Rate(25, 600);
    RepeatPressed(repeat, 30, 0);
    RepeatStop(repeat);
    EXPECT_EQ(RepeatsDue(repeat, 5000 * Ms), 0);
}

TEST(KeyRepeat, RateZeroRepeatsNothing) {
    KeyRepeat repeat = Rate(0, 600);
    RepeatPressed(repeat, 30, 0);
    EXPECT_EQ(RepeatNextAt(repeat), NoRepeat);
    EXPECT_EQ(RepeatsDue(repeat, 5000 * Ms), 0);
    // Switched off while a key is held: it stops.
    KeyRepeat held = Rate(25, 600);
    RepeatPressed(held, 30, 0);
    RepeatSetRate(held, 0, 600);
    EXPECT_EQ(RepeatsDue(held, 5000 * Ms), 0);
}

}  // namespace
