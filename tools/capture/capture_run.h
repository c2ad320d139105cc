// capture_run.h - draws the demo's frames on the headless host and writes the
// chosen ones.
//
//   CaptureOptions options;                 // from ParseCaptureOptions
//   ProgressBar bar;
//   ProgressStart(&bar, LastCapturedFrame(options) + 1, false);
//   CaptureResult result = RunCapture(options, &bar);
//   switch (result.end) { ... }             // result.error: one line
//
// The run is the demo's own: Setup, then DrawFrame once per frame, each frame
// taken from HostScreen after its copy, then the demo's Shutdown with a key
// queued for it to read. The scene tables and the host are reset first, so a
// process may capture more than once. Where the frames go follows
// output_target.h; files are written as durable_folder.h says, with the stop
// signals held back meanwhile (stop_signals.h). A failed or interrupted run
// keeps the files it finished, which are always the chosen frames before the
// first one not written, and leaves no temporary. A folder of files is
// encoded and written by a few threads side by side (see capture_run.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "tools/capture/capture_options.h"
#include "tools/capture/progress_bar.h"

enum class CaptureEnd {
    Done,
    Failed,        // error says why
    Interrupted,   // by signal, whose default action the caller should now take
    OutputClosed,  // a pipe (standard output, a FIFO) whose reader has gone: not a failure
};

struct CaptureResult {
    CaptureEnd end = CaptureEnd::Done;
    int signal = 0;
    std::string error;
};

// File names inside the output folder of png and raw captures.
std::string CaptureFrameFileName(CaptureFormat format, int64_t frame);  // "frame-000012.png"
inline constexpr const char* RawPaletteFileName = "palette.raw";

CaptureResult RunCapture(const CaptureOptions& options, ProgressBar* progress);
