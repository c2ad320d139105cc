// stop_signals.h - the signals that end a run, held back while temporary
// files exist and taken between frames.
//
//   StopSignals held;
//   HoldStopSignals(&held, RemoveTemporaries);   // RemoveTemporaries: see below
//   for each frame: if (int signal = TakeStopSignal(&held)) { clean up; ... }
//   ReleaseStopSignals(&held);
//   ...
//   DieBySignal(signal);   // in main, once everything is cleaned up
//
// Every signal whose default action ends the process is covered, in one of
// two ways:
//   - Held: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
//     SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT,
//     SIGABRT and the real-time signals are blocked, so none can land between
//     the creation of a temporary file and the moment it is known; the run
//     polls for them (without waiting) and, on one, removes its temporaries
//     and ends the way the signal would have ended it. A write that fails
//     for one of them (standard error a pipe whose reader has gone: EPIPE; a
//     file over the size limit: EFBIG) fails as a write.
//   - Caught: SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGSYS, which a
//     fault raises and which cannot be held back, and SIGABRT, which abort()
//     raises whatever the mask: a handler calls the cleanup given (it must
//     be async-signal-safe: it removes the temporaries it can name) and then
//     the signal takes its default action.
// A signal that was ignored when the program started (nohup, a background job
// of a non-interactive shell) or that the caller had blocked stays as it was:
// it is neither held, caught nor taken.
#pragma once

#include <signal.h>

inline constexpr int CaughtSignalCount = 7;

struct StopSignals {
    sigset_t held;      // the signals blocked here
    sigset_t previous;  // the mask before
    bool holding = false;
    struct sigaction before[CaughtSignalCount];  // the caught signals' handlers before
    bool caught[CaughtSignalCount] = {};
};

// cleanup, if not null, is called from the handler of a caught signal.
void HoldStopSignals(StopSignals* signals, void (*cleanup)() = nullptr);
// A held signal that has arrived, consumed, or 0.
int TakeStopSignal(StopSignals* signals);
// Restores the mask and the handlers; a held signal still pending then takes
// its usual effect.
void ReleaseStopSignals(StopSignals* signals);

// Whether a signal's default action ends the process (the two sets above).
bool EndsTheProcess(int signal);

// Ends the process by signal with its default action (exit status 128 + n
// to a shell), as if it had never been caught.
[[noreturn]] void DieBySignal(int signal);
