// capture_run.h - draws the demo's frames on the headless host and writes the
// chosen ones.
//
//   CaptureOptions options;                 // from ParseCaptureOptions
//   ProgressBar bar;
//   ProgressStart(&bar, LastCapturedFrame(options) + 1, false);
//   std::string error;
//   if (!RunCapture(options, &bar, &error)) { ... }   // error: one line
//
// The run is the demo's own: Setup, then DrawFrame once per frame, each frame
// taken from HostScreen after its copy, then the demo's Shutdown with a key
// queued for it to read. The scene tables and the host are reset first, so a
// process may capture more than once. Output files are written atomically; a
// failure leaves the files finished before it and nothing else.
#pragma once

#include <string>

#include "tools/capture/capture_options.h"
#include "tools/capture/progress_bar.h"

// File names inside the output folder of png and raw captures.
std::string CaptureFrameFileName(CaptureFormat format, int64_t frame);  // "frame-000012.png"
inline constexpr const char* RawPaletteFileName = "palette.raw";

bool RunCapture(const CaptureOptions& options, ProgressBar* progress, std::string* error);
