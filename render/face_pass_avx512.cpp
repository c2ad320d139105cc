// The projection and the queue of Draw2DFaces with AVX-512 (see face_pass.h),
// without gathers. Only the functions marked TREFOIL_AVX512 use AVX-512, and
// they run only where the processor has it.
//
// The projection reads RotatedShape sixteen vertices at a time with plain
// loads, taking x, y and z apart by permutations, and leaves each vertex's
// rotated x | y << 16, its screen point and its depth colour in arrays of
// 32-bit words. The faces are then worked on in the order of their index, not
// in the order of drawing: sixteen at a time, each corner's words taken by a
// permutation from a window of 32 consecutive vertices loaded with plain
// loads, as a plan made from PolygonCoords says (the tube's faces have their
// corners among 30 consecutive vertices, the last ring's counting the first
// vertices as repeated after the last). That gives every face its two
// triangles' records and the back-face test of each; the queue is those
// records copied in the order of DrawOrder, leaving out the faces of which
// neither triangle passes.
#include <algorithm>
#include <cstring>

#include "base/int16.h"
#include "render/face_pass.h"
#include "render/fill_internal.h"
#include "scene/scene_tables.h"

#ifdef TREFOIL_FILL_AVX2

#include <immintrin.h>

// GCC 12 takes the unset vector behind some unmasked AVX-512 operations
// (_mm512_undefined_*) for a value used before it is set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace {

constexpr int EyeDistance = 550;
constexpr int CentreX = 160;
constexpr int CentreY = 100;
constexpr int Lanes = 16;
constexpr int Window = 32;  // vertices a permutation picks from
constexpr int Padded = MaxVertices + Window;

// Per vertex, this frame: rotated x | y << 16, the screen point as Shape2D
// holds it, and the depth colour (red ramp). Entries Vertices..Vertices + 31
// repeat entries 0..31, so that a window may run on past the last vertex into
// the first ones (the faces that close the tube).
struct VertexWords {
    alignas(64) int32_t xy[Padded];
    alignas(64) int32_t screen[Padded];
    alignas(64) int32_t colour[Padded];
};
VertexWords Words;

constexpr int Groups = MaxVertices / Lanes + 1;
constexpr int Tables = Groups * Lanes / 32;  // the counts as tables of 32 words
static_assert(Tables == 16, "the counts take sixteen tables, two to a permutation");

// Per face, this frame: the records of its two triangles, (c0, c1, c2) and
// (c0, c2, c3), those that pass the back-face test first (where only the
// second does, the two change places), and the bytes of the records that
// pass (16 each); then the faces of DrawOrder, in its order, of which
// something passes.
struct FaceRecords {
    alignas(64) FillTriangle pair[MaxVertices + Lanes][2];
    alignas(64) uint16_t kept[Groups * Lanes];
    alignas(64) int32_t drawn[MaxVertices + Lanes];
};
FaceRecords Faces;
static_assert(sizeof(FillTriangle) == 16, "a record takes 16 bytes");

// Lane j of a group works on the group's face 4 (j % 4) + j / 4: the order in
// which the records' transposition (MakeRecords) leaves the records of four
// faces in a row in each of its vectors.
constexpr int LaneFace(int j) {
    return 4 * (j % 4) + j / 4;
}

// How each group of sixteen faces finds its corners, lane by lane: from the
// window of entries base..base + 31 of the vertex words (index k of corner c
// in lane j is corner[c][j] - base), where a corner among the first 32
// vertices may be taken from its repeat after the last vertex; or, where they
// lie in two clusters, from two windows, base and second, index k below 32
// from the first and k - 32 from the second; or, where the corners fit
// neither, by gathering corner[c][j] itself. Made from PolygonCoords and
// Vertices, and made again when either is no longer what it was made from.
struct FacePlan {
    alignas(64) int32_t corner[Groups][4][Lanes];
    int32_t base[Groups];                      // -1: gather
    int32_t second[Groups];                    // -1: one window
    alignas(64) int32_t ramp[Groups * Lanes];  // 0x3F3F3F for a blue face, else 0
    Quad from[MaxVertices];
    int faces = -1;
};
FacePlan Plan;

