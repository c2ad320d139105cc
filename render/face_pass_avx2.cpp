// The projection and the queue of Draw2DFaces with AVX2 (see face_pass.h).
// Only the functions marked TREFOIL_AVX2 use AVX2, and they run only where the
// processor has it.
#include "render/face_pass.h"

#include "base/int16.h"
#include "render/fill_internal.h"
#include "scene/scene_tables.h"

#ifdef TREFOIL_FILL_AVX2

#include <immintrin.h>

namespace {

constexpr int EyeDistance = 550;
constexpr int CentreX = 160;
constexpr int CentreY = 100;

// The low 16 bits of each lane, as a signed value.
TREFOIL_AVX2 inline __m256i Low16(__m256i v) {
    return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
}

// n / d truncated toward zero, lane by lane, for 16-bit n and d, d not 0. The
// single-precision quotient is within 2^-24 |n / d| of the true one; when the
// true one is not a whole number, it lies at least 1 / |d| from the next whole
// numbers on both sides, more than that error as |n| < 2^24. So the quotient
// truncates to the same whole number, and a whole quotient is exact.
TREFOIL_AVX2 inline __m256i Quotient16(__m256i n, __m256 d) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), d));
}

TREFOIL_AVX2 bool Project(uint8_t* colours, int n, int16_t colourDivisor) {
    const __m256 colourScale = _mm256_set1_ps(static_cast<float>(colourDivisor));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const char* const rotated = reinterpret_cast<const char*>(RotatedShape);
    for (int i = 0; i < n; i += 8) {
        const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(i), lane);
        const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), index);
        const __m256i offset = _mm256_mullo_epi32(index, _mm256_set1_epi32(sizeof(Point3D)));
        // x | y << 16 and y | z << 16 of each vertex.
        const __m256i xy = _mm256_mask_i32gather_epi32(
            _mm256_setzero_si256(), reinterpret_cast<const int*>(rotated), offset, inside, 1);
        const __m256i yz = _mm256_mask_i32gather_epi32(
            _mm256_setzero_si256(), reinterpret_cast<const int*>(rotated + 2), offset, inside, 1);
        const __m256i x = Low16(xy);
        const __m256i y = _mm256_srai_epi32(xy, 16);
        const __m256i z = _mm256_srai_epi32(yz, 16);
        const __m256i zValue =
            _mm256_srai_epi32(Low16(_mm256_add_epi32(z, _mm256_set1_epi32(EyeDistance))), 2);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(
                inside, _mm256_cmpeq_epi32(zValue, _mm256_setzero_si256())))) != 0) {
            _mm256_zeroupper();
            return false;
        }
        const __m256 divisor = _mm256_cvtepi32_ps(zValue);
        const __m256i qx = Quotient16(Low16(_mm256_slli_epi32(x, 7)), divisor);
        const __m256i qy = Quotient16(Low16(_mm256_slli_epi32(y, 7)), divisor);
        const __m256i screen = _mm256_or_si256(
            _mm256_and_si256(_mm256_add_epi32(qx, _mm256_set1_epi32(CentreX)),
                             _mm256_set1_epi32(0xFFFF)),
            _mm256_slli_epi32(_mm256_add_epi32(qy, _mm256_set1_epi32(CentreY)), 16));
        _mm256_maskstore_epi32(reinterpret_cast<int*>(Shape2D + i), inside, screen);
        // DepthColour: 1 + ((z + MaxZ) 62) / (2 MaxZ), 16 bits each step.
        const __m256i depth = Low16(_mm256_mullo_epi32(
            Low16(_mm256_add_epi32(z, _mm256_set1_epi32(MaxZ))), _mm256_set1_epi32(62)));
        const __m256i colour =
            _mm256_and_si256(_mm256_add_epi32(Quotient16(depth, colourScale), _mm256_set1_epi32(1)),
                             _mm256_set1_epi32(0xFF));
        const __m256i words = _mm256_packus_epi32(colour, colour);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        _mm_storeu_si32(colours + i, _mm256_castsi256_si128(bytes));
        _mm_storeu_si32(colours + i + 4, _mm256_extracti128_si256(bytes, 1));
    }
    _mm256_zeroupper();
    return true;
}

struct Corner8 {
    __m256i xy;      // rotated x | y << 16
    __m256i screen;  // Shape2D
    __m256i colour;  // depth colour, red ramp
};

TREFOIL_AVX2 inline Corner8 CornersAt(__m256i vertex, const uint8_t* colours) {
    const char* const rotated = reinterpret_cast<const char*>(RotatedShape);
    return {
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(rotated),
                               _mm256_mullo_epi32(vertex, _mm256_set1_epi32(sizeof(Point3D))), 1),
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(Shape2D), vertex, 4),
        _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(colours), vertex, 1),
                         _mm256_set1_epi32(0xFF))};
}

