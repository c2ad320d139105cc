// Capture's progress on standard error: a bar on a terminal, lines in a log.
#include "tools/capture/progress_bar.h"

#include <cmath>

namespace {

constexpr int BarWidth = 30;
constexpr auto ShowAfter = std::chrono::seconds(1);
constexpr auto RedrawEvery = std::chrono::milliseconds(100);
constexpr auto LogAtLeastEvery = std::chrono::seconds(10);

double SecondsSince(ProgressClock::time_point start, ProgressClock::time_point now) {
    return std::chrono::duration<double>(now - start).count();
}

// Counts whole tenths, rounded down: 1234 of 5000 frames gives 2. Multiplying in long double keeps
// done * 10 from overflowing a long, and an empty run counts as complete.
long TenthsDone(long done, long total) {
    return total > 0 ? static_cast<long>(static_cast<long double>(done) * 10 / total) : 10;
}

// Writes the bar or a log line, then records what was shown and when; ProgressUpdateAt decides
// from shown, lastDrawn and tenthsLogged whether to call it again.
void Draw(ProgressBar* bar, long done, ProgressClock::time_point now, bool finished) {
    double seconds = SecondsSince(bar->start, now);
    if (bar->terminal) {
        std::string line = ProgressLine(done, bar->total, seconds, finished);
        // The carriage return goes back over the previous bar, and the escape sequence erases
        // whatever a longer earlier line left to the right.
        std::fprintf(bar->out, "\r%s\x1b[K", line.c_str());
    } else {
        std::string line = ProgressLogLine(done, bar->total, seconds, finished);
        std::fprintf(bar->out, "trefoil-capture: %s\n", line.c_str());
        bar->tenthsLogged = TenthsDone(done, bar->total);
    }
    // The bar has no newline, so a buffered stream could otherwise hold it back.
    std::fflush(bar->out);
    bar->shown = true;
    bar->lastDrawn = now;
}

}  // namespace

std::string DurationText(double seconds) {
    if (seconds < 10) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f s", seconds);
        return text;
    }
    // Rounding comes before the split into units, so 59.7 becomes 60 and reads "1 min 0 s", not
    // "60 s".
    long s = std::lround(seconds);
    struct Unit {
        long seconds;
        const char* name;
    };
    const Unit units[] = {{86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
    for (int i = 0; i < 3; ++i) {
        if (s >= units[i].seconds) {
            long big = s / units[i].seconds;
            // The remainder is cut to whole smaller units: 578524 s is 6 d with 60124 s over,
            // which gives 16 h and drops the last 2524 s.
            long small = s % units[i].seconds / units[i + 1].seconds;
            return std::to_string(big) + " " + units[i].name + " " + std::to_string(small) + " " +
                   units[i + 1].name;
        }
    }
    return std::to_string(s) + " s";
}

std::string ProgressLine(long done, long total, double seconds, bool finished) {
    // Rounded down, so the bar is full only once done reaches total. done must lie within
    // 0..total, as both lengths are cast to size_t below.
    long filled =
        total > 0 ? static_cast<long>(static_cast<long double>(done) * BarWidth / total) : BarWidth;
    std::string line = "[";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(BarWidth - filled), '-');
    char numbers[96];
    // The average since the start, not the recent speed. It stays 0 while no time has passed, and
    // the check on rate below then avoids dividing by it.
    double rate = seconds > 0 ? done / seconds : 0.0;
    std::snprintf(numbers, sizeof numbers, "]  %ld/%ld frames  %.1f frames/s", done, total, rate);
    line += numbers;
    if (!finished && rate > 0 && done < total) {
        line += "  about " + DurationText((total - done) / rate) + " left";
    }
    return line;
}

std::string ProgressLogLine(long done, long total, double seconds, bool finished) {
    double rate = seconds > 0 ? done / seconds : 0.0;
    char numbers[128];
    if (finished) {
        std::snprintf(numbers, sizeof numbers, "%ld/%ld frames in %s, %.1f frames/s", done, total,
                      DurationText(seconds).c_str(), rate);
        return numbers;
    }
    long percent =
        total > 0 ? static_cast<long>(static_cast<long double>(done) * 100 / total) : 100;
    std::snprintf(numbers, sizeof numbers, "%ld/%ld frames (%ld %%), %.1f frames/s", done, total,
                  percent, rate);
    std::string line = numbers;
    if (rate > 0 && done < total) {
        line += ", about " + DurationText((total - done) / rate) + " left";
    }
    return line;
}

void ProgressStartAt(ProgressBar* bar, long total, bool terminal, ProgressClock::time_point now) {
    // Kept across the reset, which would otherwise put back stderr, so a caller can choose out
    // before starting.
    FILE* out = bar->out;
    *bar = ProgressBar{};
    bar->out = out;
    bar->terminal = terminal;
    bar->total = total;
    bar->start = now;
}

void ProgressUpdateAt(ProgressBar* bar, long done, ProgressClock::time_point now) {
    if (!bar->shown) {
        if (now - bar->start >= ShowAfter) {
            Draw(bar, done, now, false);
        }
        return;
    }
    if (bar->terminal) {
        if (now - bar->lastDrawn >= RedrawEvery) {
            Draw(bar, done, now, false);
        }
        return;
    }
    // The finish has a line of its own.
    if (done < bar->total && (TenthsDone(done, bar->total) > bar->tenthsLogged ||
                              now - bar->lastDrawn >= LogAtLeastEvery)) {
        // Draw moves tenthsLogged to the current tenth, so a jump from 2 to 5 tenths writes one
        // line, not three.
        Draw(bar, done, now, false);
    }
}

void ProgressFinishAt(ProgressBar* bar, long done, ProgressClock::time_point now) {
    if (!bar->shown) {
        return;
    }
    // Drawn whatever the time since the last one, so the final count is shown.
    Draw(bar, done, now, true);
    if (bar->terminal) {
        std::fputc('\n', bar->out);
    }
}

void ProgressStart(ProgressBar* bar, long total, bool terminal) {
    ProgressStartAt(bar, total, terminal, ProgressClock::now());
}

void ProgressUpdate(ProgressBar* bar, long done) {
    ProgressUpdateAt(bar, done, ProgressClock::now());
}

void ProgressFinish(ProgressBar* bar, long done) {
    ProgressFinishAt(bar, done, ProgressClock::now());
}
