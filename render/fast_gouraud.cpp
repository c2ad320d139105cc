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
    int64_t reciprocal[MaxEdgeDivisor + 1];  // ceil(2^32 / D)
    // C for a >= 0 and for a < 0: 2 D and ceil((D - 1) 2^17 / D) + 2 D.
    uint32_t offset[MaxEdgeDivisor + 1][2];
};

constexpr EdgeTables MakeEdgeTables() {
    EdgeTables t{};
    for (int64_t d = 1; d <= MaxEdgeDivisor; ++d) {
        t.reciprocal[d] = ((int64_t{1} << 32) + d - 1) / d;
        t.offset[d][0] = static_cast<uint32_t>(2 * d);
        t.offset[d][1] = static_cast<uint32_t>((int64_t{1} << EdgeShift) -
                                               (int64_t{1} << EdgeShift) / d + 2 * d);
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
    return (static_cast<uint32_t>(vS) << EdgeShift) +
           Edges.offset[divisor][static_cast<uint32_t>(a) >> 31];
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


#ifdef TREFOIL_FAST_SPAN_SSE2
// ---- Rows in batches -------------------------------------------------------------
//
// The vector filler works in two passes over a batch of triangles. The first
// computes, for four rows at a time, each row's span: where it starts in the
// surface, its width and the colours at its ends. The second stores the spans
// one after the other, each as one 16-byte vector merged into the row. Neither
// pass has a branch that depends on the rows, other than the loop over them:
// both halves of a triangle are walked by the same code, the side that turns
// at the middle corner taking its new edge by a mask.
//
// A span of up to 16 pixels whose end colours are at most 15 apart comes from
// a table: for each width w and difference cR - cL, the 16 bytes by which the
// literal error-term walk has moved the colour away from cL at each pixel, and
// a mask of the pixels that the span covers. The walk is run here, once per
// entry, exactly as the literal filler runs it. Wider spans are stored byte by
// byte.

constexpr int NarrowSteps = 15;      // largest |cR - cL| of a table span
constexpr int DifferenceSlots = 32;  // cR - cL + 15, 0..30, per width

struct NarrowSpan16 {
    int8_t steps[NarrowSpan];    // colour minus cL, modulo 256
    uint8_t inside[NarrowSpan];  // 0xFF for the pixels of the span
};
constexpr int NarrowEntries = (NarrowSpan + 1) * DifferenceSlots;  // w * 32 + (cR - cL + 15)
constexpr int NarrowEntryShift = 5;                                // sizeof(NarrowSpan16) == 32

struct NarrowSpanTable {
    NarrowSpan16 entry[NarrowEntries];
};

constexpr NarrowSpanTable MakeNarrowSpanTable() {
    NarrowSpanTable t{};
    for (int w = 0; w <= NarrowSpan; ++w) {
        for (int slot = 0; slot < DifferenceSlots; ++slot) {
            NarrowSpan16& out = t.entry[w * DifferenceSlots + slot];
            const int difference = slot - NarrowSteps;
            if (difference > NarrowSteps) {
                continue;
            }
            // The literal walk from cL = 0 (the steps do not depend on cL).
            const int step = difference > 0 ? 1 : -1;
            const int d = difference > 0 ? difference : -difference;
            int error = d - (w >> 1);
            int moved = 0;
            for (int j = 0; j < w; ++j) {
                out.steps[j] = static_cast<int8_t>(moved);
                out.inside[j] = 0xFF;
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
alignas(64) constexpr NarrowSpanTable Narrow = MakeNarrowSpanTable();

struct Broadcasts {
    uint8_t colour[256][16];  // each colour in all 16 bytes
};
constexpr Broadcasts MakeBroadcasts() {
    Broadcasts b{};
    for (int c = 0; c < 256; ++c) {
        for (int j = 0; j < 16; ++j) {
            b.colour[c][j] = static_cast<uint8_t>(c);
        }
    }
    return b;
}
alignas(64) constexpr Broadcasts Broadcast = MakeBroadcasts();

// The spans of a batch, one entry per row: its first byte in the surface, the
// byte offset of its table entry (w * 32 + cR - cL + 15) * 32 (larger for
// wider spans, negative for none), and the byte offset of cL's broadcast.
constexpr int BatchRows = 512;
constexpr int BatchSlack = 4;  // a triangle's last group of four rows may pass its end

struct RowBatch {
    alignas(16) uint32_t offset[BatchRows + BatchSlack];
    alignas(16) int32_t entry[BatchRows + BatchSlack];
    alignas(16) uint32_t colour[BatchRows + BatchSlack];
    int rows;
};
RowBatch batch;

void StoreWideSpan(uint8_t* p, int entry, int colour) {
    const int width = entry >> (2 * NarrowEntryShift);
    const int difference = ((entry >> NarrowEntryShift) & (DifferenceSlots - 1)) - NarrowSteps;
    const int cL = colour >> 4;
    if (width > 0) {
        StoreSpanBytes(p, width, cL, cL + difference);
    }
}

void StoreBatch() {
    uint8_t* const surface = Segment;
    const uint8_t* const table = reinterpret_cast<const uint8_t*>(Narrow.entry);
    const uint8_t* const broadcast = &Broadcast.colour[0][0];
    const int rows = batch.rows;
    for (int i = 0; i < rows; ++i) {
        uint8_t* const p = surface + batch.offset[i];
        const int entry = batch.entry[i];
        if (static_cast<unsigned>(entry) >= sizeof Narrow.entry) {
            StoreWideSpan(p, entry, static_cast<int>(batch.colour[i]));
            continue;
        }
        const __m128i steps = _mm_load_si128(reinterpret_cast<const __m128i*>(table + entry));
        const __m128i inside =
            _mm_load_si128(reinterpret_cast<const __m128i*>(table + entry + NarrowSpan));
        const __m128i colours = _mm_add_epi8(
            steps, _mm_load_si128(reinterpret_cast<const __m128i*>(broadcast + batch.colour[i])));
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i merged =
            _mm_xor_si128(row, _mm_and_si128(_mm_xor_si128(row, colours), inside));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), merged);
    }
    batch.rows = 0;
}

// Lane k of each result is lane q of row k: rows r0..r3 of four quantities
// become, per quantity, its value on the four rows.
inline void Transpose(__m128i& r0, __m128i& r1, __m128i& r2, __m128i& r3) {
    const __m128i a = _mm_unpacklo_epi32(r0, r1);
    const __m128i b = _mm_unpacklo_epi32(r2, r3);
    const __m128i c = _mm_unpackhi_epi32(r0, r1);
    const __m128i d = _mm_unpackhi_epi32(r2, r3);
    r0 = _mm_unpacklo_epi64(a, b);
    r1 = _mm_unpackhi_epi64(a, b);
    r2 = _mm_unpacklo_epi64(c, d);
    r3 = _mm_unpackhi_epi64(c, d);
}

// Lanes of four quantities -> one vector per quantity, lane k its value on
// row k + 1, from the quantities' values on row 0 (start) and their steps per
// row (slope); step holds each quantity's step over four rows.
struct FourRows {
    __m128i value[4];
    __m128i step[4];
};

inline FourRows Spread(__m128i start, __m128i slope) {
    FourRows f;
    f.value[0] = _mm_add_epi32(start, slope);
    f.value[1] = _mm_add_epi32(f.value[0], slope);
    f.value[2] = _mm_add_epi32(f.value[1], slope);
    f.value[3] = _mm_add_epi32(f.value[2], slope);
    Transpose(f.value[0], f.value[1], f.value[2], f.value[3]);
    const __m128i four = _mm_slli_epi32(slope, 2);
    f.step[0] = _mm_shuffle_epi32(four, 0x00);
    f.step[1] = _mm_shuffle_epi32(four, 0x55);
    f.step[2] = _mm_shuffle_epi32(four, 0xAA);
    f.step[3] = _mm_shuffle_epi32(four, 0xFF);
    return f;
}

// The same for two quantities in lanes 0 and 1.
struct TwoRows {
    __m128i value[2];
    __m128i step[2];
};

inline TwoRows Spread2(__m128i start, __m128i slope) {
    const __m128i v0 = _mm_add_epi32(start, slope);
    const __m128i v1 = _mm_add_epi32(v0, slope);
    const __m128i v2 = _mm_add_epi32(v1, slope);
    const __m128i v3 = _mm_add_epi32(v2, slope);
    const __m128i a = _mm_unpacklo_epi32(v0, v1);
    const __m128i b = _mm_unpacklo_epi32(v2, v3);
    const __m128i four = _mm_slli_epi32(slope, 2);
    return {{_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)},
            {_mm_shuffle_epi32(four, 0x00), _mm_shuffle_epi32(four, 0x55)}};
}

struct Corner {
    int x, y, c;
};

// A choice the data makes with even odds, made without a branch: the mask is
// hidden from the optimiser, which would otherwise turn the choice back into
// a jump that fails half the time.
inline uint32_t MaskOf(bool c) {
    uint32_t m = 0u - static_cast<uint32_t>(c);
#if defined(__GNUC__)
    __asm__("" : "+r"(m));
#endif
    return m;
}

inline uint32_t Choose(uint32_t mask, uint32_t a, uint32_t b) {
    return b ^ ((a ^ b) & mask);
}

inline int Choose(uint32_t mask, int a, int b) {
    return static_cast<int>(Choose(mask, static_cast<uint32_t>(a), static_cast<uint32_t>(b)));
}

inline Corner CornerOf(const FillTriangle& t, int k) {
    return {t.corners[k].x, t.corners[k].y, t.colours[k]};
}

struct EdgeSetup {
    uint32_t x, colour, xSlope, colourSlope;  // accumulators on the edge's start row
};

inline EdgeSetup SetUpEdge(Corner s, Corner e) {
    const int dy = e.y - s.y;
    const int divisor = dy > 0 ? dy : 1;
    EdgeSetup edge;
    edge.xSlope = EdgeSlope(e.x - s.x, divisor);
    edge.colourSlope = EdgeSlope(e.c - s.c, divisor);
    edge.x = EdgeStart(s.x, e.x - s.x, divisor);
    edge.colour = EdgeStart(s.c, e.c - s.c, divisor);
    return edge;
}

inline __m128i Lanes(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return _mm_setr_epi32(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
                          static_cast<int>(d));
}

inline __m128i Lanes(uint32_t a, uint32_t b) {
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)),
                              _mm_cvtsi32_si128(static_cast<int>(b)));
}

