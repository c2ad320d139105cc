// The frame downscaled with AVX2: exactly the pixels of the portable way (see
// picture/picture_downscale.h). Only the functions marked TREFOIL_AVX2 use
// AVX2, and they run only where ProcessorHasAvx2().
//
// Output row by output row:
//   1. the frame columns where one of the row's frame rows is not colour 0;
//      with colour 0 black, every output outside them is black;
//   2. down each of those columns, the weighted sum of the row's frame
//      pixels, the three channels in 16-bit fields of one 64-bit word: a
//      lookup of the pixel's packed colour and a multiply per frame pixel;
//   3. across, eight outputs at a time: each output's columns, two by two,
//      times their weights and added (vpmaddwd) into 32-bit sums;
//   4. each sum to its mean's level, in 16-bit and then 8-bit lanes.
//
// The sizes. Output row v takes frame rows with weights that add up to 200 (in
// units of 1 / (200 * height), see PlanAxis). Each is a multiple of g =
// gcd(200, height), which is divided out: the weights then add up to 200 / g,
// at most 100 when the height is even, so that a column's channel sum is at
// most 255 * 100 = 25500. That fits a 16-bit field, and the signed 16-bit
// lanes of vpmaddwd. The x weights are at most 640 and add up to 320, so an
// output's sum is at most 255 * 320 * 100, well within 32 bits.
//
// The means. The portable way shows the sum S at Level[(S + 32000) / 64000];
// here the sum is S / g, and (S + 32000) / 64000 = (S / g + 32000 / g) /
// (64000 / g), as g divides both. 64000 / g = 2^m d with d 125, 25 or 5 (g is
// 2^a 5^b with a <= 3, b <= 2), and with t = S / g + 32000 / g the quotient is
// (t >> m) / d, where t >> m <= 255.5 * 64000 / (2^9 5^b) < 2^15: a 16-bit
// multiply by a rounded-up reciprocal and a shift (Reciprocals, checked for
// every such value below).
#include "picture/picture_downscale_forms.h"

#ifdef TREFOIL_AVX2_FORMS

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "base/screen.h"

namespace downscale {

namespace {

// floor(u / d) = (u * multiplier) >> (16 + shift) for every u below 2^15.
struct Reciprocal {
    int d, multiplier, shift;
};

constexpr Reciprocal Reciprocals[] = {{125, 33555, 6}, {25, 41944, 4}, {5, 52429, 2}};

constexpr bool Exact(const Reciprocal& r) {
    for (int64_t u = 0; u < 32768; ++u) {
        if (((u * r.multiplier) >> (16 + r.shift)) != u / r.d) {
            return false;
        }
    }
    return true;
}

static_assert(Exact(Reciprocals[0]) && Exact(Reciprocals[1]) && Exact(Reciprocals[2]));

// The level of a quotient q, 0..255, as the byte lanes work it out: with
// t = q + 1 - [q >= 64] - [q >= 129] - [q >= 194], the nearest level is
// widened t / 4, that is (t & ~3) | t >> 6.
constexpr int LevelByFormula(int q) {
    const int t = q + 1 - (q >= 64) - (q >= 129) - (q >= 194);
    return (t & ~3) | t >> 6;
}

constexpr bool LevelsByFormula() {
    for (int q = 0; q < 256; ++q) {
        if (LevelByFormula(q) != Level[q]) {
            return false;
        }
    }
    return true;
}

static_assert(LevelsByFormula());

constexpr uint32_t Black = 0xFF000000u;

// The frame's palette colours, blue, green and red in 16-bit fields from the
// bottom, and one output row's column sums, in the same fields (and room for
// the last output's taps, read with weight 0 past the columns summed).
alignas(32) uint64_t packed[PaletteEntries];
alignas(32) uint64_t column[ScreenWidth + 16];

// What the quotient and the level take.
struct Rounding {
    __m256i half;        // 32000 / g, in 32-bit lanes
    __m128i shift;       // m
    __m256i reciprocal;  // in 16-bit lanes
    __m128i reciprocalShift;
};

// [first, end) of the columns where one of rows (each 320 bytes) is not 0;
// first == end when there is none.
TREFOIL_AVX2 void NonZeroColumns(const uint8_t* const* rows, int count, int* first, int* end) {
    *first = ScreenWidth;
    *end = 0;
    for (int i = 0; i < ScreenWidth / 64; ++i) {
        __m256i low = _mm256_setzero_si256();
        __m256i high = _mm256_setzero_si256();
        for (int k = 0; k < count; ++k) {
            const uint8_t* at = rows[k] + 64 * i;
            low = _mm256_or_si256(low, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
            high = _mm256_or_si256(high,
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)));
        }
        const __m256i zero = _mm256_setzero_si256();
        const uint64_t zeros =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, zero))) |
            uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, zero)))}
                << 32;
        const uint64_t set = ~zeros;
        const int from = set != 0 ? 64 * i + __builtin_ctzll(set) : ScreenWidth;
        const int to = set != 0 ? 64 * i + 64 - __builtin_clzll(set) : 0;
        *first = std::min(*first, from);
        *end = std::max(*end, to);
    }
    if (*first >= *end) {
        *first = *end = 0;
    }
}

