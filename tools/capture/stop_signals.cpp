// The signals that stop a run: held back while temporary files exist, taken between frames.
#include "tools/capture/stop_signals.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int StopSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

bool Ignored(int signal) {
    struct sigaction action;
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

void HoldStopSignals(StopSignals* signals) {
    sigemptyset(&signals->held);
    sigset_t blocked;
    sigprocmask(SIG_SETMASK, nullptr, &blocked);
    for (int signal : StopSignalNumbers) {
        if (!Ignored(signal) && !sigismember(&blocked, signal)) {
            sigaddset(&signals->held, signal);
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
