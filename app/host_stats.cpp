// trefoil --stats: a host table that counts the frames shown, and the report.
#include "app/host_stats.h"

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// One run's figures, shared by the two wrappers and the report; CountingFrames resets them.
struct Stats {
    const Host* host = nullptr;
    long frames = 0;
    bool graphics = false;
    Clock::time_point entered{};
    Clock::time_point left{};
    char description[512] = "";
};

Stats stats;
Host counting;

// Leaving graphics is noted before the call is forwarded, entering only after the host has agreed,
// so neither switch counts towards the time and a refused mode starts no clock.
bool SetVideoMode(uint8_t mode) {
    if (mode != 0x13 && stats.graphics) {
        std::snprintf(stats.description, sizeof stats.description, "%s", stats.host->describe());
        stats.left = Clock::now();
        stats.graphics = false;
    }
    bool entered = stats.host->setVideoMode(mode);
    if (mode == 0x13 && entered) {
        stats.graphics = true;
        stats.entered = Clock::now();
    }
    return entered;
}

void ScreenCopied() {
    ++stats.frames;
    stats.host->screenCopied();
}

}  // namespace

const Host& CountingFrames(const Host& host) {
    stats = Stats{};
    stats.host = &host;
    // The whole table is copied and two entries replaced, so all other calls go directly to the
    // host's own functions.
    counting = host;
    counting.setVideoMode = SetVideoMode;
    counting.screenCopied = ScreenCopied;
    return counting;
}

void PrintHostStats(std::FILE* out) {
    if (stats.graphics) {
        // Still in the graphics mode (the run ended some other way): up to now.
        std::snprintf(stats.description, sizeof stats.description, "%s", stats.host->describe());
        stats.left = Clock::now();
    }
    // If graphics were never entered, both times are still equal: 0 seconds, and the rate is set
    // to 0 instead of dividing. 300 frames in 5 s give 60.0.
    double seconds = std::chrono::duration<double>(stats.left - stats.entered).count();
    double rate = seconds > 0 ? stats.frames / seconds : 0.0;
    std::fprintf(out, "trefoil: %ld frames drawn in %.2f s, %.1f frames/s; %s\n", stats.frames,
                 seconds, rate, stats.description[0] != '\0' ? stats.description : "nothing shown");
}