// The least and the greatest of count values.
struct Range {
    int least, most;
};
Range RangeOf(const int* values, int count) {
    Range r = {values[0], values[0]};
    for (int k = 1; k < count; ++k) {
        r.least = values[k] < r.least ? values[k] : r.least;
        r.most = values[k] > r.most ? values[k] : r.most;
    }
    return r;
}

// False where some corner lies outside 0..Vertices-1, which the projection
// does not cover.
bool MakePlan(int n) {
    const int groups = (n + Lanes - 1) / Lanes;
    for (int g = 0; g < groups; ++g) {
        int values[4 * Lanes];
        int wrapped[4 * Lanes];
        for (int j = 0; j < Lanes; ++j) {
            const int f = g * Lanes + LaneFace(j);
            for (int c = 0; c < 4; ++c) {
                const int v = f < n ? PolygonCoords[f][c] : PolygonCoords[g * Lanes][c];
                if (v < 0 || v >= n) {
                    return false;
                }
                Plan.corner[g][c][j] = v;
                values[c * Lanes + j] = v;
                wrapped[c * Lanes + j] = v < Window ? v + n : v;
            }
        }
        const Range plain = RangeOf(values, 4 * Lanes);
        const Range wrap = RangeOf(wrapped, 4 * Lanes);
        Plan.base[g] = -1;
        Plan.second[g] = -1;
        if (plain.most - plain.least < Window) {
            Plan.base[g] = plain.least;
        } else if (wrap.most - wrap.least < Window && wrap.least + Window <= Padded) {
            Plan.base[g] = wrap.least;
            for (int c = 0; c < 4; ++c) {
                for (int j = 0; j < Lanes; ++j) {
                    Plan.corner[g][c][j] = wrapped[c * Lanes + j];
                }
            }
        } else {
            std::sort(values, values + 4 * Lanes);
            // The widest gap between corners splits them into two clusters.
            int gap = 1;
            for (int k = 1; k < 4 * Lanes; ++k) {
                gap = values[k] - values[k - 1] > values[gap] - values[gap - 1] ? k : gap;
            }
            if (values[gap - 1] - plain.least < Window && plain.most - values[gap] < Window) {
                Plan.base[g] = plain.least;
                Plan.second[g] = values[gap];
            }
        }
        if (Plan.base[g] >= 0) {
            for (int c = 0; c < 4; ++c) {
                for (int j = 0; j < Lanes; ++j) {
                    int32_t& k = Plan.corner[g][c][j];
                    k = Plan.second[g] >= 0 && k >= Plan.second[g] ? Window + k - Plan.second[g]
                                                                   : k - Plan.base[g];
                }
            }
        }
        for (int j = 0; j < Lanes; ++j) {
            const int f = g * Lanes + LaneFace(j);
            Plan.ramp[g * Lanes + j] = f < n && (PolygonCoords[f][0] & 2) != 0 ? 0x3F3F3F : 0;
        }
    }
    return true;
}

bool PlanFits(int n) {
    const size_t bytes = static_cast<size_t>(n) * sizeof(Quad);
    if (Plan.faces != n || std::memcmp(Plan.from, PolygonCoords, bytes) != 0) {
        Plan.faces = -1;
        if (!MakePlan(n)) {
            return false;
        }
        std::memcpy(Plan.from, PolygonCoords, bytes);
        Plan.faces = n;
    }
    return true;
}

// The low 16 bits of each lane, as a signed value.
TREFOIL_AVX512 inline __m512i Low16(__m512i v) {
    return _mm512_srai_epi32(_mm512_slli_epi32(v, 16), 16);
}

