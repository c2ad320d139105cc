// The triangle filler, pixel for pixel: known triangles row by row, turned and
// mirrored; triangles reaching outside the frame; triangles as large as the
// frame; and random triangles against the closed form of the edge and span
// walks.
//
// The order in which pixels are written is not observed here: PutPixel is an
// inline store into the draw surface, so only the final surface can be seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/screen.h"
#include "render/gouraud_shade.h"
#include "scene/scene_tables.h"
#include "tests/support/test_surface.h"
#include "tests/support/triangle_cases.h"

namespace {

// Negative when the corners run counter-clockwise on the screen (y down), the
// winding the filler fills.
int Winding(const Corners& c) {
    return (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[1].y - c[0].y) * (c[2].x - c[0].x);
}

// The filler's output written out directly from the corners rather than walked:
// on the edge from S to E at row y,
//   x = xS + (y - yS)(xE - xS) / max(yE - yS, 1),  colour likewise,
// truncating toward zero; the left edge runs top -> next down to next's row and
// next -> previous below it, the right edge top -> previous and previous -> next.
// Across a row, pixel xL + j gets cL for j = 0 and
//   cL + s * floor((j d + ceil(w / 2)) / w)
// for j >= 1, with w = xR - xL, d = |cL - cR| and s the sign of cR - cL.
PixelMap ClosedFormFill(const Triangle& t) {
    const Corners& c = t.corners;
    int top = 0;
    int bottom = 0;
    for (int i = 1; i < 3; ++i) {
        if (c[i].y < c[top].y) {
            top = i;
        } else if (c[i].y > c[bottom].y) {
            bottom = i;
        }
    }
    const int next = (top + 1) % 3;
    const int previous = (top + 2) % 3;
    auto edge = [&](int s, int e, int y, int& x, int& colour) {
        const int divisor = std::max(c[e].y - c[s].y, 1);
        const int rows = y - c[s].y;
        x = c[s].x + rows * (c[e].x - c[s].x) / divisor;
        colour = t.colours[s] + rows * (t.colours[e] - t.colours[s]) / divisor;
    };

    PixelMap map = EmptyPixelMap();
    for (int y = c[top].y; y <= c[bottom].y; ++y) {
        int xL, cL, xR, cR;
        if (y <= c[next].y) {
            edge(top, next, y, xL, cL);
        } else {
            edge(next, previous, y, xL, cL);
        }
        if (y <= c[previous].y) {
            edge(top, previous, y, xR, cR);
        } else {
            edge(previous, next, y, xR, cR);
        }
        const int w = xR - xL;
        const int d = std::abs(cL - cR);
        const int s = cR > cL ? 1 : -1;
        for (int j = 0; j < w; ++j) {
            map[PixelIndex(xL + j, y)] = j == 0 ? cL : cL + s * ((j * d + (w + 1) / 2) / w);
        }
    }
    return map;
}

class GouraudShadeTest : public ::testing::Test {
  protected:
    PixelMap Shade(const Triangle& t) {
        // GouraudShade reads its corners through the same tables the scene
        // hands it.
        return surface_.Capture([&] {
            for (int k = 0; k < 3; ++k) {
                Face2D[k] = t.corners[k];
                Colours[k] = t.colours[k];
            }
            GouraudShade(Face2D, Colours);
        });
    }

