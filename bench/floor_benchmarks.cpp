// Floors of the frame's stages: the least each stage's work can cost on this
// machine, measured on the same recorded frames as the stages themselves.
//
//   Floor/Fill/MaskedStores   the finished spans of each sampled frame (where
//                             each goes and its bytes, worked out beforehand
//                             from the literal filler's pixels) stored with
//                             AVX-512 masked stores, 16 bytes at a time: what is
//                             left of the filler when nothing is set up. Each
//                             store's mask comes from its bytes (the top bit
//                             marks those past the span), as the filler's comes
//                             from its table, not from memory, which would be
//                             slower. The spans are read into the caches before
//                             they are timed. Skipped without AVX-512.
//   Floor/Fill/MergedStores   the same spans with SSE2: each 16 bytes read,
//                             merged and written back.
//   Floor/Rotate              500 vertices held as doubles, x, y and z apart,
//                             rotated by the two plane rotations and stored as
//                             16-bit integers in three arrays (not interleaved
//                             as Point3D), in whatever the compiler makes of the
//                             plain loop for the widest vectors the processor
//                             has.
//
//   Floor/Sort                every face's key read through DrawOrder, as any
//                             sort by depth must, and DrawOrder written once, on
//                             the sort's own inputs (frame k's depths, the order
//                             frame k-1 left).
//   Floor/ProjectAndQueue     every rotated vertex read once and its screen point
//                             written (no division), then each sampled frame's
//                             drawn triangles copied into a queue as 16-byte
//                             records in drawing order: what the projection and
//                             the queue move, without the arithmetic.
//
// The fill floors store in the order of drawing, into a cleared frame, as the
// filler does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/processor.h"
#include "base/screen.h"
#include "bench/recorded_frames.h"
#include "bench/recorded_triangles.h"
#include "display/frame_buffer.h"
#include "render/gouraud_shade.h"
#include "scene/scene_tables.h"

#if defined(__SSE2__) || defined(__x86_64__)
#include <immintrin.h>
#define TREFOIL_BENCH_SSE2 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Up to 16 bytes of one span, ready to store.
struct SpanPiece {
    alignas(16) uint8_t bytes[16];  // past the span, 0x80
    uint32_t at;                    // first byte in the frame
    uint32_t mask;                  // bit j: byte j belongs to the span
};

struct FrameSpans {
    std::vector<SpanPiece> pieces;  // in the order the filler stores them
};

// Each sampled frame's spans, found by filling each triangle alone with the
// literal filler into a cleared frame and reading back what it wrote row by
// row. Colours are never 0 in the scene, so a written byte is a nonzero one.
const std::vector<FrameSpans>& SpanRecording() {
    static const std::vector<FrameSpans> recorded = [] {
        const RecordedTriangles& triangles = TriangleRecording(Recording());
        std::vector<FrameSpans> frames;
        ClearScreen();
        for (const SampledFrame& frame : triangles.frames) {
            FrameSpans spans;
            for (const FillTriangle& t : frame.triangles) {
                GouraudShade(t.corners, t.colours);
                int top = ScreenHeight, bottom = -1, left = ScreenWidth, right = -1;
                for (const Point2D& c : t.corners) {
                    top = c.y < top ? c.y : top;
                    bottom = c.y > bottom ? c.y : bottom;
                    left = c.x < left ? c.x : left;
                    right = c.x > right ? c.x : right;
                }
                for (int y = top < 0 ? 0 : top; y <= bottom && y < ScreenHeight; ++y) {
                    uint8_t* row = Segment + y * ScreenWidth;
                    int x = left < 0 ? 0 : left;
                    const int end = right < ScreenWidth ? right + 1 : ScreenWidth;
                    while (x < end && row[x] == 0) {
                        ++x;
                    }
                    int stop = x;
                    while (stop < end && row[stop] != 0) {
                        ++stop;
                    }
                    for (int from = x; from < stop; from += 16) {
                        SpanPiece piece{};
                        const int n = stop - from < 16 ? stop - from : 16;
                        std::memset(piece.bytes, 0x80, sizeof piece.bytes);
                        std::memcpy(piece.bytes, row + from, static_cast<size_t>(n));
                        for (int j = 0; j < n; ++j) {
                            if (piece.bytes[j] >= 0x80) {
                                // The scene's colours are 1..126 (two ramps).
                                std::fprintf(stderr,
                                             "trefoil-bench: a span colour of 128 or more, "
                                             "which the masked floor cannot mark\n");
                                std::exit(1);
                            }
                        }
                        piece.at = static_cast<uint32_t>(y * ScreenWidth + from);
                        piece.mask = (1u << n) - 1;
                        spans.pieces.push_back(piece);
                    }
                    std::memset(row + x, 0, static_cast<size_t>(stop - x));
                }
            }
            frames.push_back(std::move(spans));
        }
        return frames;
    }();
    return recorded;
}

