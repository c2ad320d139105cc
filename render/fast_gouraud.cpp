#include "render/fast_gouraud.h"

#include <array>
#include <cstring>

#include "display/frame_buffer.h"
#include "display/host.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TREFOIL_FAST_SPAN_SSE2 1
#endif

namespace {

// ---- Exact quotients by multiplication ----------------------------------------
//
// Reciprocal[d] = ceil(2^34 / d) = (2^34 + r) / d with 0 <= r < d. For n >= 0,
// n * Reciprocal[d] / 2^34 = n / d + n r / (d 2^34), and the extra term is below
// n / 2^34. The fraction of n / d is at most (d - 1) / d, so the floor is exact
// when n / 2^34 <= 1 / d, that is n d <= 2^34. Every numerator below keeps to
// that: edges have n < 2^26 and d <= 199, spans n < 2^25 and d <= 319.

constexpr int MaxDivisor = 320;
constexpr int ReciprocalShift = 34;

constexpr std::array<uint64_t, MaxDivisor + 1> MakeReciprocals() {
    std::array<uint64_t, MaxDivisor + 1> r{};
    for (int d = 1; d <= MaxDivisor; ++d) {
        r[d] = ((uint64_t{1} << ReciprocalShift) + static_cast<uint64_t>(d) - 1) /
               static_cast<uint64_t>(d);
    }
    return r;
}
constexpr std::array<uint64_t, MaxDivisor + 1> Reciprocal = MakeReciprocals();

// floor(n / d), for 0 <= n, 1 <= d <= 320 and n d <= 2^34.
inline int32_t Quotient(uint32_t n, int d) {
    return static_cast<int32_t>((uint64_t{n} * Reciprocal[d]) >> ReciprocalShift);
}

// ---- Edges ---------------------------------------------------------------------
//
// On an edge from S to E, D = max(yE - yS, 1), the literal walker gives, k rows
// below S (0 <= k <= D), vS + trunc(k a / D) with a = vE - vS, for x and for the
// colour alike. Truncation toward zero is floor((k a + b) / D) with b = 0 when
// a >= 0 and b = D - 1 when a < 0.
//
// The accumulator holds vS 2^17 + C + k M and its arithmetic shift right by 17
// is that floor, with
//   M = floor(a R / 2^15), R = ceil(2^32 / D):  M = a 2^17 / D - e, e in (-0.01, 1.01)
//     (a R / 2^15 exceeds a 2^17 / D by a (R - 2^32 / D) / 2^15, below 320 / 2^15
//     in magnitude, and the floor takes off less than 1 more);
//   C = ceil(b 2^17 / D) + 2 D, which is 2 D, or 2^17 - floor(2^17 / D) + 2 D
//     when b = D - 1; C = b 2^17 / D + delta with delta in [2 D, 2 D + 1).
// Write k a + b = n D + f with 0 <= f < D. Then
//   C + k M = n 2^17 + f 2^17 / D - k e + delta,
// and the floor is n as long as 0 <= f 2^17 / D - k e + delta < 2^17. As k <= D
// the least value is above 2 D - 1.01 D > 0, the greatest below
// (D - 1) 2^17 / D + 0.01 D + 2 D + 1, under 2^17 while 2.01 D^2 + D < 2^17: true
// for every D up to 255. Rows reach at most 199, x differences 319 and colour
// differences 255.

constexpr int EdgeShift = 17;
constexpr int MaxEdgeDivisor = 255;

struct EdgeTables {
    int64_t reciprocal[MaxEdgeDivisor + 1];      // ceil(2^32 / D)
    int32_t negativeOffset[MaxEdgeDivisor + 1];  // ceil((D - 1) 2^17 / D) + 2 D
};

constexpr EdgeTables MakeEdgeTables() {
    EdgeTables t{};
    for (int64_t d = 1; d <= MaxEdgeDivisor; ++d) {
        t.reciprocal[d] = ((int64_t{1} << 32) + d - 1) / d;
        t.negativeOffset[d] =
            static_cast<int32_t>((int64_t{1} << EdgeShift) - (int64_t{1} << EdgeShift) / d + 2 * d);
    }
    return t;
}
constexpr EdgeTables Edges = MakeEdgeTables();

struct EdgeWalk {
    uint32_t x, colour;            // accumulators of x and colour, 2^17 per unit
    uint32_t xSlope, colourSlope;  // added once per row
};

inline uint32_t EdgeSlope(int a, int divisor) {
    return static_cast<uint32_t>((a * Edges.reciprocal[divisor]) >> 15);
}

// The accumulator k = 0 rows below the start, whose value is vS.
inline uint32_t EdgeStart(int vS, int a, int divisor) {
    const int32_t offset = a < 0 ? Edges.negativeOffset[divisor] : 2 * divisor;
    return (static_cast<uint32_t>(vS) << EdgeShift) + static_cast<uint32_t>(offset);
}

inline int EdgeValue(uint32_t accumulator) {
    return static_cast<int>(accumulator >> EdgeShift);
}

// The walk from corner s to corner e, standing one row below s.
inline EdgeWalk BeginWalk(const int x[3], const int y[3], const int c[3], int s, int e) {
    const int dy = y[e] - y[s];
    const int divisor = dy > 0 ? dy : 1;
    EdgeWalk w;
    w.xSlope = EdgeSlope(x[e] - x[s], divisor);
    w.colourSlope = EdgeSlope(c[e] - c[s], divisor);
    w.x = EdgeStart(x[s], x[e] - x[s], divisor) + w.xSlope;
    w.colour = EdgeStart(c[s], c[e] - c[s], divisor) + w.colourSlope;
    return w;
}

// ---- Spans ---------------------------------------------------------------------
//
// Pixel j of a span (0 <= j < w) has colour cL + s u_j, u_j = floor((j d + h) / w),
// with d = |cR - cL|, s the sign of cR - cL and h = ceil(w / 2); for w = 1 the
// only pixel is cL, which h = 0 gives. With K fractional bits, u_j is
// (j M + C) >> K for M = floor(d 2^K / w) and C = ceil(h 2^K / w) + w - 1:
// writing j d + h = n w + f, e = d 2^K / w - M in [0, 1) and
// delta = C - h 2^K / w in [w - 1, w),
//   j M + C = n 2^K + f 2^K / w - j e + delta,
// which lies in [n 2^K, (n + 1) 2^K) because j e < w - 1 <= delta and
// (w - 1) 2^K / w + delta < 2^K for w^2 <= 2^K. K = 17 serves every width
// (319^2 < 2^17).
//
// The sign is folded into the accumulator: cL - floor(T / 2^K) equals
// floor((cL 2^K + 2^K - 1 - T) / 2^K), so a falling span counts down from
// cL 2^K + 2^K - 1 - C.

constexpr int SpanShift = 17;

struct SpanWalk {
    int32_t start;  // accumulator of pixel 0
    int32_t slope;  // added per pixel
};

inline SpanWalk BeginSpan(int width, int cL, int cR, int shift) {
    const int rising = cR > cL;
    const int distance = rising ? cR - cL : cL - cR;
    const uint32_t half = width > 1 ? static_cast<uint32_t>(width + 1) / 2 : 0;
    const int32_t m = Quotient(static_cast<uint32_t>(distance) << shift, width);
    const int32_t c =
        Quotient((half << shift) + static_cast<uint32_t>(width) - 1, width) + width - 1;
    const int32_t base = cL * (int32_t{1} << shift);
    if (rising) {
        return {base + c, m};
    }
    return {base + ((int32_t{1} << shift) - 1) - c, -m};
}

inline void StoreSpanBytes(uint8_t* p, int width, int cL, int cR) {
    const SpanWalk s = BeginSpan(width, cL, cR, SpanShift);
    int32_t t = s.start;
    for (int j = 0; j < width; ++j) {
        p[j] = static_cast<uint8_t>(t >> SpanShift);
        t += s.slope;
    }
}

struct ScalarSpans {
    static bool Fits(const int* /*x*/, const int* /*c*/, int /*bottomY*/) { return true; }
    static void Store(uint8_t* p, int width, int cL, int cR) {
        if (width > 0) {
            StoreSpanBytes(p, width, cL, cR);
        }
    }
};

#ifdef TREFOIL_FAST_SPAN_SSE2
inline int Spread(int a, int b, int c) {
    const int lo = a < b ? (a < c ? a : c) : (b < c ? b : c);
    const int hi = a > b ? (a > c ? a : c) : (b > c ? b : c);
    return hi - lo;
}

// Narrow spans, up to 16 pixels with cL and cR at most 15 apart (nearly every
// span of the scene), come from a table: for each width w and difference
// cR - cL, the 16 signed bytes by which the literal error-term walk has moved
// the colour away from cL at each pixel. The walk is run here, once per entry,
// exactly as the literal filler runs it. A span is then one vector: cL plus the
// table row, merged into the 16 bytes of the row at the span's start so that
// the bytes from its end on keep what they held. A row without pixels stores
// the row unchanged.
constexpr int NarrowSpan = 16;   // widest narrow span: one 16-byte vector
constexpr int NarrowSteps = 15;  // largest |cR - cL| of a narrow span

struct NarrowSpanTable {
    int8_t steps[NarrowSpan + 1][2 * NarrowSteps + 1][NarrowSpan];
    uint8_t inside[NarrowSpan + 1][NarrowSpan];  // 0xFF for the pixels of a span of width w
};

constexpr NarrowSpanTable MakeNarrowSpanTable() {
    NarrowSpanTable t{};
    for (int w = 0; w <= NarrowSpan; ++w) {
        for (int j = 0; j < NarrowSpan; ++j) {
            t.inside[w][j] = j < w ? 0xFF : 0;
        }
        for (int difference = -NarrowSteps; difference <= NarrowSteps; ++difference) {
            // The literal walk from cL = 0 (the steps do not depend on cL).
            const int step = difference > 0 ? 1 : -1;
            const int d = difference > 0 ? difference : -difference;
            int error = d - (w >> 1);
            int moved = 0;
            for (int j = 0; j < w; ++j) {
                t.steps[w][difference + NarrowSteps][j] = static_cast<int8_t>(moved);
                while (error >= 0) {
                    moved += step;
                    error -= w;
                }
                error += d;
            }
        }
    }
    return t;
}
constexpr NarrowSpanTable Narrow = MakeNarrowSpanTable();

// For triangles whose corners lie at most 16 apart in x and 15 apart in colour,
// so that every span is narrow, and that end above the last row, so that 16
// bytes from any span's start lie within the surface.
struct VectorSpans {
    static bool Fits(const int* /*x*/, const int c[3], int bottomY) {
        return Spread(c[0], c[1], c[2]) <= NarrowSteps && bottomY < ScreenHeight - 1;
    }
    static void Store(uint8_t* p, int width, int cL, int cR) {
        if (width > NarrowSpan) {
            StoreSpanBytes(p, width, cL, cR);
            return;
        }
        const int w = width > 0 ? width : 0;  // (a counter-clockwise triangle has none below 0)
        const __m128i steps = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(Narrow.steps[w][cR - cL + NarrowSteps]));
        const __m128i inside = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Narrow.inside[w]));
        const __m128i colours = _mm_add_epi8(
            _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(cL) * 0x01010101u)), steps);
        __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        row = _mm_or_si128(_mm_and_si128(inside, colours), _mm_andnot_si128(inside, row));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), row);
    }
};
#endif

