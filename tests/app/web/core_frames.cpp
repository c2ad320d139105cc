// The core's frames in WebAssembly, for frames.test.mjs: the demo drawn on the
// headless host inside the module, each frame read from the module's memory.
//
//   const core = await createCoreFrames();
//   core._CoreFramesStart();              // Setup: 1 when it succeeded
//   core._CoreFramesDraw(11);             // frames 0 .. 10 drawn
//   core.HEAPU8.subarray(core._CoreFramesScreen(), ... + 64000)   // frame 10
//   core._CoreFramesRotationDiffers(5000);   // -1: the next 5000 frames' rotations
//                                           // equal the literal extended ones
//   core._CoreFramesProjectionDiffers();     // 0: the vector projection is the literal one
#include <emscripten/emscripten.h>

#include <cstring>

#include "base/extended.h"
#include "base/int16.h"
#include "base/screen.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "motion/rotate_shape.h"
#include "render/draw_faces.h"
#include "render/face_pass.h"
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

// The projection pass with WebAssembly's vectors against the literal formulas
// of Draw2DFaces and DepthColour: every 16-bit z (but those whose divisor is 0)
// in 64 sweeps, each vertex with x and y from a fixed random sequence, 497 to
// 500 vertices a call. Returns how many vertices differ in Shape2D, the depth
// colour or ZValue; -1 when the vector pass declines a set without a divisor
// of 0, or takes one with it.
EMSCRIPTEN_KEEPALIVE int CoreFramesProjectionDiffers() {
    static uint8_t colours[MaxVertices + 8];
    uint32_t seed = 2024;
    int differ = 0;
    int calls = 0;
    for (int sweep = 0; sweep < 64; ++sweep) {
        for (int first = -32768; first <= 32767; first += MaxVertices) {
            const int n = MaxVertices - calls++ % 4;
            for (int i = 0; i < n; ++i) {
                seed = seed * 1103515245u + 12345u;
                int16_t z = static_cast<int16_t>(first + i);
                if (Sar16(Add16(z, 550), 2) == 0) {
                    z = 0;
                }
                RotatedShape[i] = {static_cast<int16_t>(seed >> 16), static_cast<int16_t>(seed), z};
            }
            Vertices = static_cast<int16_t>(n);
            if (!ProjectVerticesSimd128(colours)) {
                return -1;
            }
            for (int i = 0; i < n; ++i) {
                const Point3D r = RotatedShape[i];
                const int16_t zValue = Sar16(Add16(r.z, 550), 2);
                const int16_t x = Add16(160, Div16(Shl16(r.x, 7), zValue));
                const int16_t y = Add16(100, Div16(Shl16(r.y, 7), zValue));
                if (Shape2D[i].x != x || Shape2D[i].y != y || colours[i] != DepthColour(r.z)) {
                    ++differ;
                }
            }
            if (ZValue != Sar16(Add16(RotatedShape[n - 1].z, 550), 2)) {
                ++differ;
            }
        }
    }
    // A divisor of 0, which the literal projection cannot divide by either.
    RotatedShape[MaxVertices - 3].z = -550;
    Vertices = MaxVertices;
    if (ProjectVerticesSimd128(colours)) {
        return -1;
    }
    return differ;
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
