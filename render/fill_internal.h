// fill_internal.h - what the fast filler's ways of filling share
// (render/fast_gouraud.cpp byte by byte, render/fill_sse2.cpp,
// render/fill_avx2.cpp and render/fill_avx512.cpp with vectors; the face
// passes use its quotients). Not an API: only those files include it.
//
//   fill::EdgeSlope(a, D), fill::EdgeStart(v, a, D)   the exact edge walk
//   fill::BeginSpan(w, cL, cR), fill::StoreSpanBytes  the exact span walk
//   fill::TakeRoles(t, roles), fill::FillByRows(roles) a triangle, row by row
//   fill::Narrow, fill::Broadcast                     tables of the vector spans
//   fill::Batch                                       rows set up, not yet stored
//   fill::PrepareTables()                             makes the tables, once
//
// Everything here writes exactly what GouraudShade (render/gouraud_shade.h)
// writes; the reasons are given where the arithmetic is.
#pragma once

#include <array>
#include <cstdint>

#include "base/processor.h"
#include "base/screen.h"
#include "display/frame_buffer.h"
#include "render/fast_gouraud.h"
#include "scene/scene_tables.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TREFOIL_FILL_SSE2 1
#endif
// AVX2 is chosen at run time, where the compiler can target it function by
// function.
#if defined(TREFOIL_AVX2_FORMS) && defined(TREFOIL_FILL_SSE2)
#define TREFOIL_FILL_AVX2 1
#endif

