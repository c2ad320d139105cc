// Paces presents by the compositor's frame callbacks, with deadlines of the
// host's own while the compositor sends none.
#include "hosts/wayland/callback_pacer.h"

CallbackPacer NewCallbackPacer(int refreshHz) {
    CallbackPacer pacer{};
    pacer.timeline = NewFramePacer(refreshHz, false);
    return pacer;
}

void CallbackSetRefresh(CallbackPacer& pacer, int refreshHz) {
    // While silent, the host's timeline starts afresh at the next present.
    PacerSetRefresh(pacer.timeline, refreshHz);
}

int64_t CallbackWaitUntil(CallbackPacer& pacer, int64_t now) {
    if (!pacer.presented) {
        return now;
    }
    if (pacer.silent) {
        return now + PacerWaitBeforePresent(pacer.timeline, now);
    }
    return pacer.lastPresent + SilentPeriods * pacer.timeline.periodNs;
}

void CallbackWaited(CallbackPacer& pacer, bool arrived, int64_t now) {
    if (arrived) {
        pacer.silent = false;
        return;
    }
    if (!pacer.silent) {
        // The compositor has gone quiet: the host's timeline starts with the
        // present about to be made.
        pacer.silent = true;
        pacer.timeline.timeline = true;
        pacer.timeline.lastDeadline = now;
    }
}

void CallbackPresented(CallbackPacer& pacer, int64_t now) {
    pacer.presented = true;
    pacer.lastPresent = now;
}
