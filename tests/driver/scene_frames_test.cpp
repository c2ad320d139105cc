// The real scene on the headless host: what holds in every one of the first
// 20,000 frames, and the exact pictures of a few of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/screen.h"
#include "display/frame_buffer.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "scene/scene_tables.h"
#include "tests/support/scene_fixture.h"

namespace {

using SceneFramesTest = SceneTest;

// The back-face products of the triangle (a, b, c), as the face walk forms
// them; it draws the triangle unless p1 < p2.
struct Products {
    int p1, p2;
};

Products BackFaceProducts(int a, int b, int c) {
    const Point3D& ra = RotatedShape[a];
    const Point3D& rb = RotatedShape[b];
    const Point3D& rc = RotatedShape[c];
    return {(rb.x - ra.x) * (ra.y - rc.y), (rb.y - ra.y) * (ra.x - rc.x)};
}

// Worst values seen over a run, and the first frame at which each check failed.
struct SceneRecord {
    int minDropped = 1000, maxDropped = 0;
    long totalDropped = 0;
    long drawnTriangles = 0, drawnButNotCounterClockwise = 0;
    int minX = 32767, maxX = -32768, minY = 32767, maxY = -32768;
    int minProduct = 0, maxProduct = 0;
    int maxColour = 0;  // largest colour index in any frame
    long firstBadVertexCount = -1;
    long firstBadLastTriangle = -1;
};

void Note(long& firstFrame, long frame) {
    if (firstFrame < 0) {
        firstFrame = frame;
    }
}

TEST_F(SceneFramesTest, FirstTwentyThousandFramesStayWithinTheirBounds) {
    constexpr long Frames = 20000;
    SceneRecord r;
    for (long frame = 0; frame < Frames; ++frame) {
        DrawFrame();

        if (VertexCount != 500) {
            Note(r.firstBadVertexCount, frame);
        }
        for (int i = 0; i < Vertices; ++i) {
            r.minX = std::min<int>(r.minX, Shape2D[i].x);
            r.maxX = std::max<int>(r.maxX, Shape2D[i].x);
            r.minY = std::min<int>(r.minY, Shape2D[i].y);
            r.maxY = std::max<int>(r.maxY, Shape2D[i].y);
        }

        int dropped = 0;
        int lastA = -1, lastB = -1, lastC = -1, lastFace = -1;
        for (int n = 0; n < Vertices; ++n) {
            const int q = DrawOrder[n];
            const Quad& quad = PolygonCoords[q];
            const int triangles[2][3] = {{quad[0], quad[1], quad[2]}, {quad[0], quad[2], quad[3]}};
            for (const auto& t : triangles) {
                const Products p = BackFaceProducts(t[0], t[1], t[2]);
                r.minProduct = std::min({r.minProduct, p.p1, p.p2});
                r.maxProduct = std::max({r.maxProduct, p.p1, p.p2});
                if (p.p1 < p.p2) {
                    ++dropped;
                    continue;
                }
                ++r.drawnTriangles;
                const Point2D& s0 = Shape2D[t[0]];
                const Point2D& s1 = Shape2D[t[1]];
                const Point2D& s2 = Shape2D[t[2]];
                if ((s1.x - s0.x) * (s2.y - s0.y) - (s1.y - s0.y) * (s2.x - s0.x) >= 0) {
                    ++r.drawnButNotCounterClockwise;
                }
                lastA = t[0], lastB = t[1], lastC = t[2], lastFace = q;
            }
        }
        r.minDropped = std::min(r.minDropped, dropped);
        r.maxDropped = std::max(r.maxDropped, dropped);
        r.totalDropped += dropped;

        // Face2D and Colours still hold the last triangle drawn, which tells
        // that the walk drew the triangles counted here, in this order.
        const int ramp = (PolygonCoords[lastFace][0] & 2) != 0 ? 63 : 0;
        const int corners[3] = {lastA, lastB, lastC};
        for (int k = 0; k < 3; ++k) {
            const Point3D& v = RotatedShape[corners[k]];
            const int colour = 1 + (v.z + 100) * 62 / 200 + ramp;
            if (Face2D[k].x != Shape2D[corners[k]].x || Face2D[k].y != Shape2D[corners[k]].y ||
                Colours[k] != colour) {
                Note(r.firstBadLastTriangle, frame);
            }
        }

        uint8_t brightest = 0;
        for (const uint8_t colour : HostScreen) {
            brightest = std::max(brightest, colour);
        }
        r.maxColour = std::max<int>(r.maxColour, brightest);
    }

    std::printf(
        "dropped per frame %d..%d (mean %.1f); x %d..%d, y %d..%d; products %d..%d; "
        "drawn but clockwise or flat on screen: 1 in %.1f\n",
        r.minDropped, r.maxDropped, static_cast<double>(r.totalDropped) / Frames, r.minX, r.maxX,
        r.minY, r.maxY, r.minProduct, r.maxProduct,
        static_cast<double>(r.drawnTriangles) / static_cast<double>(r.drawnButNotCounterClockwise));

    EXPECT_GE(r.minDropped, 476);
    EXPECT_LE(r.maxDropped, 513);
    EXPECT_GE(r.minX, 63);
    EXPECT_LE(r.maxX, 256);
    EXPECT_GE(r.minY, 3);
    EXPECT_LE(r.maxY, 197);
    EXPECT_GE(r.minProduct, -644);
    EXPECT_LE(r.maxProduct, 644);
    EXPECT_LE(r.maxColour, 126);
    EXPECT_EQ(r.firstBadVertexCount, -1) << "first frame after which VertexCount was not 500";
    EXPECT_EQ(r.firstBadLastTriangle, -1) << "first frame whose last drawn triangle differs";
}

uint32_t Fnv1a(const uint8_t* bytes, int n) {
    uint32_t hash = 2166136261u;
    for (int i = 0; i < n; ++i) {
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    return hash;
}

// A guard against any change to the pictures. These checksums were taken from
// frames that were looked at as pictures and showed the knot tube, tiled in
// pairs of red and blue faces and darker where farther; a change here means
// the frames must be looked at again.
TEST_F(SceneFramesTest, ChecksumsOfFramesThatWereCheckedByEye) {
    struct Checked {
        long frame;
        uint32_t fnv1a;
    };
    const Checked checked[] = {
        {0, 0xdea1986bu},
        {1, 0x235d8d29u},
        {500, 0x9c86b9e9u},
        {5000, 0xa1701c4fu},
    };
    long frame = 0;
    for (const Checked& c : checked) {
        for (; frame <= c.frame; ++frame) {
            DrawFrame();
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08x", Fnv1a(HostScreen, ScreenBytes));
        EXPECT_EQ(Fnv1a(HostScreen, ScreenBytes), c.fnv1a) << "frame " << c.frame << ": " << hex;
    }
}

}  // namespace