// Columns [from, to) of the rows' weighted sums. Count rows, or any number
// (Count 0); Unit when every weight is 1. Four columns at a time, their
// pixels read four at a time: the lookups take most of the time, and this
// leaves the loads for them.
template <int Count, bool Unit>
TREFOIL_AVX2 void SumColumns(const uint8_t* const* rows, const uint64_t* weights, int count,
                             int from, int to) {
    const int n = Count > 0 ? Count : count;
    int x = from;
    for (; x + 4 <= to; x += 4) {
        uint64_t s0 = 0;
        uint64_t s1 = 0;
        uint64_t s2 = 0;
        uint64_t s3 = 0;
        for (int k = 0; k < n; ++k) {
            uint32_t four;
            std::memcpy(&four, rows[k] + x, 4);
            const uint64_t w = Unit ? 1 : weights[k];
            s0 += packed[four & 0xFF] * w;
            s1 += packed[(four >> 8) & 0xFF] * w;
            s2 += packed[(four >> 16) & 0xFF] * w;
            s3 += packed[four >> 24] * w;
        }
        column[x] = s0;
        column[x + 1] = s1;
        column[x + 2] = s2;
        column[x + 3] = s3;
    }
    for (; x < to; ++x) {
        uint64_t sum = 0;
        for (int k = 0; k < n; ++k) {
            sum += packed[rows[k][x]] * (Unit ? 1 : weights[k]);
        }
        column[x] = sum;
    }
}

TREFOIL_AVX2 void ZeroColumns(int from, int to) {
    for (int x = from; x < to; x += 4) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(column + x), _mm256_setzero_si256());
    }
}

// Two columns of 16-bit blue, green, red and zero, in each 128-bit half, as
// blue, blue, green, green, red, red, zero, zero: pairs for vpmaddwd.
TREFOIL_AVX2 inline __m256i Pairs(__m256i columns) {
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                                           1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    return _mm256_shuffle_epi8(columns, order);
}

TREFOIL_AVX2 inline __m256i Load(const void* at) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

TREFOIL_AVX2 inline __m256i LoadHalves(const void* low, const void* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(low))),
        _mm_loadu_si128(static_cast<const __m128i*>(high)), 1);
}

// Spans of up to two: each output's two columns in one half.
TREFOIL_AVX2 inline __m256i TwoOutputsOfTwo(const DownscalePlan& plan, int j) {
    const __m256i columns = LoadHalves(column + plan.x.first[j], column + plan.x.first[j + 1]);
    const __m256i weights = LoadHalves(plan.tapWeights[j], plan.tapWeights[j + 1]);
    return _mm256_madd_epi16(Pairs(columns), weights);
}

// Spans of up to four: four columns per vector, each half two, and the halves
// added; of more, four columns at a time.
template <bool OneGroup>
TREFOIL_AVX2 inline __m256i OneOutput(const DownscalePlan& plan, int j) {
    const uint64_t* at = column + plan.x.first[j];
    if (OneGroup) {
        return _mm256_madd_epi16(Pairs(Load(at)), Load(plan.tapWeights[j]));
    }
    const int16_t(*weights)[16] = plan.tapWeights + j * plan.groups;
    __m256i sum = _mm256_madd_epi16(Pairs(Load(at)), Load(weights[0]));
    for (int g = 1; g < plan.groups; ++g) {
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(Pairs(Load(at + 4 * g)), Load(weights[g])));
    }
    return sum;
}

