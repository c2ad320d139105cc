// The benchmarks: the floor, one whole frame as the demo draws it and as the
// literal procedures draw it, each stage of the frame in both forms, and the
// two triangle fillers on the scene's own triangles. Every benchmark that
// depends on the tube's orientation runs over the recorded window (see
// recorded_frames.h), so its time is an average over every orientation the
// animation shows.
//
// Benchmarks that must put a stage's inputs back before each run of it (the
// sorts, the clear of the drawn rows, Draw2DFaces and the fillers) time the
// stage alone with the steady clock and report that through manual time; the
// restoring is not in their times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "base/extended.h"
#include "base/screen.h"
#include "bench/recorded_frames.h"
#include "bench/recorded_triangles.h"
#include "display/frame_buffer.h"
#include "driver/demo.h"
#include "motion/depth_order.h"
#include "motion/rotate_shape.h"
#include "render/draw_faces.h"
#include "render/fast_gouraud.h"
#include "render/gouraud_shade.h"
#include "scene/scene_tables.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Pixel counters of the window: PutPixel stores per frame, covered pixels per
// frame, and stores per second of the time measured (wall clock).
void AddPixelCounters(benchmark::State& state, const WindowPixels& pixels, double measuredSeconds) {
    const double frames = static_cast<double>(state.iterations());
    state.counters["PixelsWritten"] = pixels.written;
    state.counters["PixelsCovered"] = pixels.covered;
    state.counters["WrittenPerSec"] = pixels.written * frames / measuredSeconds;
}

// The floor: the least any frame can cost, clearing 64,000 bytes and copying
// them to another 64,000 bytes, with nothing drawn in between. Both blocks are
// handed to the optimiser as escaped, so neither store can be dropped.
void Floor(benchmark::State& state) {
    uint8_t* frame = static_cast<uint8_t*>(std::malloc(ScreenBytes));
    uint8_t* screen = static_cast<uint8_t*>(std::malloc(ScreenBytes));
    benchmark::DoNotOptimize(frame);
    benchmark::DoNotOptimize(screen);
    for (auto _ : state) {
        std::memset(frame, 0, ScreenBytes);
        benchmark::ClobberMemory();  // the copy must not be turned into a second memset
        std::memcpy(screen, frame, ScreenBytes);
        benchmark::ClobberMemory();
    }
    std::free(screen);
    std::free(frame);
}

// The frame as it was first written, every stage in its literal form: the
// rotation in the extended type, the insertion sort, the full clear, the
// literal filler. The same bytes as DrawFrame, frame for frame.
void LiteralFrame() {
    RotateShapeIn<Extended>();
    InsertionSortDrawOrder();
    ClearScreen();
    Draw2DFacesWithLiteralFiller();
    Flip64000(HostScreen, Segment);
}

// Frames 0 to WindowFrames - 1 of the window, each exactly once per run.
template <void (*Frame)()>
void WholeFrame(benchmark::State& state) {
    const RecordedFrames& recorded = Recording();
    const WindowPixels& pixels = CountWindowPixels(recorded);
    RestoreWindowStart(recorded);
    ClearScreen();  // what the rows-drawn clear knows of the frame is from another benchmark
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        Frame();
    }
    const Clock::time_point end = Clock::now();
    if (!AtWindowEnd(recorded)) {
        state.SkipWithError("the frames drawn are not the recorded ones");
        return;
    }
    AddPixelCounters(state, pixels, Seconds(start, end));
}

template <void (*Rotate)()>
void StageRotateShape(benchmark::State& state) {
    const RecordedFrames& recorded = Recording();
    float xAngles[WindowFrames];
    float yAngles[WindowFrames];
    for (int k = 0; k < WindowFrames; ++k) {
        xAngles[k] = recorded.frames[k].xAngle;
        yAngles[k] = recorded.frames[k].yAngle;
    }
    int k = 0;
    for (auto _ : state) {
        XAngle = xAngles[k];
        YAngle = yAngles[k];
        Rotate();
        k = k + 1 == WindowFrames ? 0 : k + 1;
    }
}

