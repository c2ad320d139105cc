// The knot tube as start-up builds it: vertices first, then the faces.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "mesh/knot_vertices.h"
#include "mesh/ring_stitching.h"
#include "scene/scene_tables.h"
#include "tests/support/known_vertices.h"

namespace {

// Builds the knot once for the whole suite. The tests share the global tables and only read them,
// so they can run in any order.
class MeshTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ResetSceneTables();
        BuildKnotVertices();
        StitchRings();
    }
};

TEST_F(MeshTest, VertexPhaseCountsAllVertices) {
    // 50 rings of 10 vertices. Vertex k of ring r has the index r * 10 + k, which the tests below
    // rely on.
    EXPECT_EQ(Vertices, 500);
}

TEST_F(MeshTest, KnownVertices) {
    for (const KnownVertex& c : KnownVertices) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Shape[c.index].x, c.expected.x);
        EXPECT_EQ(Shape[c.index].y, c.expected.y);
        EXPECT_EQ(Shape[c.index].z, c.expected.z);
    }
}

TEST_F(MeshTest, RangesAndSumsOverAllVertices) {
    // The starting values lie far outside the coordinates, so the first vertex replaces them all.
    int minX = 1000, maxX = -1000, minY = 1000, maxY = -1000, minZ = 1000, maxZ = -1000;
    int sumX = 0, sumY = 0, sumZ = 0;
    for (int i = 0; i < 500; ++i) {
        const Point3D& v = Shape[i];
        // std::min needs both arguments to be of one type, so int is named to let the coordinates
        // convert.
        minX = std::min<int>(minX, v.x), maxX = std::max<int>(maxX, v.x);
        minY = std::min<int>(minY, v.y), maxY = std::max<int>(maxY, v.y);
        minZ = std::min<int>(minZ, v.z), maxZ = std::max<int>(maxZ, v.z);
        // The sums catch a changed vertex that lies inside the ranges and so moves no minimum or
        // maximum.
        sumX += v.x, sumY += v.y, sumZ += v.z;
        // No vertex lies more than 103 from the origin. Comparing squares keeps the test in whole
        // numbers.
        EXPECT_LE(v.x * v.x + v.y * v.y + v.z * v.z, 103 * 103) << i;
    }
    EXPECT_EQ(minX, -99);
    EXPECT_EQ(maxX, 76);
    EXPECT_EQ(minY, -91);
    EXPECT_EQ(maxY, 91);
    EXPECT_EQ(minZ, -75);
    EXPECT_EQ(maxZ, 75);
    EXPECT_EQ(sumX, -15);
    EXPECT_EQ(sumY, 1);
    EXPECT_EQ(sumZ, 0);
}

TEST_F(MeshTest, RingOffsets) {
    for (int16_t ring = 0; ring < RingCount; ++ring) {
        // Rings not listed below join the next one straight, with offset 0.
        int expected = 0;
        switch (ring) {
            case 0:
                expected = 7;
                break;
            case 7:
            case 8:
            case 9:
            case 15:
            case 16:
                expected = 1;
                break;
            case 23:
                expected = 9;
                break;
            case 24:
                expected = 7;
                break;
            case 25:
                expected = 9;
                break;
            case 49:
                expected = 8;
                break;
        }
        EXPECT_EQ(RingOffset(ring), expected) << "ring " << ring;
    }
}

TEST_F(MeshTest, SquaredDistancesDecideTheOffsets) {
    // Distances from vertex 0 to the ten vertices of ring 1. The smallest, 706, is at k = 7, which
    // is the offset that RingOffsets expects for ring 0.
    const int ring0[] = {1661, 2221, 2581, 2450, 2141, 1561, 978, 706, 738, 1058};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(SquaredDistance(0, static_cast<int16_t>(10 + k)), ring0[k]) << k;
    }
    // The closest calls: ring 23 against ring 24, ring 49 against ring 0.
    EXPECT_EQ(SquaredDistance(230, 240), 381);
    // 379 beats 381, so ring 23 gets offset 9 and not 0. A difference of 2 decides it, so a tiny
    // change to a vertex could turn the whole band of faces. In the same way 360 against 386 gives
    // ring 49 its 8.
    EXPECT_EQ(SquaredDistance(230, 249), 379);
    EXPECT_EQ(SquaredDistance(490, 8), 360);
    EXPECT_EQ(SquaredDistance(490, 9), 386);
}

