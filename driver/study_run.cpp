// study_run.cpp - the demo's loop with study mode's keys, a first frame and a number of frames.
#include "driver/study_run.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "display/frame_buffer.h"
#include "display/host.h"
#include "display/video_mode.h"
#include "driver/demo.h"
#include "study/frame_seek.h"
#include "study/overlay/overlay.h"
#include "study/study_frame.h"
#include "study/study_session.h"

namespace {

constexpr auto PausedNap = std::chrono::milliseconds(10);

// Shut-down when no key is waiting to be read: the run ended by --frames, or
// by a study key already read.
void EndWithoutKey() {
    // Shutdown without its HostReadKey: with no key waiting, that read would have nothing to take.
    ReleaseFrame();
    SetVideoMode(TextMode);
    HostStop();
}

int PlainRun(const RunChoice& choice) {
    // With frames at 3, the key test runs before each of three frames and not again after the
    // third; with 0 the loop is never entered. A negative count leaves the key as the way out.
    for (int64_t shown = 0; choice.frames < 0 || shown < choice.frames; ++shown) {
        if (!DemoPass()) {
            DemoEnd();
            return 0;
        }
    }
    EndWithoutKey();
    return 0;
}

// StudyShown.note points here for the whole run, so rewriting this text changes the note without
// setting the pointer again.
char note[160];

}  // namespace

void StudyBegin(StudyRunState* study, const RunChoice& choice) {
    *study = StudyRunState{};
    study->next = choice.start;
    StudyShown = StudyLook{};
    note[0] = '\0';
    StudyShown.note = note;
    RestartStudyRate();
}

bool StudyPass(StudyRunState* study, const RunChoice& choice, bool* idle) {
    StudySession& session = study->session;
    *idle = false;
    // Stops at the key that sets quit; keys queued behind it stay unread.
    while (!session.quit && HostKeyWaiting()) {
        StudyKey(&session, &StudyShown, HostReadKey());
    }
    if (session.quit) {
        return false;
    }
    // The request is cleared first, so one key press saves at most once, and it is dropped while
    // session.shown is negative. Setting lookChanged gets the note onto the screen even when
    // paused.
    if (session.save) {
        session.save = false;
        if (session.shown >= 0) {
            if (choice.save == nullptr) {
                std::snprintf(note, sizeof note, "this build cannot save frames");
            } else {
                choice.save(session.shown, note, sizeof note);
            }
            session.lookChanged = true;
        }
    }
    int64_t frame = -1;
    // A seek goes ahead of the pause test, so a paused run still draws the frame asked for.
    if (session.seekTo >= 0) {
        frame = session.seekTo;
        session.seekTo = -1;
        // The tables already stand before study->next. After frame 41 is drawn next is 42: going
        // to 42 needs no seek, going back to 41 does.
        if (frame != study->next) {
            SeekFrame(frame);
        }
        RestartStudyRate();
    } else if (!session.paused) {
        frame = study->next;
    }
    if (frame >= 0) {
        DrawStudyFrame(frame);
        session.shown = frame;
        session.lookChanged = false;
        study->next = frame + 1;
        // With frames at 100, the hundredth frame makes this 100 < 100 and ends the run. Showing
        // the same frame again does not count.
        return choice.frames < 0 || ++study->shown < choice.frames;
    }
    if (session.lookChanged) {
        session.lookChanged = false;
        ShowStudyFrameAgain();
    } else {
        *idle = true;
    }
    return true;
}

void StudyEnd() {
    EndWithoutKey();
}

namespace {

void StudyRun(const RunChoice& choice) {
    StudyRunState study;
    StudyBegin(&study, choice);
    bool idle = false;
    while (StudyPass(&study, choice, &idle)) {
        if (idle) {
            std::this_thread::sleep_for(PausedNap);
        }
    }
}

}  // namespace

int RunDemo(const RunChoice& choice) {
    if (!choice.study && choice.start == 0 && choice.frames < 0) {
        return DemoMain();
    }
    if (!DemoStart()) {
        return 1;
    }
    ForgetCheckpoints();
    // Has to follow DemoStart, whose Setup builds the tables, and precede the run: StudyBegin sets
    // next to choice.start on the assumption that the tables stand there.
    SeekFrame(choice.start);
    if (!choice.study) {
        return PlainRun(choice);
    }
    StudyRun(choice);
    StudyEnd();
    return 0;
}
