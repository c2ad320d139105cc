// The mesh and the rotation computed with the software extended type and with
// the native x87 long double must be the same tables, vertex for vertex and
// frame for frame. The software path's known vertices are checked on every
// platform; the comparison needs the x87 type and is skipped elsewhere.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "base/extended.h"
#include "base/soft_extended.h"
#include "mesh/knot_vertices.h"
#include "mesh/ring_stitching.h"
#include "motion/rotate_shape.h"
#include "scene/scene_tables.h"
#include "tests/support/known_vertices.h"

namespace {

#if LDBL_MANT_DIG == 64
constexpr bool NativeIsX87 = true;
using Native = long double;
#else
constexpr bool NativeIsX87 = false;
using Native = SoftExtended;  // never run: keeps the tests compiling
#endif

struct Mesh {
    Point3D shape[MaxVertices];
    Quad faces[MaxVertices];
    int16_t vertices;
};

Mesh BuildMesh(void (*buildVertices)()) {
    ResetSceneTables();
    buildVertices();
    StitchRings();
    Mesh m;
    std::memcpy(m.shape, Shape, sizeof Shape);
    std::memcpy(m.faces, PolygonCoords, sizeof PolygonCoords);
    m.vertices = Vertices;
    return m;
}

bool SamePoint(const Point3D& a, const Point3D& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The software path must give the known vertices on every platform.
TEST(ExtendedPaths, SoftwareMeshHasTheKnownVertices) {
    for (void (*build)() : {&BuildKnotVerticesIn<SoftExtended>, &BuildKnotVertices}) {
        const Mesh m = BuildMesh(build);
        EXPECT_EQ(m.vertices, 500);
        for (const KnownVertex& c : KnownVertices) {
            EXPECT_TRUE(SamePoint(m.shape[c.index], c.expected))
                << "vertex " << c.index << " is (" << m.shape[c.index].x << ", "
                << m.shape[c.index].y << ", " << m.shape[c.index].z << ")"
                << (build == &BuildKnotVertices ? " with Extended" : " with SoftExtended");
        }
    }
}

// long double having a 64-bit significand says nothing of how the x87 unit is
// set: its precision control can round every result to 53 bits (as some C
// runtimes on Windows and some systems on 32-bit x86 set it), and the mesh
// would come out as if computed in double. The sums are formed at run time.
TEST(ExtendedPaths, TheNativeTypeRoundsToSixtyFourBitsAtRunTime) {
#if LDBL_MANT_DIG == 64
    volatile long double one = 1;
    volatile long double below = std::ldexp(1.0L, -63);  // the last bit of 1's significand
    volatile long double half = std::ldexp(1.0L, -64);   // half of it: a tie, to even
    EXPECT_NE(one + below, one) << "long double arithmetic keeps fewer than 64 bits";
    EXPECT_EQ(one + half, one);
    EXPECT_EQ(one + below + half, one + 2 * below);  // the tie goes to the even neighbour
#else
    GTEST_SKIP() << "long double is not the x87 extended type";
#endif
}

TEST(ExtendedPaths, MeshIsTheSameWithEitherType) {
    if (!NativeIsX87) {
        GTEST_SKIP() << "long double is not the x87 extended type";
    }
    const Mesh native = BuildMesh(&BuildKnotVerticesIn<Native>);
    const Mesh soft = BuildMesh(&BuildKnotVerticesIn<SoftExtended>);
    ASSERT_EQ(soft.vertices, native.vertices);
    for (int i = 0; i < MaxVertices; ++i) {
        EXPECT_TRUE(SamePoint(soft.shape[i], native.shape[i])) << "vertex " << i;
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(soft.faces[i][c], native.faces[i][c]) << "face " << i << " corner " << c;
        }
    }
}

// Runs one frame with each type from the same angles and compares the rotated
// tables and the advanced angles; leaves the tables as the software frame left
// them. Returns the number of differing vertices.
int CompareFrame() {
    const float xAngle = XAngle, yAngle = YAngle;
    RotateShapeIn<Native>();
    Point3D native[MaxVertices];
    std::memcpy(native, RotatedShape, sizeof RotatedShape);
    const float nativeX = XAngle, nativeY = YAngle;

    XAngle = xAngle;
    YAngle = yAngle;
    RotateShapeIn<SoftExtended>();
    EXPECT_EQ(XAngle, nativeX);
    EXPECT_EQ(YAngle, nativeY);
    int differing = 0;
    for (int i = 0; i < Vertices; ++i) {
        differing += !SamePoint(RotatedShape[i], native[i]);
    }
    return differing;
}

TEST(ExtendedPaths, RotationIsTheSameWithEitherTypeForThousandsOfFrames) {
    if (!NativeIsX87) {
        GTEST_SKIP() << "long double is not the x87 extended type";
    }
    BuildMesh(&BuildKnotVertices);
    for (int frame = 0; frame < 5000; ++frame) {
        ASSERT_EQ(CompareFrame(), 0) << "frame " << frame;
    }
    // Far along, where the angles have drifted and step coarsely.
    for (float start : {999.8294067382812f, 524288.0f, 1048576.0f}) {
        XAngle = start;
        YAngle = start * 0.8f;
        for (int frame = 0; frame < 200; ++frame) {
            ASSERT_EQ(CompareFrame(), 0) << "from " << start << ", frame " << frame;
        }
    }
}

// RotatePoint over the whole 16-bit range of points and centres, where the
// differences wrap, and with sines and cosines of any size. Tiny ones put the
// sum a hair away from the integer centre, where the rounding of the sum at 64
// bits decides the truncated result.
TEST(ExtendedPaths, RotatePointIsTheSameWithEitherType) {
    if (!NativeIsX87) {
        GTEST_SKIP() << "long double is not the x87 extended type";
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int differing = 0;
    for (int i = 0; i < 1000000; ++i) {
        const auto a = static_cast<int16_t>(rng()), b = static_cast<int16_t>(rng());
        const auto cx = static_cast<int16_t>(i % 2 ? rng() : 0);
        const auto cy = static_cast<int16_t>(i % 2 ? rng() : 0);
        const int scale = static_cast<int>(rng() % 110) - 90;
        const float s = std::ldexp(unit(rng), scale), c = std::ldexp(unit(rng), scale);
        int16_t nativeFirst = 0, nativeSecond = 0, softFirst = 0, softSecond = 0;
        RotatePointIn<Native>(a, b, cx, cy, s, c, nativeFirst, nativeSecond);
        RotatePointIn<SoftExtended>(a, b, cx, cy, s, c, softFirst, softSecond);
        if (softFirst != nativeFirst || softSecond != nativeSecond) {
            if (++differing <= 10) {
                ADD_FAILURE() << "RotatePoint(" << a << ", " << b << ", " << cx << ", " << cy
                              << ", " << s << ", " << c << "): soft " << softFirst << ", "
                              << softSecond << ", native " << nativeFirst << ", " << nativeSecond;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
