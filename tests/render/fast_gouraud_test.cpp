// The fast filler against the literal one, which is the statement of the rules:
// the same pixels, with the same colours, and nothing else written, on a table
// of the rules' edge cases, on a million random triangles across the whole
// supported domain, on every span width and colour pair, on every triangle of
// thousands of scene frames, and the edge walk on every edge the frame allows.
//
// Every way of filling this machine has is checked (FillerPath: AVX-512, AVX2,
// SSE2 and bytes), and FastGouraudShade, which takes the fastest of them; lists of
// triangles are checked too, since the vector ways set up many triangles' rows
// before they store any.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/screen.h"
#include "display/frame_buffer.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "render/draw_faces.h"
#include "render/fast_gouraud.h"
#include "render/gouraud_shade.h"
#include "scene/scene_tables.h"
#include "tests/support/random_triangles.h"
#include "tests/support/test_surface.h"
#include "tests/support/triangle_cases.h"

namespace {

// The ways of filling this machine has; FastGouraudShade is the first of them.
std::vector<FillerPath> Paths() {
    std::vector<FillerPath> paths;
    for (const FillerPath path :
         {FillerPath::Avx512, FillerPath::Avx2, FillerPath::Sse2, FillerPath::Bytes}) {
        if (FillerPathAvailable(path)) {
            paths.push_back(path);
        }
    }
    return paths;
}

const char* NameOf(FillerPath path) {
    switch (path) {
        case FillerPath::Avx512:
            return "AVX-512";
        case FillerPath::Avx2:
            return "AVX2";
        case FillerPath::Sse2:
            return "SSE2";
        case FillerPath::Bytes:
            return "bytes";
    }
    return "?";
}

FillTriangle AsFill(const Triangle& t) {
    FillTriangle f;
    for (int k = 0; k < 3; ++k) {
        f.corners[k] = t.corners[k];
        f.colours[k] = t.colours[k];
    }
    return f;
}

void FillWith(FillerPath path, const Triangle& t) {
    const FillTriangle f = AsFill(t);
    FastGouraudShadeListWith(path, &f, 1);
}

// Compares the fillers on one triangle, drawn over a surface filled first with
// 0x00 and then with 0xFF, so that a pixel written with either colour is told
// apart from one left alone: equal surfaces after both fills mean the same
// pixels written with the same colours. Only the rows the triangle can touch
// are filled and compared, from 16 pixels left of it on its first row (one row
// above its top) to 16 pixels right of it on its last (one row below its
// bottom), which keeps a million triangles quick; every 4,096 triangles the
// whole surfaces are compared, so a fast filler's write anywhere else, which
// stays on its surface, shows then.
class FillerComparison {
  public:
    FillerComparison()
        : paths_(Paths()), surfaces_(paths_.size() + 2, std::vector<uint8_t>(ScreenBytes, 0)) {}

    // True when FastGouraudShade and every way of filling write what
    // GouraudShade writes. Counts the pixels the literal filler wrote, on every
    // 32nd triangle.
    bool Same(const Triangle& t) {
        Box box{std::min({t.corners[0].x, t.corners[1].x, t.corners[2].x}) - 16,
                std::max({t.corners[0].x, t.corners[1].x, t.corners[2].x}) + 16,
                std::min({t.corners[0].y, t.corners[1].y, t.corners[2].y}) - 1,
                std::max({t.corners[0].y, t.corners[1].y, t.corners[2].y}) + 1};
        if (++count_ % 4096 == 0) {
            box = {0, ScreenWidth - 1, 0, ScreenHeight - 1};
        }
        box.left = std::clamp(box.left, 0, ScreenWidth - 1);
        box.right = std::clamp(box.right, 0, ScreenWidth - 1);
        box.top = std::clamp(box.top, 0, ScreenHeight - 1);
        box.bottom = std::clamp(box.bottom, 0, ScreenHeight - 1);
        // The box's rows as one block, from its first row's left end to its
        // last row's right end.
        const int first = box.top * ScreenWidth + box.left;
        const int end = box.bottom * ScreenWidth + box.right + 1;
        bool same = true;
        for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
            Draw(t, fill, first, end);
            const uint8_t* literal = surfaces_[0].data();
            for (size_t s = 1; s < surfaces_.size(); ++s) {
                same = same &&
                       std::memcmp(literal + first, surfaces_[s].data() + first, end - first) == 0;
            }
            if (fill == 0x00 && count_ % 32 == 0) {  // a sample is enough for the count
                written_ += std::count_if(literal + first, literal + end,
                                          [](uint8_t b) { return b != 0x00; });
            }
        }
        return same;
    }

