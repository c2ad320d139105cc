// stop_signals.h - the signals that stop a run, held back while temporary
// files exist and taken between frames.
//
//   StopSignals held;
//   HoldStopSignals(&held);
//   for each frame: if (int signal = TakeStopSignal(&held)) { clean up; ... }
//   ReleaseStopSignals(&held);
//   ...
//   DieBySignal(signal);   // in main, once everything is cleaned up
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are blocked, so none can land between
// the creation of a temporary file and the moment it is known; the run polls
// for them (without waiting) and, on one, removes its temporaries and ends
// the way the signal would have ended it. A signal that was ignored when the
// program started (nohup, a background job of a non-interactive shell) or
// that the caller had blocked stays as it was: it is neither held nor taken.
#pragma once

#include <signal.h>

struct StopSignals {
    sigset_t held;      // the signals blocked here
    sigset_t previous;  // the mask before
    bool holding = false;
};

void HoldStopSignals(StopSignals* signals);
// A held signal that has arrived, consumed, or 0.
int TakeStopSignal(StopSignals* signals);
// Restores the mask; a held signal still pending then takes its usual effect.
void ReleaseStopSignals(StopSignals* signals);

// Ends the process by signal with its default action (exit status 128 + n
// to a shell), as if it had never been caught.
[[noreturn]] void DieBySignal(int signal);
