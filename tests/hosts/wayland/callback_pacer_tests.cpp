// The Wayland path's pacing: presents at the compositor's frame callbacks,
// and on the host's own timeline, one refresh apart, while the compositor
// sends none. Time is simulated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hosts/wayland/callback_pacer.h"

namespace {

constexpr int64_t Ms = 1000000;
constexpr int64_t Period60 = 1000000000 / 60;

// A run of frames, each computed in `work` ns after the last present. The
// compositor answers the callback of a commit `answer` ns after it, or not
// at all where answer is negative. Returns the moments of the presents.
std::vector<int64_t> Present(CallbackPacer& pacer, const std::vector<int64_t>& answers,
                             int64_t work = 1 * Ms, int64_t start = 5000 * Ms) {
    std::vector<int64_t> presents;
    int64_t now = start;
    bool outstanding = false;
    int64_t callbackAt = 0;
    for (int64_t answer : answers) {
        now += work;
        if (outstanding) {
            int64_t until = CallbackWaitUntil(pacer, now);
            EXPECT_GE(until, now);
            bool arrived = callbackAt >= 0 && callbackAt <= until;
            now = arrived ? std::max(now, callbackAt) : until;
            CallbackWaited(pacer, arrived, now);
            outstanding = !arrived;
        }
        presents.push_back(now);
        CallbackPresented(pacer, now);
        if (!outstanding) {
            // A new callback with this commit.
            outstanding = true;
            callbackAt = answer < 0 ? -1 : now + answer;
        }
    }
    return presents;
}

TEST(CallbackPacer, TheFirstPresentWaitsForNothing) {
    CallbackPacer pacer = NewCallbackPacer(60);
    EXPECT_EQ(CallbackWaitUntil(pacer, 123 * Ms), 123 * Ms);
}

// Each present comes when the callback does: at the compositor's pace, be it
// the refresh or slower, and never a timeline of the host's own.
TEST(CallbackPacer, PresentsFollowTheCallbacks) {
    for (int64_t answer : {Period60, 25 * Ms, 30 * Ms}) {
        CallbackPacer pacer = NewCallbackPacer(60);
        std::vector<int64_t> at = Present(pacer, std::vector<int64_t>(20, answer));
        for (size_t i = 1; i < at.size(); ++i) {
            EXPECT_EQ(at[i] - at[i - 1], answer) << i;
        }
        EXPECT_FALSE(pacer.silent);
    }
}

// A callback later than SilentPeriods refreshes is given up on: the present
// is made then, and the next ones follow one refresh apart with no drift.
TEST(CallbackPacer, WithoutCallbacksPresentsKeepTheRefreshOnTheirOwn) {
    CallbackPacer pacer = NewCallbackPacer(60);
    std::vector<int64_t> answers(12, -1);
    answers[0] = Period60;  // the first commit is answered, then nothing
    std::vector<int64_t> at = Present(pacer, answers, 3 * Ms);
    EXPECT_EQ(at[1] - at[0], Period60);
    EXPECT_EQ(at[2] - at[1], SilentPeriods * Period60) << "the callback is waited for first";
    EXPECT_TRUE(pacer.silent);
    for (size_t i = 3; i < at.size(); ++i) {
        EXPECT_EQ(at[i] - at[i - 1], Period60) << i;
    }
}

// While silent, a callback that comes ends the silence at once, and the wait
// for the next goes back to the callbacks.
TEST(CallbackPacer, ACallbackEndsTheSilence) {
    CallbackPacer pacer = NewCallbackPacer(60);
    int64_t now = 1000 * Ms;
    CallbackPresented(pacer, now);
    now = CallbackWaitUntil(pacer, now + Ms);
    EXPECT_EQ(now, 1000 * Ms + SilentPeriods * Period60);
    CallbackWaited(pacer, false, now);
    CallbackPresented(pacer, now);
    EXPECT_TRUE(pacer.silent);
    int64_t until = CallbackWaitUntil(pacer, now + Ms);
    EXPECT_EQ(until, now + Period60) << "the host's deadline, a refresh on";
    CallbackWaited(pacer, true, now + 5 * Ms);
    EXPECT_FALSE(pacer.silent);
    CallbackPresented(pacer, now + 5 * Ms);
    EXPECT_EQ(CallbackWaitUntil(pacer, now + 6 * Ms), now + 5 * Ms + SilentPeriods * Period60);
}

TEST(CallbackPacer, TheRefreshRateSetsThePeriods) {
    CallbackPacer pacer = NewCallbackPacer(144);
    CallbackPresented(pacer, 0);
    EXPECT_EQ(CallbackWaitUntil(pacer, Ms), SilentPeriods * (1000000000 / 144));
    CallbackSetRefresh(pacer, 0);  // unknown: 60 Hz
    EXPECT_EQ(CallbackWaitUntil(pacer, Ms), SilentPeriods * Period60);
}

}  // namespace
