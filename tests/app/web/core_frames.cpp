// The core's frames in WebAssembly, for frames.test.mjs: the demo drawn on the
// headless host inside the module, each frame read from the module's memory.
//
//   const core = await createCoreFrames();
//   core._CoreFramesStart();              // Setup: 1 when it succeeded
//   core._CoreFramesDraw(11);             // frames 0 .. 10 drawn
//   core.HEAPU8.subarray(core._CoreFramesScreen(), ... + 64000)   // frame 10
//   core._CoreFramesRotationDiffers(5000);   // -1: the next 5000 frames' rotations
//                                           // equal the literal extended ones
#include <emscripten/emscripten.h>

#include <cstring>

#include "base/extended.h"
#include "base/screen.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "motion/rotate_shape.h"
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

// The rotation the demo runs against the literal one in the extended type, over
// the next count frames' angles: the first frame (counted from here) whose
// RotatedShape differs, or -1. The angles end count frames on.
EMSCRIPTEN_KEEPALIVE int CoreFramesRotationDiffers(int count) {
    static Point3D fast[MaxVertices];
    for (int f = 0; f < count; ++f) {
        const float x = XAngle, y = YAngle;
        RotateShape();
        std::memcpy(fast, RotatedShape, sizeof fast);
        XAngle = x;
        YAngle = y;
        RotateShapeIn<Extended>();
        if (std::memcmp(fast, RotatedShape, sizeof fast) != 0) {
            return f;
        }
    }
    return -1;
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
