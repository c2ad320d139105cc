// The stable depth order with AVX-512: a sorting network over each face's key and place.
//
// Each place i of DrawOrder becomes one 32-bit item, (8192 - key) << 18 |
// i << 9 | face, so that items in increasing order are the faces by key,
// largest first, and among equal keys in their present order: the stable order
// the insertion sort gives. No two items are equal, so any sort of the items
// gives that one order; a bitonic network sorts the 512 items (the places past
// Vertices padded with the largest item) in 32 registers of sixteen, with the
// same comparisons whatever the keys. Since each frame starts from the order of
// the frame before, which is nearly right, the network first sorts blocks of
// 32 consecutive places and merges each with its neighbours; a test that the
// items are then in order decides whether the rest of the network is needed.
// Either way the items end in increasing order, so the order is the same.
#include "motion/depth_order.h"

#include "base/processor.h"
#include "scene/scene_tables.h"

#ifdef TREFOIL_AVX2_FORMS

#include <immintrin.h>

// GCC 12 takes the unset vector behind some unmasked AVX-512 operations
// (_mm512_undefined_*, as in the reductions) for a value used before it is set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace {

constexpr int Lanes = 16;
constexpr int Items = 512;  // the network's width: at least MaxVertices, a power of two
constexpr int Registers = Items / Lanes;
constexpr int PlaceShift = 9;  // a place or a face takes 9 bits
constexpr int KeyShift = 18;   // above the place and the face
// The key's field, KeyBias - key, takes the other 14 bits: keys -8191..8192.
constexpr int KeyBias = 8192;
constexpr int KeyField = (1 << (32 - KeyShift)) - 1;
static_assert(MaxVertices <= Items && Items <= (1 << PlaceShift), "places and faces take 9 bits");

// Lanes whose index has bit J set: the upper lane of each pair J apart.
constexpr __mmask16 Upper(int j) {
    return j == 1 ? 0xAAAA : j == 2 ? 0xCCCC : j == 4 ? 0xF0F0 : 0xFF00;
}

// Each lane against the lane J away in the same register: the lanes in
// takeLarger keep the larger of the two, the others the smaller.
template <int J>
TREFOIL_AVX512 inline __m512i Exchange(__m512i r, __mmask16 takeLarger) {
    __m512i partner;
    if constexpr (J == 1) {
        partner = _mm512_shuffle_epi32(r, _MM_PERM_CDAB);
    } else if constexpr (J == 2) {
        partner = _mm512_shuffle_epi32(r, _MM_PERM_BADC);
    } else if constexpr (J == 4) {
        partner = _mm512_shuffle_i64x2(r, r, 0xB1);
    } else {
        partner = _mm512_shuffle_i64x2(r, r, 0x4E);
    }
    return _mm512_mask_max_epu32(_mm512_min_epu32(r, partner), takeLarger, r, partner);
}

// Lane j ^ flip of r, for flip = 1, 3, 7 or 15: each run of flip + 1 lanes
// reversed.
TREFOIL_AVX512 inline __m512i Reversed(__m512i r, int flip) {
    const __m512i lane = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm512_permutexvar_epi32(_mm512_xor_si512(lane, _mm512_set1_epi32(flip)), r);
}

// Sorts the 512 items. Item i is lane i / 32 of register i % 32, so that the
// network's steps between items up to 31 apart take two registers and no
// permutation. Each run of 2, 4, ..., 512 items is made from two sorted halves:
// item i against item i ^ (run - 1) (the second half taken backwards), then
// against i ^ step for step = run / 4, ..., 1, the smaller item going to the
// smaller place each time.
template <int run>
TREFOIL_AVX512 inline void MergeRuns(__m512i r[Registers]) {
    {
        if constexpr (run <= Registers) {
#pragma GCC unroll 32
            for (int a = 0; a < Registers; ++a) {
                const int b = (a ^ (run - 1)) & (Registers - 1);
                if (a < b) {
                    const __m512i low = _mm512_min_epu32(r[a], r[b]);
                    r[b] = _mm512_max_epu32(r[a], r[b]);
                    r[a] = low;
                }
            }
        } else {
            // Register a against register 31 - a, lanes reversed within runs of
            // run / 32: the lanes of the upper half of each keep the larger.
            const int flip = run / Registers - 1;
            const __mmask16 upper = Upper(run / (2 * Registers));
#pragma GCC unroll 16
            for (int a = 0; a < Registers / 2; ++a) {
                const int b = Registers - 1 - a;
                const __m512i fromB = Reversed(r[b], flip);
                const __m512i fromA = Reversed(r[a], flip);
                r[a] = _mm512_mask_max_epu32(_mm512_min_epu32(r[a], fromB), upper, r[a], fromB);
                r[b] = _mm512_mask_max_epu32(_mm512_min_epu32(r[b], fromA), upper, r[b], fromA);
            }
        }
#pragma GCC unroll 8
        for (int step = run / 4; step >= Registers; step /= 2) {
#pragma GCC unroll 32
            for (int a = 0; a < Registers; ++a) {
                const int j = step / Registers;
                r[a] = j == 1   ? Exchange<1>(r[a], Upper(1))
                       : j == 2 ? Exchange<2>(r[a], Upper(2))
                       : j == 4 ? Exchange<4>(r[a], Upper(4))
                                : Exchange<8>(r[a], Upper(8));
            }
        }
#pragma GCC unroll 8
        for (int step = run / 4 < Registers / 2 ? run / 4 : Registers / 2; step >= 1; step /= 2) {
#pragma GCC unroll 32
            for (int a = 0; a < Registers; ++a) {
                const int b = (a ^ step) & (Registers - 1);
                if (a < b) {
                    const __m512i low = _mm512_min_epu32(r[a], r[b]);
                    r[b] = _mm512_max_epu32(r[a], r[b]);
                    r[a] = low;
                }
            }
        }
    }
}

