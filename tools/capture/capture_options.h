// capture_options.h - the command line of trefoil-capture, turned into options.
//
//   CaptureOptions options;
//   std::string error;
//   if (!ParseCaptureOptions(argc, argv, &options, &error)) {
//       // error is one line naming the problem; exit status 2
//   } else if (options.help) {
//       std::fputs(CaptureHelpText().c_str(), stdout);
//   } else if (options.version) {
//       std::puts(CaptureVersionText());
//   }
//
// Parsing is pure: it reads only argv and touches no file. Options are long and
// GNU-style, "--count 5" or "--count=5"; the last of a repeated option wins,
// though every value given must be sound. --help and --version win over
// everything else on the line. The format comes from --format, or else from
// the output name's extension (.png, .gif, .raw, .rgb), or else is png; a
// --format that contradicts the extension is refused.
#pragma once

#include <cstdint>
#include <string>

#include "picture/index_scaler.h"

enum class CaptureFormat { Png, Gif, Raw, Rgb24 };

// Largest frame number, count or step accepted; the last frame chosen must not
// lie beyond it either.
inline constexpr int64_t MaxFrameNumber = 2147483647;

// The output name that stands for standard output.
inline constexpr const char* StandardOutputName = "-";

struct CaptureOptions {
    int64_t first = 0;  // first frame written; frame 0 is the first frame drawn
    int64_t count = 1;  // frames written
    int64_t every = 1;  // step between written frames
    CaptureFormat format = CaptureFormat::Png;
    std::string output;     // as given; see CaptureOutputPath for the default
    int scale = 1;          // integer enlargement; not for raw
    bool aspect = false;    // 320x200 shown as 320x240; not for raw
    unsigned overlays = 0;  // study overlays (study/overlay/overlay.h); scale 2 or more
    bool hud = false;       // the heads-up line; scale 2 or more
    bool help = false;
    bool version = false;
};

bool ParseCaptureOptions(int argc, const char* const* argv, CaptureOptions* options,
                         std::string* error);

// The output path in force: the one given, or "." (png, raw: a folder),
// "trefoil.gif" (gif) or "trefoil.rgb" (rgb24).
std::string CaptureOutputPath(const CaptureOptions& options);

// Number of the last frame written: first + (count - 1) * every.
int64_t LastCapturedFrame(const CaptureOptions& options);

const char* CaptureFormatName(CaptureFormat format);       // "png", ..., "rgb24"
const char* CaptureFormatExtension(CaptureFormat format);  // ".png", ..., ".rgb"

// The format an output name's extension stands for, compared without regard
// to case. False for a name without one of the four extensions, for "-" and
// for a path that ends in "/".
bool FormatFromOutputName(const std::string& path, CaptureFormat* format);

std::string CaptureHelpText();
const char* CaptureVersionText();  // "trefoil-capture 1.0.0"