namespace fill {

// ---- Exact quotients by multiplication ------------------------------------------
//
// Reciprocal[d] = ceil(2^34 / d) = (2^34 + r) / d with 0 <= r < d. For n >= 0,
// n * Reciprocal[d] / 2^34 = n / d + n r / (d 2^34), and the extra term is below
// n / 2^34. The fraction of n / d is at most (d - 1) / d, so the floor is exact
// when n / 2^34 <= 1 / d, that is n d <= 2^34. Every numerator below keeps to
// that: spans have n < 2^25 and d <= 319.

inline constexpr int MaxDivisor = 320;
inline constexpr int ReciprocalShift = 34;

// The tables below are made when the filler first runs (PrepareTables), not
// stored in the program: the web page carries the program base64-encoded, and
// stored tables would make it about 20 KB larger.
inline std::array<uint64_t, MaxDivisor + 1> MakeReciprocals() {
    std::array<uint64_t, MaxDivisor + 1> r{};
    for (int d = 1; d <= MaxDivisor; ++d) {
        r[d] = ((uint64_t{1} << ReciprocalShift) + static_cast<uint64_t>(d) - 1) /
               static_cast<uint64_t>(d);
    }
    return r;
}
inline std::array<uint64_t, MaxDivisor + 1> Reciprocal{};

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
// The accumulator holds vS 2^17 + C + k M and its shift right by 17 is that
// floor, with
//   M = floor(a R / 2^13), R = ceil(2^30 / D):  M = a 2^17 / D - e, e in (-0.04, 1.04)
//     (a R / 2^13 exceeds a 2^17 / D by a (R - 2^30 / D) / 2^13, below 320 / 2^13
//     in magnitude, and the floor takes off less than 1 more);
//   C = ceil(b 2^17 / D) + 2 D, which is 2 D, or 2^17 - floor(2^17 / D) + 2 D
//     when b = D - 1; C = b 2^17 / D + delta with delta in [2 D, 2 D + 1).
// Write k a + b = n D + f with 0 <= f < D. Then
//   C + k M = n 2^17 + f 2^17 / D - k e + delta,
// and the floor is n as long as 0 <= f 2^17 / D - k e + delta < 2^17. As k <= D
// the least value is above 2 D - 1.04 D > 0, the greatest below
// (D - 1) 2^17 / D + 0.04 D + 2 D + 1, under 2^17 while 2.04 D^2 + D < 2^17: true
// for every D up to 253. Rows reach at most 199, x differences 319 and colour
// differences 255. The accumulator stays within 0..2^26, so unsigned 32-bit
// arithmetic, which wraps, gives it exactly however it is summed.

inline constexpr int EdgeShift = 17;
inline constexpr int MaxEdgeDivisor = 253;

struct EdgeTables {
    int32_t reciprocal[MaxEdgeDivisor + 1];  // ceil(2^30 / D)
    // C for a >= 0 and for a < 0: 2 D and 2^17 - floor(2^17 / D) + 2 D.
    uint32_t offset[MaxEdgeDivisor + 1][2];
};

inline EdgeTables MakeEdgeTables() {
    EdgeTables t{};
    for (int64_t d = 1; d <= MaxEdgeDivisor; ++d) {
        t.reciprocal[d] = static_cast<int32_t>(((int64_t{1} << 30) + d - 1) / d);
        t.offset[d][0] = static_cast<uint32_t>(2 * d);
        t.offset[d][1] = static_cast<uint32_t>((int64_t{1} << EdgeShift) -
                                               (int64_t{1} << EdgeShift) / d + 2 * d);
    }
    return t;
}
alignas(64) inline EdgeTables Edges{};

// The vector paths form floor(2^17 / D) as R >> 13 instead of reading it: the
// same number for every D of the table.
constexpr bool ReciprocalGivesTheOffsets() {
    for (int64_t d = 1; d <= MaxEdgeDivisor; ++d) {
        if (((((int64_t{1} << 30) + d - 1) / d) >> 13) != (int64_t{1} << EdgeShift) / d) {
            return false;
        }
    }
    return true;
}
static_assert(ReciprocalGivesTheOffsets());

inline uint32_t EdgeSlope(int a, int divisor) {
    return static_cast<uint32_t>((int64_t{a} * Edges.reciprocal[divisor]) >> 13);
}

// The accumulator k = 0 rows below the start, whose value is vS.
inline uint32_t EdgeStart(int vS, int a, int divisor) {
    return (static_cast<uint32_t>(vS) << EdgeShift) +
           Edges.offset[divisor][static_cast<uint32_t>(a) >> 31];
}

inline int EdgeValue(uint32_t accumulator) {
    return static_cast<int>(accumulator >> EdgeShift);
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
// cL 2^K + 2^K - 1 - C. Pixel j's colour is (start + j slope) >> 17.

inline constexpr int SpanShift = 17;

struct SpanWalk {
    int32_t start;  // accumulator of pixel 0
    int32_t slope;  // added per pixel
};

inline SpanWalk BeginSpan(int width, int cL, int cR) {
    const int rising = cR > cL;
    const int distance = rising ? cR - cL : cL - cR;
    const uint32_t half = width > 1 ? static_cast<uint32_t>(width + 1) / 2 : 0;
    const int32_t m = Quotient(static_cast<uint32_t>(distance) << SpanShift, width);
    const int32_t c =
        Quotient((half << SpanShift) + static_cast<uint32_t>(width) - 1, width) + width - 1;
    const int32_t base = cL * (int32_t{1} << SpanShift);
    if (rising) {
        return {base + c, m};
    }
    return {base + ((int32_t{1} << SpanShift) - 1) - c, -m};
}

// The span of width pixels (1..319) from p, colours cL to cR.
inline void StoreSpanBytes(uint8_t* p, int width, int cL, int cR) {
    const SpanWalk s = BeginSpan(width, cL, cR);
    int32_t t = s.start;
    for (int j = 0; j < width; ++j) {
        p[j] = static_cast<uint8_t>(t >> SpanShift);
        t += s.slope;
    }
}

#ifdef TREFOIL_FILL_SSE2
// A span of 16 pixels or more in 16-byte blocks, each from the span walk's
// accumulators four at a time; the last block ends at the span's end, over
// part of the one before it.
inline void StoreSpanBlocks(uint8_t* p, int width, int cL, int cR) {
    const SpanWalk s = BeginSpan(width, cL, cR);
    const __m128i ramp = _mm_setr_epi32(0, s.slope, 2 * s.slope, 3 * s.slope);
    const __m128i four = _mm_set1_epi32(4 * s.slope);
    const auto block = [&](int j0) {
        const __m128i v0 = _mm_add_epi32(_mm_set1_epi32(s.start + j0 * s.slope), ramp);
        const __m128i v1 = _mm_add_epi32(v0, four);
        const __m128i v2 = _mm_add_epi32(v1, four);
        const __m128i v3 = _mm_add_epi32(v2, four);
        const __m128i low =
            _mm_packs_epi32(_mm_srai_epi32(v0, SpanShift), _mm_srai_epi32(v1, SpanShift));
        const __m128i high =
            _mm_packs_epi32(_mm_srai_epi32(v2, SpanShift), _mm_srai_epi32(v3, SpanShift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + j0), _mm_packus_epi16(low, high));
    };
    int j0 = 0;
    for (; j0 + 16 < width; j0 += 16) {
        block(j0);
    }
    block(width - 16);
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
inline bool TakeRoles(const FillTriangle& triangle, Roles& t) {
    for (int k = 0; k < 3; ++k) {
        t.x[k] = triangle.corners[k].x;
        t.y[k] = triangle.corners[k].y;
        t.c[k] = triangle.colours[k];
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

// The triangle row by row, each span stored byte by byte.
void FillByRows(const Roles& t);

// Rows first..last of the draw surface, over the triangles of one call.
struct RowRange {
    int first = ScreenHeight;
    int last = -1;
    void Add(int top, int bottom) {
        first = top + 1 < first ? top + 1 : first;
        last = bottom > last ? bottom : last;
    }
    void Note() const {
        if (first <= last) {
            NoteRowsDrawn(first, last);
        }
    }
};

// ---- Narrow spans from a table -----------------------------------------------
//
// The vector paths store a span of up to 16 pixels whose end colours are at
// most 15 apart from a table: for each width w and difference cR - cL, the 16
// bytes by which the literal error-term walk's colour lies above the lower of
// cL and cR at each pixel (0..15), and a byte with its top bit set for each
// pixel past the span's end. The walk is run here, once per entry, exactly as
// the literal filler runs it. The span is the lower end colour plus those
// bytes, merged into the 16 bytes of the row at its start where the top bit is
// clear.
//
// Every span of a triangle whose corner colours lie at most 15 apart has ends
// at most 15 apart (both ends lie between the corner colours). Only triangles
// above the last row take the table, as 16 bytes from a span's start on the
// last row may pass the surface's end.

inline constexpr int NarrowSpan = 16;       // widest table span
inline constexpr int NarrowSteps = 15;      // largest |cR - cL| of a table span
inline constexpr int DifferenceSlots = 32;  // cR - cL + 15, 0..30, per width
inline constexpr int8_t OutsideSpan = -128;
inline constexpr int NarrowEntries = (NarrowSpan + 1) * DifferenceSlots;  // w * 32 + cR - cL + 15
inline constexpr int NarrowEntryShift = 4;  // the entry's size, 16 bytes

// A span's w colours as the literal filler walks them from cL = 0 to
// cL + difference, each written as its distance above the span's lower end
// (which lies |difference| below cL when the colour falls): a table entry.
inline void WalkSpanColours(int w, int difference, int8_t* out) {
    const int step = difference > 0 ? 1 : -1;
    const int d = difference > 0 ? difference : -difference;
    const int lower = difference < 0 ? difference : 0;
    int error = d - (w >> 1);
    int colour = 0;
    for (int j = 0; j < w; ++j) {
        out[j] = static_cast<int8_t>(colour - lower);
        while (error >= 0) {
            colour += step;
            error -= w;
        }
        error += d;
    }
}

struct NarrowSpanTable {
    int8_t above[NarrowEntries][NarrowSpan];
};

inline NarrowSpanTable MakeNarrowSpanTable() {
    NarrowSpanTable t{};
    for (int w = 0; w <= NarrowSpan; ++w) {
        for (int slot = 0; slot < DifferenceSlots; ++slot) {
            int8_t* out = t.above[w * DifferenceSlots + slot];
            for (int j = 0; j < NarrowSpan; ++j) {
                out[j] = OutsideSpan;
            }
            const int difference = slot - NarrowSteps;
            if (difference <= NarrowSteps) {
                WalkSpanColours(w, difference, out);
            }
        }
    }
    return t;
}
alignas(64) inline NarrowSpanTable Narrow{};

struct Broadcasts {
    uint8_t colour[256][16];  // each colour in all 16 bytes
};
inline Broadcasts MakeBroadcasts() {
    Broadcasts b{};
    for (int c = 0; c < 256; ++c) {
        for (int j = 0; j < 16; ++j) {
            b.colour[c][j] = static_cast<uint8_t>(c);
        }
    }
    return b;
}
alignas(64) inline Broadcasts Broadcast{};

// Makes the tables above, once; every way into the filler calls it first.
void PrepareTables();

inline int ColourSpread(int a, int b, int c) {
    const int lo = a < b ? (a < c ? a : c) : (b < c ? b : c);
    const int hi = a > b ? (a > c ? a : c) : (b > c ? b : c);
    return hi - lo;
}

// ---- The batch of rows -----------------------------------------------------------
//
// The vector paths work in two passes over a batch of triangles. The first
// sets up each row's span: where it starts in the surface, which table entry
// gives its colours, and its lower end colour. The second stores the spans in
// the same order, each narrow one as one 16-byte vector merged into its row.
// Only the loops, and the choice of a wide span, have branches that depend on
// the rows. Both halves of a triangle are set up by the same code: the side
// that turns at the middle corner takes its new edge by a mask.
//
// On every row of a counter-clockwise triangle xL <= xR: on the upper rows both
// edges leave the top corner, the left one with the smaller slope, and
// truncation toward the top keeps their order; on the lower rows both edges
// end at the same corner, and the left one could only round above the right
// one if it ran leftward and the right one rightward into that corner, which
// would put the left edge right of the right one. So every width is 0 or more.

inline constexpr int BatchRows = 512;
inline constexpr int BatchSlack = 8;  // a triangle's last group of rows may pass its end

// One row's span, set up: bits 0-15 its first byte in the surface, bits 16-31
// the lower end colour times 16 (the offset of its broadcast), bits 32-63 the
// byte offset of its table entry, (w * 32 + cR - cL + 15) * 16, larger for
// spans too wide for the table.
typedef uint64_t SpanRecord;

struct RowBatch {
    alignas(32) SpanRecord span[BatchRows + BatchSlack];
    int rows;
};
extern RowBatch Batch;

inline uint32_t SpanOffset(SpanRecord s) {
    return static_cast<uint32_t>(s) & 0xFFFF;
}
inline uint32_t SpanLower(SpanRecord s) {
    return static_cast<uint32_t>(s) >> 16;
}
inline uint32_t SpanEntry(SpanRecord s) {
    return static_cast<uint32_t>(s >> 32);
}

#ifdef TREFOIL_FILL_SSE2
// A span too wide for the table, from its record.
inline void StoreWideSpan(uint8_t* surface, SpanRecord s) {
    const uint32_t entry = SpanEntry(s);
    const int width = static_cast<int>(entry >> (NarrowEntryShift + 5));
    const int difference =
        static_cast<int>((entry >> NarrowEntryShift) & (DifferenceSlots - 1)) - NarrowSteps;
    const int lower = static_cast<int>(SpanLower(s) >> 4);
    const int cL = difference < 0 ? lower - difference : lower;
    StoreSpanBlocks(surface + SpanOffset(s), width, cL, cL + difference);
}

// Span i of the batch, for the second pass, which stores the batch's spans in
// order: a span too wide for the table is stored here, and false returned;
// for a narrow one, where it goes, its table bytes (above) and its colours.
struct NarrowSpanAt {
    uint8_t* p;
    __m128i above, colours;
};
inline bool TakeSpan(int i, uint8_t* surface, NarrowSpanAt& span) {
    const SpanRecord record = Batch.span[i];
    const uint32_t entry = SpanEntry(record);
    if (entry >= sizeof Narrow.above) {
        StoreWideSpan(surface, record);
        return false;
    }
    span.p = surface + SpanOffset(record);
    span.above = _mm_load_si128(reinterpret_cast<const __m128i*>(&Narrow.above[0][0] + entry));
    span.colours = _mm_add_epi8(span.above, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                &Broadcast.colour[0][0] + SpanLower(record))));
    return true;
}
#endif

// The ways of filling a list of triangles, in order (see FillerPath).
void FillListByRows(const FillTriangle* triangles, int count);
#ifdef TREFOIL_FILL_SSE2
void FillListSse2(const FillTriangle* triangles, int count);
#endif
#if defined(__EMSCRIPTEN__) && defined(__wasm_simd128__) && defined(TREFOIL_FILL_SSE2)
// The 128-bit form in WebAssembly (render/fill_simd128.cpp), which the page
// takes for FillerPath::Sse2.
#define TREFOIL_FILL_SIMD128 1
void FillListSimd128(const FillTriangle* triangles, int count);
#endif
#ifdef TREFOIL_FILL_AVX2
void FillListAvx2(const FillTriangle* triangles, int count);
void FillListAvx512(const FillTriangle* triangles, int count);
#endif

}  // namespace fill
