// The fast filler with AVX2: triangles set up eight at a time, their rows set
// up eight at a time, every narrow span stored as one vector (see
// render/fill_internal.h). Only the functions marked TREFOIL_AVX2 use AVX2, and
// they run only where ProcessorHasAvx2().
#include "render/fill_internal.h"
#include "render/fill_setup_avx2.h"

#ifdef TREFOIL_FILL_AVX2

#include <immintrin.h>

namespace fill {

namespace {

// For each set of eight lanes, the lanes in it, first to last, packed to the
// front.
struct LanePacking {
    uint8_t lanes[256][8];
};
constexpr LanePacking MakeLanePacking() {
    LanePacking p{};
    for (int set = 0; set < 256; ++set) {
        int n = 0;
        for (int lane = 0; lane < 8; ++lane) {
            if ((set >> lane) & 1) {
                p.lanes[set][n++] = static_cast<uint8_t>(lane);
            }
        }
    }
    return p;
}
constexpr LanePacking Packing = MakeLanePacking();

// The first pass for triangle j: its rows into the batch, eight at a time.
TREFOIL_AVX2 inline void QueueRows(const EightTriangles& s, int j) {
    const __m256i row = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
    __m256i value[Quantities], step[Quantities];
    for (int q = 0; q < Quantities; ++q) {
        const __m256i slope = _mm256_set1_epi32(s.slope[q][j]);
        value[q] =
            _mm256_add_epi32(_mm256_set1_epi32(s.start[q][j]), _mm256_mullo_epi32(slope, row));
        step[q] = _mm256_slli_epi32(slope, 3);
    }
    const __m256i turnRow = _mm256_set1_epi32(s.turnRow[j]);
    const __m256i onLeft = _mm256_set1_epi32(s.leftTurns[j]);
    __m256i k = row;
    __m256i offset = _mm256_add_epi32(
        _mm256_set1_epi32(s.offset[j]),
        _mm256_setr_epi32(0, ScreenWidth, 2 * ScreenWidth, 3 * ScreenWidth, 4 * ScreenWidth,
                          5 * ScreenWidth, 6 * ScreenWidth, 7 * ScreenWidth));
    const int rows = s.rows[j];
    const __m256i lastRow = _mm256_set1_epi32(rows);
    const __m256i fifteen = _mm256_set1_epi32(NarrowSteps);
    int kept = Batch.rows;
    for (int done = 0; done < rows; done += 8) {
        const __m256i below = _mm256_cmpgt_epi32(k, turnRow);
        const __m256i belowLeft = _mm256_and_si256(below, onLeft);
        const __m256i belowRight = _mm256_andnot_si256(onLeft, below);
        const __m256i l = _mm256_srli_epi32(
            _mm256_add_epi32(value[LeftX], _mm256_and_si256(value[ChangeX], belowLeft)), EdgeShift);
        const __m256i r = _mm256_srli_epi32(
            _mm256_add_epi32(value[RightX], _mm256_and_si256(value[ChangeX], belowRight)),
            EdgeShift);
        const __m256i a = _mm256_srli_epi32(
            _mm256_add_epi32(value[LeftColour], _mm256_and_si256(value[ChangeColour], belowLeft)),
            EdgeShift);
        const __m256i b = _mm256_srli_epi32(
            _mm256_add_epi32(value[RightColour], _mm256_and_si256(value[ChangeColour], belowRight)),
            EdgeShift);
        // The table entry, ((w * 32) + cR - cL + 15) * 16, the lower end
        // colour and where the span starts.
        const __m256i slot = _mm256_sub_epi32(b, a);
        const __m256i entry = _mm256_slli_epi32(
            _mm256_add_epi32(_mm256_slli_epi32(_mm256_sub_epi32(r, l), 5), slot), NarrowEntryShift);
        const __m256i lower = _mm256_min_epi32(a, _mm256_sub_epi32(b, fifteen));
        const __m256i low =
            _mm256_or_si256(_mm256_add_epi32(offset, l), _mm256_slli_epi32(lower, 20));
        // Only the rows of the triangle with pixels, moved together.
        const int keep = _mm256_movemask_ps(_mm256_castsi256_ps(
            _mm256_andnot_si256(_mm256_cmpgt_epi32(k, lastRow), _mm256_cmpgt_epi32(r, l))));
        const __m256i order = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Packing.lanes[keep])));
        const __m256i lows = _mm256_permutevar8x32_epi32(low, order);
        const __m256i entries = _mm256_permutevar8x32_epi32(entry, order);
        const __m256i spans01 = _mm256_unpacklo_epi32(lows, entries);  // spans 0, 1 | 4, 5
        const __m256i spans23 = _mm256_unpackhi_epi32(lows, entries);  // spans 2, 3 | 6, 7
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Batch.span + kept),
                            _mm256_permute2x128_si256(spans01, spans23, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Batch.span + kept + 4),
                            _mm256_permute2x128_si256(spans01, spans23, 0x31));
        kept += __builtin_popcount(static_cast<unsigned>(keep));
        for (int q = 0; q < Quantities; ++q) {
            value[q] = _mm256_add_epi32(value[q], step[q]);
        }
        k = _mm256_add_epi32(k, _mm256_set1_epi32(8));
        offset = _mm256_add_epi32(offset, _mm256_set1_epi32(8 * ScreenWidth));
    }
    Batch.rows = kept;
}

// The second pass: the batch's spans, in order.
TREFOIL_AVX2 void StoreBatchAvx2() {
    uint8_t* const surface = Segment;
    const int rows = Batch.rows;
    for (int i = 0; i < rows; ++i) {
        NarrowSpanAt span;
        if (TakeSpan(i, surface, span)) {
            const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(span.p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(span.p),
                             _mm_blendv_epi8(span.colours, row, span.above));
        }
    }
    Batch.rows = 0;
}

TREFOIL_AVX2 void FillEights(const FillTriangle* triangles, int count) {
    RowRange drawn;
    EightTriangles s;
    FillTriangle padded[8];  // the last few, and triangles that write nothing
    for (int first = 0; first < count; first += 8) {
        const FillTriangle* eight = triangles + first;
        if (count - first < 8) {
            for (int i = 0; i < 8; ++i) {
                padded[i] = first + i < count ? triangles[first + i] : FillTriangle{};
            }
            eight = padded;
        }
        SetUpEight(eight, s);
        drawn.first = s.first < drawn.first ? s.first : drawn.first;
        drawn.last = s.last > drawn.last ? s.last : drawn.last;
        for (uint32_t todo = s.queued | s.byRows; todo != 0; todo &= todo - 1) {
            const int j = __builtin_ctz(todo);
            if ((s.byRows >> j) & 1u) {
                StoreBatchAvx2();
                _mm256_zeroupper();  // what follows is not AVX code
                Roles t;
                TakeRoles(eight[j], t);
                FillByRows(t);
                continue;
            }
            if (Batch.rows + s.rows[j] > BatchRows) {
                StoreBatchAvx2();
            }
            QueueRows(s, j);
        }
    }
    StoreBatchAvx2();
    // Code that is not AVX code runs slowly while the upper halves of the
    // vector registers hold anything.
    _mm256_zeroupper();
    drawn.Note();
}

}  // namespace

void FillListAvx2(const FillTriangle* triangles, int count) {
    FillEights(triangles, count);
}

}  // namespace fill

#endif
