// trefoil-capture-bench: what writing raw frames costs the capture tool, on a
// disk and on a tmpfs, against drawing the same frames without writing them;
// and png frames on a tmpfs, where compressing them is the cost.
//
//   trefoil-capture-bench                         # 5000 frames each way, once
//   trefoil-capture-bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//   trefoil-capture-bench --frames=500 --disk=/mnt/slow --tmpfs=/run/user/1000
//   trefoil-capture-bench --help
//
// Each capture is the tool's own RunCapture, frames into a fresh, empty
// folder, and is timed to its end, when every file is on the disk under its
// final name. The folder is removed afterwards, outside the time. At the end a
// summary gives the median rates and the tmpfs rate as a share of drawing.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "display/host.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "scene/scene_tables.h"
#include "tools/capture/capture_run.h"

namespace {

constexpr long TmpfsMagic = 0x01021994;

long frames = 5000;
std::string diskFolder = TREFOIL_BENCH_DISK_FOLDER;
std::string tmpfsFolder = "/dev/shm";

// Frames per second of every iteration, by benchmark, for the summary.
std::map<std::string, std::vector<double>> rates;

double CpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec * 1e-6;
}

std::string FilesystemName(const std::string& folder) {
    struct statfs info;
    if (statfs(folder.c_str(), &info) != 0) {
        return "?";
    }
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0xEF53:
            return "ext2/3/4";
        case 0x58465342:
            return "xfs";
        case 0x9123683E:
            return "btrfs";
        case 0x01021994:
            return "tmpfs";
        case 0x794C7630:
            return "overlay";
    }
    char hex[32];
    std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(info.f_type));
    return hex;
}

void RemoveFolder(const std::string& folder) {
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                unlinkat(dirfd(dir), entry->d_name, 0);
            }
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

// The time of a benchmark's runs so far, for its counters.
struct Totals {
    long runs = 0;
    double seconds = 0;
    double cpu = 0;
};

// Times one run and adds it to totals and to the summary's rates.
template <typename Work>
void TimeRun(benchmark::State& state, const char* name, Totals* totals, Work work) {
    double cpuBefore = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    bool done = work();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!done) {
        return;
    }
    state.SetIterationTime(seconds);
    rates[name].push_back(frames / seconds);
    ++totals->runs;
    totals->seconds += seconds;
    totals->cpu += CpuSeconds() - cpuBefore;
}

// Frames per second, and the CPU time of all the process's threads over the
// wall time.
void ReportTotals(benchmark::State& state, const Totals& totals) {
    if (totals.runs > 0) {
        state.counters["FramesPerSec"] = frames * totals.runs / totals.seconds;
        state.counters["CpuPerWall"] = totals.cpu / totals.seconds;
    }
}

// The demo's frames, drawn as the capture draws them, and not written.
void DrawOnly(benchmark::State& state) {
    Totals totals;
    for (auto _ : state) {
        TimeRun(state, "Capture/DrawOnly", &totals, [] {
            ResetSceneTables();
            HeadlessReset();
            if (!HostStart() || !Setup()) {
                return false;
            }
            for (long n = 0; n < frames; ++n) {
                DrawFrame();
            }
            HeadlessQueueKeys(" ");
            Shutdown();
            HostStop();
            return true;
        });
    }
    ReportTotals(state, totals);
}

void FolderCapture(benchmark::State& state, const char* name, CaptureFormat format,
                   const std::string& base) {
    FILE* quiet = std::fopen("/dev/null", "w");
    Totals totals;
    for (auto _ : state) {
        std::string folder = base + "/capture-bench-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr) {
            state.SkipWithError(("cannot make a folder in " + base).c_str());
            break;
        }
        CaptureOptions options;
        options.format = format;
        options.count = frames;
        options.output = folder;
        CaptureResult result;
        TimeRun(state, name, &totals, [&] {
            ProgressBar progress;
            progress.out = quiet;
            ProgressStart(&progress, frames, false);
            result = RunCapture(options, &progress);
            return result.end == CaptureEnd::Done;
        });
        RemoveFolder(folder);
        if (result.end != CaptureEnd::Done) {
            state.SkipWithError(result.error.c_str());
            break;
        }
    }
    ReportTotals(state, totals);
    std::fclose(quiet);
}

