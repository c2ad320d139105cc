// The module's fast paths against the literal ones, for frames.test.mjs: the
// forms the page runs (WebAssembly's vectors, Emscripten's SSE2 headers) are
// compiled only here, so their proofs run here too.
//
//   core._CoreFramesStart();                 // (core_frames.cpp) Setup first
//   core._CoreChecksFramesDiffer(2000);      // -1: 2000 frames as the literal frame
//   core._CoreChecksTrianglesDiffer(1000000);  // -1: random triangles as the literal filler
//   core._CoreChecksTablesDiffer(20);        // -1: Draw2DFaces as the literal walk, random tables
//   core._CoreChecksCornersPastVertices(20);  // -1: the same with corners past Vertices
//   core._CoreChecksSortDiffers(20);         // -1: the depth order as the insertion sort's
//   core._CoreFramesRotationDiffers(20000);  // -1: the rotation as the literal one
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

// Draw2DFaces with the literal walk and filler into literalSurface, then as
// the demo draws them into frameSurface, on the tables as they stand: whether
// the pixels and the tables agree. Segment is frameSurface afterwards.
bool FacesDrawnAlike(Surface frameSurface) {
    Segment = literalSurface;
    ClearScreen();
    Draw2DFacesWithLiteralFiller();
    literalState.Take();
    Segment = frameSurface;
    ClearScreen();
    Draw2DFaces();
    fastState.Take();
    return fastState.Same(literalState) && std::memcmp(Segment, literalSurface, ScreenBytes) == 0;
}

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
            if (!FacesDrawnAlike(frameSurface)) {
                return round;
            }
        }
    }
    return -1;
}

// Draw2DFaces against the literal walk where faces have corners at or past
// Vertices: the tables are left by a frame of 500 random vertices, then
// Vertices drops to 250, 251, 253 or 499 and the x and y of the vertices past
// it, and their points in Shape2D, change (their depths do not, so their
// colours stay the ones the frame of 500 found). The literal walk reads those
// vertices from the tables as they are now. The first round that differs in
// the pixels or the tables, or -1.
EMSCRIPTEN_KEEPALIVE int CoreChecksCornersPastVertices(int rounds) {
    std::mt19937 random(29);
    const Surface frameSurface = Segment;
    for (int round = 0; round < rounds; ++round) {
        for (const int n : {250, 251, 253, 499}) {
            Vertices = MaxVertices;
            for (int i = 0; i < MaxVertices; ++i) {
                RotatedShape[i] = {static_cast<int16_t>(RandomPick(random, -100, 100)),
                                   static_cast<int16_t>(RandomPick(random, -100, 100)),
                                   static_cast<int16_t>(RandomPick(random, -200, 200))};
                for (int k = 0; k < 4; ++k) {
                    PolygonCoords[i][k] =
                        static_cast<int16_t>(RandomPick(random, 0, MaxVertices - 1));
                }
                DrawOrder[i] = static_cast<int16_t>(i);
            }
            Segment = frameSurface;
            ClearScreen();
            Draw2DFaces();
            Vertices = static_cast<int16_t>(n);
            for (int i = n; i < MaxVertices; ++i) {
                RotatedShape[i].x = static_cast<int16_t>(RandomPick(random, -100, 100));
                RotatedShape[i].y = static_cast<int16_t>(RandomPick(random, -100, 100));
                Shape2D[i] = {static_cast<int16_t>(RandomPick(random, 60, 260)),
                              static_cast<int16_t>(RandomPick(random, 0, 199))};
            }
            std::shuffle(DrawOrder, DrawOrder + n, random);
            if (!FacesDrawnAlike(frameSurface)) {
                return round;
            }
        }
    }
    return -1;
}