// Masks of the side that turns: all ones for the left side / the right side.
alignas(16) constexpr int32_t SideMasks[2][2][4] = {
    {{0, 0, 0, 0}, {-1, -1, -1, -1}},   // the right side turns
    {{-1, -1, -1, -1}, {0, 0, 0, 0}}};  // the left side turns

// The rows of one counter-clockwise triangle, below its top row down to its
// bottom row, into the batch: rows = bottom y - top y of them.
//
// On every row of a counter-clockwise triangle xL <= xR: on the upper rows both
// edges leave the top corner, the left one with the smaller slope, and
// truncation toward the top keeps their order; on the lower rows both edges
// end at the same corner, and the left one could only round above the right
// one if it ran leftward and the right one rightward into that corner, which
// would put the left edge right of the right one. So every width is 0 or more.
inline void QueueRows(const FillTriangle& f, int top, int next, int previous, int rows) {
    const Corner t = CornerOf(f, top);
    const Corner n = CornerOf(f, next);
    const Corner p = CornerOf(f, previous);
    // Rows are counted from the top row, 0. Down to row h the left side walks
    // top -> next and the right side top -> previous; below it, the side whose
    // corner was reached walks on to the other corner.
    const bool leftTurns = n.y < p.y;
    const uint32_t turnsLeft = MaskOf(leftTurns);
    const Corner middle = CornerOf(f, Choose(turnsLeft, next, previous));
    const Corner far = CornerOf(f, Choose(turnsLeft, previous, next));
    const int h = middle.y - t.y;
    const EdgeSetup left = SetUpEdge(t, n);
    const EdgeSetup right = SetUpEdge(t, p);
    const EdgeSetup turn = SetUpEdge(middle, far);
    const uint32_t turningX = Choose(turnsLeft, left.x, right.x);
    const uint32_t turningColour = Choose(turnsLeft, left.colour, right.colour);
    const uint32_t turningXSlope = Choose(turnsLeft, left.xSlope, right.xSlope);
    const uint32_t turningColourSlope = Choose(turnsLeft, left.colourSlope, right.colourSlope);
    // The turning side's new edge minus its first one, as a function of the
    // row: added on rows below h.
    const TwoRows change = Spread2(
        Lanes(turn.x - static_cast<uint32_t>(h) * turn.xSlope - turningX,
              turn.colour - static_cast<uint32_t>(h) * turn.colourSlope - turningColour),
        Lanes(turn.xSlope - turningXSlope, turn.colourSlope - turningColourSlope));
    const __m128i onLeft = _mm_load_si128(reinterpret_cast<const __m128i*>(SideMasks[leftTurns][0]));
    const __m128i onRight =
        _mm_load_si128(reinterpret_cast<const __m128i*>(SideMasks[leftTurns][1]));

    // Lanes: left x, left colour, right x, right colour + 15 (so that the
    // difference of the colours is the table's slot).
    const FourRows first = Spread(
        Lanes(left.x, left.colour, right.x, right.colour + (uint32_t{NarrowSteps} << EdgeShift)),
        Lanes(left.xSlope, left.colourSlope, right.xSlope, right.colourSlope));

    __m128i xL = first.value[0], cL = first.value[1], xR = first.value[2], cR = first.value[3];
    __m128i dx = change.value[0], dc = change.value[1];
    __m128i k = _mm_setr_epi32(1, 2, 3, 4);
    const __m128i turnRow = _mm_set1_epi32(h);
    __m128i offset = _mm_add_epi32(_mm_set1_epi32((t.y + 1) * ScreenWidth),
                                   _mm_setr_epi32(0, ScreenWidth, 2 * ScreenWidth, 3 * ScreenWidth));

    uint32_t* outOffset = batch.offset + batch.rows;
    int32_t* outEntry = batch.entry + batch.rows;
    uint32_t* outColour = batch.colour + batch.rows;
    for (int done = 0; done < rows; done += 4) {
        const __m128i below = _mm_cmpgt_epi32(k, turnRow);
        const __m128i belowLeft = _mm_and_si128(below, onLeft);
        const __m128i belowRight = _mm_and_si128(below, onRight);
        const __m128i l =
            _mm_srli_epi32(_mm_add_epi32(xL, _mm_and_si128(dx, belowLeft)), EdgeShift);
        const __m128i r =
            _mm_srli_epi32(_mm_add_epi32(xR, _mm_and_si128(dx, belowRight)), EdgeShift);
        const __m128i a =
            _mm_srli_epi32(_mm_add_epi32(cL, _mm_and_si128(dc, belowLeft)), EdgeShift);
        const __m128i b =
            _mm_srli_epi32(_mm_add_epi32(cR, _mm_and_si128(dc, belowRight)), EdgeShift);
        // ((w * 32) + cR - cL + 15) * 32
        const __m128i entry = _mm_slli_epi32(
            _mm_sub_epi32(_mm_add_epi32(_mm_slli_epi32(_mm_sub_epi32(r, l), 5), b), a),
            NarrowEntryShift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outOffset + done), _mm_add_epi32(offset, l));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outEntry + done), entry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outColour + done), _mm_slli_epi32(a, 4));
        xL = _mm_add_epi32(xL, first.step[0]);
        cL = _mm_add_epi32(cL, first.step[1]);
        xR = _mm_add_epi32(xR, first.step[2]);
        cR = _mm_add_epi32(cR, first.step[3]);
        dx = _mm_add_epi32(dx, change.step[0]);
        dc = _mm_add_epi32(dc, change.step[1]);
        k = _mm_add_epi32(k, _mm_set1_epi32(4));
        offset = _mm_add_epi32(offset, _mm_set1_epi32(4 * ScreenWidth));
    }
    batch.rows += rows;
}