// n / d truncated toward zero, lane by lane, for 16-bit n and d, d not 0 (see
// Quotient16 in face_pass_avx2.cpp: the single-precision quotient truncates to
// the same whole number).
TREFOIL_AVX512 inline __m512i Quotient16(__m512i n, __m512 d) {
    return _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(n), d));
}

// Word indices into 16 Point3D (48 words): x then y of each vertex in turn,
// and z twice for each (the high half of each 32-bit lane is the one used).
struct PointWords {
    alignas(64) int16_t xy[32];
    alignas(64) int16_t z[32];
};
constexpr PointWords MakePointWords() {
    PointWords w{};
    for (int j = 0; j < 16; ++j) {
        w.xy[2 * j] = static_cast<int16_t>(3 * j);
        w.xy[2 * j + 1] = static_cast<int16_t>(3 * j + 1);
        w.z[2 * j] = static_cast<int16_t>(3 * j + 2);
        w.z[2 * j + 1] = static_cast<int16_t>(3 * j + 2);
    }
    return w;
}
constexpr PointWords PointOrder = MakePointWords();

TREFOIL_AVX512 bool Project(uint8_t* colours, int n, int16_t colourDivisor) {
    const __m512 colourScale = _mm512_set1_ps(static_cast<float>(colourDivisor));
    const __m512i xyOrder = _mm512_load_si512(PointOrder.xy);
    const __m512i zOrder = _mm512_load_si512(PointOrder.z);
    const int16_t* const rotated = reinterpret_cast<const int16_t*>(RotatedShape);
    for (int i = 0; i < n; i += Lanes) {
        const int left = n - i < Lanes ? n - i : Lanes;
        const __mmask16 inside = static_cast<__mmask16>((1u << left) - 1);
        // The 3 * left words of these vertices, never reading past them.
        const int words = 3 * left;
        const __m512i low = _mm512_maskz_loadu_epi16(
            static_cast<__mmask32>(words >= 32 ? 0xFFFFFFFFu : (1u << words) - 1), rotated + 3 * i);
        const __m512i high = _mm512_maskz_loadu_epi16(
            static_cast<__mmask32>(words > 32 ? (1u << (words - 32)) - 1 : 0u),
            rotated + 3 * i + 32);
        const __m512i xy = _mm512_permutex2var_epi16(low, xyOrder, high);
        const __m512i z = _mm512_srai_epi32(_mm512_permutex2var_epi16(low, zOrder, high), 16);
        const __m512i x = Low16(xy);
        const __m512i y = _mm512_srai_epi32(xy, 16);
        const __m512i zValue =
            _mm512_srai_epi32(Low16(_mm512_add_epi32(z, _mm512_set1_epi32(EyeDistance))), 2);
        if (_mm512_mask_cmpeq_epi32_mask(inside, zValue, _mm512_setzero_si512()) != 0) {
            _mm256_zeroupper();
            return false;
        }
        const __m512 divisor = _mm512_cvtepi32_ps(zValue);
        const __m512i qx = Quotient16(Low16(_mm512_slli_epi32(x, 7)), divisor);
        const __m512i qy = Quotient16(Low16(_mm512_slli_epi32(y, 7)), divisor);
        const __m512i screen = _mm512_or_si512(
            _mm512_and_si512(_mm512_add_epi32(qx, _mm512_set1_epi32(CentreX)),
                             _mm512_set1_epi32(0xFFFF)),
            _mm512_slli_epi32(_mm512_add_epi32(qy, _mm512_set1_epi32(CentreY)), 16));
        _mm512_mask_storeu_epi32(Shape2D + i, inside, screen);
        _mm512_store_si512(Words.screen + i, screen);
        _mm512_store_si512(Words.xy + i, xy);
        // DepthColour: 1 + ((z + MaxZ) 62) / (2 MaxZ), 16 bits each step.
        const __m512i depth = Low16(_mm512_mullo_epi32(
            Low16(_mm512_add_epi32(z, _mm512_set1_epi32(MaxZ))), _mm512_set1_epi32(62)));
        const __m512i colour =
            _mm512_and_si512(_mm512_add_epi32(Quotient16(depth, colourScale), _mm512_set1_epi32(1)),
                             _mm512_set1_epi32(0xFF));
        _mm512_store_si512(Words.colour + i, colour);
        _mm_mask_storeu_epi8(colours + i, inside, _mm512_cvtepi32_epi8(colour));
    }
    // Entries 0..31 repeated from entry n on (those past n - 1 unused).
    for (int32_t* words : {Words.xy, Words.screen, Words.colour}) {
        const __m512i first = _mm512_load_si512(words);
        const __m512i second = _mm512_load_si512(words + Lanes);
        _mm512_storeu_si512(words + n, first);
        _mm512_storeu_si512(words + n + Lanes, second);
    }
    _mm256_zeroupper();
    return true;
}

