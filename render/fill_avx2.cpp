// The fast filler with AVX2: triangles set up eight at a time, their rows set
// up eight at a time, every narrow span stored as one vector (see
// render/fill_internal.h). Only the functions marked TREFOIL_AVX2 use AVX2, and
// they run only where ProcessorHasAvx2().
#include "render/fill_internal.h"

#ifdef TREFOIL_FILL_AVX2

#include <immintrin.h>

namespace fill {

namespace {

static_assert(sizeof(FillTriangle) == 16, "a triangle is read as four 32-bit words");

// What a triangle's rows are set up from, for eight triangles, one array per
// quantity. The quantities, each an accumulator on the top row (start) and its
// step per row (slope): left x, left colour, right x, right colour + 15, and
// the change of the turning side's x and colour on the rows below the middle
// corner.
enum Quantity { LeftX, LeftColour, RightX, RightColour, ChangeX, ChangeColour, Quantities };

struct EightTriangles {
    alignas(32) int32_t start[Quantities][8];
    alignas(32) int32_t slope[Quantities][8];
    alignas(32) int32_t turnRow[8];    // rows below the top row after which the change applies
    alignas(32) int32_t rows[8];       // bottom y - top y
    alignas(32) int32_t offset[8];     // (top y + 1) * 320
    alignas(32) int32_t leftTurns[8];  // all ones when the left side turns, else 0
    uint32_t queued;                   // bit j: triangle j goes through the batch
    uint32_t byRows;                   // bit j: triangle j is filled row by row
    int first, last;                   // the rows the drawn ones may write
};

struct Corners8 {
    __m256i x, y, c;
};

TREFOIL_AVX2 inline Corners8 Blend(const Corners8& a, const Corners8& b, __m256i mask) {
    return {_mm256_blendv_epi8(a.x, b.x, mask), _mm256_blendv_epi8(a.y, b.y, mask),
            _mm256_blendv_epi8(a.c, b.c, mask)};
}

// The walk from corners s to corners e of eight triangles, as EdgeSlope and
// EdgeStart set it up.
struct Edges8 {
    __m256i x, colour, xSlope, colourSlope;
};

// Lane by lane, the low 32 bits of (a R) >> 13 for 32-bit a and R.
TREFOIL_AVX2 inline __m256i Slope8(__m256i a, __m256i r) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(a, r), 13);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(r, 32));
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32 - 13), 0xAA);
}

TREFOIL_AVX2 inline Edges8 SetUpEdges(const Corners8& s, const Corners8& e) {
    // Lanes of triangles that write nothing may hold any corners: keep their
    // divisors within the table.
    const __m256i divisor =
        _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(e.y, s.y), _mm256_set1_epi32(1)),
                         _mm256_set1_epi32(MaxEdgeDivisor));
    const __m256i r = _mm256_i32gather_epi32(Edges.reciprocal, divisor, 4);
    const __m256i ax = _mm256_sub_epi32(e.x, s.x);
    const __m256i ac = _mm256_sub_epi32(e.c, s.c);
    // C = 2 D, or 2^17 - floor(2^17 / D) + 2 D for a falling value, with
    // floor(2^17 / D) = R >> 13.
    const __m256i twice = _mm256_add_epi32(divisor, divisor);
    const __m256i falling =
        _mm256_sub_epi32(_mm256_set1_epi32(1 << EdgeShift), _mm256_srli_epi32(r, 13));
    Edges8 edge;
    edge.xSlope = Slope8(ax, r);
    edge.colourSlope = Slope8(ac, r);
    edge.x = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(s.x, EdgeShift), twice),
                              _mm256_and_si256(_mm256_srai_epi32(ax, 31), falling));
    edge.colour = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(s.c, EdgeShift), twice),
                                   _mm256_and_si256(_mm256_srai_epi32(ac, 31), falling));
    return edge;
}

TREFOIL_AVX2 inline int LeastLane(__m256i v) {
    v = _mm256_min_epi32(v, _mm256_permute2x128_si256(v, v, 0x01));
    v = _mm256_min_epi32(v, _mm256_shuffle_epi32(v, 0x4E));
    v = _mm256_min_epi32(v, _mm256_shuffle_epi32(v, 0xB1));
    return _mm256_cvtsi256_si32(v);
}

TREFOIL_AVX2 inline int GreatestLane(__m256i v) {
    v = _mm256_max_epi32(v, _mm256_permute2x128_si256(v, v, 0x01));
    v = _mm256_max_epi32(v, _mm256_shuffle_epi32(v, 0x4E));
    v = _mm256_max_epi32(v, _mm256_shuffle_epi32(v, 0xB1));
    return _mm256_cvtsi256_si32(v);
}

TREFOIL_AVX2 inline void Store(int32_t* to, __m256i v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(to), v);
}

