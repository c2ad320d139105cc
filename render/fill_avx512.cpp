// The fast filler with AVX-512: triangles set up eight at a time (as with
// AVX2), each triangle's rows set up sixteen at a time, and every narrow span
// stored with a masked store of exactly its bytes, so no row is read back (see
// render/fill_internal.h). Only the
// functions marked TREFOIL_AVX512 use AVX-512, and they run only where
// ProcessorHasAvx512().
#include "render/fill_internal.h"
#include "render/fill_setup_avx2.h"

#ifdef TREFOIL_FILL_AVX2

#include <immintrin.h>

// GCC 12 takes the unset vector behind each unmasked AVX-512 shift and
// minimum (_mm512_undefined_epi32) for a value used before it is set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace fill {

namespace {

inline constexpr int GroupRows = 16;  // rows set up together, one per lane

// Rows set up, not yet stored, for each: its first byte in the surface, its
// lower end colour times 16 (the offset of its broadcast) and the byte offset
// of its table entry, as the AVX2 filler's batch records them, in three
// arrays.
struct SpanBatch {
    alignas(64) uint32_t place[BatchRows + GroupRows];
    alignas(64) uint32_t lower[BatchRows + GroupRows];
    alignas(64) uint32_t entry[BatchRows + GroupRows];
    int rows;
};
SpanBatch Spans;

// The first pass for triangle j of s: its rows into the batch, sixteen at a
// time, one per lane; only the rows with pixels are kept.
TREFOIL_AVX512 inline void QueueRows(const EightTriangles& s, int j) {
    const __m512i row = _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const __m512i turnRow = _mm512_set1_epi32(s.turnRow[j]);
    const __mmask16 onLeft = static_cast<__mmask16>(s.leftTurns[j]);
    const __m512i fifteen = _mm512_set1_epi32(NarrowSteps);
    const int rows = s.rows[j];
    const __m512i lastRow = _mm512_set1_epi32(rows);
    int kept = Spans.rows;
    for (int done = 0; done < rows; done += GroupRows) {
        // Rows done + 1 .. done + 16 below the top row; most triangles have
        // no more than sixteen rows.
        const __m512i k = _mm512_add_epi32(row, _mm512_set1_epi32(done));
        __m512i value[Quantities];
        for (int q = 0; q < Quantities; ++q) {
            value[q] = _mm512_add_epi32(_mm512_set1_epi32(s.start[q][j]),
                                        _mm512_mullo_epi32(_mm512_set1_epi32(s.slope[q][j]), k));
        }
        const __m512i offset =
            _mm512_add_epi32(_mm512_set1_epi32(s.offset[j] - ScreenWidth),
                             _mm512_mullo_epi32(k, _mm512_set1_epi32(ScreenWidth)));
        const __mmask16 below = _mm512_cmpgt_epi32_mask(k, turnRow);
        const __mmask16 belowLeft = below & onLeft;
        const __mmask16 belowRight = below & static_cast<__mmask16>(~onLeft);
        const __m512i l = _mm512_srli_epi32(
            _mm512_mask_add_epi32(value[LeftX], belowLeft, value[LeftX], value[ChangeX]),
            EdgeShift);
        const __m512i r = _mm512_srli_epi32(
            _mm512_mask_add_epi32(value[RightX], belowRight, value[RightX], value[ChangeX]),
            EdgeShift);
        const __m512i a =
            _mm512_srli_epi32(_mm512_mask_add_epi32(value[LeftColour], belowLeft, value[LeftColour],
                                                    value[ChangeColour]),
                              EdgeShift);
        const __m512i b =
            _mm512_srli_epi32(_mm512_mask_add_epi32(value[RightColour], belowRight,
                                                    value[RightColour], value[ChangeColour]),
                              EdgeShift);
        // The table entry, ((w * 32) + cR - cL + 15) * 16, the lower end
        // colour and where the span starts.
        const __m512i slot = _mm512_sub_epi32(b, a);
        const __m512i entry = _mm512_slli_epi32(
            _mm512_add_epi32(_mm512_slli_epi32(_mm512_sub_epi32(r, l), 5), slot), NarrowEntryShift);
        const __m512i lower = _mm512_min_epi32(a, _mm512_sub_epi32(b, fifteen));
        // Only the rows of the triangle with pixels, moved together.
        const __mmask16 keep = _mm512_cmpgt_epi32_mask(r, l) & _mm512_cmple_epi32_mask(k, lastRow);
        _mm512_storeu_si512(Spans.place + kept,
                            _mm512_maskz_compress_epi32(keep, _mm512_add_epi32(offset, l)));
        _mm512_storeu_si512(Spans.lower + kept,
                            _mm512_maskz_compress_epi32(keep, _mm512_slli_epi32(lower, 4)));
        _mm512_storeu_si512(Spans.entry + kept, _mm512_maskz_compress_epi32(keep, entry));
        kept += __builtin_popcount(keep);
    }
    Spans.rows = kept;
}

// The second pass: the batch's spans, in order. A narrow span's store is
// masked to its own bytes: the table entry's bytes past the span's end have
// their top bit set.
TREFOIL_AVX512 void StoreBatch() {
    uint8_t* const surface = Segment;
    const __m128i inside = _mm_set1_epi8(-1);
    const int rows = Spans.rows;
    for (int i = 0; i < rows; ++i) {
        const uint32_t e = Spans.entry[i];
        if (e >= sizeof Narrow.above) {
            StoreWideSpan(surface, (uint64_t{e} << 32) | (Spans.lower[i] << 16) | Spans.place[i]);
            continue;
        }
        const __m128i above =
            _mm_load_si128(reinterpret_cast<const __m128i*>(&Narrow.above[0][0] + e));
        const __m128i colours = _mm_add_epi8(above, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                        &Broadcast.colour[0][0] + Spans.lower[i])));
        _mm_mask_storeu_epi8(surface + Spans.place[i], _mm_cmpgt_epi8_mask(above, inside), colours);
    }
    Spans.rows = 0;
}

TREFOIL_AVX512 void FillEights(const FillTriangle* triangles, int count) {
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
                StoreBatch();
                _mm256_zeroupper();  // what follows is not AVX code
                Roles t;
                TakeRoles(eight[j], t);
                FillByRows(t);
                continue;
            }
            if (Spans.rows + s.rows[j] > BatchRows) {
                StoreBatch();
            }
            QueueRows(s, j);
        }
    }
    StoreBatch();
    // Code that is not AVX code runs slowly while the upper halves of the
    // vector registers hold anything.
    _mm256_zeroupper();
    drawn.Note();
}

}  // namespace

void FillListAvx512(const FillTriangle* triangles, int count) {
    FillEights(triangles, count);
}

}  // namespace fill

#endif
