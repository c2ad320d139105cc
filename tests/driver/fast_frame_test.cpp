// The demo's frame against the frame written out literally: the rotation in
// the extended type, the insertion sort, the full clear and the literal filler.
// Frame for frame the same bytes and the same tables, and each fast stage equal
// to its literal one on inputs the scene never produces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "base/extended.h"
#include "base/processor.h"
#include "base/screen.h"
#include "display/frame_buffer.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "mesh/knot_vertices.h"
#include "mesh/ring_stitching.h"
#include "motion/depth_order.h"
#include "motion/rotate_shape.h"
#include "render/draw_faces.h"
#include "scene/scene_tables.h"
#include "tests/support/scene_fixture.h"

namespace {

bool SamePoints(const Point3D* a, const Point3D* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) {
            return false;
        }
    }
    return true;
}

bool SamePoints(const Point2D* a, const Point2D* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y) {
            return false;
        }
    }
    return true;
}

// Everything a frame leaves behind that a later stage or frame can see.
struct FrameState {
    std::vector<uint8_t> screen;
    Point3D rotated[MaxVertices];
    Point2D projected[MaxVertices];
    int16_t order[MaxVertices];
    Point2D face[3];
    uint8_t colours[3];
    float xAngle, yAngle;
    int16_t vertexCount, zValue;

    static FrameState Now() {
        FrameState s;
        s.screen.assign(HostScreen, HostScreen + ScreenBytes);
        std::copy_n(RotatedShape, MaxVertices, s.rotated);
        std::copy_n(Shape2D, MaxVertices, s.projected);
        std::copy_n(DrawOrder, MaxVertices, s.order);
        std::copy_n(Face2D, 3, s.face);
        std::copy_n(Colours, 3, s.colours);
        s.xAngle = XAngle;
        s.yAngle = YAngle;
        s.vertexCount = VertexCount;
        s.zValue = ZValue;
        return s;
    }
};

void ExpectSame(const FrameState& fast, const FrameState& literal, int frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    EXPECT_EQ(fast.screen, literal.screen);
    EXPECT_TRUE(SamePoints(fast.rotated, literal.rotated, MaxVertices));
    EXPECT_TRUE(SamePoints(fast.projected, literal.projected, MaxVertices));
    EXPECT_TRUE(std::equal(fast.order, fast.order + MaxVertices, literal.order));
    EXPECT_TRUE(SamePoints(fast.face, literal.face, 3));
    EXPECT_TRUE(std::equal(fast.colours, fast.colours + 3, literal.colours));
    EXPECT_EQ(fast.xAngle, literal.xAngle);
    EXPECT_EQ(fast.yAngle, literal.yAngle);
    EXPECT_EQ(fast.vertexCount, literal.vertexCount);
    EXPECT_EQ(fast.zValue, literal.zValue);
}

class FastFrameTest : public SceneTest {
  protected:
    // Draw2DFaces from the present tables against the literal walk with the
    // literal filler, drawn into a surface of its own: the same tables after,
    // and the same pixels.
    void ExpectDrawnAsLiterally(int label) {
        const Surface frameSurface = Segment;
        Segment = literalSurface_.data();
        ClearScreen();
        Draw2DFacesWithLiteralFiller();
        const FrameState literal = FrameState::Now();
        Segment = frameSurface;
        ClearScreen();
        Draw2DFaces();
        const FrameState fast = FrameState::Now();
        ExpectSame(fast, literal, label);
        EXPECT_EQ(std::memcmp(Segment, literalSurface_.data(), ScreenBytes), 0) << label;
    }

    // One frame both ways from the same state, the literal one drawn into a
    // surface of its own so that the demo's frame sees only its own filler.
    // Leaves the state as the demo's frame left it.
    void CompareFrame(int frame) {
        const float xAngle = XAngle, yAngle = YAngle;
        int16_t order[MaxVertices];
        std::copy_n(DrawOrder, MaxVertices, order);

        const Surface frameSurface = Segment;
        Segment = literalSurface_.data();
        RotateShapeIn<Extended>();
        InsertionSortDrawOrder();
        ClearScreen();
        Draw2DFacesWithLiteralFiller();
        Flip64000(HostScreen, Segment);
        const FrameState literal = FrameState::Now();

        Segment = frameSurface;
        XAngle = xAngle;
        YAngle = yAngle;
        std::copy_n(order, MaxVertices, DrawOrder);
        DrawFrame();
        const FrameState fast = FrameState::Now();
        ExpectSame(fast, literal, frame);
        EXPECT_EQ(std::memcmp(Segment, literalSurface_.data(), ScreenBytes), 0) << frame;
    }

