// trefoil-bench: what one frame of the demo costs, stage by stage, measured on
// the headless host against the cost of clearing and copying 64,000 bytes.
//
//   trefoil-bench                                   # every benchmark once
//   trefoil-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   trefoil-bench --benchmark_filter=Stage/Sort     # only the sorts
//   trefoil-bench --vector-forms=avx2               # as on a processor without AVX-512
//   trefoil-bench --help
//   trefoil-bench --version
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "base/processor.h"
#include "base/version.h"

namespace {

// Runs the registered benchmarks through Google Benchmark, after taking out of the command line
// the options the library does not know. The main function first walks the arguments, acting on
// its own ones and closing the gaps they leave, then hands the shortened list to the library,
// which consumes its own flags. Whatever is still left is an error. The help text is passed to the
// library as a callback, so it is printed only when the library meets its help flag. The vector
// limit is process-wide state and is set before any benchmark runs.
void PrintHelp() {
    std::printf(
        "trefoil-bench: what one frame costs, stage by stage, against the memory floor.\n"
        "\n"
        "Benchmarks (the headless host; no display needed):\n"
        "  Floor/memset+memcpy_64000      clear 64,000 bytes and copy them, nothing else\n"
        "  Floor/Fill/MaskedStores        the fill's floor: each sampled frame's finished spans\n"
        "                                 stored with AVX-512 masked stores, nothing set up\n"
        "                                 (skipped without AVX-512)\n"
        "  Floor/Fill/MergedStores        the same spans, each 16 bytes read, merged, written\n"
        "  Floor/Rotate                   the rotation's floor: the plain loop over the model\n"
        "                                 as doubles in x, y and z arrays\n"
        "  Floor/Sort                     the sort's floor: every key read through DrawOrder,\n"
        "                                 DrawOrder written once\n"
        "  Floor/ProjectAndQueue          every vertex read and its screen point written,\n"
        "                                 the drawn triangles copied into a queue\n"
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
        "  Fill/FastGouraudShade/Avx512   the fast filler with AVX-512 on the triangles of\n"
        "                                 377 recorded frames, one frame's triangles per run\n"
        "                                 (skipped where the processor has no AVX-512)\n"
        "  Fill/FastGouraudShade/Avx2     the same with AVX2 (skipped without AVX2)\n"
        "  Fill/FastGouraudShade/Sse2     the same with SSE2\n"
        "  Fill/FastGouraudShade/Bytes    the same, spans stored byte by byte\n"
        "  Fill/GouraudShade              the literal filler on the same triangles\n"
        "  Terminal/Encode/...            the terminal host's downscale and encoding of each\n"
        "                                 frame at 160x50 and 320x100 cells, against drawing it\n"
        "  Terminal/Picture/...           how close the cells' picture is to the frame, and\n"
        "                                 its bytes, beside pictures of the frame's colours only\n"
        "  Present/CpuScaler/Animation/W/H  the window's CPU path showing a frame in a\n"
        "                                 WxH window, each redrawing what changed\n"
        "  Present/CpuScaler/Whole/W/H      the same, every frame redrawn whole\n"
        "Counters: PixelsWritten (pixel stores per frame, overdraw included),\n"
        "PixelsCovered (non-background pixels of the finished frame), WrittenPerSec\n"
        "(stores per second of the time measured), MovesPerSort (entries the insertion\n"
        "sort shifts per frame), Triangles (triangles filled per frame), Stores (span\n"
        "stores per frame of the fill floors); for\n"
        "Terminal/Encode, BytesPerFrame, DrawUs, EncodeUs and EncodePerDraw; for\n"
        "Terminal/Picture, MeanError, RmsError, WorstError, DeltaE, Foreign, Ssim,\n"
        "Bytes24 and Bytes256.\n"
        "\n"
        "  --vector-forms=FORMS           the widest vector forms the stages may take:\n"
        "                                 all (the default), avx2 (as without AVX-512) or\n"
        "                                 baseline (as without AVX2 either)\n"
        "  --version                      print the version and exit\n"
        "Options (Google Benchmark's own):\n");
    // The text above ends with the heading for the library's options, so this list has to come
    // directly after it.
    benchmark::PrintDefaultHelp();
}

}  // namespace

int main(int argc, char** argv) {
    // Next free slot in argv; it starts at 1 to keep the program name. It never passes i, so
    // compacting in place overwrites only arguments already read.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        // Acted on as soon as it is reached, so arguments after it are not checked. It also wins
        // over an earlier --help, which is not looked at until the library's initialization.
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("trefoil-bench %s\n", TREFOIL_VERSION);
            return 0;
        }
        const char* const forms = "--vector-forms=";
        // Compares only the 15 characters of the prefix, equals sign included. "--vector-forms
        // avx2", written with a blank, does not match; both words are kept and later reported as
        // unrecognized.
        if (std::strncmp(argv[i], forms, std::strlen(forms)) == 0) {
            const char* const value = argv[i] + std::strlen(forms);
            if (std::strcmp(value, "all") == 0) {
                // Restores the default, which matters when an earlier argument narrowed the forms:
                // with the option repeated, the last one holds.
                LimitVectorForms(VectorForms::All);
            } else if (std::strcmp(value, "avx2") == 0) {
                // This is only an upper bound: on a processor without AVX2, ProcessorHasAvx2()
                // stays false.
                LimitVectorForms(VectorForms::Avx2);
            } else if (std::strcmp(value, "baseline") == 0) {
                LimitVectorForms(VectorForms::Baseline);
            } else {
                // An empty value ends up here too, as do other spellings such as "AVX2", because
                // the comparison is case-sensitive.
                std::fprintf(
                    stderr, "trefoil-bench: --vector-forms takes all, avx2 or baseline, not '%s'\n",
                    value);
                return 2;
            }
            // Skips the copy below, so that the library never sees this option and cannot reject
            // it.
            continue;
        }
        // With the arguments --vector-forms=avx2 --benchmark_filter=Stage/Sort, the filter moves
        // from argv[2] to argv[1] and kept ends at 2.
        argv[kept++] = argv[i];
    }
    argc = kept;
    // Restores the null pointer that ends argv by convention, now at the shortened length.
    argv[argc] = nullptr;
    // Removes the flags it recognizes and lowers argc to match, which is why it must come before
    // the check for leftovers.
    benchmark::Initialize(&argc, argv, PrintHelp);
    // Names each leftover argument on stderr. A mistyped option thus ends the run with status 1
    // before anything is measured, while a bad --vector-forms value gives 2.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
