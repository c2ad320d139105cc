// The fast filler with AVX-512: triangles set up sixteen at a time, each
// triangle's rows set up sixteen at a time, and every span stored with masked
// stores of exactly its bytes, so no row is read back (see
// render/fill_internal.h). Spans of up to 32 pixels come from a table of the
// literal walk's colour steps, 16 pixels a store; the store pass has no branch
// on a span's width. Only the functions marked TREFOIL_AVX512 use AVX-512, and
// they run only where ProcessorHasAvx512().
#include "render/fill_internal.h"

#ifdef TREFOIL_FILL_AVX2

#include <immintrin.h>

// GCC 12 takes the unset vector behind each unmasked AVX-512 shift and
// minimum (_mm512_undefined_epi32) for a value used before it is set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace fill {

namespace {

// What a triangle's rows are set up from, each an accumulator on the top row
// (start) and its step per row (slope): left x, left colour, right x, right
// colour + 15, and the change of the turning side's x and colour on the rows
// below the middle corner (as in the AVX2 filler).
enum Quantity { LeftX, LeftColour, RightX, RightColour, ChangeX, ChangeColour, Quantities };

inline constexpr int GroupRows = 16;  // rows set up together, one per lane
// Triangles at least this many rows high are filled row by row: every edge of
// a queued one is under this height.
inline constexpr int QueuedHeight = 64;
static_assert(QueuedHeight - 1 <= MaxEdgeDivisor, "the edge walk covers every queued edge");

// ---- Spans of up to 32 pixels from a table -----------------------------------
//
// As Narrow (fill_internal.h), for widths up to 32: for each width w and
// difference cR - cL (-15..15), the bytes by which the literal error-term
// walk's colour lies above the lower end colour at each pixel, and a byte with
// its top bit set past the span's end; pixels 0-15 in first, 16-31 in second.
// An entry's offset in first, (w * 32 + cR - cL + 15) * 16, is Narrow's for the
// widths Narrow has. A span wider than 16 pixels is stored as two records, its
// first 16 pixels from first and the rest, 16 bytes further on, from second.
// Triangles whose corners lie more than 32 pixels apart across (or 64 rows or
// more apart, see QueuedHeight) are filled row by row instead, so every span of
// a queued triangle fits the table.
inline constexpr int TableSpan = 32;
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
                WalkSpanColours(w, difference, out);
            }
            for (int j = 0; j < NarrowSpan; ++j) {
                Wide.first[w * DifferenceSlots + slot][j] = out[j];
                Wide.second[w * DifferenceSlots + slot][j] = out[NarrowSpan + j];
            }
        }
    }
}
inline constexpr int Group = 16;  // triangles set up together, one per lane

// What a triangle's rows are set up from, for sixteen triangles, as the AVX2
// filler's EightTriangles holds it for eight (the same quantities).
struct SixteenTriangles {
    alignas(64) int32_t start[Quantities][Group];
    alignas(64) int32_t slope[Quantities][Group];
    alignas(64) int32_t turnRow[Group];  // rows below the top row after which the change applies
    alignas(64) int32_t rows[Group];     // bottom y - top y
    alignas(64) int32_t offset[Group];   // (top y + 1) * 320
    alignas(64) int32_t topRow[Group];   // top y
    uint32_t leftTurns;                  // bit j: the left side of triangle j turns
    uint32_t queued;                     // bit j: triangle j goes through the batch
    uint32_t byRows;                     // bit j: triangle j is filled row by row
    int first, last;                     // the rows the drawn ones may write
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
    __m512i x, colour, xSlope, colourSlope;
};

// Lane by lane, the low 32 bits of (a R) >> 13 for 32-bit a and R.
TREFOIL_AVX512 inline __m512i Slope16(__m512i a, __m512i r) {
    const __m512i even = _mm512_srli_epi64(_mm512_mul_epi32(a, r), 13);
    const __m512i odd = _mm512_mul_epi32(_mm512_srli_epi64(a, 32), _mm512_srli_epi64(r, 32));
    return _mm512_mask_blend_epi32(0xAAAA, even, _mm512_slli_epi64(odd, 32 - 13));
}

