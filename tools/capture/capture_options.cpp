// trefoil-capture's command line: its options, their checks and --help.
#include "tools/capture/capture_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <vector>

#include "app/command_line_parse.h"
#include "base/version.h"
#include "study/overlay/overlay.h"

namespace {

const char* const Description =
    R"(Renders frames of the trefoil demo without a display and writes them to files,
a pipe or standard output. It runs the demo's own start-up and frame code on an
in-memory screen: frame 0 is the first frame the demo draws (both rotation
angles 0), frame n the one drawn after n earlier frames. The same options always
give the same bytes.
)";

// The formats, extensions, defaults and limits told here are applied by separate code below, so a
// change to CaptureFormatExtension, CaptureOutputPath or CheckTogether needs a matching change in
// this text.
const char* const Footer = R"(Output (--output PATH):
  a folder          png, raw: one file per frame, PATH/frame-NNNNNN.png (the
                    frame number, at least six digits); raw adds
                    PATH/palette.raw. A missing folder is made when the folder
                    it goes in exists (and removed again if the run fails
                    before its first file).
  a file            gif, rgb24, raw (the frames back to back) or png (a name
                    ending in .png: one frame). An existing regular file is
                    replaced; a symbolic link to one keeps pointing at it.
  -, a FIFO or a    standard output (not a terminal), a named pipe or a
  character device  character device: written straight, in order: the GIF,
                    the PNGs one after another, or the raw or rgb24 frames
                    back to back.
  Files are written under a hidden temporary name beside their final one, forced
  to the disk in batches (every 256 files or half a second) and only then
  renamed into place, so a file under its final name is always complete, even
  after a power cut. A failed or interrupted run leaves no temporary file, and
  the files finished before it. Nothing that is not a regular file is replaced.
  A folder whose name ends in an extension is given with a trailing slash.

Formats:
  png    8-bit indexed colour with the 256-entry palette in PLTE, so at scale 1
         without --aspect every pixel holds the frame's colour index.
  gif    one animated GIF of all the frames written, looping forever, with the
         palette as its colour table and a delay of 2/100 s per frame (50 frames
         per second: browsers slow down shorter GIF delays).
  raw    exactly 64000 colour indices per frame, row by row, 320 a row, top row
         first. palette.raw holds 768 bytes: red, green, blue for entries 0 to
         255, each a 6-bit value 0..63.
  rgb24  red, green, blue bytes per pixel, row by row, for video tools: 320x200
         pixels a frame, times the scale, and 320x240 with --aspect.

Colours: the palette's 6-bit intensities v (0..63) become 8-bit ones as
(v << 2) | (v >> 4), so 0 -> 0, 31 -> 125, 62 -> 251, 63 -> 255.
Enlarging: with --scale, each output pixel takes the frame pixel under its
centre (nearest neighbour); with --aspect, output row y of H rows shows frame
row (2y + 1) * 200 / (2H), so one row in five appears twice at scale 1.

Examples:
  trefoil-capture                                   frame 0 as ./frame-000000.png
  trefoil-capture --first 100 --output hero.png --scale 2
  trefoil-capture --first 100 --count 5 --output shots --scale 2
  trefoil-capture --count 240 --aspect --output knot.gif
  trefoil-capture --first 40 --scale 3 --overlay edges,culled --hud --output study.png
  trefoil-capture --format raw --count 10 --every 50 --output raw-frames
  trefoil-capture --count 700 --format rgb24 --output - |
    ffmpeg -f rawvideo -pixel_format rgb24 -video_size 320x200 -framerate 70 \
      -i - -vf scale=1280:960:flags=neighbor -pix_fmt yuv420p knot.mp4
                                         (a video that plays everywhere)
  trefoil-capture --count 700 --format rgb24 --output - |
    ffmpeg -f rawvideo -pixel_format rgb24 -video_size 320x200 -framerate 70 \
      -i - -vf setsar=5/6 -c:v ffv1 knot.mkv        (lossless, shown at 4:3)

