// progress_bar.h - a one-line progress bar on standard error.
//
//   ProgressBar bar;
//   ProgressStart(&bar, total, isatty(STDERR_FILENO) != 0);
//   for each frame drawn: ProgressUpdate(&bar, done);
//   ProgressFinish(&bar);
//
// Nothing is printed unless standard error is a terminal, and nothing before
// the run has lasted a second, so quick runs stay silent. Once shown, the line
// is redrawn at most ten times a second and ends with a newline at the finish.
#pragma once

#include <chrono>
#include <string>

struct ProgressBar {
    bool terminal = false;
    bool shown = false;
    long total = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDrawn;
};

void ProgressStart(ProgressBar* bar, long total, bool terminal);
void ProgressUpdate(ProgressBar* bar, long done);
void ProgressFinish(ProgressBar* bar, long done);

// The text of the bar: "[#####-----]  120/240 frames  55.3 frames/s".
std::string ProgressLine(long done, long total, double seconds);