    long SampledLiteralPixels() const { return written_; }

  private:
    struct Box {
        int left, right, top, bottom;
    };

    // Surface 0 the literal filler's, 1 FastGouraudShade's, then one per path.
    void Draw(const Triangle& t, uint8_t fill, int first, int end) {
        const Surface saved = Segment;
        for (size_t s = 0; s < surfaces_.size(); ++s) {
            std::memset(surfaces_[s].data() + first, fill, end - first);
            Segment = surfaces_[s].data();
            if (s == 0) {
                GouraudShade(t.corners.data(), t.colours.data());
            } else if (s == 1) {
                FastGouraudShade(t.corners.data(), t.colours.data());
            } else {
                FillWith(paths_[s - 2], t);
            }
        }
        Segment = saved;
    }

    std::vector<FillerPath> paths_;
    std::vector<std::vector<uint8_t>> surfaces_;
    long count_ = 0;
    long written_ = 0;
};

// The rules' edge cases. Each is drawn as given, in its three cyclic turns and
// mirrored, so that every corner order and both windings are covered.
struct EdgeCase {
    const char* name;
    Triangle triangle;
};

const EdgeCase EdgeCases[] = {
    {"three colours, the right edge bends first", {{{{4, 0}, {0, 8}, {10, 4}}}, {1, 20, 40}}},
    {"three colours, the left edge bends first", {{{{4, 0}, {0, 4}, {10, 8}}}, {10, 50, 30}}},
    {"flat top", {{{{0, 0}, {5, 10}, {20, 0}}}, {1, 30, 60}}},
    {"flat bottom", {{{{10, 0}, {0, 10}, {20, 10}}}, {10, 10, 10}}},
    {"single pixel", {{{{0, 0}, {0, 1}, {1, 1}}}, {5, 6, 7}}},
    {"two pixels", {{{{1, 0}, {0, 1}, {2, 1}}}, {5, 6, 7}}},
    {"colour distance larger than the width", {{{{0, 0}, {0, 2}, {3, 2}}}, {1, 63, 1}}},
    {"the whole byte range across three pixels", {{{{0, 0}, {0, 2}, {3, 2}}}, {0, 255, 0}}},
    {"falling colour across the rows", {{{{0, 0}, {0, 4}, {8, 4}}}, {40, 30, 2}}},
    {"falling colour, 255 to 0 across a wide row",
     {{{{100, 50}, {0, 150}, {300, 150}}}, {9, 255, 0}}},
    {"negative x and colour differences on both edges",
     {{{{300, 10}, {100, 120}, {290, 190}}}, {200, 20, 90}}},
    {"negative x differences, rising colours", {{{{310, 0}, {5, 199}, {200, 199}}}, {3, 250, 130}}},
    {"one edge upright, one falling left", {{{{50, 20}, {10, 60}, {50, 90}}}, {60, 1, 33}}},
    {"corners on the left and top borders", {{{{0, 0}, {0, 199}, {150, 0}}}, {1, 2, 3}}},
    {"corners on the right and bottom borders",
     {{{{319, 0}, {0, 199}, {319, 199}}}, {7, 250, 100}}},
    {"against the bottom right corner", {{{{318, 198}, {317, 199}, {319, 199}}}, {1, 2, 3}}},
    {"a span ending on the surface's last byte",
     {{{{300, 190}, {290, 199}, {319, 199}}}, {4, 9, 30}}},
    {"the frame's lower left half", {{{{0, 0}, {0, 199}, {319, 199}}}, {1, 100, 200}}},
    {"the frame's upper right half", {{{{0, 0}, {319, 199}, {319, 0}}}, {1, 200, 50}}},
    // The largest edges the 16-bit accumulators of the original allow:
    // |difference| x divisor at most 32,767, here 255 x 128 and 164 x 199.
    {"colour accumulator at its limit", {{{{10, 0}, {10, 128}, {60, 128}}}, {0, 255, 0}}},
    {"x accumulator at its limit", {{{{200, 0}, {36, 199}, {200, 199}}}, {40, 90, 140}}},
    {"both accumulators near their limit", {{{{0, 1}, {255, 129}, {255, 1}}}, {255, 0, 128}}},
    {"a needle, one pixel wide", {{{{100, 0}, {100, 199}, {101, 199}}}, {3, 60, 61}}},
    {"a sliver along a diagonal", {{{{0, 0}, {318, 199}, {319, 199}}}, {0, 255, 128}}},
    {"three corners on one row", {{{{2, 5}, {9, 5}, {5, 5}}}, {1, 2, 3}}},
    {"three equal corners", {{{{7, 7}, {7, 7}, {7, 7}}}, {1, 2, 3}}},
    {"two equal corners", {{{{0, 0}, {0, 0}, {5, 5}}}, {1, 2, 3}}},
    {"collinear, slanted", {{{{0, 0}, {5, 5}, {10, 10}}}, {1, 2, 3}}},
    {"collinear, steep with truncation", {{{{0, 0}, {1, 3}, {2, 6}}}, {1, 2, 3}}},
    {"collinear, upright", {{{{3, 0}, {3, 9}, {3, 5}}}, {1, 2, 3}}},
    {"a corner left of the frame", {{{{-1, 0}, {0, 8}, {10, 4}}}, {1, 2, 3}}},
    {"a corner right of the frame", {{{{4, 0}, {0, 8}, {320, 4}}}, {1, 2, 3}}},
    {"a corner above the frame", {{{{4, -1}, {0, 8}, {10, 4}}}, {1, 2, 3}}},
    {"a corner below the frame", {{{{4, 0}, {0, 200}, {10, 4}}}, {1, 2, 3}}},
    {"corners at the 16-bit extremes",
     {{{{-32768, -32768}, {32767, 32767}, {0, 32767}}}, {1, 2, 3}}},
};