// The words of corner c of group g's sixteen faces.
struct Corner16 {
    __m512i xy, screen, colour;
};

// Entries from + index of words, for indices 0..31 (a permutation reads only
// the index's low five bits).
TREFOIL_AVX512 inline __m512i Pick(const int32_t* words, int from, __m512i index) {
    return _mm512_permutex2var_epi32(_mm512_loadu_si512(words + from), index,
                                     _mm512_loadu_si512(words + from + Lanes));
}

// How a group takes its corners (see FacePlan).
enum class Source { OneWindow, TwoWindows, Gathers };

template <Source From>
TREFOIL_AVX512 inline Corner16 CornerOf(int g, int c) {
    const __m512i index = _mm512_load_si512(Plan.corner[g][c]);
    if constexpr (From == Source::Gathers) {
        return {_mm512_i32gather_epi32(index, Words.xy, 4),
                _mm512_i32gather_epi32(index, Words.screen, 4),
                _mm512_i32gather_epi32(index, Words.colour, 4)};
    }
    const int base = Plan.base[g];
    const Corner16 first = {Pick(Words.xy, base, index), Pick(Words.screen, base, index),
                            Pick(Words.colour, base, index)};
    if constexpr (From == Source::OneWindow) {
        return first;
    }
    // Indices from 32 on take the second window.
    const int second = Plan.second[g];
    const __mmask16 fromSecond = _mm512_cmpge_epi32_mask(index, _mm512_set1_epi32(Window));
    return {_mm512_mask_mov_epi32(first.xy, fromSecond, Pick(Words.xy, second, index)),
            _mm512_mask_mov_epi32(first.screen, fromSecond, Pick(Words.screen, second, index)),
            _mm512_mask_mov_epi32(first.colour, fromSecond, Pick(Words.colour, second, index))};
}

// All ones where the triangle (a, b, c) fails the back-face test: with 16-bit
// differences and products, P1 = (b.x - a.x)(a.y - c.y) < P2 = (b.y - a.y)(a.x - c.x).
TREFOIL_AVX512 inline __mmask16 FacesAway(__m512i a, __m512i b, __m512i c) {
    const __m512i ba = _mm512_sub_epi16(b, a);                 // b.x - a.x | b.y - a.y
    const __m512i ac = _mm512_sub_epi16(a, c);                 // a.x - c.x | a.y - c.y
    const __m512i crossed = _mm512_rol_epi32(ac, 16);          // a.y - c.y | a.x - c.x
    const __m512i products = _mm512_mullo_epi16(ba, crossed);  // P1 | P2
    return _mm512_cmpgt_epi32_mask(_mm512_srai_epi32(products, 16), Low16(products));
}