    std::vector<uint8_t> literalSurface_ = std::vector<uint8_t>(ScreenBytes, 0xAB);
};

// The first frames, and frames from far along the animation, where the angles
// have grown large and step coarsely; among them are frames whose sine or
// cosine is so small that the rotation takes its extended-precision path.
// The frames, the projection and the face walk on tables the scene never
// makes, and the rotation of any model, with each narrower vector form this
// machine has in place of the widest.
TEST_F(FastFrameTest, NarrowerVectorFormsGiveTheLiteralFrames) {
    struct Unlimit {
        ~Unlimit() { LimitVectorForms(VectorForms::All); }
    } unlimit;
    std::mt19937 random(23);
    Point3D model[MaxVertices];
    Quad faces[MaxVertices];
    int16_t order[MaxVertices];
    std::copy_n(Shape, MaxVertices, model);
    std::memcpy(faces, PolygonCoords, sizeof faces);
    std::copy_n(DrawOrder, MaxVertices, order);
    const int16_t vertices = Vertices;
    for (const VectorForms widest : {VectorForms::Avx2, VectorForms::Baseline}) {
        LimitVectorForms(widest);
        SCOPED_TRACE(widest == VectorForms::Avx2 ? "up to AVX2" : "no AVX2");
        std::copy_n(model, MaxVertices, Shape);
        std::memcpy(PolygonCoords, faces, sizeof faces);
        std::copy_n(order, MaxVertices, DrawOrder);
        Vertices = vertices;
        XAngle = 0.0f;
        YAngle = 0.0f;
        for (int frame = 0; frame < 300; ++frame) {
            CompareFrame(frame);
        }
        for (const int n : {7, 64, 250, 499, 500}) {
            Vertices = static_cast<int16_t>(n);
            for (int i = 0; i < n; ++i) {
                RotatedShape[i] = {static_cast<int16_t>(static_cast<int>(random() % 201) - 100),
                                   static_cast<int16_t>(static_cast<int>(random() % 201) - 100),
                                   static_cast<int16_t>(static_cast<int>(random() % 401) - 200)};
                for (int k = 0; k < 4; ++k) {
                    PolygonCoords[i][k] = static_cast<int16_t>(random() % n);
                }
                DrawOrder[i] = static_cast<int16_t>(i);
            }
            std::shuffle(DrawOrder, DrawOrder + n, random);
            ExpectDrawnAsLiterally(n);
            Point3D literal[MaxVertices];
            for (Point3D& p : Shape) {
                p = {static_cast<int16_t>(random()), static_cast<int16_t>(random()),
                     static_cast<int16_t>(random())};
            }
            const float xAngle = static_cast<float>(random() % 1000000) / 997.0f;
            const float yAngle = static_cast<float>(random() % 1000000) / 991.0f;
            XAngle = xAngle;
            YAngle = yAngle;
            RotateShapeIn<Extended>();
            std::copy_n(RotatedShape, MaxVertices, literal);
            XAngle = xAngle;
            YAngle = yAngle;
            RotateShape();
            EXPECT_TRUE(SamePoints(RotatedShape, literal, MaxVertices)) << n << " vertices";
        }
    }
}

TEST_F(FastFrameTest, ThousandsOfFramesAreTheLiteralFrames) {
    for (int frame = 0; frame < 2500; ++frame) {
        CompareFrame(frame);
        if (HasFailure()) {
            return;
        }
    }
    for (const float start : {999.8294067382812f, 40000.0f, 524288.0f}) {
        XAngle = start;
        YAngle = start * 0.8f;
        for (int frame = 0; frame < 100; ++frame) {
            CompareFrame(frame);
        }
    }
}

