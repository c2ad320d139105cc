// study_session.cpp - the key table of study mode.
#include "study/study_session.h"

namespace {

constexpr int Enter = 13;
constexpr int Escape = 27;
constexpr int Backspace = 8;
constexpr int MaxTypedDigits = 7;  // MaxStudyFrame has seven

void ScanKey(StudySession* s, int code) {
    switch (code) {
        case ScanHome:
            s->seekTo = 0;
            break;
        case ScanRight:
        case ScanLeft:
        case ScanPageDown:
        case ScanPageUp:
            // Steps are ignored while playing and before a first frame is shown, when shown is
            // still -1 and there is nothing to count from.
            if (s->paused && s->shown >= 0) {
                const int64_t delta = code == ScanRight      ? 1
                                      : code == ScanLeft     ? -1
                                      : code == ScanPageDown ? 10
                                                             : -10;
                // The step counts from the frame on screen, not from a pending seekTo: two Right
                // keys read before the next draw both ask for shown + 1.
                s->seekTo = StudyStep(*s, delta);
            }
            break;
        default:
            break;
    }
}

void TypedKey(StudySession* s, int c) {
    if (c >= '0' && c <= '9') {
        // Leading zeros use up digits too, so 0000012 fills the limit and means 12; further digits
        // are dropped.
        if (s->digits < MaxTypedDigits) {
            s->typed = s->typed * 10 + (c - '0');
            ++s->digits;
        }
    } else if (c == Backspace) {
        s->typed /= 10;
        s->digits = s->digits > 0 ? s->digits - 1 : 0;
    } else if (c == Enter) {
        // Enter straight after g only leaves typing and asks for no frame.
        if (s->digits > 0) {
            s->seekTo = s->typed;
        }
        s->typing = false;
    } else if (c == Escape) {
        s->typing = false;
    }
}

}  // namespace

int64_t StudyStep(const StudySession& session, int64_t delta) {
    const int64_t to = session.shown + delta;
    // From frame 4, a step of -10 gives -6 and is held at 0.
    return to < 0 ? 0 : to > MaxStudyFrame ? MaxStudyFrame : to;
}

void StudyKey(StudySession* s, StudyLook* look, int c) {
    if (c < 0) {
        s->quit = true;  // the run ends without a key
        return;
    }
    // This comes before the typing and letter tests because scan codes overlap with letters:
    // PgDn's 0x51 is also 'Q' and would quit, Home's 0x47 is also 'G'.
    if (s->scanCode) {
        s->scanCode = false;
        ScanKey(s, c);
        return;
    }
    if (c == 0) {
        s->scanCode = true;
        return;
    }
    // While a number is typed, 1 to 5 are digits rather than overlay switches, and Esc drops the
    // number instead of quitting.
    if (s->typing) {
        TypedKey(s, c);
        return;
    }
    switch (c) {
        case ' ':
            s->paused = !s->paused;
            // The session's flag decides whether steps work, the look's copy is what gets drawn;
            // both must change together.
            look->paused = s->paused;
            s->lookChanged = true;
            break;
        case 'g':
        case 'G':
            s->typing = true;
            s->typed = 0;
            s->digits = 0;
            break;
        case 'h':
        case 'H':
            look->hud = !look->hud;
            s->lookChanged = true;
            break;
        case 's':
        case 'S':
            s->save = true;
            break;
        case 'q':
        case 'Q':
        case Escape:
            s->quit = true;
            break;
        default:
            if (c >= '1' && c < '1' + StudyOverlayCount) {
                // Key '3' flips 1 << 2, OverlayOrder, so the key order must match the bit order of
                // StudyOverlay.
                look->overlays ^= 1u << (c - '1');
                s->lookChanged = true;
            }
            break;
    }
}