// Lane j of a, b, c, d -> the record a_j b_j c_j d_j (16 bytes): out[k] holds
// in its four 128-bit parts the records of lanes k, k + 4, k + 8 and k + 12,
// which are the group's faces 4 k..4 k + 3 (see LaneFace).
TREFOIL_AVX512 inline void MakeRecords(__m512i a, __m512i b, __m512i c, __m512i d, __m512i out[4]) {
    const __m512i ab0 = _mm512_unpacklo_epi32(a, b);
    const __m512i cd0 = _mm512_unpacklo_epi32(c, d);
    const __m512i ab1 = _mm512_unpackhi_epi32(a, b);
    const __m512i cd1 = _mm512_unpackhi_epi32(c, d);
    out[0] = _mm512_unpacklo_epi64(ab0, cd0);
    out[1] = _mm512_unpackhi_epi64(ab0, cd0);
    out[2] = _mm512_unpacklo_epi64(ab1, cd1);
    out[3] = _mm512_unpackhi_epi64(ab1, cd1);
}

// The sixteen faces' first and second records, face by face: f_0 s_0 f_1 s_1 ...
TREFOIL_AVX512 inline void StorePairs(const __m512i first[4], const __m512i second[4],
                                      FillTriangle (*out)[2]) {
    const __m512i lower = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const __m512i upper = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    __m512i* const to = reinterpret_cast<__m512i*>(out);
    for (int k = 0; k < 4; ++k) {
        _mm512_store_si512(to + 2 * k, _mm512_permutex2var_epi64(first[k], lower, second[k]));
        _mm512_store_si512(to + 2 * k + 1, _mm512_permutex2var_epi64(first[k], upper, second[k]));
    }
}

TREFOIL_AVX512 inline __m512i Colours3(__m512i a, __m512i b, __m512i c, __m512i ramp) {
    return _mm512_add_epi8(
        _mm512_or_si512(_mm512_or_si512(a, _mm512_slli_epi32(b, 8)), _mm512_slli_epi32(c, 16)),
        ramp);
}

// The records of group g's faces, and how many bytes of them pass.
template <Source From>
TREFOIL_AVX512 inline void QueueGroup(int g) {
    const Corner16 k0 = CornerOf<From>(g, 0);
    const Corner16 k1 = CornerOf<From>(g, 1);
    const Corner16 k2 = CornerOf<From>(g, 2);
    const Corner16 k3 = CornerOf<From>(g, 3);
    const __m512i ramp = _mm512_load_si512(Plan.ramp + g * Lanes);
    const __mmask16 awayA = FacesAway(k0.xy, k1.xy, k2.xy);
    const __mmask16 awayB = FacesAway(k0.xy, k2.xy, k3.xy);
    // Where only the second triangle is drawn, it takes the first's place.
    const __mmask16 swap = static_cast<__mmask16>(awayA & ~awayB);
    const __m512i colourA = Colours3(k0.colour, k1.colour, k2.colour, ramp);
    const __m512i colourB = Colours3(k0.colour, k2.colour, k3.colour, ramp);
    // 16 bytes for each triangle that passes; word f of the group's counts, in
    // the order of its faces, is lane LaneFace(f)'s (the lanes' order is its
    // own inverse).
    const __m256i record = _mm256_set1_epi16(sizeof(FillTriangle));
    const __m256i kept =
        _mm256_add_epi16(_mm256_maskz_mov_epi16(static_cast<__mmask16>(~awayA), record),
                         _mm256_maskz_mov_epi16(static_cast<__mmask16>(~awayB), record));
    const __m256i faceOrder =
        _mm256_setr_epi16(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Faces.kept + g * Lanes),
                       _mm256_permutexvar_epi16(faceOrder, kept));
    __m512i first[4], second[4];
    MakeRecords(k0.screen, _mm512_mask_mov_epi32(k1.screen, swap, k2.screen),
                _mm512_mask_mov_epi32(k2.screen, swap, k3.screen),
                _mm512_mask_mov_epi32(colourA, swap, colourB), first);
    MakeRecords(k0.screen, _mm512_mask_mov_epi32(k2.screen, swap, k1.screen),
                _mm512_mask_mov_epi32(k3.screen, swap, k2.screen),
                _mm512_mask_mov_epi32(colourB, swap, colourA), second);
    StorePairs(first, second, Faces.pair + g * Lanes);
}