// Everything the rows of eight triangles need, with the same tests and the
// same arithmetic as TakeRoles, EdgeSlope and EdgeStart (fill_internal.h), lane
// by lane.
TREFOIL_AVX2 void SetUpEight(const FillTriangle* triangles, EightTriangles& out) {
    const auto load = [&](int i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(triangles + i));
    };
    // Word k of triangle i: corner k's x and y for k < 3, the colours for k = 3.
    const __m256i a0 = _mm256_inserti128_si256(_mm256_castsi128_si256(load(0)), load(4), 1);
    const __m256i a1 = _mm256_inserti128_si256(_mm256_castsi128_si256(load(1)), load(5), 1);
    const __m256i a2 = _mm256_inserti128_si256(_mm256_castsi128_si256(load(2)), load(6), 1);
    const __m256i a3 = _mm256_inserti128_si256(_mm256_castsi128_si256(load(3)), load(7), 1);
    const __m256i t0 = _mm256_unpacklo_epi32(a0, a1);
    const __m256i t1 = _mm256_unpacklo_epi32(a2, a3);
    const __m256i t2 = _mm256_unpackhi_epi32(a0, a1);
    const __m256i t3 = _mm256_unpackhi_epi32(a2, a3);
    const __m256i words[4] = {_mm256_unpacklo_epi64(t0, t1), _mm256_unpackhi_epi64(t0, t1),
                              _mm256_unpacklo_epi64(t2, t3), _mm256_unpackhi_epi64(t2, t3)};
    const __m256i byte = _mm256_set1_epi32(0xFF);
    Corners8 v[3];
    for (int k = 0; k < 3; ++k) {
        v[k].x = _mm256_srai_epi32(_mm256_slli_epi32(words[k], 16), 16);
        v[k].y = _mm256_srai_epi32(words[k], 16);
        v[k].c = _mm256_and_si256(_mm256_srli_epi32(words[3], 8 * k), byte);
    }

    // All corners within the frame (a negative coordinate is a large unsigned one).
    const __m256i xMost = _mm256_max_epu32(_mm256_max_epu32(v[0].x, v[1].x), v[2].x);
    const __m256i yMost = _mm256_max_epu32(_mm256_max_epu32(v[0].y, v[1].y), v[2].y);
    const __m256i xLimit = _mm256_set1_epi32(ScreenWidth - 1);
    const __m256i yLimit = _mm256_set1_epi32(ScreenHeight - 1);
    const __m256i inside =
        _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(xMost, xLimit), xMost),
                         _mm256_cmpeq_epi32(_mm256_min_epu32(yMost, yLimit), yMost));
    // Counter-clockwise on the screen.
    const __m256i cross = _mm256_sub_epi32(
        _mm256_mullo_epi32(_mm256_sub_epi32(v[1].x, v[0].x), _mm256_sub_epi32(v[2].y, v[0].y)),
        _mm256_mullo_epi32(_mm256_sub_epi32(v[1].y, v[0].y), _mm256_sub_epi32(v[2].x, v[0].x)));
    const __m256i drawn =
        _mm256_and_si256(inside, _mm256_cmpgt_epi32(_mm256_setzero_si256(), cross));

    // The corner roles: top is corner 1 if y1 < y0, then corner 2 if y2 is
    // smaller still; next and previous follow it.
    const __m256i oneHigher = _mm256_cmpgt_epi32(v[0].y, v[1].y);
    const __m256i twoHigher = _mm256_cmpgt_epi32(_mm256_min_epi32(v[0].y, v[1].y), v[2].y);
    const Corners8 top = Blend(Blend(v[0], v[1], oneHigher), v[2], twoHigher);
    const Corners8 next = Blend(Blend(v[1], v[2], oneHigher), v[0], twoHigher);
    const Corners8 previous = Blend(Blend(v[2], v[0], oneHigher), v[1], twoHigher);
    const __m256i bottomY = _mm256_max_epi32(_mm256_max_epi32(v[0].y, v[1].y), v[2].y);
    const __m256i colourSpread =
        _mm256_sub_epi32(_mm256_max_epi32(_mm256_max_epi32(v[0].c, v[1].c), v[2].c),
                         _mm256_min_epi32(_mm256_min_epi32(v[0].c, v[1].c), v[2].c));
    const __m256i fits =
        _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(NarrowSteps + 1), colourSpread),
                         _mm256_cmpgt_epi32(_mm256_set1_epi32(ScreenHeight - 1), bottomY));
    out.queued = static_cast<uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(drawn, fits))));
    out.byRows = static_cast<uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(fits, drawn))));
    const __m256i firstRow = _mm256_add_epi32(top.y, _mm256_set1_epi32(1));
    out.first = LeastLane(_mm256_blendv_epi8(_mm256_set1_epi32(ScreenHeight), firstRow, drawn));
    out.last = GreatestLane(_mm256_blendv_epi8(_mm256_set1_epi32(-1), bottomY, drawn));

    // Down to the middle corner the left side walks top -> next and the right
    // side top -> previous; below it, the side whose corner was reached walks
    // on to the other corner.
    const __m256i leftTurns = _mm256_cmpgt_epi32(previous.y, next.y);
    const Corners8 middle = Blend(previous, next, leftTurns);
    const Corners8 far = Blend(next, previous, leftTurns);
    const __m256i turnRow = _mm256_sub_epi32(middle.y, top.y);
    const Edges8 left = SetUpEdges(top, next);
    const Edges8 right = SetUpEdges(top, previous);
    const Edges8 turn = SetUpEdges(middle, far);
    const __m256i turningX = _mm256_blendv_epi8(right.x, left.x, leftTurns);
    const __m256i turningColour = _mm256_blendv_epi8(right.colour, left.colour, leftTurns);
    const __m256i turningXSlope = _mm256_blendv_epi8(right.xSlope, left.xSlope, leftTurns);
    const __m256i turningColourSlope =
        _mm256_blendv_epi8(right.colourSlope, left.colourSlope, leftTurns);

    Store(out.start[LeftX], left.x);
    Store(out.start[LeftColour], left.colour);
    Store(out.start[RightX], right.x);
    Store(out.start[RightColour],
          _mm256_add_epi32(right.colour, _mm256_set1_epi32(NarrowSteps << EdgeShift)));
    Store(out.start[ChangeX],
          _mm256_sub_epi32(_mm256_sub_epi32(turn.x, _mm256_mullo_epi32(turnRow, turn.xSlope)),
                           turningX));
    Store(out.start[ChangeColour],
          _mm256_sub_epi32(
              _mm256_sub_epi32(turn.colour, _mm256_mullo_epi32(turnRow, turn.colourSlope)),
              turningColour));
    Store(out.slope[LeftX], left.xSlope);
    Store(out.slope[LeftColour], left.colourSlope);
    Store(out.slope[RightX], right.xSlope);
    Store(out.slope[RightColour], right.colourSlope);
    Store(out.slope[ChangeX], _mm256_sub_epi32(turn.xSlope, turningXSlope));
    Store(out.slope[ChangeColour], _mm256_sub_epi32(turn.colourSlope, turningColourSlope));
    Store(out.turnRow, turnRow);
    Store(out.rows, _mm256_sub_epi32(bottomY, top.y));
    Store(out.offset, _mm256_mullo_epi32(firstRow, _mm256_set1_epi32(ScreenWidth)));
    Store(out.leftTurns, leftTurns);
}