template <class Store>
void StoreSampledSpans(benchmark::State& state, Store store) {
    const std::vector<FrameSpans>& frames = SpanRecording();
    size_t pieces = 0;
    for (const FrameSpans& f : frames) {
        pieces += f.pieces.size();
    }
    const int count = static_cast<int>(frames.size());
    int k = 0;
    for (auto _ : state) {
        ClearScreen();
        const std::vector<SpanPiece>& spans = frames[k].pieces;
        // The filler reads a few kilobytes of triangles; the spans are many
        // times that, read once into the caches here.
        uint32_t touched = 0;
        for (const SpanPiece& piece : spans) {
            touched += piece.at;
        }
        benchmark::DoNotOptimize(touched);
        const Clock::time_point start = Clock::now();
        store(Segment, spans.data(), static_cast<int>(spans.size()));
        const Clock::time_point end = Clock::now();
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        k = k + 1 == count ? 0 : k + 1;
    }
    state.counters["Stores"] = static_cast<double>(pieces) / count;
}

#ifdef TREFOIL_AVX2_FORMS
TREFOIL_AVX512 void StoreMasked(uint8_t* frame, const SpanPiece* spans, int n) {
    for (int i = 0; i < n; ++i) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(spans[i].bytes));
        _mm_mask_storeu_epi8(frame + spans[i].at, _mm_cmpgt_epi8_mask(bytes, _mm_set1_epi8(-1)),
                             bytes);
    }
}
#endif

#ifdef TREFOIL_BENCH_SSE2
// The byte masks of 0..16 bytes.
struct ByteMasks {
    alignas(16) uint8_t of[17][16];
};
ByteMasks MakeByteMasks() {
    ByteMasks m{};
    for (int n = 0; n <= 16; ++n) {
        for (int j = 0; j < n; ++j) {
            m.of[n][j] = 0xFF;
        }
    }
    return m;
}
const ByteMasks Masks = MakeByteMasks();

void StoreMerged(uint8_t* frame, const SpanPiece* spans, int n) {
    for (int i = 0; i < n; ++i) {
        __m128i* p = reinterpret_cast<__m128i*>(frame + spans[i].at);
        const __m128i mask = _mm_load_si128(
            reinterpret_cast<const __m128i*>(Masks.of[__builtin_popcount(spans[i].mask)]));
        const __m128i row = _mm_loadu_si128(p);
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(spans[i].bytes));
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(mask, bytes), _mm_andnot_si128(mask, row)));
    }
}
#endif

void FloorFillMasked(benchmark::State& state) {
#ifdef TREFOIL_AVX2_FORMS
    if (ProcessorHasAvx512()) {
        StoreSampledSpans(state, StoreMasked);
        return;
    }
#endif
    state.SkipWithError("masked byte stores need AVX-512, which this machine does not have");
}

void FloorFillMerged(benchmark::State& state) {
#ifdef TREFOIL_BENCH_SSE2
    StoreSampledSpans(state, StoreMerged);
#else
    state.SkipWithError("the merged stores need SSE2");
#endif
}

// The rotation's floor: the model as doubles in three arrays, the results in
// three arrays of 16-bit integers.
struct ModelInDoubles {
    alignas(64) double x[MaxVertices];
    alignas(64) double y[MaxVertices];
    alignas(64) double z[MaxVertices];
};
ModelInDoubles Model;
alignas(64) int16_t OutX[MaxVertices];
alignas(64) int16_t OutY[MaxVertices];
alignas(64) int16_t OutZ[MaxVertices];

// The plain loop, which the compiler may vectorise as it likes: inlined into
// each of the forms below, it is compiled for that form's vectors.
__attribute__((always_inline)) inline void RotateSoABody(double sX, double cX, double sY,
                                                         double cY) {
    for (int i = 0; i < MaxVertices; ++i) {
        const double y = Model.y[i], z = Model.z[i], x = Model.x[i];
        OutY[i] = static_cast<int16_t>(static_cast<int32_t>(y * cX - z * sX));
        const double z1 = static_cast<int16_t>(static_cast<int32_t>(z * cX + y * sX));
        OutX[i] = static_cast<int16_t>(static_cast<int32_t>(x * cY - z1 * sY));
        OutZ[i] = static_cast<int16_t>(static_cast<int32_t>(z1 * cY + x * sY));
    }
}