// The C library's sort, with Compare as its comparator.
int CompareForQsort(const void* lhs, const void* rhs) {
    return Compare(static_cast<const int16_t*>(lhs), static_cast<const int16_t*>(rhs));
}

void SortWithQsort() {
    std::qsort(DrawOrder, Vertices, sizeof DrawOrder[0], CompareForQsort);
}

bool KeysNeverIncrease() {
    for (int i = 1; i < Vertices; ++i) {
        if (RotatedShape[DrawOrder[i - 1]].z < RotatedShape[DrawOrder[i]].z) {
            return false;
        }
    }
    return true;
}

// Each run: frame k's sort, from the order frame k-1 left, by frame k's depths.
template <void (*Sort)()>
void StageSort(benchmark::State& state) {
    const RecordedFrames& recorded = Recording();
    int k = 0;
    for (auto _ : state) {
        RestoreSortInput(recorded, k);
        const Clock::time_point start = Clock::now();
        Sort();
        const Clock::time_point end = Clock::now();
        state.SetIterationTime(Seconds(start, end));
        if (!KeysNeverIncrease()) {
            state.SkipWithError("the sort left DrawOrder out of order");
            return;
        }
        k = k + 1 == WindowFrames ? 0 : k + 1;
    }
    state.counters["MovesPerSort"] = recorded.sortMoves;
}

void StageClearScreen(benchmark::State& state) {
    Recording();
    for (auto _ : state) {
        ClearScreen();
        benchmark::ClobberMemory();
    }
}

// Each run: frame k's projection and filling, into a cleared frame, as in the
// frame itself.
// The drawn-rows clear after frame k was drawn with the fast filler.
void StageClearDrawnRows(benchmark::State& state) {
    const RecordedFrames& recorded = Recording();
    int k = 0;
    ClearScreen();
    for (auto _ : state) {
        RestoreDrawInput(recorded, k);
        ClearDrawnRows();
        Draw2DFaces();
        const Clock::time_point start = Clock::now();
        ClearDrawnRows();
        const Clock::time_point end = Clock::now();
        state.SetIterationTime(Seconds(start, end));
        k = k + 1 == WindowFrames ? 0 : k + 1;
    }
}

template <void (*Draw)()>
void StageDraw2DFaces(benchmark::State& state) {
    const RecordedFrames& recorded = Recording();
    const WindowPixels& pixels = CountWindowPixels(recorded);
    double drawing = 0;
    int k = 0;
    for (auto _ : state) {
        RestoreDrawInput(recorded, k);
        ClearScreen();
        const Clock::time_point start = Clock::now();
        Draw();
        const Clock::time_point end = Clock::now();
        state.SetIterationTime(Seconds(start, end));
        drawing += Seconds(start, end);
        k = k + 1 == WindowFrames ? 0 : k + 1;
    }
    AddPixelCounters(state, pixels, drawing);
}

// One sampled frame's triangles per run, filled by fillFrame into a cleared
// frame in drawing order, exactly as Draw2DFaces hands them over.
template <class FillFrame>
void FillSampledFrames(benchmark::State& state, FillFrame fillFrame) {
    const RecordedTriangles& recorded = TriangleRecording(Recording());
    const int frames = static_cast<int>(recorded.frames.size());
    int k = 0;
    for (auto _ : state) {
        ClearScreen();
        const std::vector<FillTriangle>& triangles = recorded.frames[k].triangles;
        const Clock::time_point start = Clock::now();
        fillFrame(triangles);
        const Clock::time_point end = Clock::now();
        benchmark::ClobberMemory();
        state.SetIterationTime(Seconds(start, end));
        k = k + 1 == frames ? 0 : k + 1;
    }
    state.counters["Triangles"] = recorded.trianglesPerFrame;
}