// The clear of the drawn rows gives a frame of 64,000 zeros after the fast
// filler drew, and clears a surface it does not know, or a new frame, whole.
TEST_F(FastFrameTest, ClearingTheDrawnRowsLeavesTheWholeFrameClear) {
    for (int frame = 0; frame < 300; ++frame) {
        DrawFrame();
        ClearDrawnRows();
        ASSERT_TRUE(std::all_of(Segment, Segment + ScreenBytes, [](uint8_t b) { return b == 0; }))
            << "frame " << frame;
    }
    std::vector<uint8_t> other(ScreenBytes, 0x5A);
    const Surface frameSurface = Segment;
    Segment = other.data();
    ClearDrawnRows();
    EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](uint8_t b) { return b == 0; }));
    Segment = frameSurface;

    // A frame obtained anew may lie where the last one did, with anything in it.
    ReleaseFrame();
    ASSERT_TRUE(ObtainFrame());
    std::memset(Segment, 0x77, ScreenBytes);
    ClearDrawnRows();
    EXPECT_TRUE(std::all_of(Segment, Segment + ScreenBytes, [](uint8_t b) { return b == 0; }));
}

// The projection's multiplications by reciprocals against its divisions, with
// rotated coordinates over the whole 16-bit range, divisors from far beyond
// the scene's to negative ones.
TEST_F(FastFrameTest, ProjectionMatchesTheLiteralOneOverTheWholeRange) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < Vertices; ++i) {
            int16_t z;
            do {  // a divisor of 0 is undefined in either form
                z = static_cast<int16_t>(random());
            } while (Sar16(Add16(z, 550), 2) == 0);
            RotatedShape[i] = {static_cast<int16_t>(random()), static_cast<int16_t>(random()), z};
            if (round % 2 == 0) {  // small coordinates: triangles that are drawn
                RotatedShape[i].x = static_cast<int16_t>(RotatedShape[i].x % 150);
                RotatedShape[i].y = static_cast<int16_t>(RotatedShape[i].y % 100);
                RotatedShape[i].z = static_cast<int16_t>(RotatedShape[i].z % 400);
            }
        }
        ExpectDrawnAsLiterally(round);
    }
}

// Every count of vertices and faces, so that the projection and the face walk
// end in every place of a group of eight, with faces whose corners lie among
// the projected vertices, in any drawing order, and with other depth ranges of
// the colour scale.
TEST_F(FastFrameTest, ProjectionAndFaceWalkForAnyCountOfVertices) {
    std::mt19937 random(11);
    for (const int16_t maxZ : {int16_t{100}, int16_t{37}, int16_t{-50}}) {
        for (const int n : {0, 1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 250, 499, 500}) {
            MaxZ = maxZ;
            Vertices = static_cast<int16_t>(n);
            for (int i = 0; i < n; ++i) {
                RotatedShape[i] = {static_cast<int16_t>(static_cast<int>(random() % 201) - 100),
                                   static_cast<int16_t>(static_cast<int>(random() % 201) - 100),
                                   static_cast<int16_t>(static_cast<int>(random() % 401) - 200)};
                for (int k = 0; k < 4; ++k) {
                    PolygonCoords[i][k] = static_cast<int16_t>(random() % n);
                }
                DrawOrder[i] = static_cast<int16_t>(i);
            }
            std::shuffle(DrawOrder, DrawOrder + n, random);
            SCOPED_TRACE("MaxZ " + std::to_string(maxZ));
            ExpectDrawnAsLiterally(n);
        }
    }
}

// Faces whose corners lie close together, as the tube's do, so that the face
// walk takes each group's corners from one window of consecutive vertices:
// windows everywhere in the tables, up to their very end, and groups whose
// corners are too far apart for one window, among them the tube's own mesh
// with every face's corners moved along by a few vertices.
TEST_F(FastFrameTest, FaceWalkWithCornersCloseTogether) {
    std::mt19937 random(17);
    for (const int spread : {1, 4, 12, 20, 31, 32, 40}) {
        for (const int n : {33, 100, 487, 500}) {
            Vertices = static_cast<int16_t>(n);
            for (int i = 0; i < n; ++i) {
                RotatedShape[i] = {static_cast<int16_t>(static_cast<int>(random() % 201) - 100),
                                   static_cast<int16_t>(static_cast<int>(random() % 201) - 100),
                                   static_cast<int16_t>(static_cast<int>(random() % 401) - 200)};
                const int width = spread < n ? spread : n;
                const int least = i + width <= n ? i : n - width;
                for (int k = 0; k < 4; ++k) {
                    PolygonCoords[i][k] = static_cast<int16_t>(least + random() % width);
                }
                DrawOrder[i] = static_cast<int16_t>(i);
            }
            std::shuffle(DrawOrder, DrawOrder + n, random);
            SCOPED_TRACE("corners " + std::to_string(spread) + " apart");
            ExpectDrawnAsLiterally(n);
        }
    }
}

