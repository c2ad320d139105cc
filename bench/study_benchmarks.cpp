// study_benchmarks.cpp - what study mode's seek costs: to a frame with no checkpoint known (the
// first seek of a run), to one whose checkpoint is known, and the study frame against DrawFrame.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/recorded_frames.h"
#include "driver/demo.h"
#include "study/frame_seek.h"
#include "study/overlay/frame_view.h"
#include "study/overlay/overlay.h"
#include "study/read_frame_view.h"
#include "study/study_frame.h"

namespace {

// Frames spread over 0..10^6 - 1, the last one included, which is the
// farthest a seek from nothing has to add the angles up to.
int64_t Sought(int64_t k) {
    return k % 8 == 0 ? 999'999 : (k * 7'919'993) % 1'000'000;
}

void SeekFromNothing(benchmark::State& state) {
    Recording();  // start-up, once
    int64_t k = 0;
    int64_t replayed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ForgetCheckpoints();
        state.ResumeTiming();
        SeekFrame(Sought(k++));
        replayed += LastSeekReplayedFrames();
    }
    state.counters["FramesReplayed"] =
        benchmark::Counter(static_cast<double>(replayed) / static_cast<double>(state.iterations()));
}

// The farthest frame below 10^6 from nothing: its angles added up from frame
// 0, its checkpoint's order found, 999 frames replayed.
void SeekFarthestFromNothing(benchmark::State& state) {
    Recording();  // start-up, once
    for (auto _ : state) {
        state.PauseTiming();
        ForgetCheckpoints();
        state.ResumeTiming();
        SeekFrame(999'999);
    }
}

// Every checkpoint's angles known (as after the first seek far out), but no
// order checkpoint: each seek finds its order from the frames before it.
void SeekKnownAngles(benchmark::State& state) {
    Recording();  // start-up, once
    ForgetCheckpoints();
    SeekFrame(999'999);
    int64_t k = 1;
    for (auto _ : state) {
        state.PauseTiming();
        ForgetCheckpoints();
        SeekFrame(999'999);  // the angles again, the order at 999,000
        state.ResumeTiming();
        SeekFrame(Sought(k++));
    }
}

void SeekKnownCheckpoint(benchmark::State& state) {
    Recording();  // start-up, once
    ForgetCheckpoints();
    SeekFrame(999'999);
    for (auto _ : state) {
        SeekFrame(999'999);
    }
}

void StudyFrame(benchmark::State& state) {
    Recording();  // start-up, once
    ForgetCheckpoints();
    SeekFrame(0);
    int64_t n = 0;
    for (auto _ : state) {
        DrawStudyFrame(n++);
    }
}

void ReadView(benchmark::State& state) {
    Recording();  // start-up, once
    SeekFrame(20000);
    DrawFrame();
    for (auto _ : state) {
        ReadFrameView(20000, 0, 0, &StudyView);
    }
}

// Every overlay and the heads-up line over a 960x720 window's picture, as
// the window's CPU path paints them each frame while they are on.
void PaintWindow(benchmark::State& state) {
    Recording();
    SeekFrame(20000);
    DrawStudyFrame(20000);
    static uint32_t pixels[960 * 720];
    const StudyLook look{(1u << StudyOverlayCount) - 1, true, false, nullptr};
    for (auto _ : state) {
        PaintStudy({reinterpret_cast<uint8_t*>(pixels),
                    960,
                    720,
                    960 * 4,
                    PixelFormat::Xrgb8888,
                    {0, 0, 960, 720}},
                   StudyView, look);
        benchmark::DoNotOptimize(pixels);
    }
}

}  // namespace

BENCHMARK(PaintWindow)->Name("Study/PaintAllOverlays/960x720")->Unit(benchmark::kMicrosecond);
BENCHMARK(SeekFromNothing)->Name("Study/SeekFromNothing")->Unit(benchmark::kMillisecond);
BENCHMARK(SeekFarthestFromNothing)
    ->Name("Study/SeekFromNothing/999999")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SeekKnownAngles)->Name("Study/SeekKnownAngles")->Unit(benchmark::kMillisecond);
BENCHMARK(SeekKnownCheckpoint)->Name("Study/SeekKnownCheckpoint")->Unit(benchmark::kMillisecond);
BENCHMARK(StudyFrame)->Name("Study/DrawStudyFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadView)->Name("Study/ReadFrameView")->Unit(benchmark::kMicrosecond);
