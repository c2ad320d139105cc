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
// The accumulator holds vS 2^17 + C + k M, with M = trunc(a 2^17 / D) and
// C = ceil(b 2^17 / D) + D; its arithmetic shift right by 17 is that floor.
// Write k a + b = n D + f with 0 <= f < D, and e = a 2^17 / D - M, which lies
// in [0, 1) for a >= 0 and in (-1, 0] for a < 0. Then
//   C + k M = n 2^17 + f 2^17 / D - k e + delta,  delta = C - b 2^17 / D in [D, D + 1),
// and the floor is n as long as 0 <= f 2^17 / D - k e + delta < 2^17. The least
// value is above delta - D >= 0 (k <= D, e < 1); the greatest is below
// (D - 1) 2^17 / D + D + D + 1, which stays under 2^17 while 2 D^2 + D < 2^17,
// true for every D up to 255. Rows reach at most 199.

constexpr int EdgeShift = 17;

struct EdgeWalk {
    int32_t x, colour;            // accumulators of x and colour, 2^17 per unit
    int32_t xSlope, colourSlope;  // added once per row
};

inline int32_t EdgeSlope(int a, int divisor) {
    const int32_t magnitude = Quotient(static_cast<uint32_t>(a < 0 ? -a : a) << EdgeShift, divisor);
    return a < 0 ? -magnitude : magnitude;
}

inline int32_t EdgeStart(int start, int a, int divisor) {
    const uint32_t b = a < 0 ? static_cast<uint32_t>(divisor - 1) : 0;
    const int32_t offset =
        Quotient((b << EdgeShift) + static_cast<uint32_t>(divisor) - 1, divisor) + divisor;
    return static_cast<int32_t>(static_cast<uint32_t>(start) << EdgeShift) + offset;
}

// The walk from corner s to corner e, standing k rows below s.
inline EdgeWalk BeginWalk(const int x[3], const int y[3], const int c[3], int s, int e, int k) {
    const int divisor = y[e] - y[s] > 0 ? y[e] - y[s] : 1;
    EdgeWalk w;
    w.xSlope = EdgeSlope(x[e] - x[s], divisor);
    w.colourSlope = EdgeSlope(c[e] - c[s], divisor);
    w.x = EdgeStart(x[s], x[e] - x[s], divisor) + k * w.xSlope;
    w.colour = EdgeStart(c[s], c[e] - c[s], divisor) + k * w.colourSlope;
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
// (319^2 < 2^17); K = 8 serves widths up to 16.
//
// The sign is folded into the accumulator: cL - floor(T / 2^K) equals
// floor((cL 2^K + 2^K - 1 - T) / 2^K), so a falling span counts down from
// cL 2^K + 2^K - 1 - C.

constexpr int SpanShift = 17;
constexpr int NarrowSpanShift = 8;
constexpr int NarrowSpan = 16;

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
    static void Store(uint8_t* p, int width, int cL, int cR, const uint8_t* /*end*/) {
        if (width > 0) {
            StoreSpanBytes(p, width, cL, cR);
        }
    }
};

#ifdef TREFOIL_FAST_SPAN_SSE2
// Narrow spans, up to 16 pixels with cL and cR at most 15 apart (nearly every
// span of the scene), come from a table: for each width w and difference
// cR - cL, the 16 signed bytes by which the literal error-term walk has moved
// the colour away from cL at each pixel. The walk is run here, once per entry,
// exactly as the literal filler runs it. A span is then one vector: cL plus the
// table row, merged into the 16 bytes of the row at the span's start so that
// the bytes from its end on keep what they held. A row without pixels stores
// the row unchanged.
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

struct VectorSpans {
    static void Store(uint8_t* p, int width, int cL, int cR, const uint8_t* end) {
        const int difference = cR - cL;
        if (static_cast<unsigned>(width) > NarrowSpan ||
            static_cast<unsigned>(difference + NarrowSteps) > 2 * NarrowSteps ||
            end - p < NarrowSpan) {
            if (width > 0) {
                StoreSpanBytes(p, width, cL, cR);
            }
            return;
        }
        const __m128i steps = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(Narrow.steps[width][difference + NarrowSteps]));
        const __m128i inside =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(Narrow.inside[width]));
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

// Rows first..last (first > the top row) between the walks left and right.
template <class Spans>
inline void FillRows(uint8_t* surface, int first, int last, EdgeWalk& left, EdgeWalk& right) {
    const uint8_t* end = surface + ScreenBytes;
    uint8_t* row = surface + first * ScreenWidth;
    for (int y = first; y <= last; ++y) {
        const int xL = left.x >> EdgeShift;
        const int xR = right.x >> EdgeShift;
        Spans::Store(row + xL, xR - xL, left.colour >> EdgeShift, right.colour >> EdgeShift, end);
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

    // The corner roles of the literal walk.
    int top = 0;
    int bottom = 0;
    for (int i = 1; i < 3; ++i) {
        if (y[i] < y[top]) {
            top = i;
        } else if (y[i] > y[bottom]) {
            bottom = i;
        }
    }
    const int next = top == 2 ? 0 : top + 1;
    const int previous = top == 0 ? 2 : top - 1;

    // The top row is never written. Down to the higher of next and previous the
    // left side walks top -> next and the right side top -> previous; below
    // it, the side whose corner was reached walks on to the other corner.
    uint8_t* surface = Segment;
    const int firstRow = y[top] + 1;
    const int middle = y[next] < y[previous] ? y[next] : y[previous];
    EdgeWalk left = BeginWalk(x, y, c, top, next, 1);
    EdgeWalk right = BeginWalk(x, y, c, top, previous, 1);
    FillRows<Spans>(surface, firstRow, middle, left, right);
    if (y[next] < y[previous]) {
        left = BeginWalk(x, y, c, next, previous, 1);
    } else if (y[previous] < y[next]) {
        right = BeginWalk(x, y, c, previous, next, 1);
    }
    FillRows<Spans>(surface, middle + 1, y[bottom], left, right);
    NoteRowsDrawn(firstRow, y[bottom]);
}

}  // namespace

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
