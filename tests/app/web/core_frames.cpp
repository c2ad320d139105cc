// The core's frames in WebAssembly, for frames.test.mjs: the demo drawn on the
// headless host inside the module, each frame read from the module's memory.
//
//   const core = await createCoreFrames();
//   core._CoreFramesStart();              // Setup: 1 when it succeeded
//   core._CoreFramesDraw(11);             // frames 0 .. 10 drawn
//   core.HEAPU8.subarray(core._CoreFramesScreen(), ... + 64000)   // frame 10
//
// The checks of its fast paths against the literal ones are in core_checks.cpp.
#include <emscripten/emscripten.h>

#include "base/extended.h"
#include "base/screen.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "scene/scene_tables.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE int CoreFramesStart() {
    ResetSceneTables();
    HeadlessReset();
    return Setup() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void CoreFramesDraw(int count) {
    for (int i = 0; i < count; ++i) {
        DrawFrame();
    }
}

// The 64,000 colour indices on the screen.
EMSCRIPTEN_KEEPALIVE const uint8_t* CoreFramesScreen() {
    return HostScreen;
}

// 256 x (red, green, blue), 6-bit.
EMSCRIPTEN_KEEPALIVE const uint8_t* CoreFramesPalette() {
    return HeadlessPalette();
}

// 1 when the extended format is the software one.
EMSCRIPTEN_KEEPALIVE int CoreFramesSoftExtended() {
    return ExtendedIsSoftware ? 1 : 0;
}
}
