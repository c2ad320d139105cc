// The fast filler with AVX-512: triangles set up sixteen at a time, the rows of
// each sixteen set up sixteen at a time as one stream, and every span stored
// with masked stores of exactly its bytes, so no row is read back (see
// render/fill_internal.h). Spans of up to 32 pixels come from a table of the
// literal walk's colour steps, 16 pixels a store; the store pass has no branch
// on a span's width. Only the functions marked TREFOIL_AVX512 use AVX-512, and
// they run only where ProcessorHasAvx512().
#include "render/fill_internal.h"

#ifdef TREFOIL_FILL_AVX2

#include <immintrin.h>

// GCC 12 takes the unset vector behind each unmasked AVX-512 shift, shuffle
// and minimum (_mm512_undefined_epi32) for a value used, or maybe used, before
// it is set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace fill {

namespace {

inline constexpr int Group = 16;      // triangles set up together, one per lane
inline constexpr int GroupRows = 16;  // rows set up together, one per lane

// The triangles this filler queues ("queued" below): every corner within the
// frame and above its last row, corners at most 32 pixels apart across, colours
// at most 15 apart, and under 64 rows from top to bottom. The others are filled
// row by row (about one in a thousand in the scene).
inline constexpr int QueuedHeight = 64;
inline constexpr int QueuedWidth = 32;
// A triangle whose rows are each given twice in the stream (see StreamRows)
// has at most this many, or goes triangle by triangle.
inline constexpr int DoubledMostRows = 32;

// ---- The edge walk of queued triangles -------------------------------------------
//
// As the edge walk of fill_internal.h, with fewer fractional bits, which the
// queued triangles' short edges allow: on an edge from S to E of a queued
// triangle, D = max(yE - yS, 1) <= 63 and the difference a = vE - vS of x or of
// the colour has |a| <= 32. The walk gives, k rows below S (0 <= k <= D),
// vS + trunc(k a / D) = vS + floor((k a + b) / D), b = 0 for a >= 0 and D - 1
// for a < 0, as the shift right by 13 of an accumulator vS 2^13 + C + k M:
//   R = ceil(2^23 / D), M = floor(a R / 2^10): as a R / 2^10 differs from a 2^13 / D
//     by less than |a| / 2^10 <= 1/32, M = a 2^13 / D - e, e in (-1/32, 1 + 1/32);
//   C = ceil(b 2^13 / D) + 2 D: 2 D, or 2^13 - floor(2^13 / D) + 2 D for a < 0,
//     with floor(2^13 / D) = R >> 10; C = b 2^13 / D + delta, delta in [2 D, 2 D + 1).
// Write k a + b = n D + f with 0 <= f < D. Then
//   C + k M = n 2^13 + f 2^13 / D - k e + delta,
// whose floor by 2^13 is n while 0 <= f 2^13 / D - k e + delta < 2^13. As
// k <= D the least value is above 2 D - (1 + 1/32) D > 0, the greatest below
// (D - 1) 2^13 / D + D / 32 + 2 D + 1, under 2^13 while
// (2 + 1/32) D^2 + D < 2^13: true up to D = 63 (8125). QueuedWalkIsExact below
// checks every such edge. a R stays within 32 * 2^23 = 2^28.
//
// x is walked together with 320 times the row, whose slope 320 * 2^13 is a
// whole number of units: the accumulator's shift gives y * 320 + x, the span's
// place in the surface, directly. Every accumulator is kept as its value on
// row 0 of the screen plus its slope times the row, modulo 2^32; on a row of
// the edge it is the true value, below 64000 * 2^13 < 2^32, so the sums give it
// exactly however they wrap.
inline constexpr int WalkShift = 13;
inline constexpr int WalkReciprocalShift = 23;
inline constexpr int WalkSlopeShift = WalkReciprocalShift - WalkShift;
inline constexpr int WalkMaxDifference = 32;

constexpr int32_t WalkReciprocal(int d) {
    return ((int32_t{1} << WalkReciprocalShift) + d - 1) / d;
}
constexpr int32_t WalkSlope(int a, int d) {
    return (a * WalkReciprocal(d)) >> WalkSlopeShift;  // an arithmetic shift: the floor
}
constexpr int32_t WalkOffset(int a, int d) {
    return 2 * d + (a < 0 ? (int32_t{1} << WalkShift) - (WalkReciprocal(d) >> WalkSlopeShift) : 0);
}
// Every edge of a queued triangle with a divisor from first to last, every row
// of it, against the literal walk (vS = 64 keeps the accumulator positive, as
// the surface's places keep it). Checked in four parts, each within what a
// compiler allows one constant evaluation.
constexpr bool QueuedWalkIsExact(int first, int last) {
    for (int d = first; d <= last; ++d) {
        for (int a = -WalkMaxDifference; a <= WalkMaxDifference; ++a) {
            const int32_t slope = WalkSlope(a, d);
            int32_t accumulator = (64 << WalkShift) + WalkOffset(a, d);
            for (int k = 0; k <= d; ++k, accumulator += slope) {
                if ((accumulator >> WalkShift) - 64 != k * a / d) {
                    return false;
                }
            }
        }
    }
    return true;
}
static_assert(QueuedWalkIsExact(1, 24) && QueuedWalkIsExact(25, 40) && QueuedWalkIsExact(41, 52) &&
                  QueuedWalkIsExact(53, QueuedHeight - 1),
              "the queued triangles' edge walk is exact");
static_assert(QueuedWidth <= WalkMaxDifference && NarrowSteps <= WalkMaxDifference,
              "every edge of a queued triangle is one the walk covers");

struct WalkReciprocals {
    alignas(64) int32_t of[QueuedHeight];  // of[0] is never used
};
constexpr WalkReciprocals MakeWalkReciprocals() {
    WalkReciprocals r{};
    for (int d = 1; d < QueuedHeight; ++d) {
        r.of[d] = WalkReciprocal(d);
    }
    return r;
}
alignas(64) constexpr WalkReciprocals Reciprocals = MakeWalkReciprocals();

// ---- Spans of up to 32 pixels from a table -----------------------------------
//
// Like Narrow (fill_internal.h), for widths up to 32: for each width w and
// difference cR - cL (-15..15), the literal error-term walk's colour at each
// pixel less the left end colour cL (-15..15), and -128 past the span's end;
// pixels 0-15 in first, 16-31 in second. An entry's offset in first,
// (w * 32 + cR - cL + 15) * 16, is that of Narrow's entry for the same span. A span wider than 16
// pixels is stored as two records, its first 16 pixels from first and the rest, 16 bytes further
// on, from second. Every span of a queued triangle fits the table.
inline constexpr int TableSpan = QueuedWidth;
inline constexpr int TableEntries = (TableSpan + 1) * DifferenceSlots;

struct WideSpanTable {
    alignas(64) int8_t first[TableEntries][NarrowSpan];
    alignas(64) int8_t second[TableEntries][NarrowSpan];
};
// The offset of an entry's second half from its first.
inline constexpr uint32_t SecondHalf = sizeof(WideSpanTable::first);
static_assert(2 * SecondHalf < (1u << 16), "an entry's offset takes 16 bits of a record");

WideSpanTable Wide;

// The literal walk, once per entry, as for the narrow table.
void MakeWideSpanTable() {
    for (int w = 0; w <= TableSpan; ++w) {
        for (int slot = 0; slot < DifferenceSlots; ++slot) {
            int8_t out[2 * NarrowSpan];
            for (int8_t& b : out) {
                b = OutsideSpan;
            }
            const int difference = slot - NarrowSteps;
            if (difference <= NarrowSteps) {
                // As steps from the left end colour: the walk gives them
                // from the lower end, |difference| below it when falling.
                WalkSpanColours(w, difference, out);
                for (int j = 0; j < w; ++j) {
                    out[j] = static_cast<int8_t>(out[j] + (difference < 0 ? difference : 0));
                }
            }
            for (int j = 0; j < NarrowSpan; ++j) {
                Wide.first[w * DifferenceSlots + slot][j] = out[j];
                Wide.second[w * DifferenceSlots + slot][j] = out[NarrowSpan + j];
            }
        }
    }
}

// ---- The records of the spans ------------------------------------------------------
//
// Spans set up, not yet stored, 16 pixels each, in two arrays: where the span
// starts in the surface (bits 0-15) and the byte offset of its table entry in
// Wide (bits 16-31), and its left end colour in each byte of a 32-bit word. A
// queued triangle's rows give at most two records each.
//
// A group of sixteen triangles gives at most this many records.
inline constexpr int GroupRecords = 2 * Group * (QueuedHeight - 1);
inline constexpr int SpanRecords = 2 * GroupRecords;
struct SpanBatch {
    alignas(64) uint32_t placeAndEntry[SpanRecords + 2 * GroupRows];
    alignas(64) uint32_t left[SpanRecords + 2 * GroupRows];
    int rows;
};
SpanBatch Spans;

// The second pass: the batch's records, in order, each stored masked to its
// own bytes, those of the table entry above -128: the left end colour plus
// the entry's steps.
TREFOIL_AVX512 void StoreBatch() {
    uint8_t* const surface = Segment;
    const int8_t* const table = reinterpret_cast<const int8_t*>(&Wide);
    const __m128i outside = _mm_set1_epi8(OutsideSpan);
    const int rows = Spans.rows;
#pragma GCC unroll 4
    for (int i = 0; i < rows; ++i) {
        const uint32_t record = Spans.placeAndEntry[i];
        const __m128i above =
            _mm_load_si128(reinterpret_cast<const __m128i*>(table + (record >> 16)));
        const __m128i colours =
            _mm_add_epi8(above, _mm_set1_epi32(static_cast<int32_t>(Spans.left[i])));
        _mm_mask_storeu_epi8(surface + (record & 0xFFFF), _mm_cmpgt_epi8_mask(above, outside),
                             colours);
    }
    Spans.rows = 0;
}

// The record of each lane's span from its four edge values (l = y * 320 + xL,
// a = cL, r = y * 320 + xR, b = cR + 15): the place l and the entry's offset,
// ((w * 32) + cR - cL + 15) * 16, above it (w * 512 and the slot's 16 s add
// without carries), and cL in every byte.
struct SpanLanes {
    __m512i placeAndEntry, left, width;
};
TREFOIL_AVX512 inline SpanLanes MakeSpans(__m512i l, __m512i a, __m512i r, __m512i b) {
    SpanLanes s;
    s.width = _mm512_sub_epi32(r, l);
    s.placeAndEntry = _mm512_ternarylogic_epi32(
        l, _mm512_slli_epi32(s.width, 16 + NarrowEntryShift + 5),
        _mm512_slli_epi32(_mm512_sub_epi32(b, a), 16 + NarrowEntryShift), 0xFE);
    s.left =
        _mm512_shuffle_epi8(a, _mm512_set4_epi32(0x0C0C0C0C, 0x08080808, 0x04040404, 0x00000000));
    return s;
}
// Added to a record for the span's second 16 pixels.
inline constexpr int32_t SecondRecord = static_cast<int32_t>(NarrowSpan + (SecondHalf << 16));

// ---- Sixteen triangles set up ------------------------------------------------------
//
// Every quantity a row's span is made from, for each triangle: left x (with 320
// y), left colour, right x (with 320 y) and right colour + 15, each as an
// accumulator on screen row 0 (start) and its step per row (slope), once for
// the rows down to the middle corner (above) and once for those below it,
// where the side whose corner was reached walks on to the third corner.
enum Quantity { LeftX, LeftColour, RightX, RightColour, Quantities };

struct GroupTables {
    __m512i startAbove[Quantities], startBelow[Quantities];
    __m512i slopeAbove[Quantities], slopeBelow[Quantities];
};

// Per triangle, what its rows need besides (lane j for triangle j).
struct GroupRowsOf {
    alignas(64) int32_t through[Group];  // its last row's end in the group's stream
    alignas(64) int32_t rows[Group];     // bottom y - top y
    alignas(64) int32_t turnRow[Group];  // rows below the top row that still walk the top edges
    alignas(64) int32_t below[Group];    // top y + 1
};

struct GroupSetUp {
    GroupTables tables;
    __mmask16 queued;   // bit j: triangle j goes through the batch
    __mmask16 byRows;   // bit j: triangle j is filled row by row
    __mmask16 doubled;  // bit j: rows of triangle j may be wider than 16 pixels
    __m512i rows, turnRow, topRow;
    __m512i streamRows;  // the rows that may have pixels: all but a single bottom corner's
    // For the stream (see StreamRows), made with the set-up so that they are
    // in memory well before the stream reads them.
    GroupRowsOf of;
    int total;       // rows in the stream
    bool streams;    // the group's rows go through the stream: none filled row by row,
                     // no doubled one of more than DoubledMostRows rows
    bool shortRows;  // no triangle has more than 32 rows in the stream
};

struct Corners16 {
    __m512i x, y, c;
};

// b where the mask is set, else a.
TREFOIL_AVX512 inline Corners16 Blend(const Corners16& a, const Corners16& b, __mmask16 mask) {
    return {_mm512_mask_blend_epi32(mask, a.x, b.x), _mm512_mask_blend_epi32(mask, a.y, b.y),
            _mm512_mask_blend_epi32(mask, a.c, b.c)};
}

struct Edges16 {
    __m512i x, colour, xSlope, colourSlope;  // on screen row 0, and per row
};

// The walk from corners s to corners e of sixteen triangles (see the edge walk
// above).
TREFOIL_AVX512 inline Edges16 SetUpEdges(const Corners16& s, const Corners16& e) {
    // Lanes of triangles that are not queued may hold any corners: keep their
    // divisors within the table.
    const __m512i divisor =
        _mm512_min_epi32(_mm512_max_epi32(_mm512_sub_epi32(e.y, s.y), _mm512_set1_epi32(1)),
                         _mm512_set1_epi32(QueuedHeight - 1));
    // R from the table by two permutations of its 64 entries.
    const __m512i r = _mm512_mask_blend_epi32(
        _mm512_cmpgt_epi32_mask(divisor, _mm512_set1_epi32(31)),
        _mm512_permutex2var_epi32(_mm512_load_si512(Reciprocals.of), divisor,
                                  _mm512_load_si512(Reciprocals.of + 16)),
        _mm512_permutex2var_epi32(_mm512_load_si512(Reciprocals.of + 32), divisor,
                                  _mm512_load_si512(Reciprocals.of + 48)));
    const __m512i ax = _mm512_sub_epi32(e.x, s.x);
    const __m512i ac = _mm512_sub_epi32(e.c, s.c);
    const __m512i mx = _mm512_srai_epi32(_mm512_mullo_epi32(ax, r), WalkSlopeShift);
    const __m512i mc = _mm512_srai_epi32(_mm512_mullo_epi32(ac, r), WalkSlopeShift);
    // C = 2 D, or 2^13 - floor(2^13 / D) + 2 D for a falling value.
    const __m512i twice = _mm512_add_epi32(divisor, divisor);
    const __m512i falling =
        _mm512_sub_epi32(_mm512_set1_epi32(1 << WalkShift), _mm512_srli_epi32(r, WalkSlopeShift));
    const __m512i cx = _mm512_mask_add_epi32(twice, _mm512_movepi32_mask(ax), twice, falling);
    const __m512i cc = _mm512_mask_add_epi32(twice, _mm512_movepi32_mask(ac), twice, falling);
    // On row 0: vS 2^13 + C - yS M (the 320 yS of x and its slope cancel).
    Edges16 edge;
    edge.x = _mm512_sub_epi32(_mm512_add_epi32(_mm512_slli_epi32(s.x, WalkShift), cx),
                              _mm512_mullo_epi32(s.y, mx));
    edge.colour = _mm512_sub_epi32(_mm512_add_epi32(_mm512_slli_epi32(s.c, WalkShift), cc),
                                   _mm512_mullo_epi32(s.y, mc));
    edge.xSlope = _mm512_add_epi32(mx, _mm512_set1_epi32(ScreenWidth << WalkShift));
    edge.colourSlope = mc;
    return edge;
}

// Dwords 2 p and 2 p + 1 of eight triangles, from two vectors of four
// triangles each: dword 2 p of triangle j in lane j, dword 2 p + 1 in lane 8 + j.
struct WordPicks {
    alignas(64) int32_t of[2][16];
};
constexpr WordPicks MakeWordPicks() {
    WordPicks w{};
    for (int p = 0; p < 2; ++p) {
        for (int lane = 0; lane < 16; ++lane) {
            w.of[p][lane] = 4 * (lane & 7) + 2 * p + lane / 8;
        }
    }
    return w;
}
alignas(64) constexpr WordPicks Picks = MakeWordPicks();

// Everything the rows of sixteen triangles need, with the same tests as
// TakeRoles (fill_internal.h), lane by lane. first and last take in the rows
// the drawn ones write (first row, last row).
TREFOIL_AVX512 inline void SetUpSixteen(const FillTriangle* triangles, GroupSetUp& out,
                                        __m512i& first, __m512i& last) {
    static_assert(sizeof(FillTriangle) == 16, "a triangle is read as four 32-bit words");
    const __m512i* const in = reinterpret_cast<const __m512i*>(triangles);
    const __m512i t0 = _mm512_loadu_si512(in);      // triangles 0-3
    const __m512i t1 = _mm512_loadu_si512(in + 1);  // 4-7
    const __m512i t2 = _mm512_loadu_si512(in + 2);  // 8-11
    const __m512i t3 = _mm512_loadu_si512(in + 3);  // 12-15
    // Word k of triangle i: corner k's x and y for k < 3, the colours for k = 3.
    __m512i words[4];
    for (int p = 0; p < 2; ++p) {
        const __m512i pick = _mm512_load_si512(Picks.of[p]);
        const __m512i low = _mm512_permutex2var_epi32(t0, pick, t1);
        const __m512i high = _mm512_permutex2var_epi32(t2, pick, t3);
        words[2 * p] = _mm512_shuffle_i64x2(low, high, 0x44);
        words[2 * p + 1] = _mm512_shuffle_i64x2(low, high, 0xEE);
    }
    // x is left unsigned: a negative x (and y) fails the test of the frame below
    // as a large unsigned value either way.
    const __m512i byte = _mm512_set1_epi32(0xFF);
    Corners16 v[3];
    for (int k = 0; k < 3; ++k) {
        v[k].x = _mm512_and_si512(words[k], _mm512_set1_epi32(0xFFFF));
        v[k].y = _mm512_srai_epi32(words[k], 16);
        v[k].c = _mm512_and_si512(_mm512_srli_epi32(words[3], 8 * k), byte);
    }

    // All corners within the frame (a negative coordinate is a large unsigned one).
    const __m512i xMost = _mm512_max_epu32(_mm512_max_epu32(v[0].x, v[1].x), v[2].x);
    const __m512i yMost = _mm512_max_epu32(_mm512_max_epu32(v[0].y, v[1].y), v[2].y);
    const __mmask16 inside = _mm512_cmple_epu32_mask(xMost, _mm512_set1_epi32(ScreenWidth - 1)) &
                             _mm512_cmple_epu32_mask(yMost, _mm512_set1_epi32(ScreenHeight - 1));
    // Counter-clockwise on the screen.
    const __m512i cross = _mm512_sub_epi32(
        _mm512_mullo_epi32(_mm512_sub_epi32(v[1].x, v[0].x), _mm512_sub_epi32(v[2].y, v[0].y)),
        _mm512_mullo_epi32(_mm512_sub_epi32(v[1].y, v[0].y), _mm512_sub_epi32(v[2].x, v[0].x)));
    const __mmask16 drawn = inside & _mm512_cmplt_epi32_mask(cross, _mm512_setzero_si512());

    // The corner roles: top is corner 1 if y1 < y0, then corner 2 if y2 is
    // smaller still; next and previous follow it.
    const __mmask16 oneHigher = _mm512_cmpgt_epi32_mask(v[0].y, v[1].y);
    const __mmask16 twoHigher = _mm512_cmpgt_epi32_mask(_mm512_min_epi32(v[0].y, v[1].y), v[2].y);
    const Corners16 top = Blend(Blend(v[0], v[1], oneHigher), v[2], twoHigher);
    const Corners16 next = Blend(Blend(v[1], v[2], oneHigher), v[0], twoHigher);
    const Corners16 previous = Blend(Blend(v[2], v[0], oneHigher), v[1], twoHigher);
    const __m512i bottomY = yMost;  // within the frame, the signed and unsigned greatest agree
    const __m512i rows = _mm512_sub_epi32(bottomY, top.y);
    const __m512i colourSpread =
        _mm512_sub_epi32(_mm512_max_epi32(_mm512_max_epi32(v[0].c, v[1].c), v[2].c),
                         _mm512_min_epi32(_mm512_min_epi32(v[0].c, v[1].c), v[2].c));
    const __m512i xLeast = _mm512_min_epi32(_mm512_min_epi32(v[0].x, v[1].x), v[2].x);
    const __mmask16 fits =
        _mm512_cmple_epi32_mask(colourSpread, _mm512_set1_epi32(NarrowSteps)) &
        _mm512_cmplt_epi32_mask(bottomY, _mm512_set1_epi32(ScreenHeight - 1)) &
        _mm512_cmple_epi32_mask(_mm512_sub_epi32(xMost, xLeast), _mm512_set1_epi32(QueuedWidth)) &
        _mm512_cmplt_epi32_mask(rows, _mm512_set1_epi32(QueuedHeight));
    out.queued = drawn & fits;
    out.byRows = drawn & static_cast<__mmask16>(~fits);
    first =
        _mm512_mask_min_epi32(first, drawn, first, _mm512_add_epi32(top.y, _mm512_set1_epi32(1)));
    last = _mm512_mask_max_epi32(last, drawn, last, bottomY);

    // Down to the middle corner the left side walks top -> next and the right
    // side top -> previous; below it, the side whose corner was reached walks
    // on to the other corner.
    const __mmask16 leftTurns = _mm512_cmpgt_epi32_mask(previous.y, next.y);
    const __mmask16 rightTurns = static_cast<__mmask16>(~leftTurns);
    const Corners16 middle = Blend(previous, next, leftTurns);
    const Corners16 far = Blend(next, previous, leftTurns);
    const Edges16 left = SetUpEdges(top, next);
    const Edges16 right = SetUpEdges(top, previous);
    const Edges16 turn = SetUpEdges(middle, far);
    const __m512i fifteen = _mm512_set1_epi32(NarrowSteps << WalkShift);
    const __m512i rightColour = _mm512_add_epi32(right.colour, fifteen);
    const __m512i turnColour = _mm512_add_epi32(turn.colour, fifteen);
    GroupTables& g = out.tables;
    g.startAbove[LeftX] = left.x;
    g.startAbove[LeftColour] = left.colour;
    g.startAbove[RightX] = right.x;
    g.startAbove[RightColour] = rightColour;
    g.slopeAbove[LeftX] = left.xSlope;
    g.slopeAbove[LeftColour] = left.colourSlope;
    g.slopeAbove[RightX] = right.xSlope;
    g.slopeAbove[RightColour] = right.colourSlope;
    g.startBelow[LeftX] = _mm512_mask_mov_epi32(left.x, leftTurns, turn.x);
    g.startBelow[LeftColour] = _mm512_mask_mov_epi32(left.colour, leftTurns, turn.colour);
    g.startBelow[RightX] = _mm512_mask_mov_epi32(right.x, rightTurns, turn.x);
    g.startBelow[RightColour] = _mm512_mask_mov_epi32(rightColour, rightTurns, turnColour);
    g.slopeBelow[LeftX] = _mm512_mask_mov_epi32(left.xSlope, leftTurns, turn.xSlope);
    g.slopeBelow[LeftColour] = _mm512_mask_mov_epi32(left.colourSlope, leftTurns, turn.colourSlope);
    g.slopeBelow[RightX] = _mm512_mask_mov_epi32(right.xSlope, rightTurns, turn.xSlope);
    g.slopeBelow[RightColour] =
        _mm512_mask_mov_epi32(right.colourSlope, rightTurns, turn.colourSlope);
    out.rows = rows;
    out.turnRow = _mm512_sub_epi32(middle.y, top.y);
    // Where the bottom is one corner (below the middle one), both sides end
    // there on the last row, which has no pixel.
    out.streamRows = _mm512_mask_sub_epi32(rows, _mm512_cmplt_epi32_mask(out.turnRow, rows), rows,
                                           _mm512_set1_epi32(1));
    out.topRow = top.y;

    // No row is more than one pixel wider than the middle corner's row, where
    // that corner's x is exact and the side that does not turn gives its x
    // truncated: a row's true width (between the two edges as lines) is at
    // most the middle row's, which exceeds that row's width by less than 1
    // where it exceeds it at all, and each side's truncation moves its x by
    // less than 1; where the two move apart by more than 1 in all, the side that
    // does not turn runs toward the other side, and the middle row's width is
    // then at least its true width. So rows of more than 16 pixels need the
    // middle row's width to be 16 or more. (A search over every shape a queued
    // triangle can have finds rows one pixel wider than the middle row's, and
    // none wider.)
    const __m512i longX = _mm512_mask_blend_epi32(leftTurns, left.x, right.x);
    const __m512i longSlope = _mm512_mask_blend_epi32(leftTurns, left.xSlope, right.xSlope);
    const __m512i longAtMiddle = _mm512_srli_epi32(
        _mm512_add_epi32(longX, _mm512_mullo_epi32(longSlope, middle.y)), WalkShift);
    const __m512i middlePlace =
        _mm512_add_epi32(middle.x, _mm512_mullo_epi32(middle.y, _mm512_set1_epi32(ScreenWidth)));
    out.doubled = _mm512_mask_cmpge_epi32_mask(
        out.queued, _mm512_abs_epi32(_mm512_sub_epi32(middlePlace, longAtMiddle)),
        _mm512_set1_epi32(NarrowSpan));

    // Each triangle's rows in the stream, twice over for a doubled one, and
    // the end of its rows from the sums of the rows up to it.
    const __m512i zero = _mm512_setzero_si512();
    __m512i sum = _mm512_maskz_mov_epi32(out.queued, out.streamRows);
    sum = _mm512_mask_add_epi32(sum, out.doubled, sum, sum);
    out.shortRows = _mm512_cmpgt_epi32_mask(sum, _mm512_set1_epi32(32)) == 0;
    out.streams =
        out.byRows == 0 && _mm512_mask_cmpgt_epi32_mask(out.doubled, out.streamRows,
                                                        _mm512_set1_epi32(DoubledMostRows)) == 0;
    sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 15));
    sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 14));
    sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 12));
    sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 8));
    _mm512_store_si512(out.of.through, sum);
    _mm512_store_si512(out.of.rows, _mm512_maskz_mov_epi32(out.queued, out.streamRows));
    _mm512_store_si512(out.of.turnRow, out.turnRow);
    _mm512_store_si512(out.of.below, _mm512_add_epi32(out.topRow, _mm512_set1_epi32(1)));
    out.total = _mm_extract_epi32(_mm512_extracti32x4_epi32(sum, 3), 3);
}

