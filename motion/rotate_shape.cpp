// The tube rotated about two axes each frame, with the exact arithmetic of the extended type.
#include "motion/rotate_shape.h"

#include <cmath>
#include <cstring>

#include "base/bit_cast.h"
#include "base/extended.h"
#include "base/int16.h"
#include "base/processor.h"
#include "motion/rotate_shape_wasm.h"
#include "scene/scene_tables.h"

#ifdef TREFOIL_AVX2_FORMS
#include <immintrin.h>
// GCC 12 takes the unset vector behind some unmasked AVX-512 operations
// (_mm512_undefined_*) for a value used before it is set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

template <class E>
void RotatePointIn(int16_t a, int16_t b, int16_t cx, int16_t cy, float s, float c, int16_t& first,
                   int16_t& second) {
    const E da = E(Sub16(a, cx));
    const E db = E(Sub16(b, cy));
    const E es = E(static_cast<double>(s));
    const E ec = E(static_cast<double>(c));
    // A 16-bit integer times a 24-bit significand is exact in 64 bits; only the
    // sums round.
    first = TruncTo16(da * ec - db * es + E(cx));
    second = TruncTo16(db * ec + da * es + E(cy));
}

void RotatePoint(int16_t a, int16_t b, int16_t cx, int16_t cy, float s, float c, int16_t& first,
                 int16_t& second) {
    RotatePointIn<Extended>(a, b, cx, cy, s, c, first, second);
}

float AdvanceAngle(float angle, double step) {
    return static_cast<float>(static_cast<double>(angle) + step);
}

template <class E>
void RotateShapeIn() {
    const float sX = static_cast<float>(std::sin(static_cast<double>(XAngle)));
    const float cX = static_cast<float>(std::cos(static_cast<double>(XAngle)));
    const float sY = static_cast<float>(std::sin(static_cast<double>(YAngle)));
    const float cY = static_cast<float>(std::cos(static_cast<double>(YAngle)));
    for (VertexCount = 0; VertexCount < Vertices; ++VertexCount) {
        const Point3D& model = Shape[VertexCount];
        Point3D& rotated = RotatedShape[VertexCount];
        // About x (y and z), then about y (x and the intermediate z, as stored).
        RotatePointIn<E>(model.y, model.z, 0, 0, sX, cX, rotated.y, rotated.z);
        RotatePointIn<E>(model.x, rotated.z, 0, 0, sY, cY, rotated.x, rotated.z);
    }
    XAngle = AdvanceAngle(XAngle, XAngleStep);
    YAngle = AdvanceAngle(YAngle, YAngleStep);
}

namespace {

// The sine and cosine of both angles, as RotateShapeIn forms them.
struct Turn {
    float s, c;
};
Turn TurnOf(float angle) {
    return {static_cast<float>(std::sin(static_cast<double>(angle))),
            static_cast<float>(std::cos(static_cast<double>(angle)))};
}

// f = m 2^e with an integer |m| < 2^24: e for a finite nonzero float.
int FloatExponent(float f) {
    const uint32_t bits = BitCast<uint32_t>(f);
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    return (biased == 0 ? 1 : biased) - 150;
}

bool Finite(float f) {
    return ((BitCast<uint32_t>(f) >> 23) & 0xFF) != 0xFF;
}

bool Zero(float f) {
    return (BitCast<uint32_t>(f) & 0x7FFFFFFF) == 0;
}

inline int16_t TruncDouble16(double v) {
    return Wrap16(static_cast<int32_t>(v));
}

inline void RotateInDouble(int16_t a, int16_t b, double s, double c, int16_t& first,
                           int16_t& second) {
    const double da = a;
    const double db = b;
    first = TruncDouble16(da * c - db * s);
    second = TruncDouble16(db * c + da * s);
}

// The model in the form the rotation's arithmetic takes: each coordinate of
// Shape as a double, x, y and z in arrays of their own, padded with zeros to a
// whole number of groups of eight. Made once from Shape and made again only
// when Shape or Vertices no longer match the copy it was made from (the demo
// never changes the model after start-up; tests do).
struct PreparedModel {
    alignas(64) double x[MaxVertices + 8];
    alignas(64) double y[MaxVertices + 8];
    alignas(64) double z[MaxVertices + 8];
    Point3D from[MaxVertices];
    int vertices = -1;
};
PreparedModel Prepared;

bool SameModel(const Point3D* a, const Point3D* b, int n) {
#ifdef __EMSCRIPTEN__
    return SamePointsWasm(a, b, n);
#else
    return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(Point3D)) == 0;
#endif
}

const PreparedModel& PreparedShape(int n) {
    if (Prepared.vertices != n || !SameModel(Prepared.from, Shape, n)) {
        for (int i = 0; i < MaxVertices + 8; ++i) {
            const bool used = i < n;
            Prepared.x[i] = used ? Shape[i].x : 0.0;
            Prepared.y[i] = used ? Shape[i].y : 0.0;
            Prepared.z[i] = used ? Shape[i].z : 0.0;
        }
        std::memcpy(Prepared.from, Shape, static_cast<size_t>(n) * sizeof(Point3D));
        Prepared.vertices = n;
    }
    return Prepared;
}