// For each set of eight lanes, the lanes in it, first to last, packed to the
// front.
struct LanePacking {
    uint8_t lanes[256][8];
};
constexpr LanePacking MakeLanePacking() {
    LanePacking p{};
    for (int set = 0; set < 256; ++set) {
        int n = 0;
        for (int lane = 0; lane < 8; ++lane) {
            if ((set >> lane) & 1) {
                p.lanes[set][n++] = static_cast<uint8_t>(lane);
            }
        }
    }
    return p;
}
constexpr LanePacking Packing = MakeLanePacking();

// The first pass for triangle j: its rows into the batch, eight at a time.
TREFOIL_AVX2 inline void QueueRows(const EightTriangles& s, int j) {
    const __m256i row = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
    __m256i value[Quantities], step[Quantities];
    for (int q = 0; q < Quantities; ++q) {
        const __m256i slope = _mm256_set1_epi32(s.slope[q][j]);
        value[q] =
            _mm256_add_epi32(_mm256_set1_epi32(s.start[q][j]), _mm256_mullo_epi32(slope, row));
        step[q] = _mm256_slli_epi32(slope, 3);
    }
    const __m256i turnRow = _mm256_set1_epi32(s.turnRow[j]);
    const __m256i onLeft = _mm256_set1_epi32(s.leftTurns[j]);
    __m256i k = row;
    __m256i offset = _mm256_add_epi32(
        _mm256_set1_epi32(s.offset[j]),
        _mm256_setr_epi32(0, ScreenWidth, 2 * ScreenWidth, 3 * ScreenWidth, 4 * ScreenWidth,
                          5 * ScreenWidth, 6 * ScreenWidth, 7 * ScreenWidth));
    const int rows = s.rows[j];
    const __m256i lastRow = _mm256_set1_epi32(rows);
    const __m256i fifteen = _mm256_set1_epi32(NarrowSteps);
    int kept = Batch.rows;
    for (int done = 0; done < rows; done += 8) {
        const __m256i below = _mm256_cmpgt_epi32(k, turnRow);
        const __m256i belowLeft = _mm256_and_si256(below, onLeft);
        const __m256i belowRight = _mm256_andnot_si256(onLeft, below);
        const __m256i l = _mm256_srli_epi32(
            _mm256_add_epi32(value[LeftX], _mm256_and_si256(value[ChangeX], belowLeft)), EdgeShift);
        const __m256i r = _mm256_srli_epi32(
            _mm256_add_epi32(value[RightX], _mm256_and_si256(value[ChangeX], belowRight)),
            EdgeShift);
        const __m256i a = _mm256_srli_epi32(
            _mm256_add_epi32(value[LeftColour], _mm256_and_si256(value[ChangeColour], belowLeft)),
            EdgeShift);
        const __m256i b = _mm256_srli_epi32(
            _mm256_add_epi32(value[RightColour], _mm256_and_si256(value[ChangeColour], belowRight)),
            EdgeShift);
        // The table entry, ((w * 32) + cR - cL + 15) * 16, the lower end
        // colour and where the span starts.
        const __m256i slot = _mm256_sub_epi32(b, a);
        const __m256i entry = _mm256_slli_epi32(
            _mm256_add_epi32(_mm256_slli_epi32(_mm256_sub_epi32(r, l), 5), slot), NarrowEntryShift);
        const __m256i lower = _mm256_min_epi32(a, _mm256_sub_epi32(b, fifteen));
        const __m256i low =
            _mm256_or_si256(_mm256_add_epi32(offset, l), _mm256_slli_epi32(lower, 20));
        // Only the rows of the triangle with pixels, moved together.
        const int keep = _mm256_movemask_ps(_mm256_castsi256_ps(
            _mm256_andnot_si256(_mm256_cmpgt_epi32(k, lastRow), _mm256_cmpgt_epi32(r, l))));
        const __m256i order = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Packing.lanes[keep])));
        const __m256i lows = _mm256_permutevar8x32_epi32(low, order);
        const __m256i entries = _mm256_permutevar8x32_epi32(entry, order);
        const __m256i spans01 = _mm256_unpacklo_epi32(lows, entries);  // spans 0, 1 | 4, 5
        const __m256i spans23 = _mm256_unpackhi_epi32(lows, entries);  // spans 2, 3 | 6, 7
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Batch.span + kept),
                            _mm256_permute2x128_si256(spans01, spans23, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Batch.span + kept + 4),
                            _mm256_permute2x128_si256(spans01, spans23, 0x31));
        kept += __builtin_popcount(static_cast<unsigned>(keep));
        for (int q = 0; q < Quantities; ++q) {
            value[q] = _mm256_add_epi32(value[q], step[q]);
        }
        k = _mm256_add_epi32(k, _mm256_set1_epi32(8));
        offset = _mm256_add_epi32(offset, _mm256_set1_epi32(8 * ScreenWidth));
    }
    Batch.rows = kept;
}

