// The rotation's double-precision loop with WebAssembly's vectors, two vertices a vector.
#include "motion/rotate_shape_wasm.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>

namespace {

// (a c - b s, b c + a s) of two vertices, in double as the scalar loop forms
// them, each truncated toward zero into lanes 0 and 1 of 32-bit integers. The
// sums lie within +-2^17 for |s|, |c| <= 1, so the saturating truncation is the
// plain one.
struct Pair {
    v128_t first, second;
};

inline Pair Rotate(v128_t a, v128_t b, v128_t s, v128_t c) {
    return {
        wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_sub(wasm_f64x2_mul(a, c), wasm_f64x2_mul(b, s))),
        wasm_i32x4_trunc_sat_f64x2_zero(
            wasm_f64x2_add(wasm_f64x2_mul(b, c), wasm_f64x2_mul(a, s)))};
}

// The low 16 bits of lanes 0 and 1, sign-extended, as doubles: the 16-bit
// intermediate z as the second rotation reads it.
inline v128_t Wrapped16AsDouble(v128_t v) {
    return wasm_f64x2_convert_low_i32x4(wasm_i32x4_shr(wasm_i32x4_shl(v, 16), 16));
}

struct Rotated {
    v128_t x, y, z;  // lanes 0 and 1, 32-bit, of which the low 16 bits are kept
};

inline Rotated RotateTwo(const double* x, const double* y, const double* z, v128_t sX, v128_t cX,
                         v128_t sY, v128_t cY) {
    const Pair aboutX = Rotate(wasm_v128_load(y), wasm_v128_load(z), sX, cX);
    const Pair aboutY = Rotate(wasm_v128_load(x), Wrapped16AsDouble(aboutX.second), sY, cY);
    return {aboutY.first, aboutX.first, aboutY.second};
}

}  // namespace

int RotateFoursWasm(const double* x, const double* y, const double* z, int n, double sX, double cX,
                    double sY, double cY, Point3D* out) {
    const v128_t vsX = wasm_f64x2_splat(sX), vcX = wasm_f64x2_splat(cX);
    const v128_t vsY = wasm_f64x2_splat(sY), vcY = wasm_f64x2_splat(cY);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const Rotated a = RotateTwo(x + i, y + i, z + i, vsX, vcX, vsY, vcY);
        const Rotated b = RotateTwo(x + i + 2, y + i + 2, z + i + 2, vsX, vcX, vsY, vcY);
        // The low halves of the 32-bit lanes, as 16-bit words: x0..x3 y0..y3,
        // and z0..z3.
        const v128_t xs = wasm_i32x4_shuffle(a.x, b.x, 0, 1, 4, 5);
        const v128_t ys = wasm_i32x4_shuffle(a.y, b.y, 0, 1, 4, 5);
        const v128_t zs = wasm_i32x4_shuffle(a.z, b.z, 0, 1, 4, 5);
        const v128_t xy = wasm_i16x8_shuffle(xs, ys, 0, 2, 4, 6, 8, 10, 12, 14);
        const v128_t zz = wasm_i16x8_shuffle(zs, zs, 0, 2, 4, 6, 0, 2, 4, 6);
        // Point3D is x, y, z: four of them are 12 words.
        wasm_v128_store(out + i, wasm_i16x8_shuffle(xy, zz, 0, 4, 8, 1, 5, 9, 2, 6));
        wasm_v128_store64_lane(reinterpret_cast<int16_t*>(out + i) + 8,
                               wasm_i16x8_shuffle(xy, zz, 10, 3, 7, 11, 0, 0, 0, 0), 0);
    }
    return i;
}

bool SamePointsWasm(const Point3D* a, const Point3D* b, int n) {
    const size_t bytes = n > 0 ? static_cast<size_t>(n) * sizeof(Point3D) : 0;
    const auto* p = reinterpret_cast<const uint8_t*>(a);
    const auto* q = reinterpret_cast<const uint8_t*>(b);
    v128_t differ = wasm_i64x2_const(0, 0);
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        differ = wasm_v128_or(differ, wasm_v128_xor(wasm_v128_load(p + i), wasm_v128_load(q + i)));
    }
    return !wasm_v128_any_true(differ) && std::memcmp(p + i, q + i, bytes - i) == 0;
}

#else

bool SamePointsWasm(const Point3D* a, const Point3D* b, int n) {
    return n <= 0 || std::memcmp(a, b, static_cast<size_t>(n) * sizeof(Point3D)) == 0;
}

int RotateFoursWasm(const double*, const double*, const double*, int, double, double, double,
                    double, Point3D*) {
    return 0;
}

#endif
