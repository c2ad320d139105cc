// Projection and face dispatch on small hand-made meshes: the depth colour and
// its two ramps, the back-face test and what a dropped triangle leaves alone,
// the perspective divisor, and the walk over DrawOrder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/draw_faces.h"
#include "render/gouraud_shade.h"
#include "scene/scene_tables.h"
#include "tests/support/test_surface.h"

namespace {

class DrawFacesTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetSceneTables(); }
    void TearDown() override { ResetSceneTables(); }

    // Makes position 0 of DrawOrder hold face q, whose first corner is
    // firstCorner, and points VertexCount at it, as the face walk would.
    void DrawingFace(int16_t q, int16_t firstCorner) {
        DrawOrder[0] = q;
        PolygonCoords[q][0] = firstCorner;
        VertexCount = 0;
    }

    // Fills Face2D and Colours with values no triangle of these tests produces.
    static void MarkTriangleTables() {
        for (Point2D& p : Face2D) {
            p = {-7, -9};
        }
        for (uint8_t& c : Colours) {
            c = 222;
        }
    }

    // Sets vertices 0, 1, 2 to the given rotated and screen positions and draws
    // the triangle (0, 1, 2) of a red face, from freshly marked triangle tables.
    PixelMap DrawTriangle(const Point3D (&rotated)[3], const Point2D (&screen)[3]) {
        for (int k = 0; k < 3; ++k) {
            RotatedShape[k] = rotated[k];
            Shape2D[k] = screen[k];
        }
        DrawingFace(0, 0);
        return surface_.Capture([] {
            MarkTriangleTables();
            DrawFace(0, 1, 2);
        });
    }

    TestSurface surface_;
};

struct DepthBand {
    int firstZ, lastZ, red;
};

TEST_F(DrawFacesTest, DepthColourBands) {
    const DepthBand bands[] = {
        {-103, -97, 1}, {-96, -94, 2}, {-3, -1, 31},   {0, 3, 32},
        {4, 6, 33},     {97, 99, 62},  {100, 103, 63},
    };
    for (const DepthBand& b : bands) {
        for (int z = b.firstZ; z <= b.lastZ; ++z) {
            EXPECT_EQ(DepthColour(static_cast<int16_t>(z)), b.red) << "z = " << z;
        }
    }
    // In between, the index climbs one step at a time, each band 3 or 4 deep.
    int bandStart = -96;
    for (int z = -95; z <= 100; ++z) {
        const int step =
            DepthColour(static_cast<int16_t>(z)) - DepthColour(static_cast<int16_t>(z - 1));
        ASSERT_TRUE(step == 0 || step == 1) << "z = " << z;
        if (step == 1) {
            const int depth = z - bandStart;
            EXPECT_TRUE(depth == 3 || depth == 4) << "band from z = " << bandStart;
            bandStart = z;
        }
    }
}

// The triangle (0, 1, 2) faces the viewer in model space (P1 = 0 > P2 = -100)
// and runs counter-clockwise on the screen, so it is drawn and fills pixels.
void FrontFacingTriangle(int16_t za, int16_t zb, int16_t zc) {
    RotatedShape[0] = {0, 0, za};
    RotatedShape[1] = {0, 10, zb};
    RotatedShape[2] = {10, 10, zc};
    Shape2D[0] = {100, 100};
    Shape2D[1] = {100, 110};
    Shape2D[2] = {110, 110};
}

TEST_F(DrawFacesTest, CornerColoursFromDepthInBothRamps) {
    struct Case {
        int16_t z[3];
        uint8_t red[3];
    };
    const Case cases[] = {
        {{-100, -1, 0}, {1, 31, 32}},
        {{100, 0, -100}, {63, 32, 1}},
        {{-1, 100, -1}, {31, 63, 31}},
    };
    for (const Case& c : cases) {
        for (const bool blue : {false, true}) {
            SCOPED_TRACE(std::string(blue ? "blue" : "red") + ", z = " + std::to_string(c.z[0]) +
                         " " + std::to_string(c.z[1]) + " " + std::to_string(c.z[2]));
            FrontFacingTriangle(c.z[0], c.z[1], c.z[2]);
            DrawingFace(0, blue ? 2 : 0);
            DrawFace(0, 1, 2);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(Colours[k], c.red[k] + (blue ? 63 : 0)) << "corner " << k;
            }
        }
    }
}

