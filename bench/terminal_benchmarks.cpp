// The terminal host's cost per frame: the picture downscaled to the cells and
// encoded as the bytes the terminal is sent, at two terminal sizes, in both
// colour modes, drawn whole (after a resize) or as the changes since the
// frame before. Every run draws the frames of the recorded window one after
// another, as the demo does, and times the drawing of each frame and its
// encoding separately, so the two are compared in the same run.
//
// Counters: BytesPerFrame (what the terminal is sent per frame, the mean over
// the window); DrawUs, DownscaleUs and EncodeUs (the mean time of drawing a
// frame, of downscaling it to the cells' pixels, and of encoding those as
// bytes); EncodePerDraw (encoding over drawing) and PicturePerDraw
// (downscaling and encoding together over drawing). The time reported is that
// of downscaling and encoding together.
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/screen.h"
#include "bench/recorded_frames.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "hosts/terminal/cell_encoder.h"
#include "hosts/terminal/cell_layout.h"
#include "hosts/terminal/sixel_encoder.h"
#include "picture/palette.h"
#include "picture/picture_downscale.h"

namespace {

using Clock = std::chrono::steady_clock;

DownscalePlan plan;
CellEncoder encoder;
SixelEncoder sixel;
char sixelOutput[SixelMaxBytes];
uint32_t pixels[DownscaleMaxWidth * DownscaleMaxHeight];
char output[EncodedFrameMaxBytes];

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The palette the demo loaded, as the terminal host keeps it.
PicturePalette DemoPalette() {
    PicturePalette palette;
    PaletteSetAll(palette, HeadlessPalette());
    return palette;
}

// args: columns, rows, 1 for 24-bit colour, 1 for a whole redraw every frame.
void EncodeFrames(benchmark::State& state) {
    const RecordedFrames& recorded = Recording();
    const PicturePalette palette = DemoPalette();
    const int columns = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    const ColourMode mode = state.range(2) != 0 ? ColourMode::TrueColour : ColourMode::Palette256;
    const bool whole = state.range(3) != 0;
    const CellLayout layout = FitCells(columns, rows);
    PlanDownscale(plan, layout.width, 2 * layout.height);
    EncoderStart(encoder, mode, layout);

    // The frame before the first one timed, so that every frame timed is a
    // change from the one before.
    RestoreWindowStart(recorded);
    DrawFrame();
    DownscaleFrame(HostScreen, palette, plan, pixels);
    EncodeFrame(encoder, pixels, output);

    double drawing = 0;
    double downscaling = 0;
    double encoding = 0;
    double bytes = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        DrawFrame();
        const Clock::time_point drawn = Clock::now();
        if (whole) {
            EncoderRedraw(encoder);
        }
        DownscaleFrame(HostScreen, palette, plan, pixels);
        benchmark::DoNotOptimize(pixels);
        const Clock::time_point downscaled = Clock::now();
        const size_t count = EncodeFrame(encoder, pixels, output);
        benchmark::DoNotOptimize(output);
        const Clock::time_point encoded = Clock::now();
        state.SetIterationTime(Seconds(drawn, encoded));
        drawing += Seconds(start, drawn);
        downscaling += Seconds(drawn, downscaled);
        encoding += Seconds(downscaled, encoded);
        bytes += static_cast<double>(count);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["BytesPerFrame"] = bytes / frames;
    state.counters["DrawUs"] = drawing / frames * 1e6;
    state.counters["DownscaleUs"] = downscaling / frames * 1e6;
    state.counters["EncodeUs"] = encoding / frames * 1e6;
    state.counters["EncodePerDraw"] = encoding / drawing;
    state.counters["PicturePerDraw"] = (downscaling + encoding) / drawing;
    state.SetLabel(std::to_string(layout.width) + "x" + std::to_string(layout.height) + " cells");
}

// args: scale.
void EncodeSixels(benchmark::State& state) {
    const RecordedFrames& recorded = Recording();
    const PicturePalette palette = DemoPalette();
    const int scale = static_cast<int>(state.range(0));
    SixelStart(sixel, scale, true);
    RestoreWindowStart(recorded);
    DrawFrame();
    EncodeSixel(sixel, HostScreen, palette, sixelOutput);  // the registers defined
    double drawing = 0;
    double encoding = 0;
    double bytes = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        DrawFrame();
        const Clock::time_point drawn = Clock::now();
        const size_t count = EncodeSixel(sixel, HostScreen, palette, sixelOutput);
        benchmark::DoNotOptimize(sixelOutput);
        const Clock::time_point encoded = Clock::now();
        state.SetIterationTime(Seconds(drawn, encoded));
        drawing += Seconds(start, drawn);
        encoding += Seconds(drawn, encoded);
        bytes += static_cast<double>(count);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["BytesPerFrame"] = bytes / frames;
    state.counters["EncodeUs"] = encoding / frames * 1e6;
    state.counters["EncodePerDraw"] = encoding / drawing;
    state.SetLabel(std::to_string(SixelWidth(scale)) + "x" + std::to_string(SixelHeight(scale)));
}

}  // namespace

BENCHMARK(EncodeFrames)
    ->Name("Terminal/Encode")
    ->ArgNames({"cols", "rows", "truecolor", "whole"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int truecolor : {1, 0}) {
            for (int whole : {0, 1}) {
                b->Args({160, 50, truecolor, whole});
                b->Args({320, 100, truecolor, whole});
            }
        }
    })
    ->UseManualTime()
    ->Iterations(WindowFrames - 1)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(EncodeSixels)
    ->Name("Terminal/Sixel")
    ->ArgNames({"scale"})
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Iterations(WindowFrames - 1)
    ->Unit(benchmark::kMicrosecond);
