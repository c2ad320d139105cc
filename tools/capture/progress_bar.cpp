#include "tools/capture/progress_bar.h"

#include <cstdio>

namespace {

constexpr int BarWidth = 30;
constexpr auto ShowAfter = std::chrono::seconds(1);
constexpr auto RedrawEvery = std::chrono::milliseconds(100);

double SecondsSince(std::chrono::steady_clock::time_point start,
                    std::chrono::steady_clock::time_point now) {
    return std::chrono::duration<double>(now - start).count();
}

void Draw(ProgressBar* bar, long done, std::chrono::steady_clock::time_point now) {
    std::string line = ProgressLine(done, bar->total, SecondsSince(bar->start, now));
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    bar->shown = true;
    bar->lastDrawn = now;
}

}  // namespace

std::string ProgressLine(long done, long total, double seconds) {
    long filled = total > 0 ? done * BarWidth / total : BarWidth;
    std::string line = "[";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(BarWidth - filled), '-');
    char numbers[96];
    double rate = seconds > 0 ? done / seconds : 0.0;
    std::snprintf(numbers, sizeof numbers, "]  %ld/%ld frames  %.1f frames/s", done, total, rate);
    return line + numbers;
}

void ProgressStart(ProgressBar* bar, long total, bool terminal) {
    *bar = ProgressBar{};
    bar->terminal = terminal;
    bar->total = total;
    bar->start = std::chrono::steady_clock::now();
}

void ProgressUpdate(ProgressBar* bar, long done) {
    if (!bar->terminal) {
        return;
    }
    auto now = std::chrono::steady_clock::now();
    if (!bar->shown ? now - bar->start < ShowAfter : now - bar->lastDrawn < RedrawEvery) {
        return;
    }
    Draw(bar, done, now);
}

void ProgressFinish(ProgressBar* bar, long done) {
    if (!bar->shown) {
        return;
    }
    Draw(bar, done, std::chrono::steady_clock::now());
    std::fputc('\n', stderr);
}
