// trefoil-bench: what one frame of the demo costs, stage by stage, measured on
// the headless host against the cost of clearing and copying 64,000 bytes.
//
//   trefoil-bench                                   # every benchmark once
//   trefoil-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   trefoil-bench --benchmark_filter=Stage/Sort     # only the sorts
//   trefoil-bench --help
//   trefoil-bench --version
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "base/version.h"

namespace {

void PrintHelp() {
    std::printf(
        "trefoil-bench: what one frame costs, stage by stage, against the memory floor.\n"
        "\n"
        "Benchmarks (the headless host; no display needed):\n"
        "  Floor/memset+memcpy_64000      clear 64,000 bytes and copy them, nothing else\n"
        "  Frame/DrawFrame                one whole frame as the demo draws it, over 3770\n"
        "                                 consecutive frames\n"
        "  Frame/Literal                  the same frames, every stage in its literal form\n"
        "  Stage/RotateShape[/Literal]    the rotation of the 500 vertices (double precision\n"
        "                                 where exact / the extended type throughout)\n"
        "  Stage/Sort/SortDrawOrder       the counting sort of DrawOrder, from the previous\n"
        "                                 frame's order by this frame's depths\n"
        "  Stage/Sort/InsertionSort       the literal insertion sort on the same inputs\n"
        "  Stage/Sort/qsort               the C library's qsort on the same inputs\n"
        "  Stage/ClearDrawnRows           the clear of the rows the last frame drew\n"
        "  Stage/ClearScreen              the full clear\n"
        "  Stage/Draw2DFaces[/Literal]    projection and filling (fast / literal filler)\n"
        "  Stage/Flip64000                the copy of the frame to the screen\n"
        "  Fill/FastGouraudShade/Avx2     the fast filler with AVX2 on the triangles of 377\n"
        "                                 recorded frames, one frame's triangles per run\n"
        "                                 (skipped where the processor has no AVX2)\n"
        "  Fill/FastGouraudShade/Sse2     the same with SSE2\n"
        "  Fill/FastGouraudShade/Bytes    the same, spans stored byte by byte\n"
        "  Fill/GouraudShade              the literal filler on the same triangles\n"
        "  Terminal/Encode/...            the terminal host's downscale and encoding of each\n"
        "                                 frame at 160x50 and 320x100 cells, against drawing it\n"
        "  Present/CpuScaler/Animation/W/H  the window's CPU path showing a frame in a\n"
        "                                 WxH window, each redrawing what changed\n"
        "  Present/CpuScaler/Whole/W/H      the same, every frame redrawn whole\n"
        "Counters: PixelsWritten (pixel stores per frame, overdraw included),\n"
        "PixelsCovered (non-background pixels of the finished frame), WrittenPerSec\n"
        "(stores per second of the time measured), MovesPerSort (entries the insertion\n"
        "sort shifts per frame), Triangles (triangles filled per frame); for\n"
        "Terminal/Encode, BytesPerFrame, DrawUs, EncodeUs and EncodePerDraw.\n"
        "\n"
        "  --version                      print the version and exit\n"
        "Options (Google Benchmark's own):\n");
    benchmark::PrintDefaultHelp();
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("trefoil-bench %s\n", TREFOIL_VERSION);
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv, PrintHelp);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