// Faces 10r .. 10r + 9 run red, red, blue, blue, ... around ring r, starting
// with red on even rings and blue on odd ones. Both triangles of a face agree.
TEST_F(DrawFacesTest, RampPatternOfTheFirstTwentyFaces) {
    const char* expected =
        "RRBBRRBBRR"
        "BBRRBBRRBB";
    RotatedShape[20] = {0, 10, 0};
    RotatedShape[21] = {10, 10, 0};
    RotatedShape[22] = {10, 0, 0};
    for (int16_t f = 0; f < 20; ++f) {
        SCOPED_TRACE("face " + std::to_string(f));
        RotatedShape[f] = {0, 0, 0};
        PolygonCoords[f][0] = f;
        DrawOrder[5] = f;
        VertexCount = 5;
        const uint8_t colour = expected[f] == 'R' ? 32 : 95;
        MarkTriangleTables();
        DrawFace(f, 20, 21);
        EXPECT_EQ(Colours[0], colour);
        MarkTriangleTables();
        DrawFace(f, 21, 22);
        EXPECT_EQ(Colours[0], colour) << "second triangle";
    }
}

// The ramp follows the first corner of the face at position VertexCount of
// DrawOrder: neither the triangle's own first corner nor the face's number.
TEST_F(DrawFacesTest, RampFollowsTheFirstCornerOfTheFaceBeingDrawn) {
    FrontFacingTriangle(0, 0, 0);
    DrawOrder[3] = 5;         // face 5 would be red by its number...
    PolygonCoords[5][0] = 6;  // ...but its first corner selects blue
    VertexCount = 3;
    DrawFace(0, 1, 2);  // and corner 0 would select red
    EXPECT_EQ(Colours[0], 95);

    DrawOrder[3] = 2;
    PolygonCoords[2][0] = 4;
    FrontFacingTriangle(0, 0, 0);
    RotatedShape[3] = RotatedShape[0];
    DrawFace(3, 1, 2);
    EXPECT_EQ(Colours[0], 32);
}

// What GouraudShade alone writes for the screen corners of (a, b, c) with the
// colours that the drawn triangle was given.
PixelMap FilledDirectly(TestSurface& surface, int16_t a, int16_t b, int16_t c) {
    const Point2D corners[3] = {Shape2D[a], Shape2D[b], Shape2D[c]};
    const uint8_t colours[3] = {Colours[0], Colours[1], Colours[2]};
    return surface.Capture([&] { GouraudShade(corners, colours); });
}

// Triangles whose two products are equal face across the line of sight and are
// drawn. Their screen corners are set apart from the model ones here, so that
// drawing them is seen on the surface.
TEST_F(DrawFacesTest, TriangleWithEqualProductsIsDrawn) {
    struct Case {
        const char* name;
        Point3D a, b, c;
    };
    const Case cases[] = {
        {"three equal corners", {5, 5, -100}, {5, 5, 0}, {5, 5, 100}},
        {"two equal corners", {5, 5, -100}, {5, 5, 0}, {9, 1, 100}},
        {"outline a slanted line", {0, 0, -100}, {1, 1, 0}, {2, 2, 100}},
        {"outline an upright line", {4, 0, -100}, {4, 9, 0}, {4, 3, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelMap written = DrawTriangle({c.a, c.b, c.c}, {{200, 50}, {190, 70}, {215, 60}});
        EXPECT_EQ(Face2D[0].x, 200);
        EXPECT_EQ(Face2D[1].y, 70);
        EXPECT_EQ(Face2D[2].x, 215);
        EXPECT_EQ(Colours[0], 1);
        EXPECT_EQ(Colours[1], 32);
        EXPECT_EQ(Colours[2], 63);
        EXPECT_GT(CountWritten(written), 100);
        EXPECT_EQ(written, FilledDirectly(surface_, 0, 1, 2));
    }
}

// Corners go to Face2D and Colours in the order a, b, c.
TEST_F(DrawFacesTest, DrawnTriangleKeepsItsCornerOrder) {
    RotatedShape[7] = {0, 0, -100};
    RotatedShape[3] = {0, 10, 0};
    RotatedShape[9] = {10, 10, 100};
    Shape2D[7] = {100, 100};
    Shape2D[3] = {100, 110};
    Shape2D[9] = {110, 111};
    DrawingFace(7, 7);
    const PixelMap written = surface_.Capture([] { DrawFace(7, 3, 9); });
    EXPECT_EQ(Face2D[0].x, 100);
    EXPECT_EQ(Face2D[0].y, 100);
    EXPECT_EQ(Face2D[1].x, 100);
    EXPECT_EQ(Face2D[1].y, 110);
    EXPECT_EQ(Face2D[2].x, 110);
    EXPECT_EQ(Face2D[2].y, 111);
    EXPECT_EQ(Colours[0], 1 + 63);
    EXPECT_EQ(Colours[1], 32 + 63);
    EXPECT_EQ(Colours[2], 63 + 63);
    EXPECT_EQ(written, FilledDirectly(surface_, 7, 3, 9));
}

// The back-face test drops a triangle when P1 < P2, by as little as one. The
// screen corners would fill if the filler were called.
TEST_F(DrawFacesTest, DroppedTriangleLeavesEverythingAlone) {
    struct Case {
        Point3D b, c;
        bool drawn;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, false},       // P1 = -1, P2 = 0
        {{0, 1, 0}, {1, 0, 0}, true},        // P1 = 0, P2 = -1
        {{10, 0, 0}, {10, 10, 0}, false},    // P1 = -100, P2 = 0
        {{0, -30, 0}, {25, -35, 0}, false},  // P1 = 0, P2 = 750
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.b.x) + " " + std::to_string(c.b.y) + " / " +
                     std::to_string(c.c.x) + " " + std::to_string(c.c.y));
        const PixelMap written =
            DrawTriangle({{0, 0, 0}, c.b, c.c}, {{100, 100}, {100, 120}, {130, 120}});
        if (c.drawn) {
            EXPECT_GT(CountWritten(written), 0);
            EXPECT_EQ(Face2D[2].x, 130);
            EXPECT_EQ(Colours[2], 32);
            continue;
        }
        EXPECT_EQ(CountWritten(written), 0);
        for (const Point2D& p : Face2D) {
            EXPECT_EQ(p.x, -7);
            EXPECT_EQ(p.y, -9);
        }
        for (const uint8_t colour : Colours) {
            EXPECT_EQ(colour, 222);
        }
    }
}