// The walk from corners s to corners e of sixteen triangles, as EdgeSlope and
// EdgeStart set it up.
TREFOIL_AVX512 inline Edges16 SetUpEdges(const Corners16& s, const Corners16& e) {
    // Lanes of triangles that write nothing may hold any corners: keep their
    // divisors within the table.
    const __m512i divisor =
        _mm512_min_epi32(_mm512_max_epi32(_mm512_sub_epi32(e.y, s.y), _mm512_set1_epi32(1)),
                         _mm512_set1_epi32(QueuedHeight - 1));
    // R = Edges.reciprocal[D], from its first 64 entries by two permutations
    // (queued triangles are under 64 rows high) instead of a gather.
    const int32_t* const reciprocal = Edges.reciprocal;
    const __m512i r = _mm512_mask_blend_epi32(
        _mm512_cmpgt_epi32_mask(divisor, _mm512_set1_epi32(31)),
        _mm512_permutex2var_epi32(_mm512_load_si512(reciprocal), divisor,
                                  _mm512_load_si512(reciprocal + 16)),
        _mm512_permutex2var_epi32(_mm512_load_si512(reciprocal + 32), divisor,
                                  _mm512_load_si512(reciprocal + 48)));
    const __m512i ax = _mm512_sub_epi32(e.x, s.x);
    const __m512i ac = _mm512_sub_epi32(e.c, s.c);
    // C = 2 D, or 2^17 - floor(2^17 / D) + 2 D for a falling value, with
    // floor(2^17 / D) = R >> 13.
    const __m512i twice = _mm512_add_epi32(divisor, divisor);
    const __m512i falling =
        _mm512_sub_epi32(_mm512_set1_epi32(1 << EdgeShift), _mm512_srli_epi32(r, 13));
    Edges16 edge;
    edge.xSlope = Slope16(ax, r);
    edge.colourSlope = Slope16(ac, r);
    edge.x = _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(s.x, EdgeShift), twice),
                              _mm512_and_si512(_mm512_srai_epi32(ax, 31), falling));
    edge.colour = _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(s.c, EdgeShift), twice),
                                   _mm512_and_si512(_mm512_srai_epi32(ac, 31), falling));
    return edge;
}

// Dword k of each triangle: indices into two vectors of four triangles each.
struct WordPicks {
    alignas(64) int32_t of[4][16];
};
constexpr WordPicks MakeWordPicks() {
    WordPicks w{};
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 16; ++j) {
            w.of[k][j] = (4 * j + k) & 31;
        }
    }
    return w;
}
alignas(64) constexpr WordPicks Picks = MakeWordPicks();