TEST(FastGouraudShade, EdgeCasesWriteWhatTheLiteralFillerWrites) {
    TestSurface surface;
    long written = 0;  // the table must not be all empty triangles
    for (const EdgeCase& c : EdgeCases) {
        for (int turn = 0; turn < 3; ++turn) {
            for (const bool mirrored : {false, true}) {
                const Triangle turned = Turned(c.triangle, turn);
                const Triangle t = mirrored ? Mirrored(turned) : turned;
                SCOPED_TRACE(std::string(c.name) + ": " + Describe(t));
                const PixelMap literal =
                    surface.Capture([&] { GouraudShade(t.corners.data(), t.colours.data()); });
                const PixelMap fast =
                    surface.Capture([&] { FastGouraudShade(t.corners.data(), t.colours.data()); });
                EXPECT_EQ(fast, literal) << DescribeDifferences(fast, literal);
                for (const FillerPath path : Paths()) {
                    const PixelMap byPath = surface.Capture([&] { FillWith(path, t); });
                    EXPECT_EQ(byPath, literal) << NameOf(path) << "\n"
                                               << DescribeDifferences(byPath, literal);
                }
                written += CountWritten(literal);
            }
        }
    }
    EXPECT_GT(written, 300000);
}

// A million random triangles from a fixed seed, across the whole supported
// domain: corners anywhere in the frame, at all scales (most small, as in the
// scene, one in a hundred up to the whole frame), both windings, colours over the whole
// byte range; a share of them degenerate (corners repeated or on one row or
// one column) or with corners on the frame's borders.
TEST(FastGouraudShade, MillionRandomTrianglesWriteWhatTheLiteralFillerWrites) {
    std::mt19937 random(1313);
    FillerComparison compare;
    long failures = 0;
    constexpr long Count = 1000000;
    for (long n = 0; n < Count; ++n) {
        const Triangle t = RandomTriangle(random, n);
        if (!compare.Same(t) && ++failures <= 10) {
            ADD_FAILURE() << "triangle " << n << ": " << Describe(t);
        }
    }
    EXPECT_EQ(failures, 0);
    for (const FillerPath path : Paths()) {
        RecordProperty(NameOf(path), "checked");
    }
    // About half the triangles run counter-clockwise and fill.
    EXPECT_GT(compare.SampledLiteralPixels(), 20000000 / 32);
}