// The second pass: the batch's spans, in order.
TREFOIL_AVX2 void StoreBatchAvx2() {
    uint8_t* const surface = Segment;
    const int rows = Batch.rows;
    for (int i = 0; i < rows; ++i) {
        NarrowSpanAt span;
        if (TakeSpan(i, surface, span)) {
            const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(span.p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(span.p),
                             _mm_blendv_epi8(span.colours, row, span.above));
        }
    }
    Batch.rows = 0;
}

TREFOIL_AVX2 void FillEights(const FillTriangle* triangles, int count) {
    RowRange drawn;
    EightTriangles s;
    FillTriangle padded[8];  // the last few, and triangles that write nothing
    for (int first = 0; first < count; first += 8) {
        const FillTriangle* eight = triangles + first;
        if (count - first < 8) {
            for (int i = 0; i < 8; ++i) {
                padded[i] = first + i < count ? triangles[first + i] : FillTriangle{};
            }
            eight = padded;
        }
        SetUpEight(eight, s);
        drawn.first = s.first < drawn.first ? s.first : drawn.first;
        drawn.last = s.last > drawn.last ? s.last : drawn.last;
        for (uint32_t todo = s.queued | s.byRows; todo != 0; todo &= todo - 1) {
            const int j = __builtin_ctz(todo);
            if ((s.byRows >> j) & 1u) {
                StoreBatchAvx2();
                _mm256_zeroupper();  // what follows is not AVX code
                Roles t;
                TakeRoles(eight[j], t);
                FillByRows(t);
                continue;
            }
            if (Batch.rows + s.rows[j] > BatchRows) {
                StoreBatchAvx2();
            }
            QueueRows(s, j);
        }
    }
    StoreBatchAvx2();
    // Code that is not AVX code runs slowly while the upper halves of the
    // vector registers hold anything.
    _mm256_zeroupper();
    drawn.Note();
}

}  // namespace

void FillListAvx2(const FillTriangle* triangles, int count) {
    FillEights(triangles, count);
}

}  // namespace fill

#endif