// ---- The rows of sixteen triangles as one stream -------------------------------
//
// The rows of all the queued triangles of a group are set up as one stream,
// sixteen rows at a time, in the order of the triangles and, within each, from
// the top down: the rows of several triangles share a vector, so short
// triangles leave few lanes idle and no branch depends on a triangle's height.
// A triangle whose rows may be wider than 16 pixels (doubled) has each row twice
// in the stream, the second time for its second record, which is kept where
// the row is that wide; so every record lands in drawing order as the lanes are
// moved together. Two byte maps say, for each row of the stream, which
// triangle it belongs to (its lane in the group, plus 16 below the middle
// corner, plus 32 for a row's second record; 64 past the stream's end) and
// which row of the screen it is. They are written one triangle after the other
// with 64-byte stores (32-byte ones where no triangle of the group has more than
// 32 rows in the stream) at the triangle's first row of the stream, each
// overwriting what the one before wrote past its own rows; a queued triangle
// has under 64 rows, and a doubled one in the stream no more than 32.
//
// Each lane's quantities are start + slope y, from the group's values above
// and below the middle corner by one two-table permutation each.
inline constexpr int StreamBytes = Group * QueuedHeight + 64;
alignas(64) uint8_t RowTriangle[StreamBytes];
alignas(64) uint8_t RowOnScreen[StreamBytes];