// Everything the rows of sixteen triangles need, with the same tests and the
// same arithmetic as TakeRoles, EdgeSlope and EdgeStart (fill_internal.h), lane
// by lane.
TREFOIL_AVX512 inline void SetUpSixteen(const FillTriangle* triangles, SixteenTriangles& out) {
    static_assert(sizeof(FillTriangle) == 16, "a triangle is read as four 32-bit words");
    const __m512i* const in = reinterpret_cast<const __m512i*>(triangles);
    const __m512i t0 = _mm512_loadu_si512(in);      // triangles 0-3
    const __m512i t1 = _mm512_loadu_si512(in + 1);  // 4-7
    const __m512i t2 = _mm512_loadu_si512(in + 2);  // 8-11
    const __m512i t3 = _mm512_loadu_si512(in + 3);  // 12-15
    // Word k of triangle i: corner k's x and y for k < 3, the colours for k = 3.
    __m512i words[4];
    for (int k = 0; k < 4; ++k) {
        const __m512i pick = _mm512_load_si512(Picks.of[k]);
        words[k] = _mm512_shuffle_i64x2(_mm512_permutex2var_epi32(t0, pick, t1),
                                        _mm512_permutex2var_epi32(t2, pick, t3), 0x44);
    }
    const __m512i byte = _mm512_set1_epi32(0xFF);
    Corners16 v[3];
    for (int k = 0; k < 3; ++k) {
        v[k].x = _mm512_srai_epi32(_mm512_slli_epi32(words[k], 16), 16);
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
    const __m512i bottomY = _mm512_max_epi32(_mm512_max_epi32(v[0].y, v[1].y), v[2].y);
    const __m512i colourSpread =
        _mm512_sub_epi32(_mm512_max_epi32(_mm512_max_epi32(v[0].c, v[1].c), v[2].c),
                         _mm512_min_epi32(_mm512_min_epi32(v[0].c, v[1].c), v[2].c));
    const __m512i xLeast = _mm512_min_epi32(_mm512_min_epi32(v[0].x, v[1].x), v[2].x);
    const __mmask16 fits =
        _mm512_cmple_epi32_mask(colourSpread, _mm512_set1_epi32(NarrowSteps)) &
        _mm512_cmplt_epi32_mask(bottomY, _mm512_set1_epi32(ScreenHeight - 1)) &
        _mm512_cmple_epi32_mask(_mm512_sub_epi32(xMost, xLeast), _mm512_set1_epi32(TableSpan)) &
        _mm512_cmplt_epi32_mask(_mm512_sub_epi32(bottomY, top.y), _mm512_set1_epi32(QueuedHeight));
    out.queued = static_cast<uint32_t>(drawn & fits);
    out.byRows = static_cast<uint32_t>(drawn & static_cast<__mmask16>(~fits));
    const __m512i firstRow = _mm512_add_epi32(top.y, _mm512_set1_epi32(1));
    out.first = _mm512_reduce_min_epi32(
        _mm512_mask_blend_epi32(drawn, _mm512_set1_epi32(ScreenHeight), firstRow));
    out.last =
        _mm512_reduce_max_epi32(_mm512_mask_blend_epi32(drawn, _mm512_set1_epi32(-1), bottomY));

    // Down to the middle corner the left side walks top -> next and the right
    // side top -> previous; below it, the side whose corner was reached walks
    // on to the other corner.
    const __mmask16 leftTurns = _mm512_cmpgt_epi32_mask(previous.y, next.y);
    const Corners16 middle = Blend(previous, next, leftTurns);
    const Corners16 far = Blend(next, previous, leftTurns);
    const __m512i turnRow = _mm512_sub_epi32(middle.y, top.y);
    const Edges16 left = SetUpEdges(top, next);
    const Edges16 right = SetUpEdges(top, previous);
    const Edges16 turn = SetUpEdges(middle, far);
    const __m512i turningX = _mm512_mask_blend_epi32(leftTurns, right.x, left.x);
    const __m512i turningColour = _mm512_mask_blend_epi32(leftTurns, right.colour, left.colour);
    const __m512i turningXSlope = _mm512_mask_blend_epi32(leftTurns, right.xSlope, left.xSlope);
    const __m512i turningColourSlope =
        _mm512_mask_blend_epi32(leftTurns, right.colourSlope, left.colourSlope);

    _mm512_store_si512(out.start[LeftX], left.x);
    _mm512_store_si512(out.start[LeftColour], left.colour);
    _mm512_store_si512(out.start[RightX], right.x);
    _mm512_store_si512(out.start[RightColour],
                       _mm512_add_epi32(right.colour, _mm512_set1_epi32(NarrowSteps << EdgeShift)));
    _mm512_store_si512(
        out.start[ChangeX],
        _mm512_sub_epi32(_mm512_sub_epi32(turn.x, _mm512_mullo_epi32(turnRow, turn.xSlope)),
                         turningX));
    _mm512_store_si512(
        out.start[ChangeColour],
        _mm512_sub_epi32(
            _mm512_sub_epi32(turn.colour, _mm512_mullo_epi32(turnRow, turn.colourSlope)),
            turningColour));
    _mm512_store_si512(out.slope[LeftX], left.xSlope);
    _mm512_store_si512(out.slope[LeftColour], left.colourSlope);
    _mm512_store_si512(out.slope[RightX], right.xSlope);
    _mm512_store_si512(out.slope[RightColour], right.colourSlope);
    _mm512_store_si512(out.slope[ChangeX], _mm512_sub_epi32(turn.xSlope, turningXSlope));
    _mm512_store_si512(out.slope[ChangeColour],
                       _mm512_sub_epi32(turn.colourSlope, turningColourSlope));
    _mm512_store_si512(out.turnRow, turnRow);
    _mm512_store_si512(out.rows, _mm512_sub_epi32(bottomY, top.y));
    _mm512_store_si512(out.offset, _mm512_mullo_epi32(firstRow, _mm512_set1_epi32(ScreenWidth)));
    _mm512_store_si512(out.topRow, top.y);
    out.leftTurns = leftTurns;
}

// Spans set up, not yet stored, 16 pixels each, in two arrays: where the span
// starts in the surface (bits 0-15) and the byte offset of its table entry in
// Wide (bits 16-31), and its lower end colour times 16 (the offset of its
// broadcast). A triangle's rows give at most two records each.
//
// A group of sixteen triangles gives at most this many records.
inline constexpr int GroupRecords = 2 * Group * (QueuedHeight - 1);
inline constexpr int SpanRecords = 2 * GroupRecords;
struct SpanBatch {
    alignas(64) uint32_t placeAndEntry[SpanRecords + 2 * GroupRows];
    alignas(64) uint32_t lower[SpanRecords + 2 * GroupRows];
    int rows;
};
SpanBatch Spans;

// Rows done + 1 .. done + 16 of triangle j of s into the batch from kept on,
// one per lane; only the rows with pixels are kept, and those wider than 16
// pixels give a second record. Returns where the batch now ends.
TREFOIL_AVX512 inline int QueueGroup(const SixteenTriangles& s, int j, int done, int kept) {
    const __m512i row = _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const __m512i turnRow = _mm512_set1_epi32(s.turnRow[j]);
    const __mmask16 onLeft = static_cast<__mmask16>(0u - ((s.leftTurns >> j) & 1u));
    const __m512i fifteen = _mm512_set1_epi32(NarrowSteps);
    const int rows = s.rows[j];
    const __m512i lastRow = _mm512_set1_epi32(rows);
    // Rows done + 1 .. done + 16 below the top row; most triangles have
    // no more than sixteen rows.
    const __m512i k = _mm512_add_epi32(row, _mm512_set1_epi32(done));
    __m512i value[Quantities];
    for (int q = 0; q < Quantities; ++q) {
        value[q] = _mm512_add_epi32(_mm512_set1_epi32(s.start[q][j]),
                                    _mm512_mullo_epi32(_mm512_set1_epi32(s.slope[q][j]), k));
    }
    const __m512i offset = _mm512_add_epi32(_mm512_set1_epi32(s.offset[j] - ScreenWidth),
                                            _mm512_mullo_epi32(k, _mm512_set1_epi32(ScreenWidth)));
    const __mmask16 below = _mm512_cmpgt_epi32_mask(k, turnRow);
    const __mmask16 belowLeft = below & onLeft;
    const __mmask16 belowRight = below & static_cast<__mmask16>(~onLeft);
    const __m512i l = _mm512_srli_epi32(
        _mm512_mask_add_epi32(value[LeftX], belowLeft, value[LeftX], value[ChangeX]), EdgeShift);
    const __m512i r = _mm512_srli_epi32(
        _mm512_mask_add_epi32(value[RightX], belowRight, value[RightX], value[ChangeX]), EdgeShift);
    const __m512i a = _mm512_srli_epi32(
        _mm512_mask_add_epi32(value[LeftColour], belowLeft, value[LeftColour], value[ChangeColour]),
        EdgeShift);
    const __m512i b =
        _mm512_srli_epi32(_mm512_mask_add_epi32(value[RightColour], belowRight, value[RightColour],
                                                value[ChangeColour]),
                          EdgeShift);
    // Where the span starts, with its table entry's offset,
    // ((w * 32) + cR - cL + 15) * 16, above, and its lower end colour.
    const __m512i width = _mm512_sub_epi32(r, l);
    const __m512i slot = _mm512_sub_epi32(b, a);
    const __m512i entry =
        _mm512_slli_epi32(_mm512_add_epi32(_mm512_slli_epi32(width, 5), slot), NarrowEntryShift);
    const __m512i placeAndEntry =
        _mm512_or_si512(_mm512_add_epi32(offset, l), _mm512_slli_epi32(entry, 16));
    const __m512i lower = _mm512_slli_epi32(_mm512_min_epi32(a, _mm512_sub_epi32(b, fifteen)), 4);
    // Only the rows of the triangle with pixels, moved together; then the
    // second halves of the wide ones, 16 bytes on, from the second half of
    // their entries.
    const __mmask16 keep = _mm512_cmpgt_epi32_mask(r, l) & _mm512_cmple_epi32_mask(k, lastRow);
    _mm512_storeu_si512(Spans.placeAndEntry + kept,
                        _mm512_maskz_compress_epi32(keep, placeAndEntry));
    _mm512_storeu_si512(Spans.lower + kept, _mm512_maskz_compress_epi32(keep, lower));
    kept += __builtin_popcount(keep);
    const __mmask16 wide = _mm512_mask_cmpgt_epi32_mask(keep, width, _mm512_set1_epi32(16));
    const __m512i secondHalf = _mm512_add_epi32(
        placeAndEntry, _mm512_set1_epi32(static_cast<int32_t>(NarrowSpan + (SecondHalf << 16))));
    _mm512_storeu_si512(Spans.placeAndEntry + kept, _mm512_maskz_compress_epi32(wide, secondHalf));
    _mm512_storeu_si512(Spans.lower + kept, _mm512_maskz_compress_epi32(wide, lower));
    kept += __builtin_popcount(wide);
    return kept;
}

// The first pass for triangle j of s: its rows into the batch, sixteen at a
// time. The first sixteen are set up whatever the triangle's height (with no
// row, none is kept), which leaves one branch on the height, for the few
// taller triangles.
TREFOIL_AVX512 inline void QueueRows(const SixteenTriangles& s, int j) {
    const int rows = s.rows[j];
    int kept = QueueGroup(s, j, 0, Spans.rows);
    for (int done = GroupRows; done < rows; done += GroupRows) {
        kept = QueueGroup(s, j, done, kept);
    }
    Spans.rows = kept;
}

// ---- The rows of sixteen triangles as one stream -------------------------------
//
// Where no triangle of a group is filled row by row, the rows of all its queued
// triangles are set up as one stream, sixteen rows at a time, in the order of
// the triangles and, within each, from the top down: the rows of several
// triangles share a vector, so short triangles leave few lanes idle and no
// branch depends on a triangle's height. Two byte maps say, for each row of
// the stream, which triangle it belongs to (its lane in the group, plus 16
// below the middle corner) and which row of the screen it is.
// They are written one triangle after the other with 64-byte stores at the
// triangle's first row of the stream, each overwriting what the one before
// wrote past its own rows; a queued triangle has under 64 rows.
//
// Each quantity is start + slope k above the middle corner and
// (start + change) + (slope + change's slope) k below it on the turning side (k
// rows below the top, written start' + slope y with y the screen row),
// the same sums modulo 2^32 that QueueGroup forms, taken by one two-table
// permutation from the group's values above and below. The wide rows' second
// records are woven in right after their first ones, so that every record
// stays in drawing order.
alignas(64) uint8_t RowTriangle[Group * QueuedHeight + 64];
alignas(64) uint8_t RowOnScreen[Group * QueuedHeight + 64];

struct StreamConstants {
    alignas(64) uint8_t index[64];      // 0, 1, ..., 63
    alignas(64) uint8_t belowTop[64];   // 1, 2, ..., 64: rows below a triangle's top
    alignas(64) int32_t weaveLow[16];   // records 0-7 of two vectors, alternately
    alignas(64) int32_t weaveHigh[16];  // records 8-15 likewise
    alignas(64) int32_t twiceLow[16];   // 0, 0, 1, 1, ..., 7, 7
    alignas(64) int32_t twiceHigh[16];  // 8, 8, ..., 15, 15
};
constexpr StreamConstants MakeStreamConstants() {
    StreamConstants c{};
    for (int j = 0; j < 64; ++j) {
        c.index[j] = static_cast<uint8_t>(j);
        c.belowTop[j] = static_cast<uint8_t>(j + 1);
    }
    for (int j = 0; j < 16; ++j) {
        c.weaveLow[j] = (j & 1) != 0 ? 16 + j / 2 : j / 2;
        c.weaveHigh[j] = (j & 1) != 0 ? 24 + j / 2 : 8 + j / 2;
        c.twiceLow[j] = j / 2;
        c.twiceHigh[j] = 8 + j / 2;
    }
    return c;
}
alignas(64) constexpr StreamConstants Stream = MakeStreamConstants();

// The rows of the queued triangles of s into the batch from kept on, as
// QueueRows would put them there triangle after triangle; returns where the
// batch now ends.
TREFOIL_AVX512 inline int StreamRows(const SixteenTriangles& s, int kept) {
    const __mmask16 queued = static_cast<__mmask16>(s.queued);
    const __m512i zero = _mm512_setzero_si512();
    // Each queued triangle's first row in the stream, from the sums of the
    // rows before it.
    __m512i sum = _mm512_maskz_loadu_epi32(queued, s.rows);
    sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 15));
    sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 14));
    sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 12));
    sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 8));
    alignas(64) int32_t through[Group];
    _mm512_store_si512(through, sum);
    const int total = through[Group - 1];
    const __m512i index = _mm512_load_si512(Stream.index);
    const __m512i belowTop = _mm512_load_si512(Stream.belowTop);
    for (uint32_t todo = s.queued; todo != 0; todo &= todo - 1) {
        const int j = __builtin_ctz(todo);
        const int first = through[j] - s.rows[j];
        const __m512i lane = _mm512_set1_epi8(static_cast<char>(j));
        const __mmask64 below =
            _mm512_cmpge_epu8_mask(index, _mm512_set1_epi8(static_cast<char>(s.turnRow[j])));
        _mm512_storeu_si512(RowTriangle + first,
                            _mm512_mask_add_epi8(lane, below, lane, _mm512_set1_epi8(Group)));
        _mm512_storeu_si512(
            RowOnScreen + first,
            _mm512_add_epi8(belowTop, _mm512_set1_epi8(static_cast<char>(s.topRow[j]))));
    }
    // The values above the middle corner and below it.
    const __mmask16 leftTurns = static_cast<__mmask16>(s.leftTurns);
    const __mmask16 rightTurns = static_cast<__mmask16>(~s.leftTurns);
    const Quantity sides[4] = {LeftX, LeftColour, RightX, RightColour};
    const Quantity changes[4] = {ChangeX, ChangeColour, ChangeX, ChangeColour};
    __m512i startAbove[4], startBelow[4], slopeAbove[4], slopeBelow[4];
    for (int q = 0; q < 4; ++q) {
        const __mmask16 turning = q < 2 ? leftTurns : rightTurns;
        startAbove[q] = _mm512_load_si512(s.start[sides[q]]);
        slopeAbove[q] = _mm512_load_si512(s.slope[sides[q]]);
        startBelow[q] = _mm512_mask_add_epi32(startAbove[q], turning, startAbove[q],
                                              _mm512_load_si512(s.start[changes[q]]));
        slopeBelow[q] = _mm512_mask_add_epi32(slopeAbove[q], turning, slopeAbove[q],
                                              _mm512_load_si512(s.slope[changes[q]]));
    }
    // Rows are counted from the top of the screen, y = top y + k:
    // start + slope k = (start - slope top y) + slope y, modulo 2^32.
    const __m512i topRow = _mm512_load_si512(s.topRow);
    for (int q = 0; q < 4; ++q) {
        startAbove[q] = _mm512_sub_epi32(startAbove[q], _mm512_mullo_epi32(slopeAbove[q], topRow));
        startBelow[q] = _mm512_sub_epi32(startBelow[q], _mm512_mullo_epi32(slopeBelow[q], topRow));
    }
    const __m512i fifteen = _mm512_set1_epi32(NarrowSteps);
    const __m512i sixteen = _mm512_set1_epi32(NarrowSpan);
    const __m512i rowBytes = _mm512_set1_epi32(ScreenWidth);
    const __m512i secondHalf =
        _mm512_set1_epi32(static_cast<int32_t>(NarrowSpan + (SecondHalf << 16)));
    const __m512i weaveLow = _mm512_load_si512(Stream.weaveLow);
    const __m512i weaveHigh = _mm512_load_si512(Stream.weaveHigh);
    const __m512i twiceLow = _mm512_load_si512(Stream.twiceLow);
    const __m512i twiceHigh = _mm512_load_si512(Stream.twiceHigh);
    for (int done = 0; done < total; done += GroupRows) {
        const __m512i triangle = _mm512_cvtepu8_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(RowTriangle + done)));
        const __m512i y = _mm512_cvtepu8_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(RowOnScreen + done)));
        __m512i value[4];
        for (int q = 0; q < 4; ++q) {
            value[q] = _mm512_srli_epi32(
                _mm512_add_epi32(
                    _mm512_permutex2var_epi32(startAbove[q], triangle, startBelow[q]),
                    _mm512_mullo_epi32(
                        _mm512_permutex2var_epi32(slopeAbove[q], triangle, slopeBelow[q]), y)),
                EdgeShift);
        }
        const __m512i l = value[0], a = value[1], r = value[2], b = value[3];
        const int left = total - done;
        const __mmask16 inStream =
            static_cast<__mmask16>(_bzhi_u32(0xFFFF, static_cast<uint32_t>(left < 16 ? left : 16)));
        // As in QueueGroup: the entry's offset, (w * 32 + cR - cL + 15) * 16,
        // above the place; w * 512 and the slot's 16 s add without carries.
        const __m512i width = _mm512_sub_epi32(r, l);
        const __m512i place = _mm512_add_epi32(_mm512_mullo_epi32(y, rowBytes), l);
        const __m512i placeAndEntry = _mm512_or_si512(
            _mm512_or_si512(place, _mm512_slli_epi32(width, 16 + NarrowEntryShift + 5)),
            _mm512_slli_epi32(_mm512_sub_epi32(b, a), 16 + NarrowEntryShift));
        const __m512i lower =
            _mm512_slli_epi32(_mm512_min_epi32(a, _mm512_sub_epi32(b, fifteen)), 4);
        const __mmask16 keep = _mm512_mask_cmpgt_epi32_mask(inStream, r, l);
        const __mmask16 wide = _mm512_mask_cmpgt_epi32_mask(keep, width, sixteen);
        // Each row's first record, then its second where it is wide.
        const __m512i second = _mm512_add_epi32(placeAndEntry, secondHalf);
        const uint32_t woven = _pdep_u32(keep, 0x55555555u) | _pdep_u32(wide, 0xAAAAAAAAu);
        const __mmask16 low = static_cast<__mmask16>(woven);
        const __mmask16 high = static_cast<__mmask16>(woven >> 16);
        _mm512_storeu_si512(Spans.placeAndEntry + kept,
                            _mm512_maskz_compress_epi32(
                                low, _mm512_permutex2var_epi32(placeAndEntry, weaveLow, second)));
        _mm512_storeu_si512(
            Spans.lower + kept,
            _mm512_maskz_compress_epi32(low, _mm512_permutexvar_epi32(twiceLow, lower)));
        kept += __builtin_popcount(low);
        _mm512_storeu_si512(Spans.placeAndEntry + kept,
                            _mm512_maskz_compress_epi32(
                                high, _mm512_permutex2var_epi32(placeAndEntry, weaveHigh, second)));
        _mm512_storeu_si512(
            Spans.lower + kept,
            _mm512_maskz_compress_epi32(high, _mm512_permutexvar_epi32(twiceHigh, lower)));
        kept += __builtin_popcount(high);
    }
    return kept;
}