    TestSurface surface_;
};

// One row of expected pixels: colours[j] at (x + j, y).
struct Span {
    int y, x;
    std::vector<int> colours;
};

struct TriangleCase {
    std::string name;
    Triangle triangle;
    std::vector<Span> spans;  // every pixel written; nothing else may change
};

PixelMap MapOf(const std::vector<Span>& spans) {
    PixelMap map = EmptyPixelMap();
    for (const Span& s : spans) {
        for (size_t j = 0; j < s.colours.size(); ++j) {
            map[PixelIndex(s.x + static_cast<int>(j), s.y)] = s.colours[j];
        }
    }
    return map;
}

Span SolidSpan(int y, int firstX, int lastX, int colour) {
    return Span{y, firstX, std::vector<int>(lastX - firstX + 1, colour)};
}

std::vector<TriangleCase> KnownTriangles() {
    std::vector<TriangleCase> cases = {
        {"three colours, the right edge bends first",
         {{{{4, 0}, {0, 8}, {10, 4}}}, {1, 20, 40}},
         {{1, 4, {3}},
          {2, 3, {5, 9, 13, 16}},
          {3, 3, {8, 13, 17, 21, 26}},
          {4, 2, {10, 14, 18, 21, 25, 29, 33, 36}},
          {5, 2, {12, 16, 20, 24, 27, 31}},
          {6, 1, {15, 19, 23, 26}},
          {7, 1, {17, 21}}}},
        {"the same triangle given clockwise", {{{{4, 0}, {10, 4}, {0, 8}}}, {1, 40, 20}}, {}},
        {"three colours, the left edge bends first",
         {{{{4, 0}, {0, 4}, {10, 8}}}, {10, 50, 30}},
         {{1, 3, {20}},
          {2, 2, {30, 25, 20}},
          {3, 1, {40, 35, 31, 26, 21}},
          {4, 0, {50, 46, 41, 37, 33, 28, 24}},
          {5, 2, {45, 40, 36, 31, 26}},
          {6, 5, {40, 35, 30}},
          {7, 7, {35, 31}}}},
        // Rows 2 to 8 follow from the edge formula: xL = y / 2, xR = 20 - 3y / 2.
        {"flat top",
         {{{{0, 0}, {5, 10}, {20, 0}}}, {1, 30, 60}},
         {{1, 0, {3, 6, 9, 12, 14, 17, 20, 23, 26, 29, 31, 34, 37, 40, 43, 46, 49, 51, 54}},
          {2, 1, {6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 48, 51}},
          {3, 1, {9, 12, 15, 17, 20, 23, 26, 29, 31, 34, 37, 40, 43, 45, 48}},
          {4, 2, {12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45}},
          {5, 2, {15, 18, 21, 23, 26, 29, 31, 34, 37, 40, 42}},
          {6, 3, {18, 21, 24, 27, 30, 33, 36, 39}},
          {7, 3, {21, 24, 26, 29, 31, 34, 37}},
          {8, 4, {24, 27, 30, 33}},
          {9, 4, {27, 29, 31}}}},
        {"colour falling across the rows",
         {{{{0, 0}, {0, 4}, {8, 4}}}, {40, 30, 2}},
         {{1, 0, {38, 34}},
          {2, 0, {35, 31, 28, 24}},
          {3, 0, {33, 29, 26, 22, 19, 15}},
          {4, 0, {30, 26, 23, 19, 16, 12, 9, 5}}}},
        {"colour distance larger than the width",
         {{{{0, 0}, {0, 2}, {3, 2}}}, {1, 63, 1}},
         {{1, 0, {32}}, {2, 0, {63, 42, 21}}}},
        {"the whole byte range of colours",
         {{{{0, 0}, {0, 2}, {3, 2}}}, {0, 255, 0}},
         {{1, 0, {127}}, {2, 0, {255, 170, 85}}}},
        {"small, two pixels", {{{{1, 0}, {0, 1}, {2, 1}}}, {5, 6, 7}}, {{1, 0, {6, 7}}}},
        {"small, one pixel", {{{{0, 0}, {0, 1}, {1, 1}}}, {5, 6, 7}}, {{1, 0, {6}}}},
        {"against the bottom right corner of the frame",
         {{{{318, 198}, {317, 199}, {319, 199}}}, {1, 2, 3}},
         {{199, 317, {2, 3}}}},
        {"three corners on one row", {{{{2, 5}, {9, 5}, {5, 5}}}, {1, 2, 3}}, {}},
        {"three equal corners", {{{{7, 7}, {7, 7}, {7, 7}}}, {1, 2, 3}}, {}},
        {"two equal corners", {{{{0, 0}, {0, 0}, {5, 5}}}, {1, 2, 3}}, {}},
        {"three collinear corners, slanted", {{{{0, 0}, {5, 5}, {10, 10}}}, {1, 2, 3}}, {}},
        {"three collinear corners, upright", {{{{3, 0}, {3, 9}, {3, 5}}}, {1, 2, 3}}, {}},
    };
    TriangleCase flatBottom{"flat bottom", {{{{10, 0}, {0, 10}, {20, 10}}}, {10, 10, 10}}, {}};
    for (int y = 1; y <= 10; ++y) {
        flatBottom.spans.push_back(SolidSpan(y, 10 - y, 9 + y, 10));
    }
    cases.push_back(flatBottom);
    return cases;
}

// Every known triangle, in each of its three cyclic turns, writes exactly its
// listed pixels. A triangle that writes pixels writes none when its winding is
// reversed.
TEST_F(GouraudShadeTest, KnownTrianglesWriteExactlyTheirPixels) {
    for (const TriangleCase& c : KnownTriangles()) {
        const PixelMap expected = MapOf(c.spans);
        if (c.name == "flat bottom") {
            ASSERT_EQ(CountWritten(expected), 110);
        }
        for (int turn = 0; turn < 3; ++turn) {
            const Triangle t = Turned(c.triangle, turn);
            SCOPED_TRACE(c.name + ", turned " + std::to_string(turn) + ": " + Describe(t));
            const PixelMap written = Shade(t);
            EXPECT_EQ(written, expected) << DescribeDifferences(written, expected);
            if (!c.spans.empty()) {
                const PixelMap mirrored = Shade(Mirrored(t));
                EXPECT_EQ(CountWritten(mirrored), 0) << "reversed winding";
            }
        }
    }
}

// A triangle with any corner outside the 320x200 frame is not drawn at all:
// nothing inside the frame changes, and nothing around it.
TEST_F(GouraudShadeTest, TriangleReachingOutsideTheFrameWritesNothing) {
    const Corners cases[] = {
        {{{-1, 0}, {0, 8}, {10, 4}}},
        {{{4, -1}, {0, 8}, {10, 4}}},
        {{{4, 0}, {0, 8}, {320, 4}}},
        {{{4, 0}, {0, 200}, {10, 4}}},
        {{{4, 0}, {0, 8}, {-32768, -32768}}},
        {{{4, 0}, {32767, 32767}, {10, 4}}},
        {{{-100, -100}, {-100, 300}, {400, 300}}},
        {{{160, 100}, {100, 250}, {220, 250}}},
    };
    for (const Corners& corners : cases) {
        for (int turn = 0; turn < 3; ++turn) {
            const Triangle t = Turned(Triangle{corners, {10, 20, 30}}, turn);
            SCOPED_TRACE(Describe(t));
            EXPECT_EQ(CountWritten(Shade(t)), 0);
            EXPECT_EQ(CountWritten(Shade(Mirrored(t))), 0);
        }
    }
}

// Two triangles as large as the frame. Their edges break the 16-bit limit of
// the walkers (319 x 199 and 199 x 199 exceed 32,767), yet they fill exactly as
// the closed form says, and together they cover x 0..318 of rows 1..199 once.
TEST_F(GouraudShadeTest, TrianglesAsLargeAsTheFrameFillCorrectly) {
    const Triangle lower{{{{0, 0}, {0, 199}, {319, 199}}}, {1, 100, 200}};
    const Triangle upper{{{{0, 0}, {319, 199}, {319, 0}}}, {1, 200, 50}};
    const PixelMap a = Shade(lower);
    const PixelMap b = Shade(upper);
    EXPECT_EQ(a, ClosedFormFill(lower)) << DescribeDifferences(a, ClosedFormFill(lower));
    EXPECT_EQ(b, ClosedFormFill(upper)) << DescribeDifferences(b, ClosedFormFill(upper));
    EXPECT_EQ(a[PixelIndex(0, 199)], 100);
    // Last pixel of the bottom row: 100 + (318 x 100 + 160) / 319.
    EXPECT_EQ(a[PixelIndex(318, 199)], 200);

    int covered = 0;
    int twice = 0;
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            const int i = PixelIndex(x, y);
            const bool inA = a[i] != NotWritten;
            const bool inB = b[i] != NotWritten;
            const bool inside = x <= 318 && y >= 1;
            EXPECT_EQ(inA || inB, inside) << "(" << x << ", " << y << ")";
            covered += inA || inB;
            twice += inA && inB;
        }
    }
    EXPECT_EQ(covered, 319 * 199);
    EXPECT_EQ(twice, 0);
}