inline int Spread3(int a, int b, int c) {
    const int lo = a < b ? (a < c ? a : c) : (b < c ? b : c);
    const int hi = a > b ? (a > c ? a : c) : (b > c ? b : c);
    return hi - lo;
}
#endif

// ---- The triangle --------------------------------------------------------------

inline bool InsideFrame(int x, int y) {
    return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight;
}

// A triangle that writes pixels, with the corner roles of the literal walk: the
// top is the first corner with the smallest y; next and previous follow it in
// index order.
struct Roles {
    int x[3], y[3], c[3];
    int top, next, previous, bottomY;
};

// False for a triangle that writes nothing: a corner outside the frame, or
// corners that do not run counter-clockwise on the screen (y down); clockwise
// and collinear ones leave every span empty.
inline bool TakeRoles(const Point2D corners[3], const uint8_t colours[3], Roles& t) {
    for (int k = 0; k < 3; ++k) {
        t.x[k] = corners[k].x;
        t.y[k] = corners[k].y;
        t.c[k] = colours[k];
    }
    const int* x = t.x;
    const int* y = t.y;
    if (!InsideFrame(x[0], y[0]) || !InsideFrame(x[1], y[1]) || !InsideFrame(x[2], y[2])) {
        return false;
    }
    if ((x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]) >= 0) {
        return false;
    }
    int top = y[1] < y[0] ? 1 : 0;
    top = y[2] < y[top] ? 2 : top;
    t.top = top;
    t.next = top == 2 ? 0 : top + 1;
    t.previous = top == 0 ? 2 : top - 1;
    t.bottomY = y[0] > y[1] ? (y[0] > y[2] ? y[0] : y[2]) : (y[1] > y[2] ? y[1] : y[2]);
    return true;
}

