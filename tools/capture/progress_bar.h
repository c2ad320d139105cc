// progress_bar.h - progress of a long run on standard error: a bar on a
// terminal, plain lines otherwise.
//
//   ProgressBar bar;
//   ProgressStart(&bar, total, isatty(STDERR_FILENO) != 0);
//   for each frame drawn: ProgressUpdate(&bar, done);
//   ProgressFinish(&bar, done);
//
// Nothing is shown before the run has lasted a second, so quick runs stay
// silent. On a terminal the bar, with the time left, is then redrawn at most
// ten times a second and ends with a newline at the finish. Anywhere else (a
// log, a pipe) one line is written at once, then one each time another tenth
// of the run is done or ten seconds have passed since the last, whichever
// comes first, and a last line at the finish:
//
//   trefoil-capture: 3712/2147483648 frames (0 %), 3712.0 frames/s, about 6 d 16 h left
//   trefoil-capture: 5000/5000 frames in 2.3 s, 2173.9 frames/s
//
// The ...At forms take the time, for tests; out is where the text goes.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

using ProgressClock = std::chrono::steady_clock;

struct ProgressBar {
    bool terminal = false;
    bool shown = false;
    long total = 0;
    long tenthsLogged = 0;  // lines: tenths of the run done at the last line
    FILE* out = stderr;
    ProgressClock::time_point start;
    ProgressClock::time_point lastDrawn;
};

void ProgressStart(ProgressBar* bar, long total, bool terminal);
void ProgressUpdate(ProgressBar* bar, long done);
void ProgressFinish(ProgressBar* bar, long done);

void ProgressStartAt(ProgressBar* bar, long total, bool terminal, ProgressClock::time_point now);
void ProgressUpdateAt(ProgressBar* bar, long done, ProgressClock::time_point now);
void ProgressFinishAt(ProgressBar* bar, long done, ProgressClock::time_point now);

// The text of the bar: "[#####-----]  120/240 frames  55.3 frames/s  about 2.2 s left"
// (the time left once there is a rate, and not at the finish).
std::string ProgressLine(long done, long total, double seconds, bool finished);

// The text of a line, without the tool's name: "120/240 frames (50 %),
// 55.3 frames/s, about 2 s left", or at the finish "240/240 frames in 4.3 s,
// 55.3 frames/s".
std::string ProgressLogLine(long done, long total, double seconds, bool finished);

// "0.4 s", "45 s", "12 min 5 s", "3 h 20 min", "6 d 16 h".
std::string DurationText(double seconds);
