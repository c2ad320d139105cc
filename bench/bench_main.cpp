// trefoil-bench: what one frame of the demo costs, stage by stage, measured on
// the headless host against the cost of clearing and copying 64,000 bytes.
//
//   trefoil-bench                                   # every benchmark once
//   trefoil-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   trefoil-bench --benchmark_filter=Stage/Sort     # only the two sorts
//   trefoil-bench --help
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void PrintHelp() {
    std::printf(
        "trefoil-bench: what one frame costs, stage by stage, against the memory floor.\n"
        "\n"
        "Benchmarks (the headless host; no display needed):\n"
        "  Floor/memset+memcpy_64000  clear 64,000 bytes and copy them, nothing else\n"
        "  Frame/DrawFrame            one whole frame, over 3770 consecutive frames\n"
        "  Stage/RotateShape          the rotation of the 500 vertices\n"
        "  Stage/Sort/SortDrawOrder   the stable sort of DrawOrder, from the previous\n"
        "                             frame's order by this frame's depths\n"
        "  Stage/Sort/qsort           the C library's qsort on the same inputs\n"
        "  Stage/ClearScreen          the frame to colour 0\n"
        "  Stage/Draw2DFaces          projection and filling\n"
        "  Stage/Flip64000            the copy of the frame to the screen\n"
        "  Present/CpuScaler/Animation/W/H  the window's CPU path showing a frame in a\n"
        "                             WxH window, each redrawing what changed\n"
        "  Present/CpuScaler/Whole/W/H      the same, every frame redrawn whole\n"
        "Counters: PixelsWritten (PutPixel stores per frame, overdraw included),\n"
        "PixelsCovered (non-background pixels of the finished frame), WrittenPerSec\n"
        "(stores per second of the time measured), MovesPerSort (entries the stable\n"
        "sort shifts per frame).\n"
        "\n"
        "Options (Google Benchmark's own):\n");
    benchmark::PrintDefaultHelp();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv, PrintHelp);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