// Projects n vertices with Draw2DFaces. Every face is vertex 0 three times
// over, so the face walk draws nothing.
void Project(const std::vector<Point3D>& vertices) {
    Vertices = static_cast<int16_t>(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        RotatedShape[i] = vertices[i];
    }
    Draw2DFaces();
}

TEST_F(DrawFacesTest, ProjectionTruncatesTowardTheCentre) {
    struct Case {
        Point3D r;
        int16_t x, y, zValue;
    };
    const Case cases[] = {
        {{0, 0, -546}, 160, 100, 1},      {{0, 0, -102}, 160, 100, 112},
        {{0, 0, 0}, 160, 100, 137},       {{0, 0, 102}, 160, 100, 163},
        {{0, 0, 1000}, 160, 100, 387},    {{-1, 1, -2}, 160, 100, 137},
        {{1, -1, -2}, 160, 100, 137},     {{-1, -1, 1}, 160, 100, 137},
        {{1, 1, -3}, 160, 100, 136},      {{-50, 50, 0}, 114, 146, 137},
        {{102, -102, 102}, 240, 20, 163}, {{-102, 0, -102}, 44, 100, 112},
        {{-101, 101, -3}, 65, 195, 136},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r.x) + " " + std::to_string(c.r.y) + " " +
                     std::to_string(c.r.z));
        const PixelMap written = surface_.Capture([&] { Project({c.r}); });
        EXPECT_EQ(CountWritten(written), 0);
        EXPECT_EQ(Shape2D[0].x, c.x);
        EXPECT_EQ(Shape2D[0].y, c.y);
        EXPECT_EQ(ZValue, c.zValue);
        EXPECT_EQ(VertexCount, 1);
    }
}

TEST_F(DrawFacesTest, EveryVertexIsProjectedWithItsOwnDivisor) {
    const std::vector<Point3D> vertices = {{40, -40, -100}, {40, -40, 100}, {-7, 3, 0}};
    const PixelMap written = surface_.Capture([&] { Project(vertices); });
    EXPECT_EQ(CountWritten(written), 0);
    EXPECT_EQ(Shape2D[0].x, 160 + 5120 / 112);
    EXPECT_EQ(Shape2D[0].y, 100 - 5120 / 112);
    EXPECT_EQ(Shape2D[1].x, 160 + 5120 / 162);
    EXPECT_EQ(Shape2D[1].y, 100 - 5120 / 162);
    EXPECT_EQ(Shape2D[2].x, 154);
    EXPECT_EQ(Shape2D[2].y, 102);
    EXPECT_EQ(ZValue, 137) << "the divisor of the last vertex";
    EXPECT_EQ(VertexCount, 3);
}

