// What showing one frame costs on the CPU path: the 320x200 frame through the
// palette into the 4:3 picture of a window of 960x720 (the window trefoil
// opens) and of 1920x1080 (fullscreen on a common display, a 1440x1080
// picture between black bars), by picture_scaler.h.
//
// Present/CpuScaler/Animation: consecutive frames of the animation, as the
// window shows them: each redraws what changed since the one before.
// Present/CpuScaler/Whole: every frame redrawn whole, as after a resize.
//
// The frames are the animation's, drawn by the demo's own code after start-up,
// with the demo's palette. Compare with Frame/DrawFrame, the cost of drawing
// a frame, in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/screen.h"
#include "bench/recorded_frames.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "picture/palette.h"
#include "picture/pixel_scaler.h"

namespace {

constexpr int AnimationFrames = 240;

struct Animation {
    std::vector<uint8_t> frames;  // AnimationFrames of ScreenBytes, consecutive
    PicturePalette palette;
};

const Animation& DemoAnimation() {
    static Animation animation = [] {
        Animation a;
        RestoreWindowStart(Recording());
        a.frames.resize(static_cast<size_t>(AnimationFrames) * ScreenBytes);
        for (int k = 0; k < AnimationFrames; ++k) {
            DrawFrame();
            std::memcpy(&a.frames[static_cast<size_t>(k) * ScreenBytes], HostScreen, ScreenBytes);
        }
        const uint8_t* entries = HeadlessPalette();
        for (int i = 0; i < PaletteEntries; ++i) {
            PaletteSetEntry(a.palette, static_cast<uint8_t>(i), entries[3 * i], entries[3 * i + 1],
                            entries[3 * i + 2]);
        }
        return a;
    }();
    return animation;
}

PictureScaler scaler;

template <bool whole>
void ScaleIntoWindow(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Animation& animation = DemoAnimation();
    std::vector<uint32_t> window(static_cast<size_t>(width) * height);
    ScalerResize(scaler, width, height);
    ScalerRedrawAll(scaler);
    ScalerClearBoxing(scaler, window.data(), width);
    double drawn = 0;
    int k = 0;
    for (auto _ : state) {
        if (whole) {
            ScalerRedrawAll(scaler);
        }
        PictureRect r =
            ScalePicture(scaler, &animation.frames[static_cast<size_t>(k) * ScreenBytes],
                         animation.palette, window.data(), width);
        drawn += static_cast<double>(r.width) * r.height;
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
        k = k + 1 < AnimationFrames ? k + 1 : 0;
    }
    const PictureGeometry& g = scaler.geometry;
    state.counters["PicturePixels"] = static_cast<double>(g.width) * g.height;
    state.counters["SentPixels"] = drawn / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(ScaleIntoWindow<false>)
    ->Name("Present/CpuScaler/Animation")
    ->Args({960, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ScaleIntoWindow<true>)
    ->Name("Present/CpuScaler/Whole")
    ->Args({960, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