// Each block of 32 items, lane j of the registers, sorted.
TREFOIL_AVX512 void SortBlocks(__m512i r[Registers]) {
    MergeRuns<2>(r);
    MergeRuns<4>(r);
    MergeRuns<8>(r);
    MergeRuns<16>(r);
    MergeRuns<32>(r);
}

// The rest of the network, from sorted blocks of 32 on.
TREFOIL_AVX512 void MergeBlocks(__m512i r[Registers]) {
    MergeRuns<64>(r);
    MergeRuns<128>(r);
    MergeRuns<256>(r);
    MergeRuns<512>(r);
}

// Sorted blocks 2 m + 1 and 2 m + 2 (lanes 1 and 2, 3 and 4, ... 13 and 14)
// merged, as MergeRuns<64> merges blocks 2 m and 2 m + 1; blocks 0 and 15
// are left as they are (each compared with itself, sorted, it does not change).
TREFOIL_AVX512 void MergeOddBlockPairs(__m512i r[Registers]) {
    const __m512i partner = _mm512_set_epi32(15, 13, 14, 11, 12, 9, 10, 7, 8, 5, 6, 3, 4, 1, 2, 0);
    const __mmask16 upper = 0x5554;                 // lanes 2, 4, ... 14 keep the larger
    const __mmask16 upperOrAlone = upper | 0x8001;  // in the higher register, 0 and 15 too
#pragma GCC unroll 16
    for (int a = 0; a < Registers / 2; ++a) {
        const int b = Registers - 1 - a;
        const __m512i fromB = _mm512_permutexvar_epi32(partner, r[b]);
        const __m512i fromA = _mm512_permutexvar_epi32(partner, r[a]);
        r[a] = _mm512_mask_max_epu32(_mm512_min_epu32(r[a], fromB), upper, r[a], fromB);
        r[b] = _mm512_mask_max_epu32(_mm512_min_epu32(r[b], fromA), upperOrAlone, r[b], fromA);
    }
#pragma GCC unroll 8
    for (int step = Registers / 2; step >= 1; step /= 2) {
#pragma GCC unroll 32
        for (int a = 0; a < Registers; ++a) {
            const int b = a ^ step;
            if (a < b) {
                const __m512i low = _mm512_min_epu32(r[a], r[b]);
                r[b] = _mm512_max_epu32(r[a], r[b]);
                r[a] = low;
            }
        }
    }
}

// Whether the 512 items are in increasing order (the padding, all equal, last).
TREFOIL_AVX512 bool Sorted(const __m512i r[Registers]) {
    __mmask16 out = 0;
#pragma GCC unroll 32
    for (int a = 0; a + 1 < Registers; ++a) {
        out |= _mm512_cmpgt_epu32_mask(r[a], r[a + 1]);
    }
    // The last item of each block against the first of the next.
    const __m512i next = _mm512_alignr_epi32(r[0], r[0], 1);
    out |= _mm512_mask_cmpgt_epu32_mask(0x7FFF, r[Registers - 1], next);
    return out == 0;
}

// The items sorted. The order changes little from one frame to the next, so
// that once the blocks of 32 places are sorted and each merged with its
// neighbours (block 2 m with 2 m + 1, then 2 m + 1 with 2 m + 2, and, where
// that is not yet enough, 2 m with 2 m + 1 again) the items are almost always
// in order already. Where they are not, the whole network sorts them (as it
// sorts any items).
TREFOIL_AVX512 void SortItems(__m512i r[Registers]) {
    SortBlocks(r);
    MergeRuns<64>(r);
    MergeOddBlockPairs(r);
    if (Sorted(r)) {
        return;
    }
    MergeRuns<64>(r);
    if (!Sorted(r)) {
        SortBlocks(r);
        MergeBlocks(r);
    }
}