void RotateSoA(double sX, double cX, double sY, double cY) {
    RotateSoABody(sX, cX, sY, cY);
}
#ifdef TREFOIL_AVX2_FORMS
TREFOIL_AVX2 void RotateSoAAvx2(double sX, double cX, double sY, double cY) {
    RotateSoABody(sX, cX, sY, cY);
}
TREFOIL_AVX512 void RotateSoAAvx512(double sX, double cX, double sY, double cY) {
    RotateSoABody(sX, cX, sY, cY);
}
#endif

void FloorRotate(benchmark::State& state) {
    const RecordedFrames& recorded = Recording();
    for (int i = 0; i < MaxVertices; ++i) {
        Model.x[i] = Shape[i].x;
        Model.y[i] = Shape[i].y;
        Model.z[i] = Shape[i].z;
    }
    void (*rotate)(double, double, double, double) = RotateSoA;
#ifdef TREFOIL_AVX2_FORMS
    if (ProcessorHasAvx512()) {
        rotate = RotateSoAAvx512;
    } else if (ProcessorHasAvx2()) {
        rotate = RotateSoAAvx2;
    }
#endif
    int k = 0;
    for (auto _ : state) {
        const double xa = recorded.frames[k].xAngle, ya = recorded.frames[k].yAngle;
        const double sX = static_cast<float>(std::sin(xa)), cX = static_cast<float>(std::cos(xa));
        const double sY = static_cast<float>(std::sin(ya)), cY = static_cast<float>(std::cos(ya));
        rotate(sX, cX, sY, cY);
        benchmark::DoNotOptimize(OutX);
        benchmark::DoNotOptimize(OutY);
        benchmark::DoNotOptimize(OutZ);
        benchmark::ClobberMemory();
        k = k + 1 == WindowFrames ? 0 : k + 1;
    }
}

void FloorSort(benchmark::State& state) {
    const RecordedFrames& recorded = Recording();
    static int16_t keys[MaxVertices];
    static int16_t previous[MaxVertices];
    int k = 0;
    for (auto _ : state) {
        RestoreSortInput(recorded, k);
        const Clock::time_point start = Clock::now();
        const int n = Vertices;
        for (int i = 0; i < n; ++i) {
            previous[i] = DrawOrder[i];
            keys[i] = RotatedShape[previous[i]].z;
        }
        benchmark::DoNotOptimize(keys);
        // Written once, here in reverse: the order does not matter to the floor.
        for (int i = 0; i < n; ++i) {
            DrawOrder[i] = previous[n - 1 - i];
        }
        benchmark::ClobberMemory();
        const Clock::time_point end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        k = k + 1 == WindowFrames ? 0 : k + 1;
    }
}

void FloorProjectAndQueue(benchmark::State& state) {
    const RecordedFrames& recorded = Recording();
    const RecordedTriangles& triangles = TriangleRecording(recorded);
    static FillTriangle queue[2 * MaxVertices];
    const int frames = static_cast<int>(triangles.frames.size());
    int k = 0;
    for (auto _ : state) {
        RestoreDrawInput(recorded, k * TriangleSampleStep);
        const std::vector<FillTriangle>& drawn = triangles.frames[k].triangles;
        const Clock::time_point start = Clock::now();
        const int n = Vertices;
        for (int i = 0; i < n; ++i) {
            Shape2D[i] = {static_cast<int16_t>(RotatedShape[i].x + 160),
                          static_cast<int16_t>(RotatedShape[i].y + 100)};
        }
        benchmark::ClobberMemory();
        std::memcpy(queue, drawn.data(), drawn.size() * sizeof(FillTriangle));
        benchmark::ClobberMemory();
        const Clock::time_point end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        k = k + 1 == frames ? 0 : k + 1;
    }
}

}  // namespace

BENCHMARK(FloorFillMasked)
    ->Name("Floor/Fill/MaskedStores")
    ->UseManualTime()
    ->Iterations(4 * 377)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FloorFillMerged)
    ->Name("Floor/Fill/MergedStores")
    ->UseManualTime()
    ->Iterations(4 * 377)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FloorRotate)->Name("Floor/Rotate")->Unit(benchmark::kMicrosecond);
BENCHMARK(FloorSort)
    ->Name("Floor/Sort")
    ->UseManualTime()
    ->Iterations(4 * WindowFrames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FloorProjectAndQueue)
    ->Name("Floor/ProjectAndQueue")
    ->UseManualTime()
    ->Iterations(4 * 377)
    ->Unit(benchmark::kMicrosecond);