// Every span the fillers can draw: a two-row triangle (x, 0), (x, 1), (x + w,
// 1) draws exactly one span, row 1 from x to x + w - 1 from the colour of the
// second corner to that of the third. All colour pairs for the widths the
// fillers take from tables (up to 32 pixels) and one more, every difference for
// every width up to the frame's.
TEST(FastGouraudShade, EverySpanWidthAndColourPair) {
    FillerComparison compare;
    long failures = 0;
    auto span = [&](int x, int w, int cL, int cR, int y) {
        const Triangle t{{{{static_cast<int16_t>(x), static_cast<int16_t>(y - 1)},
                           {static_cast<int16_t>(x), static_cast<int16_t>(y)},
                           {static_cast<int16_t>(x + w), static_cast<int16_t>(y)}}},
                         {static_cast<uint8_t>((cL + cR) / 2), static_cast<uint8_t>(cL),
                          static_cast<uint8_t>(cR)}};
        if (!compare.Same(t) && ++failures <= 10) {
            ADD_FAILURE() << "span of width " << w << " from " << cL << " to " << cR << " at (" << x
                          << ", " << y << ")";
        }
    };
    for (int w = 1; w <= 33; ++w) {
        for (int cL = 0; cL < 256; ++cL) {
            for (int cR = 0; cR < 256; ++cR) {
                span(100, w, cL, cR, 1 + (cL + cR) % 198);
            }
        }
    }
    for (int w = 34; w < ScreenWidth; ++w) {
        for (int difference = -255; difference <= 255; ++difference) {
            const int cL = difference < 0 ? 255 : 0;
            span(ScreenWidth - 1 - w, w, cL, cL + difference, 199);
        }
    }
    // Spans ending on or near the surface's last byte.
    for (int x = 280; x < ScreenWidth; ++x) {
        for (int w = 1; x + w < ScreenWidth; ++w) {
            span(x, w, 10, 10 + w, 199);
        }
    }
    EXPECT_EQ(failures, 0);
}

