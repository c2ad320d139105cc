// capture_options.h - the command line of trefoil-capture, turned into options.
//
//   CaptureOptions options;
//   std::string error;
//   if (!ParseCaptureOptions(argc, argv, &options, &error)) {
//       // error is one line naming the problem; exit status 2
//   } else if (options.help) {
//       std::fputs(CaptureHelpText(), stdout);
//   }
//
// Parsing is pure: it reads only argv and touches no file. Options are long and
// GNU-style, "--count 5" or "--count=5"; the last of a repeated option wins.
#pragma once

#include <cstdint>
#include <string>

#include "tools/capture/picture_scale.h"

enum class CaptureFormat { Png, Gif, Raw };

// Largest frame number, count or step accepted; the last frame chosen must not
// lie beyond it either.
inline constexpr int64_t MaxFrameNumber = 2147483647;

struct CaptureOptions {
    int64_t first = 0;  // first frame written; frame 0 is the first frame drawn
    int64_t count = 1;  // frames written
    int64_t every = 1;  // step between written frames
    CaptureFormat format = CaptureFormat::Png;
    std::string output;   // as given; see CaptureOutputPath for the default
    int scale = 1;        // integer enlargement, png and gif only
    bool aspect = false;  // 320x200 shown as 320x240, png and gif only
    bool help = false;
};

bool ParseCaptureOptions(int argc, const char* const* argv, CaptureOptions* options,
                         std::string* error);

// The output path in force: the one given, or "." (png, raw: a folder) or
// "trefoil.gif" (gif: a file).
std::string CaptureOutputPath(const CaptureOptions& options);

// Number of the last frame written: first + (count - 1) * every.
int64_t LastCapturedFrame(const CaptureOptions& options);

const char* CaptureFormatName(CaptureFormat format);

const char* CaptureHelpText();
