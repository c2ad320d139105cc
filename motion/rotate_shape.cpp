// The tube rotated about two axes each frame, with the exact arithmetic of the extended type.
#include "motion/rotate_shape.h"

#include <cmath>

#include "base/bit_cast.h"
#include "base/extended.h"
#include "base/int16.h"
#include "base/processor.h"
#include "scene/scene_tables.h"

#ifdef TREFOIL_AVX2_FORMS
#include <immintrin.h>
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

#ifdef TREFOIL_AVX2_FORMS
// The low 16 bits of each lane, as a signed value.
TREFOIL_AVX2 inline __m256i Low16(__m256i v) {
    return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
}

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

// Lanes 0-3 or 4-7 as doubles.
TREFOIL_AVX2 inline __m256d Half(__m256i v, int half) {
    return _mm256_cvtepi32_pd(half == 0 ? _mm256_castsi256_si128(v)
                                        : _mm256_extracti128_si256(v, 1));
}

// The low 16 bits of eight 32-bit lanes, in order.
TREFOIL_AVX2 inline __m128i Words(__m128i low, __m128i high) {
    const __m128i pick = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, Z, Z, Z, Z, Z, Z, Z, Z);
    return _mm_unpacklo_epi64(_mm_shuffle_epi8(low, pick), _mm_shuffle_epi8(high, pick));
}

// Vertices 0 to a multiple of eight below n rotated eight at a time; returns
// how many.
TREFOIL_AVX2 int RotateEights(int n, double sX, double cX, double sY, double cY) {
    const __m256d sx = _mm256_set1_pd(sX), cx = _mm256_set1_pd(cX);
    const __m256d sy = _mm256_set1_pd(sY), cy = _mm256_set1_pd(cY);
    const char* const model = reinterpret_cast<const char*>(Shape);
    const __m256i offsets = _mm256_setr_epi32(0, 6, 12, 18, 24, 30, 36, 42);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(6 * i), offsets);
        // x | y << 16 and y | z << 16 of each vertex.
        const __m256i xy = _mm256_i32gather_epi32(reinterpret_cast<const int*>(model), at, 1);
        const __m256i yz = _mm256_i32gather_epi32(reinterpret_cast<const int*>(model + 2), at, 1);
        const __m256i x = Low16(xy);
        const __m256i y = _mm256_srai_epi32(xy, 16);
        const __m256i z = _mm256_srai_epi32(yz, 16);
        __m128i rx[2], ry[2], rz[2];
        for (int half = 0; half < 2; ++half) {
            // About x (y and z), then about y (x and the intermediate z, as stored).
            const Rotated4 first = Rotate4(Half(y, half), Half(z, half), sx, cx);
            const __m128i z1 = _mm_srai_epi32(_mm_slli_epi32(first.second, 16), 16);
            const Rotated4 second = Rotate4(Half(x, half), _mm256_cvtepi32_pd(z1), sy, cy);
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
    int i = 0;
#ifdef TREFOIL_AVX2_FORMS
    if (ProcessorHasAvx2()) {
        i = RotateEights(n, sX, cX, sY, cY);
    }
#endif
    for (; i < n; ++i) {
        const Point3D model = Shape[i];
        Point3D rotated;
        int16_t z1;
        RotateInDouble(model.y, model.z, sX, cX, rotated.y, z1);
        RotateInDouble(model.x, z1, sY, cY, rotated.x, rotated.z);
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