inline constexpr int BelowMiddle = 16;
inline constexpr int SecondOfRow = 32;
inline constexpr int PastTheEnd = 64;

struct MapPatterns {
    alignas(64) uint8_t rowsBelow[2][64];  // rows below the first: 0, 1, 2, ..., or 0, 0, 1, 1, ...
    alignas(64) uint8_t second[2][64];     // 0, or 0, 32, 0, 32, ...
};
constexpr MapPatterns MakeMapPatterns() {
    MapPatterns p{};
    for (int j = 0; j < 64; ++j) {
        p.rowsBelow[0][j] = static_cast<uint8_t>(j);
        p.rowsBelow[1][j] = static_cast<uint8_t>(j / 2);
        p.second[0][j] = 0;
        p.second[1][j] = static_cast<uint8_t>((j & 1) * SecondOfRow);
    }
    return p;
}
alignas(64) constexpr MapPatterns Maps = MakeMapPatterns();

// The rows of the queued triangles of s into the batch from kept on, in the
// order FillTriangleByTriangle would put them there; returns where the batch
// now ends.
TREFOIL_AVX512 inline int StreamRows(const GroupSetUp& s, int kept) {
    const __m512i zero = _mm512_setzero_si512();
    const GroupRowsOf& of = s.of;
    const int total = s.total;
    const bool shortRows = s.shortRows;
    // The maps, every lane's triangle in turn: one that is not queued has no
    // rows, and the next one's stores overwrite its own. Most groups have no
    // triangle of more than 32 rows in the stream, whose maps take half the
    // work.
    const uint32_t doubled = s.doubled;
    if (shortRows) {
        __m256i lane = _mm256_setzero_si256();
        for (int j = 0; j < Group; ++j) {
            const uint32_t d = (doubled >> j) & 1u;
            const int first = of.through[j] - (of.rows[j] << d);
            const __m256i rowsBelow =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(Maps.rowsBelow[d]));
            const __m256i which = _mm256_add_epi8(
                lane, _mm256_load_si256(reinterpret_cast<const __m256i*>(Maps.second[d])));
            const __mmask32 below = _mm256_cmpge_epu8_mask(
                rowsBelow, _mm256_set1_epi8(static_cast<char>(of.turnRow[j])));
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(RowTriangle + first),
                _mm256_mask_add_epi8(which, below, which, _mm256_set1_epi8(BelowMiddle)));
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(RowOnScreen + first),
                _mm256_add_epi8(rowsBelow, _mm256_set1_epi8(static_cast<char>(of.below[j]))));
            lane = _mm256_add_epi8(lane, _mm256_set1_epi8(1));
        }
    } else {
        __m512i lane = zero;
        for (int j = 0; j < Group; ++j) {
            const uint32_t d = (doubled >> j) & 1u;
            const int first = of.through[j] - (of.rows[j] << d);
            const __m512i rowsBelow = _mm512_load_si512(Maps.rowsBelow[d]);
            const __m512i which = _mm512_add_epi8(lane, _mm512_load_si512(Maps.second[d]));
            const __mmask64 below = _mm512_cmpge_epu8_mask(
                rowsBelow, _mm512_set1_epi8(static_cast<char>(of.turnRow[j])));
            _mm512_storeu_si512(
                RowTriangle + first,
                _mm512_mask_add_epi8(which, below, which, _mm512_set1_epi8(BelowMiddle)));
            _mm512_storeu_si512(
                RowOnScreen + first,
                _mm512_add_epi8(rowsBelow, _mm512_set1_epi8(static_cast<char>(of.below[j]))));
            lane = _mm512_add_epi8(lane, _mm512_set1_epi8(1));
        }
    }
    _mm512_storeu_si512(RowTriangle + total, _mm512_set1_epi8(PastTheEnd));

    const GroupTables& g = s.tables;
    const __m512i sixteen = _mm512_set1_epi32(NarrowSpan);
    const __m512i second = _mm512_set1_epi32(SecondRecord);
    const __m512i secondBit = _mm512_set1_epi32(SecondOfRow);
    const __m512i pastTheEnd = _mm512_set1_epi32(PastTheEnd);
    for (int done = 0; done < total; done += GroupRows) {
        const __m512i triangle = _mm512_cvtepu8_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(RowTriangle + done)));
        const __m512i y = _mm512_cvtepu8_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(RowOnScreen + done)));
        __m512i value[Quantities];
        for (int q = 0; q < Quantities; ++q) {
            value[q] = _mm512_srli_epi32(
                _mm512_add_epi32(
                    _mm512_permutex2var_epi32(g.startAbove[q], triangle, g.startBelow[q]),
                    _mm512_mullo_epi32(
                        _mm512_permutex2var_epi32(g.slopeAbove[q], triangle, g.slopeBelow[q]), y)),
                WalkShift);
        }
        const SpanLanes span =
            MakeSpans(value[LeftX], value[LeftColour], value[RightX], value[RightColour]);
        // A row's first record where it has pixels, its second where it is
        // wider than 16.
        const __mmask16 inStream = _mm512_testn_epi32_mask(triangle, pastTheEnd);
        const __mmask16 isSecond = _mm512_test_epi32_mask(triangle, secondBit);
        const __mmask16 keep = _mm512_mask_cmpgt_epi32_mask(
                                   inStream & static_cast<__mmask16>(~isSecond), span.width, zero) |
                               _mm512_mask_cmpgt_epi32_mask(isSecond, span.width, sixteen);
        const __m512i record =
            _mm512_mask_add_epi32(span.placeAndEntry, isSecond, span.placeAndEntry, second);
        _mm512_storeu_si512(Spans.placeAndEntry + kept, _mm512_maskz_compress_epi32(keep, record));
        _mm512_storeu_si512(Spans.left + kept, _mm512_maskz_compress_epi32(keep, span.left));
        kept += __builtin_popcount(keep);
    }
    return kept;
}

