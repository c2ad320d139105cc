// callback_pacer.h - presents paced by the compositor's frame callbacks, and
// by the host's own refresh deadlines while the compositor sends none.
//
//   CallbackPacer pacer = NewCallbackPacer(refreshHz);
//   per frame, with a frame callback outstanding:
//     int64_t until = CallbackWaitUntil(pacer, nowNs);  // wait for the callback until then
//     CallbackWaited(pacer, arrived, nowNs);            // whether it came
//   then present, ask for the next callback, and CallbackPresented(pacer, nowNs).
//
// A Wayland compositor tells a client when to draw its next frame: it answers
// a frame callback requested with the last commit once that commit has been
// shown and a new frame would be shown at the next refresh. Presenting when
// the callback comes keeps the demo at the display's refresh, with no vsync
// and no timer of the host's own.
//
// A compositor may also stop answering: while the window is hidden (another
// workspace, minimised, covered whole) it draws nothing and sends no
// callbacks. The demo's rotation advances by frames, so it should not stop
// with them, nor spin: a callback that has not come within SilentPeriods
// refresh periods of the last present counts as missed, and from then on the
// host presents on a timeline of its own, one refresh period apart
// (frame_pacer.h), still taking a callback that comes earlier, until one
// comes again. Only one callback is outstanding at a time, so a hidden window
// piles up none.
//
// Times are in nanoseconds on a steady clock; the pacer never reads a clock.
#pragma once

#include <cstdint>

#include "hosts/kit/frame_pacer.h"

// A callback later than this many refresh periods after the last present is
// missed: the compositor is taken to have stopped drawing the window.
inline constexpr int SilentPeriods = 2;

struct CallbackPacer {
    FramePacer timeline;  // the host's deadlines, used while the compositor is silent
    bool silent;          // the last callback did not come in time
    bool presented;       // a present has been made
    int64_t lastPresent;  // when
};

// refreshHz 0 or less: unknown, FallbackRefreshHz is taken.
CallbackPacer NewCallbackPacer(int refreshHz);

// A new refresh rate (the window moved to another display).
void CallbackSetRefresh(CallbackPacer& pacer, int refreshHz);

// Until when to wait for the outstanding frame callback, from now.
int64_t CallbackWaitUntil(CallbackPacer& pacer, int64_t now);

// The wait ended at now, with the callback (arrived) or without it.
void CallbackWaited(CallbackPacer& pacer, bool arrived, int64_t now);

// A present was made at now.
void CallbackPresented(CallbackPacer& pacer, int64_t now);