#ifdef TREFOIL_AVX2_FORMS
// RotateInDouble for four pairs at once: the same products, differences, sums
// and truncations, lane by lane, each rounded to double as there.
struct Rotated4 {
    __m128i first, second;
};
TREFOIL_AVX2 inline Rotated4 Rotate4(__m256d a, __m256d b, __m256d s, __m256d c) {
    return {_mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_mul_pd(a, c), _mm256_mul_pd(b, s))),
            _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(b, c), _mm256_mul_pd(a, s)))};
}

// Bytes of eight 16-bit x, y and z (the low halves of 32-bit lanes) laid out as
// eight Point3D, in three vectors of 16 bytes.
constexpr int8_t Z = -1;  // a byte the shuffle clears
alignas(16) constexpr int8_t Interleave[3][3][16] = {
    // x0 y0 z0 x1 y1 z1 x2 y2
    {{0, 1, Z, Z, Z, Z, 2, 3, Z, Z, Z, Z, 4, 5, Z, Z},
     {Z, Z, 0, 1, Z, Z, Z, Z, 2, 3, Z, Z, Z, Z, 4, 5},
     {Z, Z, Z, Z, 0, 1, Z, Z, Z, Z, 2, 3, Z, Z, Z, Z}},
    // z2 x3 y3 z3 x4 y4 z4 x5
    {{Z, Z, 6, 7, Z, Z, Z, Z, 8, 9, Z, Z, Z, Z, 10, 11},
     {Z, Z, Z, Z, 6, 7, Z, Z, Z, Z, 8, 9, Z, Z, Z, Z},
     {4, 5, Z, Z, Z, Z, 6, 7, Z, Z, Z, Z, 8, 9, Z, Z}},
    // y5 z5 x6 y6 z6 x7 y7 z7
    {{Z, Z, Z, Z, 12, 13, Z, Z, Z, Z, 14, 15, Z, Z, Z, Z},
     {10, 11, Z, Z, Z, Z, 12, 13, Z, Z, Z, Z, 14, 15, Z, Z},
     {Z, Z, 10, 11, Z, Z, Z, Z, 12, 13, Z, Z, Z, Z, 14, 15}}};

// The low 16 bits of eight 32-bit lanes, in order.
TREFOIL_AVX2 inline __m128i Words(__m128i low, __m128i high) {
    const __m128i pick = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, Z, Z, Z, Z, Z, Z, Z, Z);
    return _mm_unpacklo_epi64(_mm_shuffle_epi8(low, pick), _mm_shuffle_epi8(high, pick));
}

// Vertices 0 to a multiple of eight below n rotated eight at a time, four in
// each half; returns how many.
TREFOIL_AVX2 int RotateEights(const PreparedModel& m, int n, double sX, double cX, double sY,
                              double cY) {
    const __m256d sx = _mm256_set1_pd(sX), cx = _mm256_set1_pd(cX);
    const __m256d sy = _mm256_set1_pd(sY), cy = _mm256_set1_pd(cY);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i rx[2], ry[2], rz[2];
        for (int half = 0; half < 2; ++half) {
            const int at = i + 4 * half;
            // About x (y and z), then about y (x and the intermediate z, as stored).
            const Rotated4 first =
                Rotate4(_mm256_load_pd(m.y + at), _mm256_load_pd(m.z + at), sx, cx);
            const __m128i z1 = _mm_srai_epi32(_mm_slli_epi32(first.second, 16), 16);
            const Rotated4 second =
                Rotate4(_mm256_load_pd(m.x + at), _mm256_cvtepi32_pd(z1), sy, cy);
            rx[half] = second.first;
            ry[half] = first.first;
            rz[half] = second.second;
        }
        const __m128i words[3] = {Words(rx[0], rx[1]), Words(ry[0], ry[1]), Words(rz[0], rz[1])};
        for (int out = 0; out < 3; ++out) {
            __m128i v = _mm_setzero_si128();
            for (int k = 0; k < 3; ++k) {
                v = _mm_or_si128(
                    v, _mm_shuffle_epi8(words[k], _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                      Interleave[out][k]))));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(RotatedShape + i) + out, v);
        }
    }
    _mm256_zeroupper();
    return i;
}

// Word k of the x, y and z of eight vertices (words 0-7, 8-15, 16-23) to its
// place in eight Point3D.
alignas(64) constexpr int16_t PointOrder[32] = {0,  8,  16, 1,  9, 17, 2,  10, 18, 3,  11,
                                                19, 4,  12, 20, 5, 13, 21, 6,  14, 22, 7,
                                                15, 23, 0,  0,  0, 0,  0,  0,  0,  0};