// Groups whose corners lie in two clusters, as the faces that close the tube
// have theirs among the first vertices and the last, so that the face walk
// takes them from two windows: clusters anywhere, overlapping or not, the
// second often at the tables' very end.
TEST_F(FastFrameTest, FaceWalkWithCornersInTwoClusters) {
    std::mt19937 random(29);
    for (const int spread : {1, 8, 31, 32}) {
        for (const int n : {100, 487, 500}) {
            Vertices = static_cast<int16_t>(n);
            int low = 0, high = 0;
            for (int i = 0; i < n; ++i) {
                RotatedShape[i] = {static_cast<int16_t>(static_cast<int>(random() % 201) - 100),
                                   static_cast<int16_t>(static_cast<int>(random() % 201) - 100),
                                   static_cast<int16_t>(static_cast<int>(random() % 401) - 200)};
                if (i % 16 == 0) {
                    low = static_cast<int>(random() % (n - spread + 1));
                    high = i / 16 % 3 == 0 ? n - spread
                                           : static_cast<int>(random() % (n - spread + 1));
                }
                for (int k = 0; k < 4; ++k) {
                    PolygonCoords[i][k] =
                        static_cast<int16_t>((random() % 2 == 0 ? low : high) + random() % spread);
                }
                DrawOrder[i] = static_cast<int16_t>(i);
            }
            std::shuffle(DrawOrder, DrawOrder + n, random);
            SCOPED_TRACE("clusters " + std::to_string(spread) + " wide");
            ExpectDrawnAsLiterally(n);
        }
    }
}

// ---- Rotation ----------------------------------------------------------------

TEST(FastRotation, ExactInDoubleOnlyWhereTheSumsAreExact) {
    const float tiny = std::ldexp(1.0f, -30);
    EXPECT_TRUE(RotatesExactlyInDouble(0.0f, 1.0f));
    EXPECT_TRUE(RotatesExactlyInDouble(-0.0f, -1.0f));
    EXPECT_TRUE(RotatesExactlyInDouble(1.0f, 0.0f));
    EXPECT_TRUE(RotatesExactlyInDouble(std::ldexp(1.0f, -13), 1.0f));   // exponents 13 apart
    EXPECT_FALSE(RotatesExactlyInDouble(std::ldexp(1.0f, -14), 1.0f));  // 14 apart
    EXPECT_FALSE(RotatesExactlyInDouble(tiny, 1.0f));
    EXPECT_FALSE(RotatesExactlyInDouble(1.0f, tiny));
    EXPECT_FALSE(RotatesExactlyInDouble(NAN, 1.0f));
    EXPECT_FALSE(RotatesExactlyInDouble(INFINITY, 0.5f));
    EXPECT_FALSE(RotatesExactlyInDouble(1.5f, 0.5f));
}