// Random triangles from a fixed seed: half within a 48-pixel box, half anywhere
// in the frame, with colours over the whole byte range.
std::vector<Triangle> RandomTriangles() {
    std::mt19937 random(20240511);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
    std::vector<Triangle> out;
    for (int n = 0; n < 600; ++n) {
        Triangle t;
        const bool small = n % 2 == 0;
        const int x0 = small ? pick(0, ScreenWidth - 48) : 0;
        const int y0 = small ? pick(0, ScreenHeight - 48) : 0;
        for (int k = 0; k < 3; ++k) {
            t.corners[k].x = static_cast<int16_t>(x0 + pick(0, small ? 47 : ScreenWidth - 1));
            t.corners[k].y = static_cast<int16_t>(y0 + pick(0, small ? 47 : ScreenHeight - 1));
            t.colours[k] = static_cast<uint8_t>(pick(0, 255));
        }
        out.push_back(t);
    }
    return out;
}

TEST_F(GouraudShadeTest, CyclicTurnsWriteTheSamePixels) {
    int filled = 0;
    for (const Triangle& t : RandomTriangles()) {
        SCOPED_TRACE(Describe(t));
        const PixelMap first = Shade(t);
        filled += CountWritten(first) > 0;
        EXPECT_EQ(Shade(Turned(t, 1)), first);
        EXPECT_EQ(Shade(Turned(t, 2)), first);
    }
    EXPECT_GT(filled, 200) << "too few random triangles wrote anything";
}