// Sixteen registers as a 16 x 16 matrix of 32-bit words, transposed in place.
TREFOIL_AVX512 inline void Transpose(__m512i* m) {
    __m512i t[16];
#pragma GCC unroll 8
    for (int k = 0; k < 16; k += 2) {
        t[k] = _mm512_unpacklo_epi32(m[k], m[k + 1]);
        t[k + 1] = _mm512_unpackhi_epi32(m[k], m[k + 1]);
    }
#pragma GCC unroll 4
    for (int k = 0; k < 16; k += 4) {
        m[k] = _mm512_unpacklo_epi64(t[k], t[k + 2]);
        m[k + 1] = _mm512_unpackhi_epi64(t[k], t[k + 2]);
        m[k + 2] = _mm512_unpacklo_epi64(t[k + 1], t[k + 3]);
        m[k + 3] = _mm512_unpackhi_epi64(t[k + 1], t[k + 3]);
    }
    // m[k] (k = 4 q + w) now holds, in its 128-bit part p, words 4 p..4 p + 3
    // of column 4 q + w... of rows 4 p + 0..3; gather the parts.
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        t[k] = _mm512_shuffle_i32x4(m[k], m[k + 4], 0x88);
        t[k + 4] = _mm512_shuffle_i32x4(m[k], m[k + 4], 0xDD);
        t[k + 8] = _mm512_shuffle_i32x4(m[k + 8], m[k + 12], 0x88);
        t[k + 12] = _mm512_shuffle_i32x4(m[k + 8], m[k + 12], 0xDD);
    }
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        m[k] = _mm512_shuffle_i32x4(t[k], t[k + 8], 0x88);
        m[k + 8] = _mm512_shuffle_i32x4(t[k], t[k + 8], 0xDD);
        m[k + 4] = _mm512_shuffle_i32x4(t[k + 4], t[k + 12], 0x88);
        m[k + 12] = _mm512_shuffle_i32x4(t[k + 4], t[k + 12], 0xDD);
    }
}

// Word k of ZTable(t) is the key of face 32 t + k, RotatedShape[32 t + k].z,
// for the faces below n (0 past them), read from the 96 words of their points
// without reading past the first n points.
struct ZWords {
    alignas(64) int16_t first[32];   // z of points 0-20 among words 0-63
    alignas(64) int16_t second[32];  // z of points 21-31 among words 32-95
};
constexpr ZWords MakeZWords() {
    ZWords w{};
    for (int k = 0; k < 32; ++k) {
        w.first[k] = static_cast<int16_t>(k <= 20 ? 3 * k + 2 : 0);
        w.second[k] = static_cast<int16_t>(k <= 20 ? 0 : 3 * k + 2 - 32);
    }
    return w;
}
constexpr ZWords ZOrder = MakeZWords();

TREFOIL_AVX512 inline __mmask32 FirstWords(int count) {
    return count <= 0 ? 0u : count >= 32 ? 0xFFFFFFFFu : static_cast<__mmask32>((1u << count) - 1);
}

TREFOIL_AVX512 inline __m512i ZTable(int n, int t) {
    const int16_t* const words = reinterpret_cast<const int16_t*>(RotatedShape) + 96 * t;
    const int left = 3 * n - 96 * t;  // words of the first n points from here on
    const __m512i w0 = _mm512_maskz_loadu_epi16(FirstWords(left), words);
    const __m512i w1 = _mm512_maskz_loadu_epi16(FirstWords(left - 32), words + 32);
    // (The last table's third 32 words would lie wholly past the table.)
    const __m512i w2 = 96 * t + 64 < 3 * MaxVertices
                           ? _mm512_maskz_loadu_epi16(FirstWords(left - 64), words + 64)
                           : _mm512_setzero_si512();
    return _mm512_mask_blend_epi16(
        0xFFE00000u, _mm512_permutex2var_epi16(w0, _mm512_load_si512(ZOrder.first), w1),
        _mm512_permutex2var_epi16(w1, _mm512_load_si512(ZOrder.second), w2));
}