// The given number of rows from row on, between the walks left and right.
inline void FillRows(uint8_t* row, int rows, EdgeWalk& left, EdgeWalk& right) {
    for (; rows > 0; --rows) {
        const int xL = EdgeValue(left.x);
        const int xR = EdgeValue(right.x);
        if (xR > xL) {
            StoreSpanBytes(row + xL, xR - xL, EdgeValue(left.colour), EdgeValue(right.colour));
        }
        left.x += left.xSlope;
        right.x += right.xSlope;
        left.colour += left.colourSlope;
        right.colour += right.colourSlope;
        row += ScreenWidth;
    }
}

// The triangle row by row, each span stored byte by byte.
void FillByRows(const Roles& t) {
    const int* x = t.x;
    const int* y = t.y;
    const int* c = t.c;
    // The top row is never written. Down to the higher of next and previous the
    // left side walks top -> next and the right side top -> previous; below it,
    // the side whose corner was reached walks on to the other corner.
    const bool leftTurns = y[t.next] < y[t.previous];
    const int middle = leftTurns ? y[t.next] : y[t.previous];
    EdgeWalk sides[2] = {BeginWalk(x, y, c, t.top, t.next), BeginWalk(x, y, c, t.top, t.previous)};
    const EdgeWalk third = leftTurns ? BeginWalk(x, y, c, t.next, t.previous)
                                     : BeginWalk(x, y, c, t.previous, t.next);
    uint8_t* row = Segment + (y[t.top] + 1) * ScreenWidth;
    FillRows(row, middle - y[t.top], sides[0], sides[1]);
    sides[leftTurns ? 0 : 1] = third;
    FillRows(row + (middle - y[t.top]) * ScreenWidth, t.bottomY - middle, sides[0], sides[1]);
}