// Two square faces seen from the front, one near (colour 1) and one far
// (colour 63), overlapping on the screen, plus two faces that draw nothing. The
// face later in DrawOrder covers the other where they overlap.
class TwoSquaresTest : public DrawFacesTest {
  protected:
    void SetUp() override {
        DrawFacesTest::SetUp();
        Vertices = 8;
        // Face 0: vertices 0, 2, 3, 4; the square -20..20 at z = -100.
        RotatedShape[0] = {-20, -20, -100};
        RotatedShape[2] = {-20, 20, -100};
        RotatedShape[3] = {20, 20, -100};
        RotatedShape[4] = {20, -20, -100};
        // Face 1: vertices 1, 5, 6, 7; the square 0..40 at z = 100.
        RotatedShape[1] = {0, 0, 100};
        RotatedShape[5] = {0, 40, 100};
        RotatedShape[6] = {40, 40, 100};
        RotatedShape[7] = {40, 0, 100};
        const Quad faces[2] = {{0, 2, 3, 4}, {1, 5, 6, 7}};
        for (int f = 0; f < 2; ++f) {
            for (int k = 0; k < 4; ++k) {
                PolygonCoords[f][k] = faces[f][k];
            }
        }
        // Faces 2 to 7 are the point vertex 0, three times over.
    }

    PixelMap DrawInOrder(const std::vector<int16_t>& order) {
        for (size_t n = 0; n < order.size(); ++n) {
            DrawOrder[n] = order[n];
        }
        return surface_.Capture([] { Draw2DFaces(); });
    }
};

TEST_F(TwoSquaresTest, LaterFaceInDrawOrderCoversTheEarlier) {
    // On the screen the near square spans 160 - 22 .. 160 + 22 (20 x 128 / 112
    // = 22), the far one 160 .. 160 + 31 (40 x 128 / 162 = 31).
    const PixelMap nearLast = DrawInOrder({1, 2, 3, 4, 5, 6, 7, 0});
    EXPECT_EQ(VertexCount, 8);
    EXPECT_EQ(nearLast[PixelIndex(170, 110)], 1);
    EXPECT_EQ(nearLast[PixelIndex(150, 90)], 1);
    EXPECT_EQ(nearLast[PixelIndex(185, 125)], 63);
    EXPECT_EQ(nearLast[PixelIndex(100, 100)], NotWritten);

    const PixelMap farLast = DrawInOrder({0, 2, 3, 4, 5, 6, 7, 1});
    EXPECT_EQ(farLast[PixelIndex(170, 110)], 63);
    EXPECT_EQ(farLast[PixelIndex(150, 90)], 1);
    EXPECT_EQ(farLast[PixelIndex(185, 125)], 63);

    // Both triangles of each square are drawn: the near square is filled
    // from x 138 to 181 on each of its inner rows.
    for (int y = 79; y <= 122; ++y) {
        for (int x = 138; x <= 181; ++x) {
            ASSERT_NE(nearLast[PixelIndex(x, y)], NotWritten) << x << ", " << y;
        }
    }
}

// One face folded so that its second triangle turns away: the first is drawn
// and the second dropped, leaving Face2D and Colours as the first left them.
TEST_F(DrawFacesTest, TrianglesOfOneFaceAreTestedSeparately) {
    Vertices = 4;
    RotatedShape[0] = {0, 0, -100};
    RotatedShape[1] = {0, 20, 0};
    RotatedShape[2] = {20, 20, 0};
    RotatedShape[3] = {10, 30, 100};  // (0, 2, 3): P1 = -600 < P2 = -200
    PolygonCoords[0][0] = 0;
    PolygonCoords[0][1] = 1;
    PolygonCoords[0][2] = 2;
    PolygonCoords[0][3] = 3;
    // Faces 1 to 3 are the point vertex 0; face 0 is drawn last.
    const int16_t order[4] = {1, 2, 3, 0};
    for (int n = 0; n < 4; ++n) {
        DrawOrder[n] = order[n];
    }
    const PixelMap written = surface_.Capture([] { Draw2DFaces(); });
    EXPECT_GT(CountWritten(written), 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Face2D[k].x, Shape2D[k].x) << "corner " << k;
        EXPECT_EQ(Face2D[k].y, Shape2D[k].y) << "corner " << k;
    }
    EXPECT_EQ(Colours[0], 1);
    EXPECT_EQ(Colours[1], 32);
    EXPECT_EQ(Colours[2], 32);
}

}  // namespace