TEST_F(GouraudShadeTest, ClockwiseOrFlatTrianglesWriteNothing) {
    int clockwise = 0;
    for (const Triangle& random : RandomTriangles()) {
        const Triangle t = Winding(random.corners) < 0 ? Mirrored(random) : random;
        SCOPED_TRACE(Describe(t));
        clockwise += Winding(t.corners) > 0;
        EXPECT_EQ(CountWritten(Shade(t)), 0);
    }
    EXPECT_GT(clockwise, 500);
}

TEST_F(GouraudShadeTest, PixelsStayWithinTheCornersAndTheirColours) {
    for (const Triangle& t : RandomTriangles()) {
        SCOPED_TRACE(Describe(t));
        const Corners& c = t.corners;
        const int minX = std::min({c[0].x, c[1].x, c[2].x});
        const int maxX = std::max({c[0].x, c[1].x, c[2].x});
        const int minY = std::min({c[0].y, c[1].y, c[2].y});
        const int maxY = std::max({c[0].y, c[1].y, c[2].y});
        const int minC = *std::min_element(t.colours.begin(), t.colours.end());
        const int maxC = *std::max_element(t.colours.begin(), t.colours.end());
        const PixelMap written = Shade(t);
        int outside = 0;
        int offColour = 0;
        for (int i = 0; i < ScreenBytes; ++i) {
            if (written[i] == NotWritten) {
                continue;
            }
            const int x = i % ScreenWidth;
            const int y = i / ScreenWidth;
            // The right end of every span is excluded, so x stays below maxX.
            outside += x < minX || x >= maxX || y <= minY || y > maxY;
            offColour += written[i] < minC || written[i] > maxC;
        }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(offColour, 0);
    }
}

TEST_F(GouraudShadeTest, RandomTrianglesMatchTheClosedForm) {
    for (const Triangle& t : RandomTriangles()) {
        SCOPED_TRACE(Describe(t));
        const PixelMap written = Shade(t);
        const PixelMap expected = ClosedFormFill(t);
        EXPECT_EQ(written, expected) << DescribeDifferences(written, expected);
    }
}

}  // namespace