// The module's depth order against the insertion sort, from the same start:
// rounds times, for 2 to 500 faces, keys drawn from ranges of 1 (all equal),
// 7, 205 (the scene's), 1,024 and 1,025 values (the widest the counting form
// takes, and one more), and from the ends of the 16-bit range; orders
// shuffled, sorted the wrong way round, or holding a face at or past
// Vertices, or -1. SortDrawOrderSimd128 must take every set whose faces lie in
// 0..Vertices-1 and whose keys span at most 1,024 values, giving the insertion
// sort's order, and leave every other set as it was, declining; SortDrawOrder
// must give the insertion sort's order in both cases. The first case that
// fails (counted over the rounds), or -1.
EMSCRIPTEN_KEEPALIVE int CoreChecksSortDiffers(int rounds) {
    std::mt19937 random(31);
    static int16_t start[MaxVertices], sorted[MaxVertices];
    int c = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const int n : {2, 3, 7, 8, 9, 15, 16, 17, 250, 499, 500}) {
            for (int range = 0; range < 6; ++range) {
                for (int shape = 0; shape < 4; ++shape, ++c) {
                    // Keys lowest..lowest + width - 1, or both ends of 16 bits.
                    const int width = range == 0   ? 1
                                      : range == 1 ? 7
                                      : range == 2 ? 205
                                      : range == 3 ? 1024
                                                   : 1025;
                    const int lowest = RandomPick(random, -32768, 32767 - (width - 1));
                    for (int i = 0; i < MaxVertices; ++i) {
                        RotatedShape[i].z =
                            range == 5
                                ? static_cast<int16_t>(RandomPick(random, 0, 1) != 0
                                                           ? RandomPick(random, 32760, 32767)
                                                           : RandomPick(random, -32768, -32761))
                                : static_cast<int16_t>(lowest + RandomPick(random, 0, width - 1));
                    }
                    if (range >= 3 && n >= 2) {
                        // Both ends of the range present.
                        RotatedShape[RandomPick(random, 0, n - 1)].z = static_cast<int16_t>(lowest);
                        RotatedShape[RandomPick(random, 0, n - 1)].z =
                            static_cast<int16_t>(lowest + width - 1);
                    }
                    for (int i = 0; i < n; ++i) {
                        DrawOrder[i] = static_cast<int16_t>(i);
                    }
                    std::shuffle(DrawOrder, DrawOrder + n, random);
                    if (shape == 1) {
                        // Nearest first: the insertion sort's worst start.
                        std::stable_sort(DrawOrder, DrawOrder + n, [](int16_t a, int16_t b) {
                            return RotatedShape[a].z < RotatedShape[b].z;
                        });
                    } else if (shape == 2 && n < MaxVertices) {
                        // One face past Vertices (read from the tables all the same).
                        DrawOrder[RandomPick(random, 0, n - 1)] =
                            static_cast<int16_t>(RandomPick(random, n, MaxVertices - 1));
                    }
                    Vertices = static_cast<int16_t>(n);
                    std::memcpy(start, DrawOrder, sizeof start);
                    InsertionSortDrawOrder();
                    std::memcpy(sorted, DrawOrder, sizeof sorted);
                    int low = RotatedShape[start[0]].z, high = low;
                    for (int i = 0; i < n; ++i) {
                        low = std::min<int>(low, RotatedShape[start[i]].z);
                        high = std::max<int>(high, RotatedShape[start[i]].z);
                    }
                    const bool takes = (shape != 2 || n == MaxVertices) && high - low + 1 <= 1024;
                    std::memcpy(DrawOrder, start, sizeof start);
                    const bool took = SortDrawOrderSimd128();
                    if (took != takes ||
                        std::memcmp(DrawOrder, took ? sorted : start, sizeof sorted) != 0) {
                        return c;
                    }
                    std::memcpy(DrawOrder, start, sizeof start);
                    SortDrawOrder();
                    if (std::memcmp(DrawOrder, sorted, sizeof sorted) != 0) {
                        return c;
                    }
                }
            }
        }
    }
    // A face below 0: declined, the order left as it was.
    Vertices = MaxVertices;
    for (int i = 0; i < MaxVertices; ++i) {
        DrawOrder[i] = static_cast<int16_t>(i);
    }
    DrawOrder[321] = -1;
    std::memcpy(start, DrawOrder, sizeof start);
    if (SortDrawOrderSimd128() || std::memcmp(DrawOrder, start, sizeof start) != 0) {
        return c;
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
