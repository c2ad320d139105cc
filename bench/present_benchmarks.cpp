// What showing one frame costs on the CPU path: the 320x200 frame through the
// palette into the 4:3 picture of a window of 960x720 (the window trefoil
// opens) and of 1920x1080 (fullscreen on a common display, a 1440x1080
// picture between black bars), by picture_scaler.h. The frame is one of the
// animation's, drawn by the demo's own code after start-up; the palette is the
// demo's. Compare with Frame/DrawFrame, the cost of drawing a frame, in the
// same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/recorded_frames.h"
#include "display/headless/headless_host.h"
#include "display/host.h"
#include "display/palette.h"
#include "display/picture_scaler.h"
#include "driver/demo.h"

namespace {

PictureScaler scaler;

// A frame of the animation on HostScreen, and the demo's palette.
PicturePalette DemoFrame() {
    const RecordedFrames& recorded = Recording();
    RestoreWindowStart(recorded);
    for (int k = 0; k < 100; ++k) {
        DrawFrame();
    }
    PicturePalette palette;
    const uint8_t* entries = HeadlessPalette();
    for (int i = 0; i < PaletteEntries; ++i) {
        PaletteSetEntry(palette, static_cast<uint8_t>(i), entries[3 * i], entries[3 * i + 1],
                        entries[3 * i + 2]);
    }
    return palette;
}

void ScaleIntoWindow(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const PicturePalette palette = DemoFrame();
    std::vector<uint32_t> window(static_cast<size_t>(width) * height);
    ScalerResize(scaler, width, height);
    ScalerClearBoxing(scaler, window.data(), width);
    for (auto _ : state) {
        ScalePicture(scaler, HostScreen, palette, window.data(), width);
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
    const PictureGeometry& g = scaler.geometry;
    state.counters["PicturePixels"] = static_cast<double>(g.width) * g.height;
    state.SetItemsProcessed(state.iterations() * g.width * g.height);
}

}  // namespace

BENCHMARK(ScaleIntoWindow)
    ->Name("Present/CpuScaler")
    ->Args({960, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
