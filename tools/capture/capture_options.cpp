#include "tools/capture/capture_options.h"

#include <cstring>

namespace {

// Reads a whole decimal number in 0..MaxFrameNumber. Anything else leaves a
// message saying what was wrong with it.
bool ParseNumber(const std::string& name, const std::string& text, int64_t* value,
                 std::string* error) {
    if (text.size() > 1 && text[0] == '-' &&
        text.find_first_not_of("0123456789", 1) == std::string::npos) {
        *error = name + " must not be negative, got '" + text + "'";
        return false;
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        *error = name + " needs a whole number, got '" + text + "'";
        return false;
    }
    int64_t n = 0;
    for (char c : text) {
        n = n * 10 + (c - '0');
        if (n > MaxFrameNumber) {
            *error = name + " is too large: " + text + " (at most " +
                     std::to_string(MaxFrameNumber) + ")";
            return false;
        }
    }
    *value = n;
    return true;
}

bool ParseFormat(const std::string& text, CaptureFormat* format, std::string* error) {
    if (text == "png") {
        *format = CaptureFormat::Png;
    } else if (text == "gif") {
        *format = CaptureFormat::Gif;
    } else if (text == "raw") {
        *format = CaptureFormat::Raw;
    } else {
        *error = "unknown format '" + text + "' (choose png, gif or raw)";
        return false;
    }
    return true;
}

bool TakesValue(const std::string& name) {
    return name == "--first" || name == "--count" || name == "--every" || name == "--format" ||
           name == "--output" || name == "--scale";
}

bool IsFlag(const std::string& name) {
    return name == "--aspect" || name == "--help";
}

// Applies one option and its value to the options.
bool Apply(const std::string& name, const std::string& value, CaptureOptions* options,
           std::string* error) {
    if (name == "--first") {
        return ParseNumber(name, value, &options->first, error);
    }
    if (name == "--count") {
        return ParseNumber(name, value, &options->count, error);
    }
    if (name == "--every") {
        return ParseNumber(name, value, &options->every, error);
    }
    if (name == "--format") {
        return ParseFormat(value, &options->format, error);
    }
    if (name == "--output") {
        options->output = value;
        return true;
    }
    // --scale: range-checked after the number itself is known to be sound.
    int64_t scale = 0;
    if (!ParseNumber(name, value, &scale, error)) {
        return false;
    }
    if (scale < 1 || scale > MaxScale) {
        *error = "--scale must be between 1 and " + std::to_string(MaxScale) + ", got " + value;
        return false;
    }
    options->scale = static_cast<int>(scale);
    return true;
}

// Checks that hold between options, once all of them are read.
bool CheckTogether(const CaptureOptions& options, std::string* error) {
    if (options.count == 0) {
        *error = "--count must be at least 1";
        return false;
    }
    if (options.every == 0) {
        *error = "--every must be at least 1";
        return false;
    }
    if ((options.count - 1) > (MaxFrameNumber - options.first) / options.every) {
        *error = "the last frame asked for lies beyond frame " + std::to_string(MaxFrameNumber);
        return false;
    }
    if (options.format == CaptureFormat::Raw && (options.scale != 1 || options.aspect)) {
        *error = "--scale and --aspect apply only to png and gif; raw frames are always 320x200";
        return false;
    }
    return true;
}

}  // namespace

bool ParseCaptureOptions(int argc, const char* const* argv, CaptureOptions* options,
                         std::string* error) {
    *options = CaptureOptions{};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h") {
            arg = "--help";
        }
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            *error = arg.rfind("-", 0) == 0 && arg.size() > 1 ? "unknown option '" + arg + "'"
                                                              : "unexpected argument '" + arg + "'";
            return false;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        if (IsFlag(name)) {
            if (inlineValue) {
                *error = name + " takes no value";
                return false;
            }
            if (name == "--help") {
                options->help = true;
                return true;
            }
            options->aspect = true;
            continue;
        }
        if (!TakesValue(name)) {
            *error = "unknown option '" + name + "'";
            return false;
        }
        if (!inlineValue) {
            // The next word is the value, unless there is none or it is the
            // next option.
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
                *error = name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (value.empty()) {
            *error = name + " needs a value";
            return false;
        }
        if (!Apply(name, value, options, error)) {
            return false;
        }
    }
    return CheckTogether(*options, error);
}