// ---- Triangle by triangle -----------------------------------------------------------
//
// Groups the stream does not take: their triangles in order, each queued one's
// rows sixteen at a time, those wider than 16 pixels giving their second
// records after the sixteen (a triangle's own rows never overlap), the others
// filled row by row between batches.
struct GroupValues {
    alignas(64) int32_t startAbove[Quantities][Group], startBelow[Quantities][Group];
    alignas(64) int32_t slopeAbove[Quantities][Group], slopeBelow[Quantities][Group];
    alignas(64) int32_t rows[Group], turnRow[Group], topRow[Group];
};

// Rows done + 1 .. done + 16 of triangle j into the batch from kept on, one per
// lane; returns where the batch now ends.
TREFOIL_AVX512 inline int QueueGroup(const GroupValues& s, int j, int done, int kept) {
    const __m512i row = _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const __m512i k = _mm512_add_epi32(row, _mm512_set1_epi32(done));
    const __m512i y = _mm512_add_epi32(k, _mm512_set1_epi32(s.topRow[j]));
    const __mmask16 below = _mm512_cmpgt_epi32_mask(k, _mm512_set1_epi32(s.turnRow[j]));
    __m512i value[Quantities];
    for (int q = 0; q < Quantities; ++q) {
        const __m512i start = _mm512_mask_blend_epi32(below, _mm512_set1_epi32(s.startAbove[q][j]),
                                                      _mm512_set1_epi32(s.startBelow[q][j]));
        const __m512i slope = _mm512_mask_blend_epi32(below, _mm512_set1_epi32(s.slopeAbove[q][j]),
                                                      _mm512_set1_epi32(s.slopeBelow[q][j]));
        value[q] =
            _mm512_srli_epi32(_mm512_add_epi32(start, _mm512_mullo_epi32(slope, y)), WalkShift);
    }
    const SpanLanes span =
        MakeSpans(value[LeftX], value[LeftColour], value[RightX], value[RightColour]);
    const __mmask16 keep =
        _mm512_mask_cmpgt_epi32_mask(_mm512_cmple_epi32_mask(k, _mm512_set1_epi32(s.rows[j])),
                                     span.width, _mm512_setzero_si512());
    _mm512_storeu_si512(Spans.placeAndEntry + kept,
                        _mm512_maskz_compress_epi32(keep, span.placeAndEntry));
    _mm512_storeu_si512(Spans.left + kept, _mm512_maskz_compress_epi32(keep, span.left));
    kept += __builtin_popcount(keep);
    const __mmask16 wide = _mm512_mask_cmpgt_epi32_mask(keep, span.width, _mm512_set1_epi32(16));
    _mm512_storeu_si512(
        Spans.placeAndEntry + kept,
        _mm512_maskz_compress_epi32(
            wide, _mm512_add_epi32(span.placeAndEntry, _mm512_set1_epi32(SecondRecord))));
    _mm512_storeu_si512(Spans.left + kept, _mm512_maskz_compress_epi32(wide, span.left));
    kept += __builtin_popcount(wide);
    return kept;
}