// The faces at places 0..n-1 of DrawOrder, n <= MaxVertices, as the items
// above, padded to 512 with the largest item; false where some face lies
// outside 0..n-1 or some key outside the keys the items hold. The keys are
// looked up 32 at a time in the tables of all n keys, 64 keys a permutation.
TREFOIL_AVX512 bool MakeItems(int n, __m512i r[Registers]) {
    __m512i keys[Lanes];
#pragma GCC unroll 16
    for (int t = 0; t < Lanes; ++t) {
        keys[t] = 32 * t < n ? ZTable(n, t) : _mm512_setzero_si512();
    }
    const __m512i lane = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i padding = _mm512_set1_epi32(-1);
    __mmask16 outside = 0;
    for (int q = 0; q < Lanes; ++q) {
        const int i = 2 * q * Lanes;
        // Places 32 q..32 q + 15 go to register q, 32 q + 16..32 q + 31 to
        // register 16 + q, for the transposes below.
        if (i >= n) {
            r[q] = padding;
            r[Lanes + q] = padding;
            continue;
        }
        // A plain load but for the last 32 places (a masked load may have to
        // wait for the stores that just wrote DrawOrder).
        const __mmask32 inside = FirstWords(n - i);
        const __m512i faces = n - i >= 32 ? _mm512_loadu_si512(DrawOrder + i)
                                          : _mm512_maskz_loadu_epi16(inside, DrawOrder + i);
        if (_mm512_mask_cmpge_epu16_mask(inside, faces, _mm512_set1_epi16(static_cast<short>(n))) !=
            0) {
            return false;
        }
        const __m512i table = _mm512_srli_epi16(faces, 6);
        __m512i key = _mm512_setzero_si512();
#pragma GCC unroll 8
        for (int p = 0; p < Lanes / 2; ++p) {
            key = _mm512_mask_mov_epi16(
                key, _mm512_cmpeq_epi16_mask(table, _mm512_set1_epi16(static_cast<short>(p))),
                _mm512_permutex2var_epi16(keys[2 * p], faces, keys[2 * p + 1]));
        }
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
            const __m512i face = _mm512_cvtepi16_epi32(
                half == 0 ? _mm512_castsi512_si256(faces) : _mm512_extracti64x4_epi64(faces, 1));
            const __m512i z = _mm512_cvtepi16_epi32(half == 0 ? _mm512_castsi512_si256(key)
                                                              : _mm512_extracti64x4_epi64(key, 1));
            const __m512i place = _mm512_add_epi32(lane, _mm512_set1_epi32(i + half * Lanes));
            const __mmask16 in = static_cast<__mmask16>(inside >> (half * Lanes));
            const __m512i field = _mm512_sub_epi32(_mm512_set1_epi32(KeyBias), z);
            outside |= _mm512_mask_cmpgt_epu32_mask(in, field, _mm512_set1_epi32(KeyField));
            const __m512i item =
                _mm512_or_si512(_mm512_slli_epi32(field, KeyShift),
                                _mm512_or_si512(_mm512_slli_epi32(place, PlaceShift), face));
            r[half * Lanes + q] = _mm512_mask_mov_epi32(padding, in, item);
        }
    }
    // Place i to lane i / 32 of register i % 32, where the network's blocks of
    // 32 are 32 consecutive places.
    Transpose(r);
    Transpose(r + Lanes);
    return outside == 0;
}

// The low words of a's sixteen lanes, then of b's: the faces of 32 items.
TREFOIL_AVX512 inline __m512i FaceWords() {
    return _mm512_set_epi16(62, 60, 58, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38, 36, 34, 32, 30, 28,
                            26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
}

TREFOIL_AVX512 bool SortByNetwork(int n) {
    __m512i r[Registers];
    if (!MakeItems(n, r)) {
        _mm256_zeroupper();
        return false;
    }
    SortItems(r);
    // Lane j of register a is item 32 j + a: the two halves transposed give
    // items 32 j..32 j + 15 and 32 j + 16..32 j + 31 in their registers j.
    Transpose(r);
    Transpose(r + Lanes);
    for (int j = 0; j < Lanes; ++j) {
        const int i = j * Registers;
        if (i >= n) {
            break;
        }
        const __m512i faceBits = _mm512_set1_epi32((1 << PlaceShift) - 1);
        const __m512i faces =
            _mm512_permutex2var_epi16(_mm512_and_si512(r[j], faceBits), FaceWords(),
                                      _mm512_and_si512(r[j + Lanes], faceBits));
        const int left = n - i < Registers ? n - i : Registers;
        const __mmask32 inside = left == Registers ? 0xFFFFFFFFu : (1u << left) - 1;
        _mm512_mask_storeu_epi16(DrawOrder + i, inside, faces);
    }
    _mm256_zeroupper();
    return true;
}

}  // namespace

bool SortDrawOrderByNetwork() {
    const int n = Vertices;
    if (!ProcessorHasAvx512() || n < 2 || n > MaxVertices) {
        return false;
    }
    return SortByNetwork(n);
}

#else

bool SortDrawOrderByNetwork() {
    return false;
}

#endif