// Triangles whose widest row is 17 pixels while the row of their middle corner
// is 16: the AVX-512 way gives a second record only to the rows of triangles
// whose middle row is 16 pixels or wider, which it takes to bound every row
// but by one pixel; these have a row of that one pixel more, just above the
// middle corner's row and just below it, with the left side turning at the
// middle corner and with the right. Each is drawn at several places in the
// frame and with its corners turned.
TEST(FastGouraudShade, RowsOnePixelWiderThanTheMiddleCornersRow) {
    struct Shape {
        int x[3], y[3];
    };
    const Shape shapes[] = {
        {{0, 1, 26}, {0, 20, 29}},    // above, the left side turning
        {{0, -23, -1}, {0, 27, 21}},  // above, the right side turning
        {{0, -16, 10}, {0, 2, 29}},   // below, the left side turning
        {{0, -16, 11}, {0, 2, 30}},   //
        {{0, -7, 16}, {0, 27, 3}},    // below, the right side turning
        {{0, -5, 16}, {0, 27, 5}},    //
    };
    FillerComparison compare;
    long failures = 0;
    for (const Shape& shape : shapes) {
        for (const int x0 : {16, 100, 290}) {
            for (const int y0 : {0, 50, 160}) {
                Triangle t;
                for (int k = 0; k < 3; ++k) {
                    t.corners[k] = {static_cast<int16_t>(x0 + shape.x[k]),
                                    static_cast<int16_t>(y0 + shape.y[k])};
                    t.colours[k] = static_cast<uint8_t>(40 + 7 * k);
                }
                for (int turn = 0; turn < 3; ++turn) {
                    const Triangle turned = Turned(t, turn);
                    if (!compare.Same(turned) && ++failures <= 10) {
                        ADD_FAILURE() << Describe(turned);
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// The bound the AVX-512 way rests on, over every shape its queued triangles
// can have (corners at most 32 pixels apart across and under 64 rows from top
// to bottom, taken up to moving them; the top corner first, its next and
// previous corners the two sides, drawn the way round that gives pixels): with
// the literal walk's rows, start + trunc(k difference / divisor) on each side,
// no row is more than one pixel wider than the row of the middle corner, where
// that corner's x is exact and the other side's truncated. Rows of exactly one
// pixel more must turn up, or the search has missed the shapes it is about.
TEST(FastGouraudShade, NoQueuedRowIsWiderThanTheMiddleCornersRowByMoreThanOne) {
    constexpr int Width = 32;
    constexpr int Height = 64;
    const auto edge = [](int xs, int ys, int xe, int ye, int y) {
        const int divisor = ye == ys ? 1 : ye - ys;
        return xs + (y - ys) * (xe - xs) / divisor;
    };
    long shapes = 0;
    long onePixelMore = 0;
    long failures = 0;
    for (int yN = 0; yN < Height; ++yN) {
        for (int yP = 0; yP < Height; ++yP) {
            for (int xN = -Width; xN <= Width; ++xN) {
                for (int xP = -Width; xP <= Width; ++xP) {
                    // The top corner at (0, 0); N is its next corner, P the previous.
                    if (std::max({0, xN, xP}) - std::min({0, xN, xP}) > Width ||
                        xN * yP - yN * xP >= 0) {
                        continue;
                    }
                    ++shapes;
                    const bool leftTurns = yP > yN;  // the left side reaches its corner first
                    const int xM = leftTurns ? xN : xP;
                    const int yM = leftTurns ? yN : yP;
                    const int longAtMiddle =
                        leftTurns ? edge(0, 0, xP, yP, yM) : edge(0, 0, xN, yN, yM);
                    const int middleWidth = std::abs(xM - longAtMiddle);
                    int widest = 0;
                    for (int y = 1; y <= std::max(yN, yP); ++y) {
                        const int xL = y <= yN ? edge(0, 0, xN, yN, y) : edge(xN, yN, xP, yP, y);
                        const int xR = y <= yP ? edge(0, 0, xP, yP, y) : edge(xP, yP, xN, yN, y);
                        widest = std::max(widest, xR - xL);
                    }
                    onePixelMore += widest == middleWidth + 1;
                    if (widest > middleWidth + 1 && ++failures <= 10) {
                        ADD_FAILURE() << "next corner (" << xN << ", " << yN << "), previous ("
                                      << xP << ", " << yP << "): a row " << widest
                                      << " wide, the middle corner's " << middleWidth;
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(shapes, 6'000'000);
    EXPECT_GT(onePixelMore, 0);
}

// The edge walk on every edge a triangle in the frame can have: for each
// height 1..199 and each difference -319..319 (x) — colour differences
// (-255..255) are among them — every row of the edge gives the literal
// walker's start + trunc(k difference / divisor).
TEST(FastGouraudShade, EdgeWalkIsExactOnEveryEdgeOfTheFrame) {
    long failures = 0;
    for (int divisor = 1; divisor < ScreenHeight; ++divisor) {
        for (int difference = -319; difference <= 319; ++difference) {
            // Both ends of an edge lie within the frame.
            for (const int start :
                 {difference < 0 ? -difference : 0, 319 - std::max(difference, 0)}) {
                for (int k = 0; k <= divisor; ++k) {
                    const int expected = start + k * difference / divisor;
                    if (FastEdgeValue(start, difference, divisor, k) != expected &&
                        ++failures <= 10) {
                        ADD_FAILURE() << "edge " << difference << " over " << divisor << ", row "
                                      << k << ": " << FastEdgeValue(start, difference, divisor, k)
                                      << ", want " << expected;
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Every triangle the scene hands to the filler in its first 2,000 frames.
class RecordingFiller {
  public:
    static void Record(const Point2D corners[3], const uint8_t colours[3]) {
        Triangle t;
        for (int k = 0; k < 3; ++k) {
            t.corners[k] = corners[k];
            t.colours[k] = colours[k];
        }
        triangles.push_back(t);
    }
    static std::vector<Triangle> triangles;
};
std::vector<Triangle> RecordingFiller::triangles;

// A list of triangles filled in one call, every way, against the literal
// filler drawing them one after the other: the same surface, over a surface
// filled with 0x00 and over one filled with 0xFF. Names the first way that
// differs, or returns null.
class ListComparison {
  public:
    ListComparison() : literal_(ScreenBytes), fast_(ScreenBytes) {}

    const char* Differs(const std::vector<Triangle>& triangles) {
        std::vector<FillTriangle> list;
        for (const Triangle& t : triangles) {
            list.push_back(AsFill(t));
        }
        const Surface saved = Segment;
        const char* differs = nullptr;
        for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
            std::fill(literal_.begin(), literal_.end(), fill);
            Segment = literal_.data();
            for (const Triangle& t : triangles) {
                GouraudShade(t.corners.data(), t.colours.data());
            }
            for (const FillerPath path : Paths()) {
                std::fill(fast_.begin(), fast_.end(), fill);
                Segment = fast_.data();
                FastGouraudShadeListWith(path, list.data(), static_cast<int>(list.size()));
                if (fast_ != literal_ && differs == nullptr) {
                    differs = NameOf(path);
                }
            }
            std::fill(fast_.begin(), fast_.end(), fill);
            Segment = fast_.data();
            FastGouraudShadeList(list.data(), static_cast<int>(list.size()));
            if (fast_ != literal_ && differs == nullptr) {
                differs = "FastGouraudShadeList";
            }
        }
        Segment = saved;
        return differs;
    }

  private:
    std::vector<uint8_t> literal_, fast_;
};

// Lists of up to 700 overlapping triangles from a fixed seed, so that a wrong
// order of filling shows: most small, some as large as the frame (their rows
// overflow a batch), a share with far-apart colours or on the last row (which
// the vector ways fill row by row between their batches), clockwise ones and
// ones outside the frame, and every length from 0 to 17 for the last group of
// eight.
TEST(FastGouraudShade, ListsOfTrianglesAreFilledInOrder) {
    std::mt19937 random(1414);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
    ListComparison compare;
    int failures = 0;
    for (int list = 0; list < 400; ++list) {
        const int count = list < 18 ? list : pick(1, 700);
        std::vector<Triangle> triangles;
        for (int n = 0; n < count; ++n) {
            const int kind = pick(0, 99);
            const int size = kind < 80 ? 24 : kind < 97 ? 90 : 320;
            const int x0 = pick(0, ScreenWidth - 1);
            const int y0 = pick(0, ScreenHeight - 1);
            const int c0 = pick(0, 255);
            const int spread = kind % 5 == 0 ? 255 : 15;
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                t.corners[k].x = static_cast<int16_t>(std::clamp(x0 + pick(-size, size), 0, 319));
                t.corners[k].y = static_cast<int16_t>(std::clamp(y0 + pick(-size, size), 0, 199));
                t.colours[k] = static_cast<uint8_t>(std::clamp(c0 + pick(-spread, spread), 0, 255));
            }
            if (kind == 98) {
                t.corners[pick(0, 2)].y = 199;
            } else if (kind == 99) {
                t.corners[pick(0, 2)].x = static_cast<int16_t>(pick(0, 1) == 0 ? -5 : 400);
            }
            triangles.push_back(t);
        }
        const char* differs = compare.Differs(triangles);
        if (differs != nullptr && ++failures <= 5) {
            ADD_FAILURE() << differs << " differs on list " << list << " of " << count
                          << " triangles";
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(FastGouraudShade, EveryTriangleOfTwoThousandSceneFrames) {
    ResetSceneTables();
    HeadlessReset();
    ASSERT_TRUE(::Setup()) << SetupFailure();
    FillerComparison compare;
    ListComparison compareList;
    long triangles = 0;
    long failures = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        DrawFrame();
        RecordingFiller::triangles.clear();
        Draw2DFacesWithFiller(RecordingFiller::Record);
        for (const Triangle& t : RecordingFiller::triangles) {
            ++triangles;
            if (!compare.Same(t) && ++failures <= 10) {
                ADD_FAILURE() << "frame " << frame << ": " << Describe(t);
            }
        }
        // The frame's triangles as the one list Draw2DFaces hands over.
        if (frame % 10 == 0) {
            const char* differs = compareList.Differs(RecordingFiller::triangles);
            if (differs != nullptr && ++failures <= 10) {
                ADD_FAILURE() << differs << " differs on the list of frame " << frame;
            }
        }
    }
    ReleaseFrame();
    ResetSceneTables();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(triangles, 2000L * 470);
}

}  // namespace