// A filler called once per triangle.
template <Filler Fill>
void FillRecordedTriangles(benchmark::State& state) {
    FillSampledFrames(state, [](const std::vector<FillTriangle>& triangles) {
        for (const FillTriangle& t : triangles) {
            Fill(t.corners, t.colours);
        }
    });
}

// The fast filler, called once per frame with the frame's list, filled the
// given way.
template <FillerPath Path>
void FillRecordedList(benchmark::State& state) {
    if (!FillerPathAvailable(Path)) {
        state.SkipWithError("this way of filling needs a processor this machine does not have");
        return;
    }
    FillSampledFrames(state, [](const std::vector<FillTriangle>& triangles) {
        FastGouraudShadeListWith(Path, triangles.data(), static_cast<int>(triangles.size()));
    });
}

void StageFlip64000(benchmark::State& state) {
    Recording();
    for (auto _ : state) {
        Flip64000(HostScreen, Segment);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(Floor)->Name("Floor/memset+memcpy_64000")->Unit(benchmark::kMicrosecond);
BENCHMARK(WholeFrame<DrawFrame>)
    ->Name("Frame/DrawFrame")
    ->Iterations(WindowFrames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(WholeFrame<LiteralFrame>)
    ->Name("Frame/Literal")
    ->Iterations(WindowFrames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(StageRotateShape<RotateShape>)->Name("Stage/RotateShape")->Unit(benchmark::kMicrosecond);
BENCHMARK(StageRotateShape<RotateShapeIn<Extended>>)
    ->Name("Stage/RotateShape/Literal")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(StageSort<SortDrawOrder>)
    ->Name("Stage/Sort/SortDrawOrder")
    ->UseManualTime()
    ->Iterations(4 * WindowFrames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(StageSort<InsertionSortDrawOrder>)
    ->Name("Stage/Sort/InsertionSort")
    ->UseManualTime()
    ->Iterations(4 * WindowFrames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(StageSort<SortWithQsort>)
    ->Name("Stage/Sort/qsort")
    ->UseManualTime()
    ->Iterations(4 * WindowFrames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(StageClearDrawnRows)
    ->Name("Stage/ClearDrawnRows")
    ->UseManualTime()
    ->Iterations(WindowFrames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(StageClearScreen)->Name("Stage/ClearScreen")->Unit(benchmark::kMicrosecond);
BENCHMARK(StageDraw2DFaces<Draw2DFaces>)
    ->Name("Stage/Draw2DFaces")
    ->UseManualTime()
    ->Iterations(WindowFrames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(StageDraw2DFaces<Draw2DFacesWithLiteralFiller>)
    ->Name("Stage/Draw2DFaces/Literal")
    ->UseManualTime()
    ->Iterations(WindowFrames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(StageFlip64000)->Name("Stage/Flip64000")->Unit(benchmark::kMicrosecond);
BENCHMARK(FillRecordedList<FillerPath::Avx512>)
    ->Name("Fill/FastGouraudShade/Avx512")
    ->UseManualTime()
    ->Iterations(4 * 377)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FillRecordedList<FillerPath::Avx2>)
    ->Name("Fill/FastGouraudShade/Avx2")
    ->UseManualTime()
    ->Iterations(4 * 377)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FillRecordedList<FillerPath::Sse2>)
    ->Name("Fill/FastGouraudShade/Sse2")
    ->UseManualTime()
    ->Iterations(4 * 377)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FillRecordedList<FillerPath::Bytes>)
    ->Name("Fill/FastGouraudShade/Bytes")
    ->UseManualTime()
    ->Iterations(4 * 377)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FillRecordedTriangles<GouraudShade>)
    ->Name("Fill/GouraudShade")
    ->UseManualTime()
    ->Iterations(4 * 377)
    ->Unit(benchmark::kMicrosecond);