TREFOIL_AVX512 void FillTriangleByTriangle(const FillTriangle* group, const GroupSetUp& s) {
    GroupValues v;
    for (int q = 0; q < Quantities; ++q) {
        _mm512_store_si512(v.startAbove[q], s.tables.startAbove[q]);
        _mm512_store_si512(v.startBelow[q], s.tables.startBelow[q]);
        _mm512_store_si512(v.slopeAbove[q], s.tables.slopeAbove[q]);
        _mm512_store_si512(v.slopeBelow[q], s.tables.slopeBelow[q]);
    }
    _mm512_store_si512(v.rows, s.rows);
    _mm512_store_si512(v.turnRow, s.turnRow);
    _mm512_store_si512(v.topRow, s.topRow);
    for (uint32_t todo = s.queued | s.byRows; todo != 0; todo &= todo - 1) {
        const int j = __builtin_ctz(todo);
        if ((s.byRows >> j) & 1u) {
            StoreBatch();
            _mm256_zeroupper();  // what follows is not AVX code
            Roles t;
            TakeRoles(group[j], t);
            FillByRows(t);
            continue;
        }
        if (Spans.rows + 2 * v.rows[j] > SpanRecords) {
            StoreBatch();
        }
        int kept = Spans.rows;
        for (int done = 0; done < v.rows[j]; done += GroupRows) {
            kept = QueueGroup(v, j, done, kept);
        }
        Spans.rows = kept;
    }
}

