// frame_pacer.h - keeps presents to the display's refresh when vsync does not.
//
//   FramePacer pacer = NewFramePacer(refreshHz, vsyncClaimed);
//   per frame:
//     int64_t wait = PacerWaitBeforePresent(pacer, nowNs);  // sleep that long, then present
//     if (PacerPresented(pacer, nowNs)) { /* vsync was not honoured: turn it off */ }
//
// The picture is presented once per copy of the frame, at the display's
// refresh, as the VGA scanned out its memory. With vsync the present itself
// waits for the refresh, and the pacer adds nothing. Without it (a renderer
// that offers none, or one that claims it but does not wait, as some software
// and off-screen renderers do) the pacer keeps a timeline of refresh
// deadlines, one refresh period apart, and each present waits for the first
// deadline after the previous present's that has not passed yet. A frame that
// misses its deadline is presented at the next one, as with vsync; after a
// long stall the timeline starts afresh.
//
// Whether a claimed vsync is honoured is measured, not trusted: if a run of
// presents comes in clearly faster than the refresh rate, the pacer takes
// over for the rest of the run.
//
// Times are in nanoseconds on a steady clock; the pacer never reads a clock.
// Hosts read it with MonotonicNow() and wait with SleepFor().
#pragma once

#include <cstdint>

// The refresh rate assumed when the display does not report one.
inline constexpr int FallbackRefreshHz = 60;
// Presents measured at a time when checking a claimed vsync.
inline constexpr int PacerCheckPresents = 30;

struct FramePacer {
    int64_t periodNs;      // one refresh
    bool pacing;           // deadlines are kept here, not by the renderer
    bool timeline;         // a timeline of deadlines has been started
    int64_t lastDeadline;  // the deadline of the latest paced present
    int64_t checkStart;    // when the current run of measured presents began
    int checkCount;        // presents measured in the current run
};

// refreshHz 0 or less: unknown, FallbackRefreshHz is taken.
FramePacer NewFramePacer(int refreshHz, bool vsyncClaimed);

// A new refresh rate (the window moved to another display).
void PacerSetRefresh(FramePacer& pacer, int refreshHz);

// How long to wait before presenting at now; 0 when the renderer paces.
int64_t PacerWaitBeforePresent(FramePacer& pacer, int64_t now);

// Records a present that ended at now. Returns true once, at the moment the
// pacer finds that a claimed vsync is not honoured and takes over.
bool PacerPresented(FramePacer& pacer, int64_t now);

// Nanoseconds on the steady clock the hosts pace by.
int64_t MonotonicNow();

// Sleeps for ns nanoseconds (nothing for 0 or less), however often a signal
// interrupts the sleep.
void SleepFor(int64_t ns);
