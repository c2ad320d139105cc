// Pacing presents to the display's refresh where vsync does not.
#include "hosts/kit/frame_pacer.h"

#include <chrono>
#include <thread>

namespace {

constexpr int64_t NsPerSecond = 1000000000;

int64_t PeriodFor(int refreshHz) {
    return NsPerSecond / (refreshHz > 0 ? refreshHz : FallbackRefreshHz);
}

}  // namespace

FramePacer NewFramePacer(int refreshHz, bool vsyncClaimed) {
    FramePacer pacer{};
    pacer.periodNs = PeriodFor(refreshHz);
    pacer.pacing = !vsyncClaimed;
    return pacer;
}

void PacerSetRefresh(FramePacer& pacer, int refreshHz) {
    pacer.periodNs = PeriodFor(refreshHz);
    pacer.timeline = false;
    pacer.checkCount = 0;
}

int64_t PacerWaitBeforePresent(FramePacer& pacer, int64_t now) {
    if (!pacer.pacing) {
        return 0;
    }
    int64_t period = pacer.periodNs;
    // The first paced present, or one after a stall of more than a second:
    // the timeline starts here.
    if (!pacer.timeline || now - pacer.lastDeadline > NsPerSecond) {
        pacer.timeline = true;
        pacer.lastDeadline = now;
        return 0;
    }
    int64_t deadline = pacer.lastDeadline + period;
    if (deadline < now) {
        // Missed: the next deadline on the timeline that is still ahead.
        deadline += (now - deadline + period - 1) / period * period;
    }
    pacer.lastDeadline = deadline;
    return deadline - now;
}

bool PacerPresented(FramePacer& pacer, int64_t now) {
    if (pacer.pacing) {
        return false;
    }
    if (pacer.checkCount == 0) {
        pacer.checkStart = now;
        pacer.checkCount = 1;
        return false;
    }
    ++pacer.checkCount;
    if (pacer.checkCount <= PacerCheckPresents) {
        return false;
    }
    // PacerCheckPresents intervals measured. With vsync they take at least
    // that many refresh periods (more when frames take longer); well under
    // that means the presents did not wait.
    int64_t elapsed = now - pacer.checkStart;
    pacer.checkCount = 0;
    if (elapsed * 4 < int64_t{PacerCheckPresents} * pacer.periodNs * 3) {
        pacer.pacing = true;
        pacer.timeline = false;
        return true;
    }
    return false;
}

int64_t MonotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepFor(int64_t ns) {
    if (ns > 0) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
    }
}
