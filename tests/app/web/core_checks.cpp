// The module's fast paths against the literal ones, for frames.test.mjs: the
// forms the page runs (WebAssembly's vectors, Emscripten's SSE2 headers) are
// compiled only here, so their proofs run here too.
//
//   core._CoreFramesStart();                 // (core_frames.cpp) Setup first
//   core._CoreChecksFramesDiffer(2000);      // -1: 2000 frames as the literal frame
//   core._CoreChecksTrianglesDiffer(1000000);  // -1: random triangles as the literal filler
//   core._CoreChecksTablesDiffer(20);        // -1: Draw2DFaces on random tables as the literal
//   walk core._CoreFramesRotationDiffers(20000);  // -1: the rotation as the literal one
//   core._CoreFramesRotationFollowsShape();  // -1: the rotation sees each change of the model
//   core._CoreFramesProjectionDiffers();     // 0: the projection as the literal formulas
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>

#include "base/extended.h"
#include "base/int16.h"
#include "base/screen.h"
#include "display/frame_buffer.h"
#include "driver/demo.h"
#include "motion/depth_order.h"
#include "motion/rotate_shape.h"
#include "render/draw_faces.h"
#include "render/face_pass.h"
#include "render/fast_gouraud.h"
#include "render/gouraud_shade.h"
#include "scene/scene_tables.h"
#include "tests/support/random_triangles.h"

namespace {

// Everything a frame leaves behind that a later stage or frame can see.
struct FrameState {
    uint8_t screen[ScreenBytes];
    Point3D rotated[MaxVertices];
    Point2D projected[MaxVertices];
    int16_t order[MaxVertices];
    Point2D face[3];
    uint8_t colours[3];
    float xAngle, yAngle;
    int16_t vertexCount, zValue;

    void Take() {
        std::memcpy(screen, HostScreen, ScreenBytes);
        std::memcpy(rotated, RotatedShape, sizeof rotated);
        std::memcpy(projected, Shape2D, sizeof projected);
        std::memcpy(order, DrawOrder, sizeof order);
        std::memcpy(face, Face2D, sizeof face);
        std::memcpy(colours, Colours, sizeof colours);
        xAngle = XAngle;
        yAngle = YAngle;
        vertexCount = VertexCount;
        zValue = ZValue;
    }
    bool Same(const FrameState& o) const {
        return std::memcmp(screen, o.screen, ScreenBytes) == 0 &&
               std::memcmp(rotated, o.rotated, sizeof rotated) == 0 &&
               std::memcmp(projected, o.projected, sizeof projected) == 0 &&
               std::memcmp(order, o.order, sizeof order) == 0 &&
               std::memcmp(face, o.face, sizeof face) == 0 &&
               std::memcmp(colours, o.colours, sizeof colours) == 0 &&
               std::memcmp(&xAngle, &o.xAngle, sizeof xAngle) == 0 &&
               std::memcmp(&yAngle, &o.yAngle, sizeof yAngle) == 0 &&
               vertexCount == o.vertexCount && zValue == o.zValue;
    }
};

FrameState fastState, literalState;
uint8_t literalSurface[ScreenBytes];

// The filler comparison's surfaces: the literal filler's and the demo's.
uint8_t literalFill[ScreenBytes], fastFill[ScreenBytes];

}  // namespace