// ---- The triangle --------------------------------------------------------------

inline bool InsideFrame(int x, int y) {
    return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight;
}

// The given number of rows from row on, between the walks left and right.
template <class Spans>
inline void FillRows(uint8_t* row, int rows, EdgeWalk& left, EdgeWalk& right) {
    for (; rows > 0; --rows) {
        const int xL = EdgeValue(left.x);
        const int xR = EdgeValue(right.x);
        Spans::Store(row + xL, xR - xL, EdgeValue(left.colour), EdgeValue(right.colour));
        left.x += left.xSlope;
        right.x += right.xSlope;
        left.colour += left.colourSlope;
        right.colour += right.colourSlope;
        row += ScreenWidth;
    }
}

template <class Spans>
void Fill(const Point2D corners[3], const uint8_t colours[3]) {
    const int x[3] = {corners[0].x, corners[1].x, corners[2].x};
    const int y[3] = {corners[0].y, corners[1].y, corners[2].y};
    const int c[3] = {colours[0], colours[1], colours[2]};
    if (!InsideFrame(x[0], y[0]) || !InsideFrame(x[1], y[1]) || !InsideFrame(x[2], y[2])) {
        return;
    }
    // Only corners that run counter-clockwise on the screen (y down) write
    // pixels; clockwise and collinear ones leave every span empty.
    if ((x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]) >= 0) {
        return;
    }

    // The corner roles of the literal walk: the top is the first corner with
    // the smallest y; next and previous follow it in index order.
    int top = y[1] < y[0] ? 1 : 0;
    top = y[2] < y[top] ? 2 : top;
    const int next = top == 2 ? 0 : top + 1;
    const int previous = top == 0 ? 2 : top - 1;
    const int bottomY = y[0] > y[1] ? (y[0] > y[2] ? y[0] : y[2]) : (y[1] > y[2] ? y[1] : y[2]);

    // The top row is never written. Down to the higher of next and previous the
    // left side walks top -> next and the right side top -> previous; below it,
    // the side whose corner was reached walks on to the other corner.
    const bool leftTurns = y[next] < y[previous];
    const int middle = leftTurns ? y[next] : y[previous];
    EdgeWalk sides[2] = {BeginWalk(x, y, c, top, next), BeginWalk(x, y, c, top, previous)};
    const EdgeWalk third =
        leftTurns ? BeginWalk(x, y, c, next, previous) : BeginWalk(x, y, c, previous, next);
    uint8_t* row = Segment + (y[top] + 1) * ScreenWidth;
    if (Spans::Fits(x, c, bottomY)) {
        FillRows<Spans>(row, middle - y[top], sides[0], sides[1]);
        sides[leftTurns ? 0 : 1] = third;
        FillRows<Spans>(row + (middle - y[top]) * ScreenWidth, bottomY - middle, sides[0],
                        sides[1]);
    } else {
        FillRows<ScalarSpans>(row, middle - y[top], sides[0], sides[1]);
        sides[leftTurns ? 0 : 1] = third;
        FillRows<ScalarSpans>(row + (middle - y[top]) * ScreenWidth, bottomY - middle, sides[0],
                              sides[1]);
    }
    NoteRowsDrawn(y[top] + 1, bottomY);
}

}  // namespace

int FastEdgeValue(int start, int difference, int divisor, int k) {
    const uint32_t slope = EdgeSlope(difference, divisor);
    return EdgeValue(EdgeStart(start, difference, divisor) + static_cast<uint32_t>(k) * slope);
}

void FastGouraudShade(const Point2D corners[3], const uint8_t colours[3]) {
#ifdef TREFOIL_FAST_SPAN_SSE2
    Fill<VectorSpans>(corners, colours);
#else
    Fill<ScalarSpans>(corners, colours);
#endif
}

void FastGouraudShadeScalar(const Point2D corners[3], const uint8_t colours[3]) {
    Fill<ScalarSpans>(corners, colours);
}