// Outputs j and j + 1 as [blue, green, red, 0] sums, j's in the low half;
// Span 2 for spans up to two, 4 up to four, 0 for any.
template <int Span>
TREFOIL_AVX2 inline __m256i TwoOutputs(const DownscalePlan& plan, int j) {
    if (Span == 2) {
        return TwoOutputsOfTwo(plan, j);
    }
    const __m256i a = OneOutput<Span == 4>(plan, j);
    const __m256i b = OneOutput<Span == 4>(plan, j + 1);
    return _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                            _mm256_permute2x128_si256(a, b, 0x31));
}

// Two vectors of two outputs' sums to their quotients, in 16-bit lanes: a's
// low half, b's low half, a's high half, b's high half.
TREFOIL_AVX2 inline __m256i Quotients(__m256i a, __m256i b, const Rounding& r) {
    a = _mm256_srl_epi32(_mm256_add_epi32(a, r.half), r.shift);
    b = _mm256_srl_epi32(_mm256_add_epi32(b, r.half), r.shift);
    const __m256i u = _mm256_packus_epi32(a, b);
    return _mm256_srl_epi16(_mm256_mulhi_epu16(u, r.reciprocal), r.reciprocalShift);
}

// Where the bytes of q are k or more, all ones: compared as signed bytes with
// the top bits flipped (s is q flipped).
TREFOIL_AVX2 inline __m256i AtLeast(__m256i s, int k) {
    return _mm256_cmpgt_epi8(s, _mm256_set1_epi8(static_cast<char>((k - 1) ^ 0x80)));
}

// LevelByFormula in each byte. The sums wrap, but what they come to is in
// range.
TREFOIL_AVX2 inline __m256i Levels(__m256i q) {
    const __m256i s = _mm256_xor_si256(q, _mm256_set1_epi8(static_cast<char>(0x80)));
    __m256i t = _mm256_add_epi8(q, _mm256_set1_epi8(1));
    t = _mm256_add_epi8(t, AtLeast(s, 64));  // all ones: -1
    t = _mm256_add_epi8(t, AtLeast(s, 129));
    t = _mm256_add_epi8(t, AtLeast(s, 194));
    const __m256i top = _mm256_and_si256(t, _mm256_set1_epi8(static_cast<char>(0xFC)));
    const __m256i low = _mm256_and_si256(_mm256_srli_epi16(t, 6), _mm256_set1_epi8(3));
    return _mm256_or_si256(top, low);
}

// Outputs start..start+7 of a row; Span as for TwoOutputs.
template <int Span>
TREFOIL_AVX2 void EightOutputs(const DownscalePlan& plan, int start, const Rounding& r,
                               uint32_t* out) {
    const __m256i s0 = TwoOutputs<Span>(plan, start);
    const __m256i s1 = TwoOutputs<Span>(plan, start + 2);
    const __m256i s2 = TwoOutputs<Span>(plan, start + 4);
    const __m256i s3 = TwoOutputs<Span>(plan, start + 6);
    // Bytes of outputs 0 2 4 6 in the low half, 1 3 5 7 in the high half.
    const __m256i levels = Levels(_mm256_packus_epi16(Quotients(s0, s1, r), Quotients(s2, s3, r)));
    const __m256i pixels =
        _mm256_permutevar8x32_epi32(levels, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_or_si256(pixels, _mm256_set1_epi32(static_cast<int>(Black))));
}

// Pixels from..to-1 black, eight at a time from `from` on (up to seven past `to`).
TREFOIL_AVX2 void FillBlack(uint32_t* out, int from, int to) {
    const __m256i black = _mm256_set1_epi32(static_cast<int>(Black));
    for (int u = from; u < to; u += 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + u), black);
    }
}

}  // namespace

