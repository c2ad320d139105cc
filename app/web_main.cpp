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
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "display/host.h"
#include "driver/demo.h"
#include "hosts/web/web_host.h"

// The page side, in web_page.js. WebPageFrameToHold gives -1 for the live demo,
// else the frame to hold; -2 when the address names no frame (the page has
// said so).
EM_JS(int, WebPageFrameToHold, (), { return TrefoilPage.frameToHold(); });
EM_JS(void, WebPageHeld, (int frame), { TrefoilPage.held(frame); });
EM_JS(void, WebPageFailed, (), { TrefoilPage.failed(); });

namespace {

// Work per animation frame while drawing ahead, out of the 16.7 ms of a 60 Hz
// display.
constexpr double BatchMilliseconds = 10;

int frameToHold = -1;
long long framesDrawn = 0;

EM_BOOL Live(double, void*) {
    if (!DemoPass()) {
        DemoEnd();
        return EM_FALSE;
    }
    return EM_TRUE;
}

EM_BOOL Holding(double, void*) {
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

int main() {
    frameToHold = WebPageFrameToHold();
    if (frameToHold == -2) {
        return 2;
    }
    UseHost(WebHost);
    if (!DemoStart()) {
        WebPageFailed();
        return 1;
    }
    if (frameToHold < 0) {
        emscripten_request_animation_frame_loop(Live, nullptr);
    } else {
        WebHostPresentEachCopy(false);
        emscripten_request_animation_frame_loop(Holding, nullptr);
    }
    return 0;
}