// The triangles of a list from at on, sixteen of them: the list's own, or a
// copy of its last few padded with triangles that write nothing.
inline const FillTriangle* GroupAt(const FillTriangle* triangles, int count, int at,
                                   FillTriangle* padded) {
    if (count - at >= Group) {
        return triangles + at;
    }
    for (int i = 0; i < Group; ++i) {
        padded[i] = at + i < count ? triangles[at + i] : FillTriangle{};
    }
    return padded;
}

// Each group is set up before the rows of the group before it go through the
// stream, so that the set-up's long chains of dependent steps run alongside
// the stream's rows instead of after them.
TREFOIL_AVX512 void FillSixteens(const FillTriangle* triangles, int count) {
    __m512i first = _mm512_set1_epi32(ScreenHeight);
    __m512i last = _mm512_set1_epi32(-1);
    GroupSetUp s[2];
    FillTriangle padded[Group];  // the last few, and triangles that write nothing
    const FillTriangle* group = GroupAt(triangles, count, 0, padded);
    if (count > 0) {
        SetUpSixteen(group, s[0], first, last);
    }
    for (int at = 0, n = 0; at < count; at += Group, n ^= 1) {
        const FillTriangle* const these = group;
        if (at + Group < count) {
            group = GroupAt(triangles, count, at + Group, padded);
            SetUpSixteen(group, s[n ^ 1], first, last);
        }
        if (s[n].streams) {
            if (Spans.rows > SpanRecords - GroupRecords) {
                StoreBatch();
            }
            Spans.rows = StreamRows(s[n], Spans.rows);
        } else {
            FillTriangleByTriangle(these, s[n]);
        }
    }
    StoreBatch();
    alignas(64) int32_t firsts[Group], lasts[Group];
    _mm512_store_si512(firsts, first);
    _mm512_store_si512(lasts, last);
    RowRange drawn;
    for (int j = 0; j < Group; ++j) {
        drawn.Add(firsts[j] - 1, lasts[j]);
    }
    // Code that is not AVX code runs slowly while the upper halves of the
    // vector registers hold anything.
    _mm256_zeroupper();
    drawn.Note();
}

}  // namespace

void FillListAvx512(const FillTriangle* triangles, int count) {
    static const bool made = [] {
        MakeWideSpanTable();
        return true;
    }();
    (void)made;
    FillSixteens(triangles, count);
}

}  // namespace fill

#endif