std::string CaptureOutputPath(const CaptureOptions& options) {
    if (!options.output.empty()) {
        return options.output;
    }
    return options.format == CaptureFormat::Gif ? "trefoil.gif" : ".";
}

int64_t LastCapturedFrame(const CaptureOptions& options) {
    return options.first + (options.count - 1) * options.every;
}

const char* CaptureFormatName(CaptureFormat format) {
    switch (format) {
        case CaptureFormat::Png:
            return "png";
        case CaptureFormat::Gif:
            return "gif";
        case CaptureFormat::Raw:
            return "raw";
    }
    return "?";
}

const char* CaptureHelpText() {
    return R"(Usage: trefoil-capture [OPTION]...
Renders frames of the trefoil demo without a display and writes them to files.
It runs the demo's own start-up and frame code on an in-memory screen: frame 0
is the first frame the demo draws (both rotation angles 0), frame n the one
drawn after n earlier frames. The same options always give the same bytes.

Options (each also as --option=VALUE):
  --first N        first frame to write (default 0)
                     e.g. --first 120
  --count N        number of frames to write, at least 1 (default 1)
                     e.g. --count 240
  --every K        write every K-th frame from the first on, K at least 1
                   (default 1)   e.g. --every 10 writes frames first, first+10, ...
  --format F       png, gif or raw (default png)
                     e.g. --format gif
  --output PATH    png, raw: an existing folder that receives the files
                   (default: the current folder); gif: the file to write
                   (default: trefoil.gif)   e.g. --output shots
  --scale S        png, gif: enlarge each pixel to S x S, S from 1 to 16
                   (default 1)   e.g. --scale 2
  --aspect         png, gif: show the 320x200 frame at 4:3, as 320x240 (times
                   the scale), the way a VGA monitor showed it
                     e.g. --scale 2 --aspect gives 640x480
  -h, --help       show this text and exit

Formats:
  png  one file per frame, PATH/frame-NNNNNN.png (the frame number, at least six
       digits). 8-bit indexed colour with the 256-entry palette in PLTE, so at
       scale 1 without --aspect every pixel holds the frame's colour index.
  gif  one animated GIF of all the frames written, looping forever, with the
       palette as its colour table and a delay of 2/100 s per frame (50 frames
       per second: browsers slow down shorter GIF delays).
  raw  one file per frame, PATH/frame-NNNNNN.raw, exactly 64000 colour indices,
       row by row, 320 a row, top row first; plus PATH/palette.raw, 768 bytes:
       red, green, blue for entries 0 to 255, each a 6-bit value 0..63.

Colours: the palette's 6-bit intensities v (0..63) become 8-bit ones as
(v << 2) | (v >> 4), so 0 -> 0, 31 -> 125, 62 -> 251, 63 -> 255.
Enlarging: with --scale, each output pixel takes the frame pixel under its
centre (nearest neighbour); with --aspect, output row y of H rows shows frame
row (2y + 1) * 200 / (2H), so one row in five appears twice at scale 1.
Files are written to a temporary file in the same folder and renamed into place
when complete, so a failed or interrupted run leaves no partial file.

Examples:
  trefoil-capture                                   frame 0 as ./frame-000000.png
  trefoil-capture --first 100 --count 5 --output shots --scale 2
  trefoil-capture --format gif --count 240 --aspect --output knot.gif
  trefoil-capture --format raw --count 10 --every 50 --output raw-frames

Exit status: 0 done, 1 a file could not be written, 2 bad options.
A progress bar appears on standard error when it is a terminal and the run
takes more than a second.
)";
}