// All ones where the triangle (a, b, c) fails the back-face test: with 16-bit
// differences and products, P1 = (b.x - a.x)(a.y - c.y) < P2 = (b.y - a.y)(a.x - c.x).
TREFOIL_AVX2 inline __m256i FacesAway(const Corner8& a, const Corner8& b, const Corner8& c) {
    const __m256i ba = _mm256_sub_epi16(b.xy, a.xy);  // b.x - a.x | b.y - a.y
    const __m256i ac = _mm256_sub_epi16(a.xy, c.xy);  // a.x - c.x | a.y - c.y
    const __m256i crossed = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(ac, 0xB1), 0xB1);
    const __m256i products = _mm256_mullo_epi16(ba, crossed);  // P1 | P2
    return _mm256_cmpgt_epi32(_mm256_srai_epi32(products, 16), Low16(products));
}

// Lane k of the four vectors -> the 16 bytes of record k (low half) and of
// record k + 4 (high half), in r[k].
TREFOIL_AVX2 inline void Records(__m256i a, __m256i b, __m256i c, __m256i d, __m256i r[4]) {
    const __m256i ab0 = _mm256_unpacklo_epi32(a, b);
    const __m256i cd0 = _mm256_unpacklo_epi32(c, d);
    const __m256i ab1 = _mm256_unpackhi_epi32(a, b);
    const __m256i cd1 = _mm256_unpackhi_epi32(c, d);
    r[0] = _mm256_unpacklo_epi64(ab0, cd0);
    r[1] = _mm256_unpackhi_epi64(ab0, cd0);
    r[2] = _mm256_unpacklo_epi64(ab1, cd1);
    r[3] = _mm256_unpackhi_epi64(ab1, cd1);
}

TREFOIL_AVX2 inline __m256i Colours3(__m256i a, __m256i b, __m256i c, __m256i ramp) {
    return _mm256_add_epi8(
        _mm256_or_si256(_mm256_or_si256(a, _mm256_slli_epi32(b, 8)), _mm256_slli_epi32(c, 16)),
        ramp);
}

TREFOIL_AVX2 int Queue(const uint8_t* colours, FillTriangle* queue, int first, int groups) {
    const char* const quads = reinterpret_cast<const char*>(PolygonCoords);
    int count = 0;
    for (int g = 0; g < groups; ++g) {
        const __m256i face = _mm256_cvtepi16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(DrawOrder + first + 8 * g)));
        const __m256i quadOffset = _mm256_slli_epi32(face, 3);
        const __m256i c01 =
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(quads), quadOffset, 1);
        const __m256i c23 =
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(quads + 4), quadOffset, 1);
        const __m256i first0 = Low16(c01);
        const Corner8 k0 = CornersAt(first0, colours);
        const Corner8 k1 = CornersAt(_mm256_srai_epi32(c01, 16), colours);
        const Corner8 k2 = CornersAt(Low16(c23), colours);
        const Corner8 k3 = CornersAt(_mm256_srai_epi32(c23, 16), colours);
        // The blue ramp, 63 added to each of the three colours, by bit 2 of the
        // first corner.
        const __m256i blue = _mm256_cmpeq_epi32(_mm256_and_si256(first0, _mm256_set1_epi32(2)),
                                                _mm256_set1_epi32(2));
        const __m256i ramp = _mm256_and_si256(blue, _mm256_set1_epi32(0x3F3F3F));
        const uint32_t keepA =
            ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(FacesAway(k0, k1, k2))));
        const uint32_t keepB =
            ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(FacesAway(k0, k2, k3))));
        __m256i a[4], b[4];
        Records(k0.screen, k1.screen, k2.screen, Colours3(k0.colour, k1.colour, k2.colour, ramp),
                a);
        Records(k0.screen, k2.screen, k3.screen, Colours3(k0.colour, k2.colour, k3.colour, ramp),
                b);
        // In drawing order, each face's two triangles; a triangle that fails
        // the test is overwritten by the next.
        for (int half = 0; half < 2; ++half) {
            for (int k = 0; k < 4; ++k) {
                const int lane = 4 * half + k;
                const __m128i recordA =
                    half == 0 ? _mm256_castsi256_si128(a[k]) : _mm256_extracti128_si256(a[k], 1);
                const __m128i recordB =
                    half == 0 ? _mm256_castsi256_si128(b[k]) : _mm256_extracti128_si256(b[k], 1);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(queue + count), recordA);
                count += static_cast<int>((keepA >> lane) & 1u);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(queue + count), recordB);
                count += static_cast<int>((keepB >> lane) & 1u);
            }
        }
    }
    _mm256_zeroupper();
    return count;
}

}  // namespace

bool ProjectVerticesAvx2(uint8_t* colours) {
    const int16_t colourDivisor = Mul16(2, MaxZ);
    if (!ProcessorHasAvx2() || colourDivisor == 0) {
        return false;
    }
    const int n = Vertices;
    if (n > 0) {
        if (!Project(colours, n, colourDivisor)) {
            return false;
        }
        ZValue = Sar16(Add16(RotatedShape[n - 1].z, EyeDistance), 2);
    }
    return true;
}

int QueueFacesAvx2(const uint8_t* colours, FillTriangle* queue, int first, int n) {
    return Queue(colours, queue, first, n);
}

#else

bool ProjectVerticesAvx2(uint8_t*) {
    return false;
}

int QueueFacesAvx2(const uint8_t*, FillTriangle*, int, int) {
    return 0;
}

#endif