// The second pass: the batch's records, in order, each stored masked to its
// own bytes: the table entry's bytes past the span's end have their top bit
// set.
TREFOIL_AVX512 void StoreBatch() {
    uint8_t* const surface = Segment;
    const int8_t* const table = reinterpret_cast<const int8_t*>(&Wide);
    const __m128i inside = _mm_set1_epi8(-1);
    const int rows = Spans.rows;
#pragma GCC unroll 4
    for (int i = 0; i < rows; ++i) {
        const uint32_t record = Spans.placeAndEntry[i];
        const __m128i above =
            _mm_load_si128(reinterpret_cast<const __m128i*>(table + (record >> 16)));
        const __m128i colours = _mm_add_epi8(above, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                        &Broadcast.colour[0][0] + Spans.lower[i])));
        _mm_mask_storeu_epi8(surface + (record & 0xFFFF), _mm_cmpgt_epi8_mask(above, inside),
                             colours);
    }
    Spans.rows = 0;
}

TREFOIL_AVX512 void FillSixteens(const FillTriangle* triangles, int count) {
    RowRange drawn;
    SixteenTriangles s;
    FillTriangle padded[Group];  // the last few, and triangles that write nothing
    for (int first = 0; first < count; first += Group) {
        const FillTriangle* group = triangles + first;
        if (count - first < Group) {
            for (int i = 0; i < Group; ++i) {
                padded[i] = first + i < count ? triangles[first + i] : FillTriangle{};
            }
            group = padded;
        }
        SetUpSixteen(group, s);
        drawn.first = s.first < drawn.first ? s.first : drawn.first;
        drawn.last = s.last > drawn.last ? s.last : drawn.last;
        if (s.byRows == 0) {
            if (Spans.rows > SpanRecords - GroupRecords) {
                StoreBatch();
            }
            Spans.rows = StreamRows(s, Spans.rows);
            continue;
        }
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
            if (Spans.rows + 2 * s.rows[j] > SpanRecords) {
                StoreBatch();
            }
            QueueRows(s, j);
        }
    }
    StoreBatch();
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