Progress: on a terminal, a bar on standard error with the time left, once the
run has lasted a second; otherwise, from then on, a line every 10 % of the run
or every 10 s, with the time left.
Exit status: 0 done (also when the reader of standard output or of a FIFO
has closed it), 1 the output could not be written, 2 bad options. A signal
that ends programs (SIGINT, SIGTERM, SIGPIPE, SIGSEGV, ...) ends the run as
usual once its temporary files are removed; a signal that was ignored when the
run started (nohup) stays ignored.
)";

// Every value option, as CLI11 collects it: one result per time it was given,
// "" where it was given no value.
struct ValueOption {
    const char* name;
    const char* typeName;
    const char* help;
    CLI::Option* option = nullptr;
};

// The CLI11 application together with the storage it fills. add_flag binds aspect and hud by
// reference, so they must live as long as app does. The value options are bound to no variable:
// CLI11 only collects their text, which TakeValues later reads through Results, so that the tool
// words its own messages for bad values.
struct CommandLine {
    CLI::App app{Description, "trefoil-capture"};
    // The size must equal the number of entries. A spare slot would have a null name, which the
    // constructor hands to add_option and Results turns into a std::string.
    ValueOption values[7] = {
        {"--first", "N", "first frame to write (default 0)"},
        {"--count", "N", "number of frames to write, at least 1 (default 1)"},
        {"--every", "K",
         "write every K-th frame from the first on, K at least 1\n"
         "(default 1); e.g. --every 10 writes frames first, first+10, ..."},
        {"--format", "F",
         "png, gif, raw or rgb24 (default: the one the --output name's\n"
         "extension stands for, .png, .gif, .raw or .rgb; else png)"},
        {"--output", "PATH",
         "where the frames go, see Output below (default: the current\n"
         "folder for png and raw, trefoil.gif, trefoil.rgb); - is\n"
         "standard output"},
        {"--scale", "S",
         "png, gif, rgb24: enlarge each pixel to S x S, S from 1 to 16\n(default 1)"},
        {"--overlay", "LIST",
         "png, gif, rgb24 at --scale 2 or more: draw how the frame is made\n"
         "over it, a comma-separated list of edges (the filled triangles),\n"
         "culled (the back faces dropped), order (the faces tinted from\n"
         "first drawn to last), rows (the rows written, and those the next\n"
         "clear wipes), vertices, or all"},
    };
    bool aspect = false;
    bool hud = false;

    CommandLine() {
        app.formatter(std::make_shared<PlainHelp>());
        app.footer(Footer);
        app.set_help_flag("-h,--help", "print this text and exit");
        app.set_version_flag("--version", CaptureVersionText(), "print the version and exit");
        // Options copy these defaults when they are added, so this has to come before the loop.
        // TakeAll keeps the value of each occurrence, which lets EachValue check them all and then
        // refuse a repeat.
        app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        for (ValueOption& value : values) {
            // Accepting zero values lets a bare "--count" through the parser, to be refused by
            // EachValue in the tool's own words. Without extra arguments, one occurrence takes at
            // most one value.
            value.option = app.add_option(value.name)
                               ->description(value.help)
                               ->type_name(value.typeName)
                               ->expected(0, 1)
                               ->allow_extra_args(false);
        }
        // With the override disabled, "--aspect=false" raises an ArgumentMismatch, which Refusal
        // turns into a message of its own.
        app.add_flag("--aspect", aspect,
                     "png, gif, rgb24: show the 320x200 frame at 4:3, as 320x240\n"
                     "(times the scale), the way a VGA monitor showed it\n"
                     "(default off)")
            ->disable_flag_override();
        app.add_flag("--hud", hud,
                     "png, gif, rgb24 at --scale 2 or more: a heads-up line across\n"
                     "the top: frame, angles, faces, triangles, pixels, and each\n"
                     "stage's time (measured, so such files differ from run to run)")
            ->disable_flag_override();
    }

    // Finds the option by the text of its name. The returned reference points into the option
    // itself, so it is good only while this CommandLine lives.
    const std::vector<std::string>& Results(const char* name) const {
        for (const ValueOption& value : values) {
            if (std::string(value.name) == name) {
                return value.option->results();
            }
        }
        // Static, so that the reference returned for an unlisted name stays valid after the call.
        static const std::vector<std::string> none;
        return none;
    }
};