TEST_F(MeshTest, SampleFaces) {
    struct Case {
        int face;
        int c[4];
    };
    // Corners are k and k + 1 on the face's ring, then k + 1 and k on the next ring, both shifted
    // by the offset and wrapped at 10. Face 2 with offset 7: 3 + 7 wraps to 0, giving 10, and 2 +
    // 7 = 9 gives 19. Faces 490 and 499 also wrap from the last ring to ring 0.
    const Case cases[] = {
        {0, {0, 1, 18, 17}},         {2, {2, 3, 10, 19}},         {9, {9, 0, 17, 16}},
        {230, {230, 231, 240, 249}}, {239, {239, 230, 249, 248}}, {490, {490, 491, 9, 8}},
        {499, {499, 490, 8, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(PolygonCoords[c.face][k], c.c[k]) << "corner " << k;
        }
    }
}

TEST_F(MeshTest, EveryFaceStartsAtItsOwnVertexAndStaysInRange) {
    for (int f = 0; f < 500; ++f) {
        EXPECT_EQ(PolygonCoords[f][0], f);
        for (int k = 0; k < 4; ++k) {
            EXPECT_GE(PolygonCoords[f][k], 0);
            EXPECT_LT(PolygonCoords[f][k], 500);
        }
        // One step along the ring, one step along the curve.
        EXPECT_EQ(PolygonCoords[f][1] / 10, f / 10);
        // Dividing by 10 gives a vertex's ring, and the remainder by 50 closes the curve: for
        // faces 490 to 499 the next ring is 0.
        EXPECT_EQ(PolygonCoords[f][2] / 10, (f / 10 + 1) % 50);
        EXPECT_EQ(PolygonCoords[f][3] / 10, (f / 10 + 1) % 50);
    }
}

// A triangle faces into the tube when its normal, by the right-hand rule on the
// corners' order, points toward the tube's centre line rather than away from it.
// The centre line near a face is taken as the mean of its two rings' centres.
TEST_F(MeshTest, InwardFacingTrianglesAreTheKnownFew) {
    // Writes the mean of the ring's ten vertices into c.
    auto ringCentre = [](int ring, double c[3]) {
        c[0] = c[1] = c[2] = 0;
        for (int k = 0; k < 10; ++k) {
            const Point3D& v = Shape[ring * 10 + k];
            c[0] += v.x / 10.0, c[1] += v.y / 10.0, c[2] += v.z / 10.0;
        }
    };
    std::set<std::pair<int, int>> inward;  // (face, triangle 0 or 1)
    for (int f = 0; f < 500; ++f) {
        double a[3], b[3];
        ringCentre(f / 10, a);
        ringCentre((f / 10 + 1) % 50, b);
        // Splits the face along the diagonal from corner 0 to corner 2, so both triangles keep the
        // face's corner order and their normals can be compared.
        const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int t = 0; t < 2; ++t) {
            const Point3D& p = Shape[PolygonCoords[f][tri[t][0]]];
            const Point3D& q = Shape[PolygonCoords[f][tri[t][1]]];
            const Point3D& r = Shape[PolygonCoords[f][tri[t][2]]];
            const double u[3] = {double(q.x - p.x), double(q.y - p.y), double(q.z - p.z)};
            const double w[3] = {double(r.x - p.x), double(r.y - p.y), double(r.z - p.z)};
            // The cross product of the two edges from p. Its length does not matter, as only the
            // sign of the product below is used.
            const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                 u[0] * w[1] - u[1] * w[0]};
            // From the middle of the two ring centres to the triangle's centroid, which stands for
            // the outward direction.
            const double out[3] = {(p.x + q.x + r.x) / 3.0 - (a[0] + b[0]) / 2,
                                   (p.y + q.y + r.y) / 3.0 - (a[1] + b[1]) / 2,
                                   (p.z + q.z + r.z) / 3.0 - (a[2] + b[2]) / 2};
            // Strictly below zero, so a triangle without area, whose normal is zero, does not
            // count as inward.
            if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0) {
                inward.insert({f, t});
            }
        }
    }
    std::set<int> both, one;
    // A face goes into both when its other triangle, 1 - t, is inward too. It then turns up twice,
    // and the set keeps it once.
    for (const auto& [face, t] : inward) {
        (inward.count({face, 1 - t}) ? both : one).insert(face);
    }
    EXPECT_EQ(both, (std::set<int>{330, 419}));
    // With two triangles for each face in both and one for each of these 14, 18 of the 1000
    // triangles face inward. The lists pin the exact faces, so a changed vertex, offset or corner
    // order shows up here.
    EXPECT_EQ(one, (std::set<int>{5, 6, 72, 74, 83, 84, 164, 165, 246, 247, 331, 339, 410, 418}));
}

}  // namespace