// The double-precision rotation against RotatePoint, on every kind of input it
// is used for: points over the whole 16-bit range, sines and cosines of any
// sign with exponents up to 13 apart, subnormal ones, zeros.
TEST(FastRotation, DoubleRotationIsRotatePointWhereverItIsUsed) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    long used = 0;
    long failures = 0;
    for (int i = 0; i < 2000000; ++i) {
        int16_t a = static_cast<int16_t>(random());
        int16_t b = static_cast<int16_t>(random());
        if (i % 7 == 0) {
            a = i % 2 ? int16_t{-32768} : int16_t{32767};
        }
        float s = unit(random);
        float c = unit(random);
        const int gap = static_cast<int>(random() % 15);
        if (i % 2 == 0) {
            s = std::ldexp(s, -gap);
        } else {
            c = std::ldexp(c, -gap);
        }
        if (i % 101 == 0) {
            s = i % 3 ? 0.0f : std::ldexp(1.0f, -140);  // zero, subnormal
        }
        if (!RotatesExactlyInDouble(s, c)) {
            continue;
        }
        ++used;
        int16_t first = 0, second = 0, fastFirst = 0, fastSecond = 0;
        RotatePoint(a, b, 0, 0, s, c, first, second);
        RotatePointInDouble(a, b, s, c, fastFirst, fastSecond);
        if ((first != fastFirst || second != fastSecond) && ++failures <= 10) {
            ADD_FAILURE() << a << ", " << b << " by " << s << ", " << c;
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(used, 1500000);
}

// RotateShape against RotateShapeIn with both extended types, on a model over
// the whole 16-bit range, at angles around multiples of a quarter turn, where
// one of the sine and cosine is tiny and the frame takes the extended path.
TEST(FastRotation, RotateShapeIsTheLiteralRotationForAnyModel) {
    ResetSceneTables();
    std::mt19937 random(3);
    Vertices = MaxVertices;
    for (Point3D& p : Shape) {
        p = {static_cast<int16_t>(random()), static_cast<int16_t>(random()),
             static_cast<int16_t>(random())};
    }
    Point3D literal[MaxVertices];
    long extendedFrames = 0;
    for (int n = 0; n < 400; ++n) {
        const float quarter = static_cast<float>(std::numbers::pi / 2 * (n % 9));
        const float xAngle = n % 4 == 0 ? quarter : static_cast<float>(random() % 100000) / 97.0f;
        const float yAngle = std::nextafter(quarter, 100.0f + static_cast<float>(n % 3));
        for (const bool soft : {false, true}) {
            XAngle = xAngle;
            YAngle = yAngle;
            if (soft) {
                RotateShapeIn<SoftExtended>();
            } else {
                RotateShapeIn<Extended>();
            }
            std::copy_n(RotatedShape, MaxVertices, literal);
            const float literalX = XAngle, literalY = YAngle;
            XAngle = xAngle;
            YAngle = yAngle;
            VertexCount = 0;
            RotateShape();
            EXPECT_TRUE(SamePoints(RotatedShape, literal, MaxVertices)) << n;
            EXPECT_EQ(XAngle, literalX);
            EXPECT_EQ(YAngle, literalY);
            EXPECT_EQ(VertexCount, Vertices);
        }
        const float sY = static_cast<float>(std::sin(static_cast<double>(yAngle)));
        const float cY = static_cast<float>(std::cos(static_cast<double>(yAngle)));
        extendedFrames += !RotatesExactlyInDouble(sY, cY);
    }
    EXPECT_GT(extendedFrames, 10) << "the extended path was hardly exercised";
    ResetSceneTables();
}

// RotateShape against RotateShapeIn<Extended> at ordinary angles, where it
// computes in double precision (eight vertices at a time where the processor
// has AVX2): models over the whole 16-bit range, so that results wrap, and
// every count of vertices up to a few groups of eight.
TEST(FastRotation, RotateShapeIsTheLiteralRotationAtOrdinaryAngles) {
    ResetSceneTables();
    std::mt19937 random(13);
    Point3D literal[MaxVertices];
    long exact = 0;
    for (int n = 0; n < 300; ++n) {
        Vertices = static_cast<int16_t>(n < 40 ? n : n % 2 == 0 ? MaxVertices : random() % 501);
        for (Point3D& p : Shape) {
            p = {static_cast<int16_t>(random()), static_cast<int16_t>(random()),
                 static_cast<int16_t>(random())};
        }
        for (Point3D& p : RotatedShape) {
            p = {1, 2, 3};
        }
        const float xAngle = static_cast<float>(random() % 1000000) / 997.0f;
        const float yAngle = static_cast<float>(random() % 1000000) / 991.0f;
        XAngle = xAngle;
        YAngle = yAngle;
        RotateShapeIn<Extended>();
        std::copy_n(RotatedShape, MaxVertices, literal);
        for (Point3D& p : RotatedShape) {
            p = {1, 2, 3};
        }
        XAngle = xAngle;
        YAngle = yAngle;
        RotateShape();
        EXPECT_TRUE(SamePoints(RotatedShape, literal, MaxVertices)) << Vertices << " vertices";
        const float sX = static_cast<float>(std::sin(static_cast<double>(xAngle)));
        const float cX = static_cast<float>(std::cos(static_cast<double>(xAngle)));
        const float sY = static_cast<float>(std::sin(static_cast<double>(yAngle)));
        const float cY = static_cast<float>(std::cos(static_cast<double>(yAngle)));
        exact += RotatesExactlyInDouble(sX, cX) && RotatesExactlyInDouble(sY, cY);
    }
    EXPECT_GT(exact, 250) << "the double-precision path was hardly exercised";
    ResetSceneTables();
}

// ---- Depth order ---------------------------------------------------------------

// The counting sort against the insertion sort from the same order: keys in a
// narrow band with many ties (the scene's case), at the edges of the keys the
// sorting network takes (-8191 to 8192), in a wide band, beyond the counted span, and at
// the 16-bit extremes, where Compare's difference wraps and only the insertion
// sort's own steps give its order. With every vector form (the network where
// the processor has AVX-512) and without AVX-512 (the counting sort alone).
TEST(FastDepthOrder, CountingSortGivesTheInsertionSortsOrder) {
    struct Unlimit {
        ~Unlimit() { LimitVectorForms(VectorForms::All); }
    } unlimit;
    ResetSceneTables();
    std::mt19937 random(5);
    struct Band {
        int lo, hi;
    };
    const Band bands[] = {{0, 0},      {-102, 102},     {-3, 3},       {0, 255},      {-511, 512},
                          {-600, 600}, {0, 1023},       {0, 1024},     {-8191, 8192}, {-8192, 0},
                          {0, 8193},   {-32768, 32767}, {30000, 32767}};
    for (const VectorForms widest : {VectorForms::All, VectorForms::Avx2}) {
        LimitVectorForms(widest);
        for (const Band& band : bands) {
            for (const int n : {0, 1, 2, 3, 17, 499, 500}) {
                for (int round = 0; round < 20; ++round) {
                    Vertices = static_cast<int16_t>(n);
                    for (int i = 0; i < MaxVertices; ++i) {
                        RotatedShape[i].z = static_cast<int16_t>(
                            band.lo + static_cast<int>(random() % (band.hi - band.lo + 1)));
                        DrawOrder[i] = static_cast<int16_t>(i);
                    }
                    if (round % 2 == 0 && n > 0) {  // the band's extremes themselves
                        RotatedShape[random() % n].z = static_cast<int16_t>(band.lo);
                        RotatedShape[random() % n].z = static_cast<int16_t>(band.hi);
                    }
                    std::shuffle(DrawOrder, DrawOrder + n, random);
                    int16_t expected[MaxVertices];
                    std::copy_n(DrawOrder, MaxVertices, expected);
                    std::swap(expected, DrawOrder);
                    InsertionSortDrawOrder();
                    std::swap(expected, DrawOrder);
                    SortDrawOrder();
                    EXPECT_TRUE(std::equal(expected, expected + MaxVertices, DrawOrder))
                        << "keys " << band.lo << ".." << band.hi << ", " << n << " faces"
                        << (widest == VectorForms::All ? "" : ", without AVX-512");
                }
            }
        }
    }
    ResetSceneTables();
}

// Orders that are nearly right already, as from one frame to the next: the
// sorted order with faces moved by up to a given distance, from a few places
// (which the network's short form sorts) to hundreds (which only its whole
// form does), keys in the scene's narrow band with its many ties.
TEST(FastDepthOrder, NearlySortedOrdersGiveTheInsertionSortsOrder) {
    ResetSceneTables();
    std::mt19937 random(8);
    for (const int n : {17, 100, 499, 500}) {
        for (const int distance : {1, 4, 16, 31, 32, 48, 64, 96, 200, 499}) {
            for (int round = 0; round < 20; ++round) {
                Vertices = static_cast<int16_t>(n);
                for (int i = 0; i < MaxVertices; ++i) {
                    RotatedShape[i].z =
                        static_cast<int16_t>(static_cast<int>(random() % 205) - 102);
                    DrawOrder[i] = static_cast<int16_t>(i);
                }
                InsertionSortDrawOrder();
                const int moves = round % 4 == 0 ? 1 : n / 4;
                for (int k = 0; k < moves; ++k) {
                    const int from = static_cast<int>(random() % n);
                    const int to =
                        std::min(n - 1, from + static_cast<int>(random() % (distance + 1)));
                    const int16_t face = DrawOrder[from];
                    std::copy(DrawOrder + from + 1, DrawOrder + to + 1, DrawOrder + from);
                    DrawOrder[to] = face;
                    if (round % 2 == 1) {
                        std::reverse(DrawOrder + from, DrawOrder + to + 1);
                    }
                }
                int16_t expected[MaxVertices];
                std::copy_n(DrawOrder, MaxVertices, expected);
                std::swap(expected, DrawOrder);
                InsertionSortDrawOrder();
                std::swap(expected, DrawOrder);
                SortDrawOrder();
                EXPECT_TRUE(std::equal(expected, expected + MaxVertices, DrawOrder))
                    << n << " faces moved up to " << distance << " places, round " << round;
            }
        }
    }
    ResetSceneTables();
}

}  // namespace