// Reads a whole decimal number in 0..MaxFrameNumber. Anything else leaves a
// message saying what was wrong with it.
bool ParseNumber(const std::string& name, const std::string& text, int64_t* value,
                 std::string* error) {
    // Only a minus sign followed by nothing but digits counts as negative: "-5" stops here, while
    // "-" and "-5x" go on to the whole-number message below.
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
        // The limit is checked after each digit, so n is at most 2147483647 before a step and at
        // most 21474836479 after it. That fits in 64 bits however long the text is. Leading zeros
        // do no harm: "007" gives 7.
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
    for (CaptureFormat f :
         {CaptureFormat::Png, CaptureFormat::Gif, CaptureFormat::Raw, CaptureFormat::Rgb24}) {
        // The comparison is exact, so "PNG" is refused here, although FormatFromOutputName ignores
        // case in an extension.
        if (text == CaptureFormatName(f)) {
            *format = f;
            return true;
        }
    }
    *error = "unknown format '" + text + "' (choose png, gif, raw or rgb24)";
    return false;
}

bool ParseScale(const std::string& text, int* scale, std::string* error) {
    int64_t n = 0;
    if (!ParseNumber("--scale", text, &n, error)) {
        return false;
    }
    // ParseNumber lets 0 and values up to MaxFrameNumber through, so the narrower range is checked
    // here, before the cast to int.
    if (n < 1 || n > MaxScale) {
        *error = "--scale must be between 1 and " + std::to_string(MaxScale) + ", got " + text;
        return false;
    }
    *scale = static_cast<int>(n);
    return true;
}

// Checks every value given to an option and applies it; an option given
// twice is then refused, as one of the two would be silently dropped.
template <typename Apply>
bool EachValue(const CommandLine& line, const char* name, Apply apply, std::string* error) {
    // Values are applied in the order given, and the count is looked at only afterwards. So
    // "--count 5 --count x" complains about "x", while "--count 5 --count 6" passes the loop and
    // is refused as a repeat. An option that was not given has no results, and its default stays.
    for (const std::string& value : line.Results(name)) {
        if (value.empty()) {
            *error = std::string(name) + " needs a value";
            return false;
        }
        // The callback has already written the message, so error is left alone here.
        if (!apply(value)) {
            return false;
        }
    }
    if (line.Results(name).size() > 1) {
        *error = std::string(name) + " is given more than once";
        return false;
    }
    return true;
}

// "edges,order" into overlay bits; "all" is every one.
bool ParseOverlays(const std::string& text, unsigned* overlays, std::string* error) {
    *overlays = 0;
    size_t start = 0;
    for (;;) {
        // For the last name find returns npos, which min turns into the text's size. "edges,order"
        // gives 0 to 5, then 6 to 11, and 11 is the size, so the loop ends. After a trailing comma
        // start equals the size, which find and substr both accept, and the last name is empty.
        const size_t end = std::min(text.find(',', start), text.size());
        const std::string name = text.substr(start, end - start);
        unsigned bit = 0;
        // The shift sets the lowest StudyOverlayCount bits; a count of 5 would give 31. Bits are
        // ORed together, so naming an overlay twice, or beside "all", changes nothing.
        if (name == "all") {
            *overlays |= (1u << StudyOverlayCount) - 1;
        } else if (StudyOverlayFromName(name.c_str(), name.size(), &bit)) {
            *overlays |= bit;
        } else {
            *error = "--overlay: unknown overlay '" + name +
                     "' (edges, culled, order, rows, vertices or all)";
            return false;
        }
        if (end == text.size()) {
            return true;
        }
        start = end + 1;
    }
}