extern "C" {

// The next count frames, each drawn as the demo draws it and as the literal
// frame (the rotation in the extended type, the insertion sort, the full
// clear and the literal filler, into a surface of its own) from the same
// state: the first frame (counted from here) whose screen or tables differ,
// or -1. The state goes on as the demo's frames leave it.
EMSCRIPTEN_KEEPALIVE int CoreChecksFramesDiffer(int count) {
    for (int f = 0; f < count; ++f) {
        const float xAngle = XAngle, yAngle = YAngle;
        int16_t order[MaxVertices];
        std::memcpy(order, DrawOrder, sizeof order);
        const Surface frameSurface = Segment;
        Segment = literalSurface;
        RotateShapeIn<Extended>();
        InsertionSortDrawOrder();
        ClearScreen();
        Draw2DFacesWithLiteralFiller();
        Flip64000(HostScreen, Segment);
        literalState.Take();

        Segment = frameSurface;
        XAngle = xAngle;
        YAngle = yAngle;
        std::memcpy(DrawOrder, order, sizeof order);
        DrawFrame();
        fastState.Take();
        if (!fastState.Same(literalState) ||
            std::memcmp(Segment, literalSurface, ScreenBytes) != 0) {
            return f;
        }
    }
    return -1;
}

// Draw2DFaces against the literal walk with the literal filler, drawn into a
// surface of its own, on tables the scene never makes: rounds times, for 7,
// 64, 250, 499 and 500 vertices and faces, random rotated vertices, faces
// with random corners and a shuffled order. The first round that differs in
// the pixels or the tables, or -1.
EMSCRIPTEN_KEEPALIVE int CoreChecksTablesDiffer(int rounds) {
    std::mt19937 random(23);
    const Surface frameSurface = Segment;
    for (int round = 0; round < rounds; ++round) {
        for (const int n : {7, 64, 250, 499, 500}) {
            Vertices = static_cast<int16_t>(n);
            for (int i = 0; i < n; ++i) {
                RotatedShape[i] = {static_cast<int16_t>(RandomPick(random, -100, 100)),
                                   static_cast<int16_t>(RandomPick(random, -100, 100)),
                                   static_cast<int16_t>(RandomPick(random, -200, 200))};
                for (int k = 0; k < 4; ++k) {
                    PolygonCoords[i][k] = static_cast<int16_t>(RandomPick(random, 0, n - 1));
                }
                DrawOrder[i] = static_cast<int16_t>(i);
            }
            std::shuffle(DrawOrder, DrawOrder + n, random);
            Segment = literalSurface;
            ClearScreen();
            Draw2DFacesWithLiteralFiller();
            literalState.Take();
            Segment = frameSurface;
            ClearScreen();
            Draw2DFaces();
            fastState.Take();
            if (!fastState.Same(literalState) ||
                std::memcmp(Segment, literalSurface, ScreenBytes) != 0) {
                return round;
            }
        }
    }
    return -1;
}

// count random triangles, the ones the native filler tests draw (the same
// generator, seed and choices), across the whole supported domain
// (corners anywhere in the frame, mostly small as in the scene, one in a
// hundred up to the frame's size; both windings; colours over the whole byte
// range; a share degenerate, on a border, or with colours close together),
// each filled by the demo's filler and by the literal one over the same
// surface, first filled with 0x00 and then with 0xFF around the triangle; every
// 4,096th the whole surfaces are compared. The first triangle that differs, or
// -1.
EMSCRIPTEN_KEEPALIVE int CoreChecksTrianglesDiffer(int count) {
    std::mt19937 random(1313);
    const Surface saved = Segment;
    std::memset(literalFill, 0, sizeof literalFill);
    std::memset(fastFill, 0, sizeof fastFill);
    for (int n = 0; n < count; ++n) {
        const Triangle drawn = RandomTriangle(random, n);
        FillTriangle t;
        for (int k = 0; k < 3; ++k) {
            t.corners[k] = drawn.corners[k];
            t.colours[k] = drawn.colours[k];
        }
        int left = 319, right = 0, top = 199, bottom = 0;
        for (const Point2D& c : t.corners) {
            left = c.x < left ? c.x : left;
            right = c.x > right ? c.x : right;
            top = c.y < top ? c.y : top;
            bottom = c.y > bottom ? c.y : bottom;
        }
        // The rows the triangle can touch, from 16 pixels left of it one row
        // above to 16 pixels right of it one row below, as one block.
        int first = ClampTo(top - 1, 0, 199) * ScreenWidth + ClampTo(left - 16, 0, 319);
        int end = ClampTo(bottom + 1, 0, 199) * ScreenWidth + ClampTo(right + 16, 0, 319) + 1;
        if (n % 4096 == 4095) {
            first = 0;
            end = ScreenBytes;
        }
        for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
            std::memset(literalFill + first, fill, static_cast<size_t>(end - first));
            std::memset(fastFill + first, fill, static_cast<size_t>(end - first));
            Segment = literalFill;
            GouraudShade(t.corners, t.colours);
            Segment = fastFill;
            FastGouraudShadeList(&t, 1);
            if (std::memcmp(literalFill + first, fastFill + first,
                            static_cast<size_t>(end - first)) != 0) {
                Segment = saved;
                return n;
            }
        }
    }
    Segment = saved;
    return -1;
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

// The rotation keeps the model in a form of its own, made again when Shape no
// longer matches the copy it was made from. Each coordinate of each vertex, in
// turn, is changed in one of its two bytes (by 64 or by 256, so that the
// rotated point moves) and the model rotated with and without that form: the
// first change the rotation does not follow, as vertex * 3 + coordinate, or
// -1. Shape and the angles are left as they were.
EMSCRIPTEN_KEEPALIVE int CoreFramesRotationFollowsShape() {
    static Point3D model[MaxVertices];
    static Point3D fast[MaxVertices];
    std::memcpy(model, Shape, sizeof model);
    const float x = XAngle, y = YAngle;
    int found = -1;
    RotateShape();
    for (int i = 0; i < Vertices && found < 0; ++i) {
        for (int k = 0; k < 3 && found < 0; ++k) {
            int16_t& c = k == 0 ? Shape[i].x : (k == 1 ? Shape[i].y : Shape[i].z);
            c = static_cast<int16_t>(c + ((i + k) % 2 == 0 ? 64 : 256));
            XAngle = x;
            YAngle = y;
            RotateShape();
            std::memcpy(fast, RotatedShape, sizeof fast);
            XAngle = x;
            YAngle = y;
            RotateShapeIn<Extended>();
            if (std::memcmp(fast, RotatedShape, sizeof fast) != 0) {
                found = i * 3 + k;
            }
            std::memcpy(Shape, model, sizeof model);
        }
    }
    XAngle = x;
    YAngle = y;
    return found;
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
}