// The first count of 32 bits.
TREFOIL_AVX512 inline __mmask32 FirstOf32(int count) {
    return count >= 32 ? 0xFFFFFFFFu : static_cast<__mmask32>((1u << count) - 1);
}

// The faces at places 0..n-1 of DrawOrder of which some triangle passes, in
// that order, into Faces.drawn; returns how many. Their counts are looked up
// 32 places at a time in the counts of the first faces, 64 counts a
// permutation; a face from n on that no group has counted (or outside
// 0..511) counts as drawing nothing.
TREFOIL_AVX512 int DrawnFaces(int n) {
    __m512i counts[Tables];
#pragma GCC unroll 16
    for (int t = 0; t < Tables; ++t) {
        counts[t] = 32 * t < n ? _mm512_load_si512(Faces.kept + 32 * t) : _mm512_setzero_si512();
    }
    int drawn = 0;
    for (int i = 0; i < n; i += 32) {
        // A plain load but for the last 32 places.
        const __mmask32 inside = FirstOf32(n - i);
        const __m512i faces = n - i >= 32 ? _mm512_loadu_si512(DrawOrder + i)
                                          : _mm512_maskz_loadu_epi16(inside, DrawOrder + i);
        const __m512i table = _mm512_srli_epi16(faces, 6);
        __m512i count = _mm512_setzero_si512();
#pragma GCC unroll 8
        for (int p = 0; p < Tables / 2; ++p) {
            count = _mm512_mask_mov_epi16(
                count, _mm512_cmpeq_epi16_mask(table, _mm512_set1_epi16(static_cast<short>(p))),
                _mm512_permutex2var_epi16(counts[2 * p], faces, counts[2 * p + 1]));
        }
        const __mmask32 some = _mm512_mask_test_epi16_mask(inside, count, count);
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
            const __m512i face = _mm512_cvtepu16_epi32(
                half == 0 ? _mm512_castsi512_si256(faces) : _mm512_extracti64x4_epi64(faces, 1));
            const __mmask16 these = static_cast<__mmask16>(some >> (16 * half));
            _mm512_storeu_si512(Faces.drawn + drawn, _mm512_maskz_compress_epi32(these, face));
            drawn += __builtin_popcount(these);
        }
    }
    return drawn;
}

TREFOIL_AVX512 int Queue(FillTriangle* queue, int n) {
    const int groups = (n + Lanes - 1) / Lanes;
    for (int g = 0; g < groups; ++g) {
        if (Plan.base[g] < 0) {
            QueueGroup<Source::Gathers>(g);
        } else if (Plan.second[g] >= 0) {
            QueueGroup<Source::TwoWindows>(g);
        } else {
            QueueGroup<Source::OneWindow>(g);
        }
    }
    const int drawn = DrawnFaces(n);
    _mm256_zeroupper();
    // In drawing order, each face's triangles that pass, both records stored
    // each time: what does not pass is overwritten by the next face's.
    char* to = reinterpret_cast<char*>(queue);
    for (int k = 0; k < drawn; ++k) {
        const int f = Faces.drawn[k];
        std::memcpy(to, Faces.pair[f], sizeof Faces.pair[f]);
        to += Faces.kept[f];
    }
    return static_cast<int>((to - reinterpret_cast<char*>(queue)) / sizeof(FillTriangle));
}

}  // namespace

bool ProjectVerticesAvx512(uint8_t* colours) {
    const int16_t colourDivisor = Mul16(2, MaxZ);
    if (!ProcessorHasAvx512() || colourDivisor == 0) {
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

int QueueAllFacesAvx512(FillTriangle* queue) {
    const int n = Vertices;
    if (n <= 0) {
        return 0;
    }
    if (!PlanFits(n)) {
        return -1;
    }
    return Queue(queue, n);
}

#else

bool ProjectVerticesAvx512(uint8_t*) {
    return false;
}

int QueueAllFacesAvx512(FillTriangle*) {
    return -1;
}

#endif