// The same with AVX-512, eight vertices a lane each, all n of them: the last
// group's stores are masked to the vertices that are there.
TREFOIL_AVX512 void RotateAllAvx512(const PreparedModel& m, int n, double sX, double cX, double sY,
                                    double cY) {
    const __m512d sx = _mm512_set1_pd(sX), cx = _mm512_set1_pd(cX);
    const __m512d sy = _mm512_set1_pd(sY), cy = _mm512_set1_pd(cY);
    const __m512i order = _mm512_load_si512(PointOrder);
    for (int i = 0; i < n; i += 8) {
        const __m512d x = _mm512_load_pd(m.x + i);
        const __m512d y = _mm512_load_pd(m.y + i);
        const __m512d z = _mm512_load_pd(m.z + i);
        // About x (y and z), then about y (x and the intermediate z, as stored).
        const __m256i ry =
            _mm512_cvttpd_epi32(_mm512_sub_pd(_mm512_mul_pd(y, cx), _mm512_mul_pd(z, sx)));
        const __m256i z1 =
            _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(z, cx), _mm512_mul_pd(y, sx)));
        const __m512d zs = _mm512_cvtepi32_pd(_mm256_srai_epi32(_mm256_slli_epi32(z1, 16), 16));
        const __m256i rx =
            _mm512_cvttpd_epi32(_mm512_sub_pd(_mm512_mul_pd(x, cy), _mm512_mul_pd(zs, sy)));
        const __m256i rz =
            _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(zs, cy), _mm512_mul_pd(x, sy)));
        // The low 16 bits of each, x y z x y z ...
        const __m256i xy = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm256_cvtepi32_epi16(rx)), _mm256_cvtepi32_epi16(ry), 1);
        const __m512i words = _mm512_inserti64x4(
            _mm512_castsi256_si512(xy), _mm256_castsi128_si256(_mm256_cvtepi32_epi16(rz)), 1);
        const int left = n - i < 8 ? n - i : 8;
        _mm512_mask_storeu_epi16(RotatedShape + i, static_cast<__mmask32>((1u << (3 * left)) - 1),
                                 _mm512_permutexvar_epi16(order, words));
    }
    _mm256_zeroupper();
}
#endif

}  // namespace

bool RotatesExactlyInDouble(float s, float c) {
    if (!Finite(s) || !Finite(c) || std::fabs(s) > 1.0f || std::fabs(c) > 1.0f) {
        return false;
    }
    if (Zero(s) || Zero(c)) {
        return true;
    }
    const int gap = FloatExponent(s) - FloatExponent(c);
    return gap >= -13 && gap <= 13;
}

void RotatePointInDouble(int16_t a, int16_t b, float s, float c, int16_t& first, int16_t& second) {
    RotateInDouble(a, b, static_cast<double>(s), static_cast<double>(c), first, second);
}

void RotateShape() {
    const Turn x = TurnOf(XAngle);
    const Turn y = TurnOf(YAngle);
    if (!RotatesExactlyInDouble(x.s, x.c) || !RotatesExactlyInDouble(y.s, y.c)) {
        RotateShapeIn<Extended>();
        return;
    }
    const double sX = x.s, cX = x.c, sY = y.s, cY = y.c;
    const int n = Vertices;
    const PreparedModel& m = PreparedShape(n > 0 ? n : 0);
    int i = 0;
#ifdef TREFOIL_AVX2_FORMS
    if (ProcessorHasAvx512()) {
        RotateAllAvx512(m, n, sX, cX, sY, cY);
        i = n;
    } else if (ProcessorHasAvx2()) {
        i = RotateEights(m, n, sX, cX, sY, cY);
    }
#endif
#ifdef __EMSCRIPTEN__
    i = RotateFoursWasm(m.x, m.y, m.z, n, sX, cX, sY, cY, RotatedShape);
#endif
    for (; i < n; ++i) {
        Point3D rotated;
        int16_t z1;
        RotateInDouble(static_cast<int16_t>(m.y[i]), static_cast<int16_t>(m.z[i]), sX, cX,
                       rotated.y, z1);
        RotateInDouble(static_cast<int16_t>(m.x[i]), z1, sY, cY, rotated.x, rotated.z);
        RotatedShape[i] = rotated;
    }
    VertexCount = n > 0 ? static_cast<int16_t>(n) : int16_t{0};
    XAngle = AdvanceAngle(XAngle, XAngleStep);
    YAngle = AdvanceAngle(YAngle, YAngleStep);
}

template void RotatePointIn<SoftExtended>(int16_t, int16_t, int16_t, int16_t, float, float,
                                          int16_t&, int16_t&);
template void RotateShapeIn<SoftExtended>();
#if LDBL_MANT_DIG == 64
template void RotatePointIn<long double>(int16_t, int16_t, int16_t, int16_t, float, float, int16_t&,
                                         int16_t&);
template void RotateShapeIn<long double>();
#endif