TREFOIL_AVX2 bool FrameAvx2(const uint8_t* frame, const PicturePalette& palette,
                            const DownscalePlan& plan, uint32_t* pixels) {
    const DownscaleAxis& ax = plan.x;
    const DownscaleAxis& ay = plan.y;
    const int width = ax.size;
    const int g = std::gcd(ScreenHeight, ay.size);
    if (width < 8 || g % 2 != 0) {
        return false;  // g is even when the height is
    }
    const int divisor = ScreenWidth * ScreenHeight / g;
    const int m = __builtin_ctz(divisor);
    const Reciprocal* reciprocal = Reciprocals;
    while (reciprocal->d != divisor >> m) {
        ++reciprocal;
    }
    const Rounding rounding{_mm256_set1_epi32(ScreenWidth * ScreenHeight / 2 / g),
                            _mm_cvtsi32_si128(m),
                            _mm256_set1_epi16(static_cast<int16_t>(reciprocal->multiplier)),
                            _mm_cvtsi32_si128(reciprocal->shift)};
    for (int i = 0; i < PaletteEntries; ++i) {
        const uint32_t c = palette.colours[i];
        packed[i] =
            uint64_t{c & 0xFF} | uint64_t{(c >> 8) & 0xFF} << 16 | uint64_t{(c >> 16) & 0xFF} << 32;
    }
    // With colour 0 black, columns of colour 0 add nothing.
    const bool skipZero = packed[0] == 0;
    // Every weight is g where frame rows fall wholly into output rows.
    const bool unit = g == ay.size;
    for (int v = 0; v < ay.size; ++v) {
        const uint8_t* rows[ScreenHeight];
        uint64_t weights[ScreenHeight];
        int count = 0;
        for (int k = 0; k < ay.span; ++k) {
            const int weight = ay.weights[v * ay.span + k];
            if (weight != 0) {
                rows[count] = frame + (ay.first[v] + k) * ScreenWidth;
                weights[count] = static_cast<uint64_t>(weight / g);
                ++count;
            }
        }
        int first = 0;
        int end = ScreenWidth;
        if (skipZero) {
            NonZeroColumns(rows, count, &first, &end);
        }
        uint32_t* out = pixels + v * width;
        if (first >= end) {
            FillBlack(out, 0, width - 8);
            FillBlack(out, width - 8, width);
            continue;
        }
        // The outputs that reach into those columns, in blocks of eight (the
        // last moved back to end at the row's end), and the columns those
        // take: outside [first, end) all 0.
        const int from = first * width / ScreenWidth;
        const int to = std::min(width, (end * width + ScreenWidth - 1) / ScreenWidth);
        const int firstStart = std::min(from, width - 8);
        const int lastStart = std::min(from + (to - from - 1) / 8 * 8, width - 8);
        ZeroColumns(ax.first[firstStart], first);
        ZeroColumns(end, ax.first[lastStart + 7] + ax.span);
        if (unit) {
            switch (count) {
                case 1:
                    SumColumns<1, true>(rows, weights, count, first, end);
                    break;
                case 2:
                    SumColumns<2, true>(rows, weights, count, first, end);
                    break;
                default:
                    SumColumns<0, true>(rows, weights, count, first, end);
                    break;
            }
        } else {
            switch (count) {
                case 2:
                    SumColumns<2, false>(rows, weights, count, first, end);
                    break;
                case 3:
                    SumColumns<3, false>(rows, weights, count, first, end);
                    break;
                default:
                    SumColumns<0, false>(rows, weights, count, first, end);
                    break;
            }
        }
        // Black around them first: the blocks overwrite what reaches in.
        FillBlack(out, lastStart + 8, width - 8);
        FillBlack(out, width - 8, width);
        FillBlack(out, 0, firstStart);
        for (int j = from; j < to; j += 8) {
            const int start = std::min(j, width - 8);
            if (ax.span <= 2) {
                EightOutputs<2>(plan, start, rounding, out + start);
            } else if (ax.span <= 4) {
                EightOutputs<4>(plan, start, rounding, out + start);
            } else {
                EightOutputs<0>(plan, start, rounding, out + start);
            }
        }
    }
    _mm256_zeroupper();
    return true;
}

}  // namespace downscale

#endif
