// The fast filler with SSE2 vectors: every row set up four at a time, every
// narrow span stored as one vector (see render/fill_internal.h).
#include "render/fill_internal.h"

#ifdef TREFOIL_FILL_SSE2

namespace fill {
namespace {

// The second pass: the batch's spans, in order.
void StoreBatch() {
    uint8_t* const surface = Segment;
    const int rows = Batch.rows;
    for (int i = 0; i < rows; ++i) {
        NarrowSpanAt span;
        if (TakeSpan(i, surface, span)) {
            const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(span.p));
            const __m128i outside = _mm_cmplt_epi8(span.above, _mm_setzero_si128());
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(span.p),
                _mm_xor_si128(row, _mm_andnot_si128(outside, _mm_xor_si128(row, span.colours))));
        }
    }
    Batch.rows = 0;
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

inline Corner CornerOf(const FillTriangle& t, int k) {
    return {t.corners[k].x, t.corners[k].y, t.colours[k]};
}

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

// The first pass for one counter-clockwise triangle: its rows below the top
// row down to the bottom row, rows = bottom y - top y of them.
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
    const TwoRows change =
        Spread2(Lanes(turn.x - static_cast<uint32_t>(h) * turn.xSlope - turningX,
                      turn.colour - static_cast<uint32_t>(h) * turn.colourSlope - turningColour),
                Lanes(turn.xSlope - turningXSlope, turn.colourSlope - turningColourSlope));
    const __m128i onLeft =
        _mm_load_si128(reinterpret_cast<const __m128i*>(SideMasks[leftTurns][0]));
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
    __m128i offset =
        _mm_add_epi32(_mm_set1_epi32((t.y + 1) * ScreenWidth),
                      _mm_setr_epi32(0, ScreenWidth, 2 * ScreenWidth, 3 * ScreenWidth));

    const __m128i fifteen = _mm_set1_epi32(NarrowSteps);
    SpanRecord* out = Batch.span + Batch.rows;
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
        // The table entry, ((w * 32) + cR - cL + 15) * 16, the lower end
        // colour and where the span starts.
        const __m128i slot = _mm_sub_epi32(b, a);
        const __m128i entry = _mm_slli_epi32(
            _mm_add_epi32(_mm_slli_epi32(_mm_sub_epi32(r, l), 5), slot), NarrowEntryShift);
        const __m128i difference = _mm_sub_epi32(slot, fifteen);
        const __m128i lower =
            _mm_add_epi32(a, _mm_and_si128(difference, _mm_srai_epi32(difference, 31)));
        const __m128i low = _mm_or_si128(_mm_add_epi32(offset, l), _mm_slli_epi32(lower, 20));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), _mm_unpacklo_epi32(low, entry));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done + 2),
                         _mm_unpackhi_epi32(low, entry));
        xL = _mm_add_epi32(xL, first.step[0]);
        cL = _mm_add_epi32(cL, first.step[1]);
        xR = _mm_add_epi32(xR, first.step[2]);
        cR = _mm_add_epi32(cR, first.step[3]);
        dx = _mm_add_epi32(dx, change.step[0]);
        dc = _mm_add_epi32(dc, change.step[1]);
        k = _mm_add_epi32(k, _mm_set1_epi32(4));
        offset = _mm_add_epi32(offset, _mm_set1_epi32(4 * ScreenWidth));
    }
    Batch.rows += rows;
}

}  // namespace
}  // namespace fill

namespace fill {

void FillListSse2(const FillTriangle* triangles, int count) {
    RowRange drawn;
    for (int i = 0; i < count; ++i) {
        Roles t;
        if (!TakeRoles(triangles[i], t)) {
            continue;
        }
        drawn.Add(t.y[t.top], t.bottomY);
        if (ColourSpread(t.c[0], t.c[1], t.c[2]) > NarrowSteps || t.bottomY >= ScreenHeight - 1) {
            StoreBatch();
            FillByRows(t);
            continue;
        }
        const int rows = t.bottomY - t.y[t.top];
        if (Batch.rows + rows > BatchRows) {
            StoreBatch();
        }
        QueueRows(triangles[i], t.top, t.next, t.previous, rows);
    }
    StoreBatch();
    drawn.Note();
}

}  // namespace fill

#endif
