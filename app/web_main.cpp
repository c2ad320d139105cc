// The demo as a web page. The browser owns the loop, so the run is the one of
// DemoMain cut at its passes: start, then one pass (the key test, then one
// frame) per animation frame, the browser's display refresh, until a key is
// waiting; then the shut-down.
//
// With ?frame=N in the address the page draws frames 0 to N as fast as it can,
// a few milliseconds' worth per animation frame so that it stays responsive,
// showing only the newest frame after each batch; then it holds frame N. It
// still makes the key test on every animation frame, and a key ends the demo as
// it does when the picture moves.
//
// Study mode: with pause, overlay=... or hud in the address as well
// (?frame=N&pause&overlay=edges,culled&hud), or once a control of the page's
// study strip is used, the page runs study mode a pass per animation frame
// (driver/study_run.h): frame N is reached by the seek, every key is a study
// key, and after every pass the page is told the frame on screen and what is
// switched on, which it keeps in the address.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>

#include "display/host.h"
#include "driver/demo.h"
#include "driver/study_run.h"
#include "hosts/web/web_host.h"
#include "study/frame_seek.h"
#include "study/overlay/overlay.h"

// The page side, in web_page.js. WebPageFrameToHold gives -1 for the live demo,
// else the frame to hold; -2 when the address names no frame (the page has
// said so).
EM_JS(int, WebPageFrameToHold, (), { return TrefoilPage.frameToHold(); });
EM_JS(void, WebPageHeld, (int frame), { TrefoilPage.held(frame); });
EM_JS(void, WebPageFailed, (), { TrefoilPage.failed(); });
// The study part of the address: -1 for none, else bit 0 pause, bit 1 hud,
// bits 2.. the overlays.
EM_JS(int, WebPageStudyRequest, (), { return TrefoilPage.studyRequest(); });
EM_JS(void, WebPageStudyState, (double frame, int paused, int overlays, int hud),
      { TrefoilPage.studyState(frame, paused, overlays, hud); });
EM_JS(void, WebPageSave, (double frame), { TrefoilPage.save(frame); });

namespace {

// Work per animation frame while drawing ahead, out of the 16.7 ms of a 60 Hz
// display.
constexpr double BatchMilliseconds = 10;

int frameToHold = -1;
long long framesDrawn = 0;

bool studying = false;
StudyRunState study;
RunChoice choice;

// s on the page: the frame on the page's 320x200 canvas, downloaded.
bool Save(int64_t n, char* note, size_t size) {
    WebPageSave(static_cast<double>(n));
    std::snprintf(note, size, "saved trefoil-%06lld.png", static_cast<long long>(n));
    return true;
}

void ReportStudy() {
    const StudySession& s = study.session;
    WebPageStudyState(static_cast<double>(s.shown), s.paused ? 1 : 0,
                      static_cast<int>(StudyShown.overlays), StudyShown.hud ? 1 : 0);
}

void BeginStudy(int64_t next, bool paused) {
    choice = RunChoice{};
    choice.study = true;
    choice.start = next;
    choice.save = Save;
    StudyBegin(&study, choice);
    study.session.paused = paused;
    StudyShown.paused = paused;
    studying = true;
    WebHostPresentEachCopy(true);
}

EM_BOOL Studying(double, void*) {
    bool idle = false;
    if (!StudyPass(&study, choice, &idle)) {
        StudyEnd();
        return EM_FALSE;
    }
    if (!idle) {
        ReportStudy();
    }
    return EM_TRUE;
}

EM_BOOL Live(double time, void* data) {
    if (studying) {
        return Studying(time, data);
    }
    if (!DemoPass()) {
        DemoEnd();
        return EM_FALSE;
    }
    ++framesDrawn;
    return EM_TRUE;
}

EM_BOOL Holding(double time, void* data) {
    if (studying) {
        return Studying(time, data);
    }
    if (framesDrawn > frameToHold) {
        // Frame N is on show: only the key test remains.
        if (HostKeyWaiting()) {
            DemoEnd();
            return EM_FALSE;
        }
        return EM_TRUE;
    }
    const double until = emscripten_get_now() + BatchMilliseconds;
    do {
        if (!DemoPass()) {
            DemoEnd();
            return EM_FALSE;
        }
        ++framesDrawn;
    } while (framesDrawn <= frameToHold && emscripten_get_now() < until);
    WebHostPresent();
    if (framesDrawn > frameToHold) {
        WebPageHeld(frameToHold);
    }
    return EM_TRUE;
}

}  // namespace

// A control of the study strip: its key, as the keyboard would give it, or -1
// for none. The first one turns study mode on, paused at the frame the demo is at.
extern "C" EMSCRIPTEN_KEEPALIVE void TrefoilStudyKey(int character) {
    if (!studying) {
        // The tables hold the state before frame framesDrawn; the frame on
        // screen is drawn again the study's way, so that its overlays can be.
        BeginStudy(framesDrawn, true);
        study.session.shown = framesDrawn > 0 ? framesDrawn - 1 : 0;
        study.session.seekTo = study.session.shown;
    }
    if (character >= 0) {  // -1: only study mode's start
        StudyKey(&study.session, &StudyShown, character);
    }
}

int main() {
    frameToHold = WebPageFrameToHold();
    if (frameToHold == -2) {
        return 2;
    }
    const int request = WebPageStudyRequest();
    UseHost(WebHost);
    if (!DemoStart()) {
        WebPageFailed();
        return 1;
    }
    if (request >= 0) {
        const int64_t first = frameToHold >= 0 ? frameToHold : 0;
        ForgetCheckpoints();
        SeekFrame(first > MaxStudyFrame ? MaxStudyFrame : first);
        BeginStudy(first > MaxStudyFrame ? MaxStudyFrame : first, false);
        StudyShown.hud = (request & 2) != 0;
        StudyShown.overlays = static_cast<unsigned>(request >> 2);
        // The first frame is drawn, then held when the address says pause.
        study.session.seekTo = study.next;
        study.session.paused = (request & 1) != 0;
        StudyShown.paused = study.session.paused;
        emscripten_request_animation_frame_loop(Studying, nullptr);
    } else if (frameToHold < 0) {
        emscripten_request_animation_frame_loop(Live, nullptr);
    } else {
        WebHostPresentEachCopy(false);
        emscripten_request_animation_frame_loop(Holding, nullptr);
    }
    return 0;
}