// Turns the collected text into fields of the options. The chain of && stops at the first failure,
// so with several bad values the message is about the first in this fixed order, not the first on
// the command line. formatGiven is reported apart because a format of Png may be either a request
// or the default, and CheckTogether must tell them apart.
bool TakeValues(const CommandLine& line, CaptureOptions* o, bool* formatGiven, std::string* error) {
    auto number = [&](const char* name, int64_t* to) {
        return EachValue(
            line, name, [&](const std::string& v) { return ParseNumber(name, v, to, error); },
            error);
    };
    *formatGiven = !line.Results("--format").empty();
    return number("--first", &o->first) && number("--count", &o->count) &&
           number("--every", &o->every) &&
           EachValue(
               line, "--format",
               [&](const std::string& v) { return ParseFormat(v, &o->format, error); }, error) &&
           EachValue(
               line, "--output",
               [&](const std::string& v) {
                   // Any text but an empty one is accepted as a path; what its extension implies
                   // is left to CheckTogether.
                   o->output = v;
                   return true;
               },
               error) &&
           EachValue(
               line, "--scale",
               [&](const std::string& v) { return ParseScale(v, &o->scale, error); }, error) &&
           EachValue(
               line, "--overlay",
               [&](const std::string& v) { return ParseOverlays(v, &o->overlays, error); }, error);
}

// The message for what CLI11 refused, in the words the tool always used.
std::string Refusal(const CommandLine& line, const CLI::ParseError& refused) {
    // The only option that takes no value and is not --help or --version.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&refused) != nullptr &&
        std::string(refused.what()).rfind("aspect", 0) == 0) {
        return "--aspect takes no value";
    }
    // rfind with position 0 can match only at the start, so this asks whether CLI11's message
    // begins with the flag's name, written without its dashes.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&refused) != nullptr &&
        std::string(refused.what()).rfind("hud", 0) == 0) {
        return "--hud takes no value";
    }
    return RefusalMessage(line.app, refused);
}

// Checks that hold between options, once all of them are read.
bool CheckTogether(CaptureOptions* options, bool formatGiven, std::string* error) {
    // Zero passes ParseNumber because it is a valid --first. It has to be refused for --count and
    // --every here, before the range test below divides by every.
    if (options->count == 0) {
        *error = "--count must be at least 1";
        return false;
    }
    if (options->every == 0) {
        *error = "--every must be at least 1";
        return false;
    }
    // Equivalent to first + (count - 1) * every > MaxFrameNumber, as count - 1 is a whole number.
    // With first 2147483600 and every 10, 47 / 10 is 4, so a count of 5 passes (last frame
    // 2147483640) and 6 is refused (2147483650).
    if ((options->count - 1) > (MaxFrameNumber - options->first) / options->every) {
        *error = "the last frame asked for lies beyond frame " + std::to_string(MaxFrameNumber);
        return false;
    }
    CaptureFormat named = CaptureFormat::Png;
    bool hasName = FormatFromOutputName(options->output, &named);
    // With no --format, "knot.gif" selects gif. A given format must agree with a known extension,
    // so "--format png" with "knot.gif" is refused. A name such as "shots" has no say, and the
    // format stays as given or png.
    if (!formatGiven && hasName) {
        options->format = named;
    } else if (formatGiven && hasName && named != options->format) {
        *error = std::string("--format ") + CaptureFormatName(options->format) +
                 " does not match the output name '" + options->output + "', which ends in " +
                 CaptureFormatExtension(named);
        return false;
    }
    // The checks from here on need the final format, which the output name may just have changed:
    // "--output a.raw --scale 2" is refused although --format was never given.
    if (options->format == CaptureFormat::Raw && (options->scale != 1 || options->aspect)) {
        *error =
            "--scale and --aspect apply only to png, gif and rgb24; raw frames are always 320x200";
        return false;
    }
    // When both are given, the message names --overlay only.
    if ((options->overlays != 0 || options->hud) &&
        (options->format == CaptureFormat::Raw || options->scale < 2)) {
        *error = std::string(options->overlays != 0 ? "--overlay" : "--hud") +
                 " draws on the enlarged picture: it needs png, gif or rgb24 at --scale 2 or more";
        return false;
    }
    // Only png is limited this way, since the other formats put many frames into one file.
    // "shots.png/" ends in a slash, so hasName is false and it counts as a folder.
    if (options->format == CaptureFormat::Png && hasName && options->count > 1) {
        *error = "--output " + options->output + " names one PNG file, but --count is " +
                 std::to_string(options->count) + " (give a folder for several frames)";
        return false;
    }
    return true;
}

}  // namespace