void RawToDisk(benchmark::State& state) {
    state.SetLabel(FilesystemName(diskFolder) + " at " + diskFolder);
    FolderCapture(state, "Capture/RawToDisk", CaptureFormat::Raw, diskFolder);
}

void ToTmpfs(benchmark::State& state, const char* name, CaptureFormat format) {
    struct statfs info;
    if (statfs(tmpfsFolder.c_str(), &info) != 0 || info.f_type != TmpfsMagic) {
        state.SkipWithError(
            (tmpfsFolder + " is not a tmpfs; name one with --tmpfs=FOLDER").c_str());
        for (auto _ : state) {
        }
        return;
    }
    state.SetLabel("tmpfs at " + tmpfsFolder);
    FolderCapture(state, name, format, tmpfsFolder);
}

void RawToTmpfs(benchmark::State& state) {
    ToTmpfs(state, "Capture/RawToTmpfs", CaptureFormat::Raw);
}

void PngToTmpfs(benchmark::State& state) {
    ToTmpfs(state, "Capture/PngToTmpfs", CaptureFormat::Png);
}

BENCHMARK(DrawOnly)->Name("Capture/DrawOnly")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RawToTmpfs)->Name("Capture/RawToTmpfs")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RawToDisk)->Name("Capture/RawToDisk")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PngToTmpfs)->Name("Capture/PngToTmpfs")->UseManualTime()->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintSummary() {
    auto median = [](const char* name) {
        auto it = rates.find(name);
        return it == rates.end() || it->second.empty() ? 0.0 : Median(it->second);
    };
    double draw = median("Capture/DrawOnly");
    double tmpfs = median("Capture/RawToTmpfs");
    double disk = median("Capture/RawToDisk");
    double png = median("Capture/PngToTmpfs");
    std::printf("\nRaw capture of %ld frames, medians of this run:\n", frames);
    std::printf("  drawing only      %8.0f frames/s\n", draw);
    if (tmpfs > 0) {
        std::printf("  into a tmpfs      %8.0f frames/s  %.2f of drawing only\n", tmpfs,
                    draw > 0 ? tmpfs / draw : 0.0);
    }
    if (disk > 0) {
        std::printf("  onto the disk     %8.0f frames/s  (%s)\n", disk,
                    FilesystemName(diskFolder).c_str());
    }
    if (png > 0) {
        std::printf("  png into a tmpfs  %8.0f frames/s\n", png);
    }
}

void PrintHelp() {
    std::printf(
        "trefoil-capture-bench: what writing frames costs trefoil-capture.\n"
        "\n"
        "Benchmarks (each draws or captures --frames frames per iteration):\n"
        "  Capture/DrawOnly    the frames drawn as a capture draws them, not written\n"
        "  Capture/RawToTmpfs  a raw capture into a fresh folder on a tmpfs\n"
        "  Capture/RawToDisk   the same on the disk that holds the build folder\n"
        "  Capture/PngToTmpfs  a png capture into a fresh folder on a tmpfs\n"
        "Captures are timed until every file is durable under its final name.\n"
        "Counters: FramesPerSec, CpuPerWall (CPU time of all threads over wall time).\n"
        "A summary of the medians and the tmpfs-to-drawing ratio ends the run.\n"
        "\n"
        "Options:\n"
        "  --frames=N       frames per iteration (default 5000)\n"
        "  --disk=FOLDER    where the disk capture goes (default: the build folder)\n"
        "  --tmpfs=FOLDER   where the tmpfs capture goes (default /dev/shm)\n"
        "Google Benchmark's own:\n");
    benchmark::PrintDefaultHelp();
}

// Takes this tool's own options out of argv; false on a bad value.
bool TakeOptions(int* argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--frames=", 0) == 0) {
            char* end = nullptr;
            frames = std::strtol(arg.c_str() + 9, &end, 10);
            if (*end != '\0' || frames < 1) {
                std::fprintf(stderr, "trefoil-capture-bench: --frames needs a whole number >= 1\n");
                return false;
            }
        } else if (arg.rfind("--disk=", 0) == 0) {
            diskFolder = arg.substr(7);
        } else if (arg.rfind("--tmpfs=", 0) == 0) {
            tmpfsFolder = arg.substr(8);
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv, PrintHelp);
    if (!TakeOptions(&argc, argv) || benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    PrintSummary();
    return 0;
}