// Rows first..last of the draw surface, over the triangles of one call.
struct RowRange {
    int first = ScreenHeight;
    int last = -1;
    void Add(const Roles& t) {
        first = t.y[t.top] + 1 < first ? t.y[t.top] + 1 : first;
        last = t.bottomY > last ? t.bottomY : last;
    }
    void Note() const {
        if (first <= last) {
            NoteRowsDrawn(first, last);
        }
    }
};

void FillListByRows(const FillTriangle* triangles, int count) {
    RowRange drawn;
    for (int i = 0; i < count; ++i) {
        Roles t;
        if (TakeRoles(triangles[i].corners, triangles[i].colours, t)) {
            FillByRows(t);
            drawn.Add(t);
        }
    }
    drawn.Note();
}

#ifdef TREFOIL_FAST_SPAN_SSE2
void FillListInBatches(const FillTriangle* triangles, int count) {
    RowRange drawn;
    for (int i = 0; i < count; ++i) {
        Roles t;
        if (!TakeRoles(triangles[i].corners, triangles[i].colours, t)) {
            continue;
        }
        drawn.Add(t);
        // Every span of a triangle whose corner colours lie at most 15 apart
        // has ends at most 15 apart. On the last row, 16 bytes from a span's
        // start may pass the surface's end.
        if (Spread3(t.c[0], t.c[1], t.c[2]) > NarrowSteps || t.bottomY >= ScreenHeight - 1) {
            StoreBatch();
            FillByRows(t);
            continue;
        }
        const int rows = t.bottomY - t.y[t.top];
        if (batch.rows + rows > BatchRows) {
            StoreBatch();
        }
        QueueRows(triangles[i], t.top, t.next, t.previous, rows);
    }
    StoreBatch();
    drawn.Note();
}
#endif

}  // namespace

int FastEdgeValue(int start, int difference, int divisor, int k) {
    const uint32_t slope = EdgeSlope(difference, divisor);
    return EdgeValue(EdgeStart(start, difference, divisor) + static_cast<uint32_t>(k) * slope);
}

void FastGouraudShadeList(const FillTriangle* triangles, int count) {
#ifdef TREFOIL_FAST_SPAN_SSE2
    FillListInBatches(triangles, count);
#else
    FillListByRows(triangles, count);
#endif
}

void FastGouraudShade(const Point2D corners[3], const uint8_t colours[3]) {
    FillTriangle t;
    for (int k = 0; k < 3; ++k) {
        t.corners[k] = corners[k];
        t.colours[k] = colours[k];
    }
    FastGouraudShadeList(&t, 1);
}

void FastGouraudShadeScalar(const Point2D corners[3], const uint8_t colours[3]) {
    FillTriangle t;
    for (int k = 0; k < 3; ++k) {
        t.corners[k] = corners[k];
        t.colours[k] = colours[k];
    }
    FillListByRows(&t, 1);
}
