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
inline v128_t Quotient16(v128_t n, v128_t d) {
    return wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_div(wasm_f32x4_convert_i32x4(n), d));
}

inline int32_t Load32(const void* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Vertices from..from + 3 of points (x, y, z each 16 bits): Shape2D and the
// depth colours into screen and colours. False, having stored nothing, where
// a divisor is 0.
inline bool ProjectFour(const Point3D* points, Point2D* screen, uint8_t* colours,
                        v128_t colourScale) {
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
    wasm_v128_store(screen, wasm_i16x8_shuffle(sx, sy, 0, 8, 2, 10, 4, 12, 6, 14));
    // DepthColour: 1 + ((z + MaxZ) 62) / (2 MaxZ), 16 bits each step.
    const v128_t depth = Low16(
        wasm_i32x4_mul(Low16(wasm_i32x4_add(z, wasm_i32x4_splat(MaxZ))), wasm_i32x4_splat(62)));
    const v128_t colour = wasm_i32x4_add(Quotient16(depth, colourScale), wasm_i32x4_splat(1));
    // The low byte of each.
    wasm_v128_store32_lane(
        colours,
        wasm_i8x16_shuffle(colour, colour, 0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    return true;
}

}  // namespace

bool ProjectVerticesSimd128(uint8_t* colours) {
    const int16_t colourDivisor = Mul16(2, MaxZ);
    if (colourDivisor == 0) {
        return false;
    }
    const v128_t colourScale = wasm_f32x4_splat(static_cast<float>(colourDivisor));
    const int n = Vertices;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        if (!ProjectFour(RotatedShape + i, Shape2D + i, colours + i, colourScale)) {
            return false;
        }
    }
    if (i < n) {
        // The last one to three, through copies padded with the model's origin.
        Point3D points[4] = {};
        Point2D screen[4];
        uint8_t shades[4];
        std::memcpy(points, RotatedShape + i, sizeof(Point3D) * static_cast<size_t>(n - i));
        if (!ProjectFour(points, screen, shades, colourScale)) {
            return false;
        }
        std::memcpy(Shape2D + i, screen, sizeof(Point2D) * static_cast<size_t>(n - i));
        std::memcpy(colours + i, shades, static_cast<size_t>(n - i));
    }
    if (n > 0) {
        ZValue = Sar16(Add16(RotatedShape[n - 1].z, EyeDistance), 2);
    }
    return true;
}

#else

bool ProjectVerticesSimd128(uint8_t*) {
    return false;
}

#endif
