// The fallback pacing: presents no faster than the refresh when vsync does not
// keep them there, and nothing added when it does. Time is simulated.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hosts/kit/frame_pacer.h"

namespace {

constexpr int64_t Ms = 1000000;
constexpr int64_t Period60 = 1000000000 / 60;

// Runs frames that each take `work` ns to compute, waiting as the pacer says,
// and returns the moments of the presents.
std::vector<int64_t> PresentFrames(FramePacer& pacer, int frames, int64_t work,
                                   int64_t start = 5000 * Ms) {
    std::vector<int64_t> presents;
    int64_t now = start;
    for (int i = 0; i < frames; ++i) {
        now += work;
        int64_t wait = PacerWaitBeforePresent(pacer, now);
        EXPECT_GE(wait, 0);
        now += wait;
        presents.push_back(now);
        PacerPresented(pacer, now);
    }
    return presents;
}

TEST(FramePacer, WithoutVsyncFastFramesArePresentedOneRefreshApart) {
    FramePacer pacer = NewFramePacer(60, false);
    EXPECT_TRUE(pacer.pacing);
    std::vector<int64_t> at = PresentFrames(pacer, 20, 1 * Ms);
    for (size_t i = 1; i < at.size(); ++i) {
        EXPECT_EQ(at[i] - at[i - 1], Period60) << i;
    }
}

TEST(FramePacer, UnknownRefreshIsTakenAsSixtyHertz) {
    EXPECT_EQ(NewFramePacer(0, false).periodNs, Period60);
    EXPECT_EQ(NewFramePacer(-5, false).periodNs, Period60);
    EXPECT_EQ(NewFramePacer(144, false).periodNs, 1000000000 / 144);
}

TEST(FramePacer, AMissedDeadlineWaitsForTheNextOneOnTheTimeline) {
    FramePacer pacer = NewFramePacer(60, false);
    int64_t start = 1000 * Ms;
    EXPECT_EQ(PacerWaitBeforePresent(pacer, start), 0);  // the timeline starts here
    // A frame that took a period and a half is shown at the second deadline.
    int64_t late = start + Period60 * 3 / 2;
    EXPECT_EQ(PacerWaitBeforePresent(pacer, late), start + 2 * Period60 - late);
    // The next, quick one keeps to the timeline.
    int64_t quick = start + 2 * Period60 + 1 * Ms;
    EXPECT_EQ(PacerWaitBeforePresent(pacer, quick), start + 3 * Period60 - quick);
    // Exactly on a deadline: no wait.
    EXPECT_EQ(PacerWaitBeforePresent(pacer, start + 4 * Period60), 0);
}

TEST(FramePacer, SlowFramesAreNotDelayedFurtherThanTheirNextDeadline) {
    FramePacer pacer = NewFramePacer(60, false);
    std::vector<int64_t> at = PresentFrames(pacer, 10, 20 * Ms);  // slower than the refresh
    for (size_t i = 1; i < at.size(); ++i) {
        int64_t gap = at[i] - at[i - 1];
        EXPECT_GE(gap, 20 * Ms);
        EXPECT_LT(gap, 20 * Ms + Period60);
    }
}

TEST(FramePacer, AfterAStallTheTimelineStartsAgain) {
    FramePacer pacer = NewFramePacer(60, false);
    PacerWaitBeforePresent(pacer, 1000 * Ms);
    EXPECT_EQ(PacerWaitBeforePresent(pacer, 3000 * Ms), 0);
    EXPECT_EQ(PacerWaitBeforePresent(pacer, 3001 * Ms), Period60 - 1 * Ms);
}

TEST(FramePacer, AnHonouredVsyncIsLeftAlone) {
    FramePacer pacer = NewFramePacer(60, true);
    int64_t now = 1000 * Ms;
    for (int i = 0; i < 10 * PacerCheckPresents; ++i) {
        EXPECT_EQ(PacerWaitBeforePresent(pacer, now), 0);
        // The present itself waited for the refresh.
        now += Period60;
        EXPECT_FALSE(PacerPresented(pacer, now));
    }
    EXPECT_FALSE(pacer.pacing);
}

TEST(FramePacer, SlowFramesWithVsyncAreNotMistakenForAFalseOne) {
    FramePacer pacer = NewFramePacer(60, true);
    int64_t now = 1000 * Ms;
    for (int i = 0; i < 5 * PacerCheckPresents; ++i) {
        now += 2 * Period60;
        EXPECT_FALSE(PacerPresented(pacer, now));
    }
}

TEST(FramePacer, AClaimedVsyncThatDoesNotWaitIsTakenOver) {
    FramePacer pacer = NewFramePacer(60, true);
    int64_t now = 1000 * Ms;
    int takeovers = 0;
    int presentsBefore = 0;
    for (int i = 0; i < 3 * PacerCheckPresents; ++i) {
        now += 1 * Ms + PacerWaitBeforePresent(pacer, now);
        if (PacerPresented(pacer, now)) {
            ++takeovers;
            presentsBefore = i + 1;
        }
    }
    EXPECT_EQ(takeovers, 1);
    EXPECT_EQ(presentsBefore, PacerCheckPresents + 1);
    EXPECT_TRUE(pacer.pacing);
    // From then on, one refresh apart.
    std::vector<int64_t> at = PresentFrames(pacer, 5, 1 * Ms, now);
    for (size_t i = 2; i < at.size(); ++i) {
        EXPECT_EQ(at[i] - at[i - 1], Period60);
    }
}

TEST(FramePacer, ARefreshChangeTakesEffect) {
    FramePacer pacer = NewFramePacer(60, false);
    PresentFrames(pacer, 3, 1 * Ms);
    PacerSetRefresh(pacer, 120);
    std::vector<int64_t> at = PresentFrames(pacer, 5, 1 * Ms, 9000 * Ms);
    for (size_t i = 1; i < at.size(); ++i) {
        EXPECT_EQ(at[i] - at[i - 1], 1000000000 / 120);
    }
}

}  // namespace