// CLI11 first splits the arguments, then TakeValues converts them one by one, and CheckTogether
// compares them last. The options start from their defaults, but after a false return they may
// hold values applied before the failure, so use them only when the result is true.
bool ParseCaptureOptions(int argc, const char* const* argv, CaptureOptions* options,
                         std::string* error) {
    *options = CaptureOptions{};
    CommandLine line;
    try {
        // Help and version arrive as exceptions too. Both their types derive from CLI::ParseError,
        // so their handlers must stand before the general one, or they would be reported as
        // errors.
        line.app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        options->help = true;
        // Returning here skips the value checks, so "--scale 99 --help" still shows the help.
        return true;
    } catch (const CLI::CallForVersion&) {
        options->version = true;
        return true;
    } catch (const CLI::ParseError& refused) {
        *error = Refusal(line, refused);
        return false;
    }
    // Copied before CheckTogether runs, as it tests both flags against the format and the scale.
    options->aspect = line.aspect;
    options->hud = line.hud;
    bool formatGiven = false;
    return TakeValues(line, options, &formatGiven, error) &&
           CheckTogether(options, formatGiven, error);
}

std::string CaptureOutputPath(const CaptureOptions& options) {
    // The default depends on the format, so call this after ParseCaptureOptions has settled it.
    if (!options.output.empty()) {
        return options.output;
    }
    switch (options.format) {
        case CaptureFormat::Gif:
            return "trefoil.gif";
        case CaptureFormat::Rgb24:
            return "trefoil.rgb";
        // Png and raw share the current folder, as each writes one file per frame there.
        default:
            return ".";
    }
}

int64_t LastCapturedFrame(const CaptureOptions& options) {
    // For options that passed CheckTogether the result is at most MaxFrameNumber. First 100, count
    // 5 and every 10 give 140.
    return options.first + (options.count - 1) * options.every;
}

// ParseFormat compares its text with these names, so changing one changes what --format accepts as
// well as the messages.
const char* CaptureFormatName(CaptureFormat format) {
    switch (format) {
        case CaptureFormat::Png:
            return "png";
        case CaptureFormat::Gif:
            return "gif";
        case CaptureFormat::Raw:
            return "raw";
        case CaptureFormat::Rgb24:
            return "rgb24";
    }
    // Reached only by a value that is none of the four enumerators.
    return "?";
}

// These are lower case with the dot, the form FormatFromOutputName compares with. The one for
// Rgb24 is shorter than its format name, so "knot.rgb24" is not recognised.
const char* CaptureFormatExtension(CaptureFormat format) {
    switch (format) {
        case CaptureFormat::Png:
            return ".png";
        case CaptureFormat::Gif:
            return ".gif";
        case CaptureFormat::Raw:
            return ".raw";
        case CaptureFormat::Rgb24:
            return ".rgb";
    }
    return "";
}

bool FormatFromOutputName(const std::string& path, CaptureFormat* format) {
    if (path.empty() || path.back() == '/') {
        return false;
    }
    // Without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole path is the name.
    // Cutting the folders off first keeps a dot in "shots.gif/frame" from counting as an
    // extension.
    std::string name = path.substr(path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    // A dot at the front marks a hidden file, so ".gif" alone has no extension.
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    // Runs from the last dot on: "a.b.GIF" gives ".GIF", lowered below to ".gif", while "knot."
    // gives just ".", which matches nothing.
    std::string extension = name.substr(dot);
    for (char& c : extension) {
        // tolower is defined only for unsigned char values and EOF, so a byte above 127 must not
        // reach it as a negative char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (CaptureFormat f :
         {CaptureFormat::Png, CaptureFormat::Gif, CaptureFormat::Raw, CaptureFormat::Rgb24}) {
        if (extension == CaptureFormatExtension(f)) {
            *format = f;
            return true;
        }
    }
    return false;
}

// Builds a fresh command line just for its text, so it works without any arguments having been
// parsed.
std::string CaptureHelpText() {
    CommandLine line;
    return line.app.help();
}

const char* CaptureVersionText() {
    // The two literals are joined at compile time, so TREFOIL_VERSION must be a string literal,
    // and the pointer stays valid for the whole run.
    return "trefoil-capture " TREFOIL_VERSION;
}
