// The fast filler in WebAssembly: each triangle's edges set up side by side in
// one vector, its rows four at a time, every narrow span stored as one vector.
//
// The same records as the SSE2 form (render/fill_sse2.cpp) and so the same
// pixels, with fewer instructions per triangle where WebAssembly has them:
// the corners are put in their roles by one byte shuffle per quantity from
// the triangle's 16 bytes, the three edges' slopes come from 64-bit lane
// products, and the rows are spread by lane multiplication instead of
// transposes.
#include "render/fill_internal.h"

#if defined(__EMSCRIPTEN__) && defined(__wasm_simd128__) && defined(TREFOIL_FILL_SSE2)

#include <wasm_simd128.h>

#include <cstddef>

namespace fill {
namespace {

static_assert(sizeof(FillTriangle) == 16, "a triangle is read as one 16-byte vector");
static_assert(offsetof(FillTriangle, colours) == 12);

// The records' table entries leave out the + 15 of the slot: the entry of a
// span is (w * 32 + cR - cL) * 16 from here.
const int8_t* Entries() {
    return &Narrow.above[0][0] + (NarrowSteps << NarrowEntryShift);
}
inline constexpr int32_t FirstWideEntry =
    static_cast<int32_t>(sizeof Narrow.above) - (NarrowSteps << NarrowEntryShift);

// The second pass: the batch's spans, in order. The bytes past a span's end
// are the table's only negative ones, OutsideSpan, and are found by equality
// with an entry of no pixels (a sign test becomes a byte shift, which
// WebAssembly engines emulate with several instructions, and a constant is
// made again at every use).
void StoreBatch() {
    uint8_t* const surface = Segment;
    const int8_t* const entries = Entries();
    const int rows = Batch.rows;
    const v128_t outsideSpan = wasm_v128_load(Narrow.above[0]);
    for (int i = 0; i < rows; ++i) {
        const SpanRecord record = Batch.span[i];
        const int32_t entry = static_cast<int32_t>(SpanEntry(record));
        if (entry >= FirstWideEntry) {
            StoreWideSpan(surface, record + (SpanRecord{NarrowSteps << NarrowEntryShift} << 32));
            continue;
        }
        uint8_t* const p = surface + SpanOffset(record);
        const v128_t above = wasm_v128_load(entries + entry);
        const v128_t colours =
            wasm_i8x16_add(above, wasm_v128_load(&Broadcast.colour[0][0] + SpanLower(record)));
        const v128_t outside = wasm_i8x16_eq(above, outsideSpan);
        wasm_v128_store(p, wasm_v128_bitselect(wasm_v128_load(p), colours, outside));
    }
    Batch.rows = 0;
}

// Four edges in the lanes of one vector: 0 the left side's first edge (top ->
// next), 1 the right side's (top -> previous), 2 the edge the turning side
// walks below the middle corner (middle -> far), 3 the turning side's first
// edge again (top -> middle). The byte shuffles below take, from a triangle's
// 16 bytes (x, y of corners 0..2 as 16-bit words, then their colours), each
// edge's start and end corners as 16-bit lanes: x in lanes 0..3 and y in
// lanes 4..7, and the colours of the starts in lanes 0..3 and of the ends in
// lanes 4..7. One set per top corner and turning side.
struct RoleShuffles {
    int8_t start[16], end[16], colour[16];
};

constexpr int8_t Zero = -128;  // a lane byte the shuffle clears

constexpr RoleShuffles MakeRoleShuffles(int top, bool leftTurns) {
    const int next = (top + 1) % 3;
    const int previous = (top + 2) % 3;
    const int middle = leftTurns ? next : previous;
    const int far = leftTurns ? previous : next;
    const int starts[4] = {top, top, middle, top};
    const int ends[4] = {next, previous, far, middle};
    RoleShuffles s{};
    for (int e = 0; e < 4; ++e) {
        s.start[2 * e] = static_cast<int8_t>(4 * starts[e]);
        s.start[2 * e + 1] = static_cast<int8_t>(4 * starts[e] + 1);
        s.start[8 + 2 * e] = static_cast<int8_t>(4 * starts[e] + 2);
        s.start[8 + 2 * e + 1] = static_cast<int8_t>(4 * starts[e] + 3);
        s.end[2 * e] = static_cast<int8_t>(4 * ends[e]);
        s.end[2 * e + 1] = static_cast<int8_t>(4 * ends[e] + 1);
        s.end[8 + 2 * e] = static_cast<int8_t>(4 * ends[e] + 2);
        s.end[8 + 2 * e + 1] = static_cast<int8_t>(4 * ends[e] + 3);
        s.colour[2 * e] = static_cast<int8_t>(12 + starts[e]);
        s.colour[2 * e + 1] = Zero;
        s.colour[8 + 2 * e] = static_cast<int8_t>(12 + ends[e]);
        s.colour[8 + 2 * e + 1] = Zero;
    }
    return s;
}

// Indexed by top * 2 + (1 when the left side turns).
alignas(16) constexpr RoleShuffles Shuffles[6] = {
    MakeRoleShuffles(0, false), MakeRoleShuffles(0, true),  MakeRoleShuffles(1, false),
    MakeRoleShuffles(1, true),  MakeRoleShuffles(2, false), MakeRoleShuffles(2, true)};

inline v128_t Load(const int8_t* p) {
    return wasm_v128_load(p);
}

template <int Lane>
inline v128_t Splat(v128_t v) {
    return wasm_i32x4_shuffle(v, v, Lane, Lane, Lane, Lane);
}

// EdgeSlope of each lane: floor(a R / 2^13), low 32 bits (the shift's bits
// above them do not reach the result, so a logical shift serves).
inline v128_t Slopes(v128_t a, v128_t reciprocal) {
    const v128_t low = wasm_u64x2_shr(wasm_i64x2_extmul_low_i32x4(a, reciprocal), 13);
    const v128_t high = wasm_u64x2_shr(wasm_i64x2_extmul_high_i32x4(a, reciprocal), 13);
    return wasm_i32x4_shuffle(low, high, 0, 2, 4, 6);
}

inline int AtLeastOne(int v) {
    return v > 0 ? v : 1;
}

// The first pass for one counter-clockwise triangle whose corners lie in the
// frame: its rows below the top row down to the bottom row, rows of them.
inline void QueueRows(const FillTriangle& f, int top, bool leftTurns, int yTop, int yNext,
                      int yPrevious, int rows) {
    const RoleShuffles& roles = Shuffles[top * 2 + (leftTurns ? 1 : 0)];
    const v128_t triangle = wasm_v128_load(&f);
    const v128_t start = wasm_i8x16_swizzle(triangle, Load(roles.start));
    const v128_t end = wasm_i8x16_swizzle(triangle, Load(roles.end));
    const v128_t colour = wasm_i8x16_swizzle(triangle, Load(roles.colour));
    // Corners lie in the frame, so x and y are 0..319 and their differences
    // fit 16 bits.
    const v128_t difference = wasm_i16x8_sub(end, start);
    const v128_t ax = wasm_i32x4_extend_low_i16x8(difference);
    const v128_t dy = wasm_i32x4_extend_high_i16x8(difference);
    const v128_t divisor = wasm_i32x4_max(dy, wasm_i32x4_splat(1));
    const v128_t cS = wasm_u32x4_extend_low_u16x8(colour);
    const v128_t ac = wasm_i32x4_sub(wasm_u32x4_extend_high_u16x8(colour), cS);
    const v128_t xS = wasm_u32x4_extend_low_u16x8(start);

    const int h = (leftTurns ? yNext : yPrevious) - yTop;
    const int dLeft = AtLeastOne(yNext - yTop);
    const int dRight = AtLeastOne(yPrevious - yTop);
    const int dTurn = AtLeastOne(leftTurns ? yPrevious - yNext : yNext - yPrevious);
    const v128_t reciprocal =
        wasm_i32x4_make(Edges.reciprocal[dLeft], Edges.reciprocal[dRight], Edges.reciprocal[dTurn],
                        Edges.reciprocal[AtLeastOne(h)]);

    // EdgeSlope and EdgeStart, lane by lane; floor(2^17 / D) is R >> 13.
    const v128_t xSlope = Slopes(ax, reciprocal);
    const v128_t cSlope = Slopes(ac, reciprocal);
    const v128_t twiceD = wasm_i32x4_shl(divisor, 1);
    const v128_t falling =
        wasm_i32x4_sub(wasm_i32x4_splat(1 << EdgeShift), wasm_u32x4_shr(reciprocal, 13));
    const v128_t x = wasm_i32x4_add(wasm_i32x4_add(wasm_i32x4_shl(xS, EdgeShift), twiceD),
                                    wasm_v128_and(wasm_i32x4_shr(ax, 31), falling));
    const v128_t c = wasm_i32x4_add(wasm_i32x4_add(wasm_i32x4_shl(cS, EdgeShift), twiceD),
                                    wasm_v128_and(wasm_i32x4_shr(ac, 31), falling));

    // Rows are counted from the top row, 0; lane k of each vector is row
    // k + 1 of the group. Below row h the turning side takes the middle ->
    // far edge: its first edge's value plus the difference of the two, which
    // grows by the difference of their slopes.
    const v128_t k = wasm_i32x4_make(1, 2, 3, 4);
    const v128_t hv = wasm_i32x4_splat(h);
    // Row k lies below row h where its offset in the surface lies past row
    // h's; the side that does not turn takes a bound no row passes.
    const int turnOffset = (yTop + h) * ScreenWidth;
    const v128_t leftTurn = wasm_i32x4_splat(leftTurns ? turnOffset : INT32_MAX);
    const v128_t rightTurn = wasm_i32x4_splat(leftTurns ? INT32_MAX : turnOffset);
    const v128_t turnStart =
        wasm_i32x4_sub(wasm_i32x4_sub(x, wasm_i32x4_mul(hv, xSlope)), Splat<3>(x));
    const v128_t turnColourStart =
        wasm_i32x4_sub(wasm_i32x4_sub(c, wasm_i32x4_mul(hv, cSlope)), Splat<3>(c));
    const v128_t xTurnSlope = wasm_i32x4_sub(Splat<2>(xSlope), Splat<3>(xSlope));
    const v128_t cTurnSlope = wasm_i32x4_sub(Splat<2>(cSlope), Splat<3>(cSlope));
    v128_t dx = wasm_i32x4_add(Splat<2>(turnStart), wasm_i32x4_mul(k, xTurnSlope));
    v128_t dc = wasm_i32x4_add(Splat<2>(turnColourStart), wasm_i32x4_mul(k, cTurnSlope));

    v128_t xL = wasm_i32x4_add(Splat<0>(x), wasm_i32x4_mul(k, Splat<0>(xSlope)));
    v128_t cL = wasm_i32x4_add(Splat<0>(c), wasm_i32x4_mul(k, Splat<0>(cSlope)));
    v128_t xR = wasm_i32x4_add(Splat<1>(x), wasm_i32x4_mul(k, Splat<1>(xSlope)));
    v128_t cR = wasm_i32x4_add(Splat<1>(c), wasm_i32x4_mul(k, Splat<1>(cSlope)));
    const v128_t xStep = wasm_i32x4_shl(xSlope, 2);
    const v128_t cStep = wasm_i32x4_shl(cSlope, 2);
    const v128_t xLStep = Splat<0>(xStep), cLStep = Splat<0>(cStep);
    const v128_t xRStep = Splat<1>(xStep), cRStep = Splat<1>(cStep);
    const v128_t dxStep = wasm_i32x4_shl(xTurnSlope, 2), dcStep = wasm_i32x4_shl(cTurnSlope, 2);

    v128_t offset =
        wasm_i32x4_add(wasm_i32x4_splat((yTop + 1) * ScreenWidth),
                       wasm_i32x4_make(0, ScreenWidth, 2 * ScreenWidth, 3 * ScreenWidth));
    SpanRecord* out = Batch.span + Batch.rows;
    for (int done = 0; done < rows; done += 4) {
        const v128_t belowLeft = wasm_i32x4_gt(offset, leftTurn);
        const v128_t belowRight = wasm_i32x4_gt(offset, rightTurn);
        const v128_t l =
            wasm_u32x4_shr(wasm_i32x4_add(xL, wasm_v128_and(dx, belowLeft)), EdgeShift);
        const v128_t r =
            wasm_u32x4_shr(wasm_i32x4_add(xR, wasm_v128_and(dx, belowRight)), EdgeShift);
        const v128_t a =
            wasm_u32x4_shr(wasm_i32x4_add(cL, wasm_v128_and(dc, belowLeft)), EdgeShift);
        const v128_t b =
            wasm_u32x4_shr(wasm_i32x4_add(cR, wasm_v128_and(dc, belowRight)), EdgeShift);
        // The table entry, less the slot's + 15, (w * 32 + cR - cL) * 16, the
        // lower end colour and where the span starts.
        const v128_t entry = wasm_i32x4_shl(
            wasm_i32x4_add(wasm_i32x4_shl(wasm_i32x4_sub(r, l), 5), wasm_i32x4_sub(b, a)),
            NarrowEntryShift);
        const v128_t lower = wasm_i32x4_min(a, b);
        const v128_t low = wasm_v128_or(wasm_i32x4_add(offset, l), wasm_i32x4_shl(lower, 20));
        wasm_v128_store(out + done, wasm_i32x4_shuffle(low, entry, 0, 4, 1, 5));
        wasm_v128_store(out + done + 2, wasm_i32x4_shuffle(low, entry, 2, 6, 3, 7));
        xL = wasm_i32x4_add(xL, xLStep);
        cL = wasm_i32x4_add(cL, cLStep);
        xR = wasm_i32x4_add(xR, xRStep);
        cR = wasm_i32x4_add(cR, cRStep);
        dx = wasm_i32x4_add(dx, dxStep);
        dc = wasm_i32x4_add(dc, dcStep);
        offset = wasm_i32x4_add(offset, wasm_i32x4_splat(4 * ScreenWidth));
    }
    Batch.rows += rows;
}

}  // namespace

void FillListSimd128(const FillTriangle* triangles, int count) {
    RowRange drawn;
    for (int i = 0; i < count; ++i) {
        const FillTriangle& f = triangles[i];
        const int x0 = f.corners[0].x, y0 = f.corners[0].y;
        const int x1 = f.corners[1].x, y1 = f.corners[1].y;
        const int x2 = f.corners[2].x, y2 = f.corners[2].y;
        const bool outside = (static_cast<unsigned>(x0) >= ScreenWidth) |
                             (static_cast<unsigned>(x1) >= ScreenWidth) |
                             (static_cast<unsigned>(x2) >= ScreenWidth) |
                             (static_cast<unsigned>(y0) >= ScreenHeight) |
                             (static_cast<unsigned>(y1) >= ScreenHeight) |
                             (static_cast<unsigned>(y2) >= ScreenHeight);
        if (outside || (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0) >= 0) {
            continue;
        }
        // The roles of the literal walk: the top is the first corner with the
        // smallest y; next and previous follow it in index order.
        const int top = y1 < y0 ? (y2 < y1 ? 2 : 1) : (y2 < y0 ? 2 : 0);
        const int yTop = top == 0 ? y0 : (top == 1 ? y1 : y2);
        const int yNext = top == 0 ? y1 : (top == 1 ? y2 : y0);
        const int yPrevious = top == 0 ? y2 : (top == 1 ? y0 : y1);
        const int bottomY = yNext > yPrevious ? yNext : yPrevious;
        drawn.Add(yTop, bottomY);
        if (ColourSpread(f.colours[0], f.colours[1], f.colours[2]) > NarrowSteps ||
            bottomY >= ScreenHeight - 1) {
            StoreBatch();
            Roles t;
            TakeRoles(f, t);
            FillByRows(t);
            continue;
        }
        const int rows = bottomY - yTop;
        if (Batch.rows + rows > BatchRows) {
            StoreBatch();
        }
        QueueRows(f, top, yNext < yPrevious, yTop, yNext, yPrevious, rows);
    }
    StoreBatch();
    drawn.Note();
}

}  // namespace fill

#endif
