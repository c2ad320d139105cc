// The projection pass of Draw2DFaces with WebAssembly's 128-bit vectors, four vertices at a time
// (see face_pass.h).
#include "render/face_pass.h"

#include "base/int16.h"
#include "scene/scene_tables.h"

#ifdef __wasm_simd128__

#include <wasm_simd128.h>

#include <cstring>

namespace {

constexpr int EyeDistance = 550;
constexpr int CentreX = 160;
constexpr int CentreY = 100;

// What the face queue needs of a vertex, made by the projection pass: its
// Shape2D point, its rotated x | y << 16 and its depth colour (red ramp, zero
// above the low byte), so that a corner is one 16-byte load.
struct alignas(16) CornerRecord {
    int32_t screen;
    int32_t xy;
    int32_t colour;
    int32_t unused;
};
static_assert(sizeof(CornerRecord) == 16, "a corner is one vector");
CornerRecord cornerRecords[MaxVertices];
// How many of cornerRecords the last projection pass made: the vertices
// 0..recorded-1 of this frame.
int recorded = 0;

// The low 16 bits of each lane, as a signed value.
inline v128_t Low16(v128_t v) {
    return wasm_i32x4_shr(wasm_i32x4_shl(v, 16), 16);
}

// n / d truncated toward zero, lane by lane, for 16-bit n and d, d not 0, as
// the AVX2 form forms it: the single-precision quotient is within
// 2^-24 |n / d| of the true one; when the true one is not a whole number, it
// lies at least 1 / |d| from the next whole numbers on both sides, more than
// that error as |n| < 2^24. So the quotient truncates to the same whole
// number, and a whole quotient is exact.
//
// The truncated quotient t, |t| <= 2^15, is made a 32-bit integer by adding
// 1.5 2^23: the sum is exact and lies in [2^23, 2^24), where floats are the
// whole numbers, so its bits are those of 1.5 2^23 plus t (-0 gives 0). That
// is three instructions where the saturating conversion takes about seven.
inline v128_t Quotient16(v128_t n, v128_t d) {
    constexpr float Magic = 12582912.0f;  // 1.5 2^23
    constexpr int32_t MagicBits = 0x4B400000;
    const v128_t t = wasm_f32x4_trunc(wasm_f32x4_div(wasm_f32x4_convert_i32x4(n), d));
    return wasm_i32x4_sub(wasm_f32x4_add(t, wasm_f32x4_splat(Magic)), wasm_i32x4_splat(MagicBits));
}

inline int32_t Load32(const void* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Vertices from..from + 3 of points (x, y, z each 16 bits): Shape2D, the
// depth colours and the corner records into screen, colours and records.
// False, having stored nothing, where a divisor is 0.
inline bool ProjectFour(const Point3D* points, Point2D* screen, uint8_t* colours,
                        CornerRecord* records, v128_t colourScale) {
    const char* p = reinterpret_cast<const char*>(points);
    constexpr int S = sizeof(Point3D);
    // x | y << 16 and y | z << 16 of each vertex.
    const v128_t xy =
        wasm_i32x4_make(Load32(p), Load32(p + S), Load32(p + 2 * S), Load32(p + 3 * S));
    const v128_t yz = wasm_i32x4_make(Load32(p + 2), Load32(p + S + 2), Load32(p + 2 * S + 2),
                                      Load32(p + 3 * S + 2));
    const v128_t x = Low16(xy);
    const v128_t y = wasm_i32x4_shr(xy, 16);
    const v128_t z = wasm_i32x4_shr(yz, 16);
    const v128_t zValue =
        wasm_i32x4_shr(Low16(wasm_i32x4_add(z, wasm_i32x4_splat(EyeDistance))), 2);
    if (wasm_v128_any_true(wasm_i32x4_eq(zValue, wasm_i32x4_splat(0)))) {
        return false;
    }
    const v128_t divisor = wasm_f32x4_convert_i32x4(zValue);
    const v128_t qx = Quotient16(Low16(wasm_i32x4_shl(x, 7)), divisor);
    const v128_t qy = Quotient16(Low16(wasm_i32x4_shl(y, 7)), divisor);
    const v128_t sx = wasm_i32x4_add(qx, wasm_i32x4_splat(CentreX));
    const v128_t sy = wasm_i32x4_add(qy, wasm_i32x4_splat(CentreY));
    // Point2D is x, y: the low 16 bits of each.
    const v128_t point = wasm_i16x8_shuffle(sx, sy, 0, 8, 2, 10, 4, 12, 6, 14);
    wasm_v128_store(screen, point);
    // DepthColour: 1 + ((z + MaxZ) 62) / (2 MaxZ), 16 bits each step.
    const v128_t depth = Low16(
        wasm_i32x4_mul(Low16(wasm_i32x4_add(z, wasm_i32x4_splat(MaxZ))), wasm_i32x4_splat(62)));
    const v128_t colour = wasm_i32x4_add(Quotient16(depth, colourScale), wasm_i32x4_splat(1));
    // The low byte of each.
    wasm_v128_store32_lane(
        colours,
        wasm_i8x16_shuffle(colour, colour, 0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    // The four records: point, xy, the colour's low byte, 0.
    const v128_t shade = wasm_v128_and(colour, wasm_i32x4_splat(0xFF));
    const v128_t zero = wasm_i32x4_splat(0);
    const v128_t lo = wasm_i32x4_shuffle(point, xy, 0, 4, 1, 5);  // p0 xy0 p1 xy1
    const v128_t hi = wasm_i32x4_shuffle(point, xy, 2, 6, 3, 7);  // p2 xy2 p3 xy3
    const v128_t shadeLo = wasm_i32x4_shuffle(shade, zero, 0, 4, 1, 5);
    const v128_t shadeHi = wasm_i32x4_shuffle(shade, zero, 2, 6, 3, 7);
    wasm_v128_store(records + 0, wasm_i64x2_shuffle(lo, shadeLo, 0, 2));
    wasm_v128_store(records + 1, wasm_i64x2_shuffle(lo, shadeLo, 1, 3));
    wasm_v128_store(records + 2, wasm_i64x2_shuffle(hi, shadeHi, 0, 2));
    wasm_v128_store(records + 3, wasm_i64x2_shuffle(hi, shadeHi, 1, 3));
    return true;
}

// Lane by lane, the 32 bits at base + offset (offsets in bytes).
inline v128_t Gather(const void* base, v128_t offset) {
    const char* b = static_cast<const char*>(base);
    return wasm_i32x4_make(Load32(b + wasm_i32x4_extract_lane(offset, 0)),
                           Load32(b + wasm_i32x4_extract_lane(offset, 1)),
                           Load32(b + wasm_i32x4_extract_lane(offset, 2)),
                           Load32(b + wasm_i32x4_extract_lane(offset, 3)));
}

struct Corner4 {
    v128_t xy;      // rotated x | y << 16
    v128_t screen;  // Shape2D
    v128_t colour;  // depth colour, red ramp
};

inline Corner4 CornersAt(v128_t vertex, const uint8_t* colours) {
    const v128_t c = wasm_i32x4_make(
        colours[wasm_i32x4_extract_lane(vertex, 0)], colours[wasm_i32x4_extract_lane(vertex, 1)],
        colours[wasm_i32x4_extract_lane(vertex, 2)], colours[wasm_i32x4_extract_lane(vertex, 3)]);
    return {Gather(RotatedShape, wasm_i32x4_mul(vertex, wasm_i32x4_splat(sizeof(Point3D)))),
            Gather(Shape2D, wasm_i32x4_shl(vertex, 2)), c};
}

// All ones where the triangle (a, b, c) fails the back-face test: with 16-bit
// differences and products, P1 = (b.x - a.x)(a.y - c.y) < P2 = (b.y - a.y)(a.x - c.x).
inline v128_t FacesAway(const Corner4& a, const Corner4& b, const Corner4& c) {
    const v128_t ba = wasm_i16x8_sub(b.xy, a.xy);  // b.x - a.x | b.y - a.y
    const v128_t ac = wasm_i16x8_sub(a.xy, c.xy);  // a.x - c.x | a.y - c.y
    const v128_t crossed = wasm_i16x8_shuffle(ac, ac, 1, 0, 3, 2, 5, 4, 7, 6);
    const v128_t products = wasm_i16x8_mul(ba, crossed);  // P1 | P2
    return wasm_i32x4_gt(wasm_i32x4_shr(products, 16), Low16(products));
}

inline v128_t Colours3(v128_t a, v128_t b, v128_t c, v128_t ramp) {
    return wasm_i8x16_add(
        wasm_v128_or(wasm_v128_or(a, wasm_i32x4_shl(b, 8)), wasm_i32x4_shl(c, 16)), ramp);
}

// Lane k of the four vectors -> the 16 bytes of record k, in r[k].
inline void Records(v128_t a, v128_t b, v128_t c, v128_t d, v128_t r[4]) {
    const v128_t ab0 = wasm_i32x4_shuffle(a, b, 0, 4, 1, 5);
    const v128_t cd0 = wasm_i32x4_shuffle(c, d, 0, 4, 1, 5);
    const v128_t ab1 = wasm_i32x4_shuffle(a, b, 2, 6, 3, 7);
    const v128_t cd1 = wasm_i32x4_shuffle(c, d, 2, 6, 3, 7);
    r[0] = wasm_i64x2_shuffle(ab0, cd0, 0, 2);
    r[1] = wasm_i64x2_shuffle(ab0, cd0, 1, 3);
    r[2] = wasm_i64x2_shuffle(ab1, cd1, 0, 2);
    r[3] = wasm_i64x2_shuffle(ab1, cd1, 1, 3);
}

// Corner k of four faces from its records (offsets in bytes into
// cornerRecords), lane by lane.
inline Corner4 CornersRecorded(v128_t offset) {
    const char* base = reinterpret_cast<const char*>(cornerRecords);
    const v128_t r0 = wasm_v128_load(base + wasm_i32x4_extract_lane(offset, 0));
    const v128_t r1 = wasm_v128_load(base + wasm_i32x4_extract_lane(offset, 1));
    const v128_t r2 = wasm_v128_load(base + wasm_i32x4_extract_lane(offset, 2));
    const v128_t r3 = wasm_v128_load(base + wasm_i32x4_extract_lane(offset, 3));
    const v128_t lo01 = wasm_i32x4_shuffle(r0, r1, 0, 4, 1, 5);  // screen 0 1, xy 0 1
    const v128_t lo23 = wasm_i32x4_shuffle(r2, r3, 0, 4, 1, 5);
    const v128_t hi01 = wasm_i32x4_shuffle(r0, r1, 2, 6, 3, 7);  // colour 0 1, 0 0
    const v128_t hi23 = wasm_i32x4_shuffle(r2, r3, 2, 6, 3, 7);
    return {wasm_i64x2_shuffle(lo01, lo23, 1, 3), wasm_i64x2_shuffle(lo01, lo23, 0, 2),
            wasm_i64x2_shuffle(hi01, hi23, 0, 2)};
}

// Four faces' two triangles each, their corners k0..k3 (firstCorners holds
// each face's first corner index in the low 16 bits of its lane), queued at
// queue + count in drawing order; a triangle that fails the back-face test is
// overwritten by the next. The new count.
inline int QueueFour(const Corner4& k0, const Corner4& k1, const Corner4& k2, const Corner4& k3,
                     v128_t firstCorners, FillTriangle* queue, int count) {
    // The blue ramp, 63 added to each of the three colours, by bit 2 of the
    // first corner.
    const v128_t blue =
        wasm_i32x4_eq(wasm_v128_and(firstCorners, wasm_i32x4_splat(2)), wasm_i32x4_splat(2));
    const v128_t ramp = wasm_v128_and(blue, wasm_i32x4_splat(0x3F3F3F));
    const uint32_t keepA = ~wasm_i32x4_bitmask(FacesAway(k0, k1, k2));
    const uint32_t keepB = ~wasm_i32x4_bitmask(FacesAway(k0, k2, k3));
    v128_t a[4], b[4];
    Records(k0.screen, k1.screen, k2.screen, Colours3(k0.colour, k1.colour, k2.colour, ramp), a);
    Records(k0.screen, k2.screen, k3.screen, Colours3(k0.colour, k2.colour, k3.colour, ramp), b);
    for (int k = 0; k < 4; ++k) {
        wasm_v128_store(queue + count, a[k]);
        count += static_cast<int>((keepA >> k) & 1u);
        wasm_v128_store(queue + count, b[k]);
        count += static_cast<int>((keepB >> k) & 1u);
    }
    return count;
}

// The queue with the corners gathered from RotatedShape, Shape2D and colours,
// for faces whose corners the records may not hold.
int QueueFacesGathered(const uint8_t* colours, FillTriangle* queue, int first, int groups) {
    int count = 0;
    for (int g = 0; g < groups; ++g) {
        const int16_t* order = DrawOrder + first + 4 * g;
        const v128_t quadOffset =
            wasm_i32x4_make(order[0] * 8, order[1] * 8, order[2] * 8, order[3] * 8);
        const v128_t c01 = Gather(PolygonCoords, quadOffset);
        const v128_t c23 = Gather(reinterpret_cast<const char*>(PolygonCoords) + 4, quadOffset);
        const v128_t first0 = Low16(c01);
        const Corner4 k0 = CornersAt(first0, colours);
        const Corner4 k1 = CornersAt(wasm_i32x4_shr(c01, 16), colours);
        const Corner4 k2 = CornersAt(Low16(c23), colours);
        const Corner4 k3 = CornersAt(wasm_i32x4_shr(c23, 16), colours);
        count = QueueFour(k0, k1, k2, k3, first0, queue, count);
    }
    return count;
}

}  // namespace

int QueueFacesSimd128(const uint8_t* colours, FillTriangle* queue, int first, int groups) {
    static_assert(sizeof(FillTriangle) == 16, "a queued triangle is one vector");
    static_assert(sizeof(Quad) == 8, "a face's corners are two 32-bit words");
    const char* quads = reinterpret_cast<const char*>(PolygonCoords);
    const int16_t bound = static_cast<int16_t>(recorded);
    int count = 0;
    for (int g = 0; g < groups; ++g) {
        const int16_t* order = DrawOrder + first + 4 * g;
        v128_t q01 = wasm_v128_load64_zero(quads + order[0] * 8);
        q01 = wasm_v128_load64_lane(quads + order[1] * 8, q01, 1);
        v128_t q23 = wasm_v128_load64_zero(quads + order[2] * 8);
        q23 = wasm_v128_load64_lane(quads + order[3] * 8, q23, 1);
        const v128_t c01 = wasm_i32x4_shuffle(q01, q23, 0, 2, 4, 6);
        const v128_t c23 = wasm_i32x4_shuffle(q01, q23, 1, 3, 5, 7);
        // A corner outside 0..recorded-1 has no record of this frame: these
        // faces and the rest take the gathers.
        const v128_t limit = wasm_i16x8_splat(bound);
        if (!wasm_i16x8_all_true(
                wasm_v128_and(wasm_u16x8_lt(c01, limit), wasm_u16x8_lt(c23, limit)))) {
            return count + QueueFacesGathered(colours, queue + count, first + 4 * g, groups - g);
        }
        // Corners below 4,096: each one's record at 16 times its index.
        const Corner4 k0 = CornersRecorded(wasm_u32x4_shr(wasm_i32x4_shl(c01, 16), 12));
        const Corner4 k1 = CornersRecorded(wasm_u32x4_shr(c01, 12));
        const Corner4 k2 = CornersRecorded(wasm_u32x4_shr(wasm_i32x4_shl(c23, 16), 12));
        const Corner4 k3 = CornersRecorded(wasm_u32x4_shr(c23, 12));
        count = QueueFour(k0, k1, k2, k3, c01, queue, count);
    }
    return count;
}

bool ProjectVerticesSimd128(uint8_t* colours) {
    recorded = 0;
    const int16_t colourDivisor = Mul16(2, MaxZ);
    const int n = Vertices;
    if (colourDivisor == 0 || n > MaxVertices) {
        return false;
    }
    const v128_t colourScale = wasm_f32x4_splat(static_cast<float>(colourDivisor));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        if (!ProjectFour(RotatedShape + i, Shape2D + i, colours + i, cornerRecords + i,
                         colourScale)) {
            return false;
        }
    }
    if (i < n) {
        // The last one to three, through copies padded with the model's origin.
        Point3D points[4] = {};
        Point2D screen[4];
        uint8_t shades[4];
        CornerRecord records[4];
        std::memcpy(points, RotatedShape + i, sizeof(Point3D) * static_cast<size_t>(n - i));
        if (!ProjectFour(points, screen, shades, records, colourScale)) {
            return false;
        }
        std::memcpy(Shape2D + i, screen, sizeof(Point2D) * static_cast<size_t>(n - i));
        std::memcpy(colours + i, shades, static_cast<size_t>(n - i));
        std::memcpy(cornerRecords + i, records, sizeof(CornerRecord) * static_cast<size_t>(n - i));
    }
    if (n > 0) {
        ZValue = Sar16(Add16(RotatedShape[n - 1].z, EyeDistance), 2);
    }
    recorded = n > 0 ? n : 0;
    return true;
}

#else

bool ProjectVerticesSimd128(uint8_t*) {
    return false;
}

int QueueFacesSimd128(const uint8_t*, FillTriangle*, int, int) {
    return 0;
}

#endif
