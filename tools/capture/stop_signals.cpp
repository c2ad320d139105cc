// The signals that end a run: held back while temporary files exist and taken between
// frames, or (those a fault raises) caught to remove the temporaries first.
#include "tools/capture/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

// (On Windows only the few signals its C runtime has.)
constexpr int HeldNumbers[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGABRT,
#ifndef _WIN32
    SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT,
#endif
};
constexpr int CaughtNumbers[] = {
    SIGSEGV, SIGFPE,  SIGILL, SIGABRT,
#ifndef _WIN32
    SIGBUS,  SIGTRAP, SIGSYS,
#endif
};
constexpr int CaughtCount = sizeof CaughtNumbers / sizeof CaughtNumbers[0];
static_assert(CaughtCount <= CaughtSignalCount);

std::atomic<void (*)()> cleanupOnFault{nullptr};

bool Ignored(int signal) {
    struct sigaction action;
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// From here to the end of OnFault: only async-signal-safe calls.
void OnFault(int signal) {
    const int savedErrno = errno;
    if (void (*cleanup)() = cleanupOnFault.exchange(nullptr)) {
        cleanup();
    }
    // Raised again with the default action: blocked while this handler runs,
    // it takes effect as the handler returns (a fault, in any case, comes
    // again on the instruction that raised it).
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
    errno = savedErrno;
}

}  // namespace

bool EndsTheProcess(int signal) {
#ifdef SIGRTMIN
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
        return true;
    }
#endif
    for (int number : HeldNumbers) {
        if (number == signal) {
            return true;
        }
    }
    for (int number : CaughtNumbers) {
        if (number == signal) {
            return true;
        }
    }
    return false;
}

void HoldStopSignals(StopSignals* signals, void (*cleanup)()) {
    sigemptyset(&signals->held);
    sigset_t blocked;
    sigprocmask(SIG_SETMASK, nullptr, &blocked);
    auto hold = [&](int signal) {
        if (!Ignored(signal) && !sigismember(&blocked, signal)) {
            sigaddset(&signals->held, signal);
        }
    };
    for (int signal : HeldNumbers) {
        hold(signal);
    }
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        hold(signal);
    }
#endif
    cleanupOnFault.store(cleanup);
    for (int i = 0; i < CaughtCount; ++i) {
        const int signal = CaughtNumbers[i];
        signals->caught[i] = !Ignored(signal) && !sigismember(&blocked, signal);
        if (signals->caught[i]) {
            struct sigaction action = {};
            action.sa_handler = OnFault;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, &signals->before[i]);
        }
    }
    sigprocmask(SIG_BLOCK, &signals->held, &signals->previous);
    signals->holding = true;
}

int TakeStopSignal(StopSignals* signals) {
    if (!signals->holding) {
        return 0;
    }
    const timespec now = {0, 0};
    int signal = sigtimedwait(&signals->held, nullptr, &now);
    return signal > 0 ? signal : 0;
}

void ReleaseStopSignals(StopSignals* signals) {
    if (signals->holding) {
        cleanupOnFault.store(nullptr);
        for (int i = 0; i < CaughtCount; ++i) {
            if (signals->caught[i]) {
                sigaction(CaughtNumbers[i], &signals->before[i], nullptr);
                signals->caught[i] = false;
            }
        }
        sigprocmask(SIG_SETMASK, &signals->previous, nullptr);
        signals->holding = false;
    }
}

void DieBySignal(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    raise(signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    // Only reached if the signal's default action does not end the process.
    _exit(128 + signal);
}
