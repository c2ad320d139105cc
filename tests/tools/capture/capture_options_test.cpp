// The capture tool's command line: what it accepts, and every kind of bad
// input, both from the parse function and from the built tool itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/version.h"
#include "tests/tools/capture/capture_support.h"
#include "tools/capture/capture_options.h"

namespace {

// Builds the argument list the parser expects, with the tool's name in slot 0, so a test lists
// only what a user would type. The pointers lead into words, which lives only until this returns,
// so the options have to hold their own copy of any text a test reads later. Unlike main's argv,
// this array has no null pointer after the last word: the parser must go by the count.
bool Parse(std::vector<std::string> words, CaptureOptions* options, std::string* error) {
    std::vector<const char*> argv = {"trefoil-capture"};
    for (const std::string& w : words) {
        argv.push_back(w.c_str());
    }
    return ParseCaptureOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(CaptureOptionsTest, DefaultsWriteFrameZeroAsOnePngHere) {
    CaptureOptions o;
    std::string error;
    ASSERT_TRUE(Parse({}, &o, &error)) << error;
    EXPECT_EQ(o.first, 0);
    EXPECT_EQ(o.count, 1);
    EXPECT_EQ(o.every, 1);
    EXPECT_EQ(o.format, CaptureFormat::Png);
    EXPECT_EQ(o.scale, 1);
    EXPECT_FALSE(o.aspect);
    EXPECT_FALSE(o.help);
    EXPECT_FALSE(o.version);
    EXPECT_EQ(CaptureOutputPath(o), ".");
    // The format is changed by hand here, without parsing again: the default path is worked out
    // from the format when it is asked for. Formats that write one file per frame default to the
    // current folder, the two that write a single stream to a file name.
    o.format = CaptureFormat::Raw;
    EXPECT_EQ(CaptureOutputPath(o), ".");
    o.format = CaptureFormat::Gif;
    EXPECT_EQ(CaptureOutputPath(o), "trefoil.gif");
    o.format = CaptureFormat::Rgb24;
    EXPECT_EQ(CaptureOutputPath(o), "trefoil.rgb");
}

TEST(CaptureOptionsTest, SeparateAndInlineValuesMeanTheSame) {
    // The name with a space in it checks that a value is taken as one whole word in both
    // spellings. The switch without a value is the same in both rows.
    const std::vector<std::vector<std::string>> spellings = {
        {"--first", "7", "--count", "3", "--every", "5", "--format", "gif", "--output", "a b.gif",
         "--scale", "16", "--aspect"},
        {"--first=7", "--count=3", "--every=5", "--format=gif", "--output=a b.gif", "--scale=16",
         "--aspect"},
    };
    for (const auto& words : spellings) {
        CaptureOptions o;
        std::string error;
        ASSERT_TRUE(Parse(words, &o, &error)) << error;
        EXPECT_EQ(o.first, 7);
        EXPECT_EQ(o.count, 3);
        EXPECT_EQ(o.every, 5);
        EXPECT_EQ(o.format, CaptureFormat::Gif);
        EXPECT_EQ(o.output, "a b.gif");
        EXPECT_EQ(o.scale, 16);
        EXPECT_TRUE(o.aspect);
        // The last frame is first + (count - 1) * every: three frames from 7 in steps of 5 are 7,
        // 12 and 17.
        EXPECT_EQ(LastCapturedFrame(o), 7 + 2 * 5);
    }
}

TEST(CaptureOptionsTest, ARepeatedOptionIsRefusedNotSilentlyReplaced) {
    // Each row must begin with the option it repeats, written apart from its value, because the
    // expected message is built from the first word. The rows mix the two spellings, put another
    // option in between, and repeat the very same value, which is refused too.
    const std::vector<std::vector<std::string>> repeated = {
        {"--count", "4", "--count=9"},
        {"--format", "gif", "--format", "raw"},
        {"--output", "a.gif", "--output", "b.gif"},
        {"--first", "1", "--every", "2", "--first", "1"},
        {"--scale", "2", "--scale=2"},
    };
    for (const std::vector<std::string>& words : repeated) {
        CaptureOptions o;
        std::string error;
        EXPECT_FALSE(Parse(words, &o, &error)) << words[0];
        EXPECT_EQ(error, words[0] + " is given more than once");
    }
}

TEST(CaptureOptionsTest, LimitsThemselvesAreAccepted) {
    // The rows with a count reach frame 2147483647 exactly: 2147483646 + 1 * 1, and 1 + 1 *
    // 2147483646. One step more is refused in the table of bad input below. Leading zeros are
    // accepted, and so is a scale of 1 with raw, since it changes nothing.
    const std::vector<std::vector<std::string>> cases = {
        {"--first", "2147483647"},
        {"--first", "2147483646", "--count", "2"},
        {"--first", "1", "--count", "2", "--every", "2147483646"},
        {"--scale", "1"},
        {"--scale", "16"},
        {"--first", "007"},
        {"--format", "raw", "--scale", "1"},
    };
    for (const auto& words : cases) {
        CaptureOptions o;
        std::string error;
        EXPECT_TRUE(Parse(words, &o, &error)) << words[0] << ": " << error;
    }
}

TEST(CaptureOptionsTest, HelpAndVersionWinOverEverythingElse) {
    for (const char* spelling : {"--help", "-h"}) {
        CaptureOptions o;
        std::string error;
        // The unknown option stands after the request for help, the bad number in the next call
        // before it. Neither may turn the result into an error, so a mistake cannot be reported
        // until the whole line has been searched for help.
        ASSERT_TRUE(Parse({"--count", "2", spelling, "--bogus"}, &o, &error)) << error;
        EXPECT_TRUE(o.help);
        ASSERT_TRUE(Parse({"--first", "ten", spelling}, &o, &error)) << error;
        EXPECT_TRUE(o.help);
    }
    CaptureOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--count", "2", "--version"}, &o, &error)) << error;
    EXPECT_TRUE(o.version);
    EXPECT_FALSE(o.help);
}

// Without --format the output name's extension chooses, in any case; a name
// without one of the four extensions, or a folder path, leaves png.
TEST(CaptureOptionsTest, FormatFollowsTheOutputNamesExtension) {
    struct Case {
        std::vector<std::string> words;
        CaptureFormat format;
    };
    // A trailing slash makes the name a folder, so its extension neither chooses a format nor
    // clashes with --format, as shots.raw/ with gif shows. A dot in a parent folder's name does
    // not count, nor does a name that is nothing but an extension. An extension outside the four,
    // such as .txt, leaves an explicit --format as it is.
    const Case cases[] = {
        {{"--output", "knot.gif"}, CaptureFormat::Gif},
        {{"--output", "out/KNOT.GIF"}, CaptureFormat::Gif},
        {{"--output", "hero.png"}, CaptureFormat::Png},
        {{"--output", "frames.raw", "--count", "3"}, CaptureFormat::Raw},
        {{"--output=video.rgb"}, CaptureFormat::Rgb24},
        {{"--output", "shots"}, CaptureFormat::Png},
        {{"--output", "shots.gif/"}, CaptureFormat::Png},
        {{"--output", "my.shots/frames"}, CaptureFormat::Png},
        {{"--output", ".gif"}, CaptureFormat::Png},
        {{"--output", "-"}, CaptureFormat::Png},
        {{"--output", "-", "--format", "rgb24"}, CaptureFormat::Rgb24},
        {{"--output", "knot.gif", "--format", "gif"}, CaptureFormat::Gif},
        {{"--output", "shots.raw/", "--format", "gif"}, CaptureFormat::Gif},
        {{"--output", "a.txt", "--format", "raw"}, CaptureFormat::Raw},
    };
    for (const Case& c : cases) {
        CaptureOptions o;
        std::string error;
        ASSERT_TRUE(Parse(c.words, &o, &error)) << c.words[1] << ": " << error;
        EXPECT_EQ(o.format, c.format) << c.words[1];
    }
}

// One command line that must be refused. Both the parse function and the built tool are checked
// against it; the tool also adds a hint about --help after the message.
struct BadInput {
    std::vector<std::string> words;
    std::string message;  // the whole error line, without the tool's name
};

// Some rows fix which of two complaints wins: a bad value is reported before the repetition that
// follows it, and an option's name is never taken as the value of the option before it. A negative
// number is taken as a value, though, so that it gets its own message. Format names must be in
// lower case, while extensions match in any case. Frame 2147483647 with a count of 2 fails because
// the last frame would be 2147483648.
const BadInput badInputs[] = {
    {{"--bogus"}, "unknown option '--bogus'"},
    {{"--bogus=3"}, "unknown option '--bogus'"},
    {{"-x"}, "unknown option '-x'"},
    {{"frames"}, "unexpected argument 'frames'"},
    {{"--count"}, "--count needs a value"},
    {{"--output", "--count", "2"}, "--output needs a value"},
    {{"--first="}, "--first needs a value"},
    {{"--first", "ten"}, "--first needs a whole number, got 'ten'"},
    {{"--count", "3x"}, "--count needs a whole number, got '3x'"},
    {{"--every", "1.5"}, "--every needs a whole number, got '1.5'"},
    {{"--count", " 3"}, "--count needs a whole number, got ' 3'"},
    {{"--count", "0x10"}, "--count needs a whole number, got '0x10'"},
    {{"--", "frames"}, "unexpected argument 'frames'"},
    {{"--first", "-1"}, "--first must not be negative, got '-1'"},
    {{"--count=-3"}, "--count must not be negative, got '-3'"},
    {{"--first", "99999999999999999999999"},
     "--first is too large: 99999999999999999999999 (at most 2147483647)"},
    {{"--count", "2147483648"}, "--count is too large: 2147483648 (at most 2147483647)"},
    {{"--first", "2147483647", "--count", "2"},
     "the last frame asked for lies beyond frame 2147483647"},
    {{"--count", "0"}, "--count must be at least 1"},
    {{"--every", "0"}, "--every must be at least 1"},
    {{"--format", "jpg"}, "unknown format 'jpg' (choose png, gif, raw or rgb24)"},
    {{"--format", "PNG"}, "unknown format 'PNG' (choose png, gif, raw or rgb24)"},
    {{"--scale", "0"}, "--scale must be between 1 and 16, got 0"},
    {{"--scale", "17"}, "--scale must be between 1 and 16, got 17"},
    {{"--scale", "x2"}, "--scale needs a whole number, got 'x2'"},
    {{"--aspect=yes"}, "--aspect takes no value"},
    {{"--format", "raw", "--scale", "2"},
     "--scale and --aspect apply only to png, gif and rgb24; raw frames are always 320x200"},
    {{"--format=raw", "--aspect"},
     "--scale and --aspect apply only to png, gif and rgb24; raw frames are always 320x200"},
    {{"--output", "frames.raw", "--aspect"},
     "--scale and --aspect apply only to png, gif and rgb24; raw frames are always 320x200"},
    {{"--format", "gif", "--output", "knot.png"},
     "--format gif does not match the output name 'knot.png', which ends in .png"},
    {{"--format", "png", "--output", "knot.GIF"},
     "--format png does not match the output name 'knot.GIF', which ends in .gif"},
    {{"--output", "video.rgb", "--format=raw"},
     "--format raw does not match the output name 'video.rgb', which ends in .rgb"},
    {{"--format", "rgb24", "--output", "shots/frames.raw"},
     "--format rgb24 does not match the output name 'shots/frames.raw', which ends in .raw"},
    {{"--output", "hero.png", "--count", "3"},
     "--output hero.png names one PNG file, but --count is 3 (give a folder for several frames)"},
    {{"--count", "x", "--count", "3"}, "--count needs a whole number, got 'x'"},
    {{"--count", "--count", "3"}, "--count needs a value"},
};

std::string Describe(const BadInput& bad) {
    std::string text;
    for (const std::string& w : bad.words) {
        // The brackets show where each word begins and ends, so a stray space stays visible: the
        // row with " 3" prints as [--count][ 3].
        text += "[" + w + "]";
    }
    return text;
}

TEST(CaptureOptionsTest, BadInputIsRefusedWithItsMessage) {
    for (const BadInput& bad : badInputs) {
        // Fresh options for each row, so nothing set by one refused line can affect the next.
        CaptureOptions o;
        std::string error;
        EXPECT_FALSE(Parse(bad.words, &o, &error)) << Describe(bad);
        EXPECT_EQ(error, bad.message) << Describe(bad);
    }
}

// The same table through the built tool: exit status 2, the message as the one
// line on standard error, nothing on standard output and no file anywhere in
// the folder it ran in (where every format's default output would go).
TEST(CaptureOptionsTest, ToolRefusesBadInputWithStatusTwoAndWritesNothing) {
    for (const BadInput& bad : badInputs) {
        // A new folder for each row, so a stray file is charged to the command line that wrote it.
        ScratchFolder folder;
        ToolRun run = RunCaptureTool(folder.path, bad.words);
        EXPECT_EQ(run.status, 2) << Describe(bad);
        // For a count of 0 the whole of standard error is "trefoil-capture: --count must be at
        // least 1 (see --help)" and a newline.
        EXPECT_EQ(run.err, "trefoil-capture: " + bad.message + " (see --help)\n") << Describe(bad);
        EXPECT_EQ(run.out, "") << Describe(bad);
        EXPECT_EQ(FolderEntries(folder.path), std::vector<std::string>{}) << Describe(bad);
    }
}

// The text of an option's entry in the help: from its line to the next option's.
std::string HelpEntry(const std::string& help, const std::string& option) {
    // The newline and two spaces tie the match to the start of an entry, so an option merely
    // mentioned in a sentence or an example is passed over. The space after it keeps a longer name
    // with the same beginning from matching.
    size_t start = help.find("\n  " + option + " ");
    if (start == std::string::npos) {
        // An entry whose option stands alone on its line has a newline after it instead of a
        // space.
        start = help.find("\n  " + option + "\n");
    }
    if (start == std::string::npos) {
        return "";
    }
    // The search starts one past the entry's own newline; from start itself it would find this
    // same entry again. With start 10 and end 50 the result is the 39 characters from 11 to 49. If
    // no later line begins like an option, the entry runs to the end of the help.
    size_t end = help.find("\n  -", start + 1);
    return help.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

TEST(CaptureOptionsTest, ToolHelpListsEveryOptionWithItsDefault) {
    ScratchFolder folder;
    ToolRun run = RunCaptureTool(folder.path, {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: trefoil-capture", 0), 0u) << run.out;
    struct Entry {
        const char* option;
        const char* shows;  // the default, as the entry states it
    };
    // Each option is written just as the help prints it, placeholder included, because HelpEntry
    // looks for that exact text. The default format depends on the output name, so only the end of
    // its wording is checked.
    for (Entry e : {Entry{"--first N", "(default 0)"}, Entry{"--count N", "(default 1)"},
                    Entry{"--every K", "(default 1)"}, Entry{"--format F", "else png)"},
                    Entry{"--output PATH", "(default: the current"},
                    Entry{"--scale S", "(default 1)"}, Entry{"--aspect", "(default off)"},
                    Entry{"-h, --help", "exit"}, Entry{"--version", "exit"}}) {
        std::string entry = HelpEntry(run.out, e.option);
        ASSERT_NE(entry, "") << e.option << " is not listed";
        EXPECT_NE(entry.find(e.shows), std::string::npos) << entry;
    }
    for (const char* text :
         {"(v << 2) | (v >> 4)", "Examples:", "ffmpeg -f rawvideo", "rgb24", "-pix_fmt yuv420p",
          "-c:v ffv1", "A missing folder is made", "Exit status"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
    // None of these may appear anywhere in the help, not only in the option list. The search heeds
    // case, so a capitalised word beginning with INT after a space would fail as well.
    for (const char* notation : {" TEXT", " INT", "Excludes", "-h,--"}) {
        EXPECT_EQ(run.out.find(notation), std::string::npos) << notation;
    }
    // Asking for help must not go on to capture the default frame, which would leave a file here.
    EXPECT_EQ(FolderEntries(folder.path), std::vector<std::string>{});
}

TEST(CaptureOptionsTest, ToolVersionNamesTheTool) {
    ScratchFolder folder;
    ToolRun run = RunCaptureTool(folder.path, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The number comes from the version header, so a new version needs no change here. The
    // comparison is exact: one line and nothing more.
    EXPECT_EQ(run.out, std::string("trefoil-capture ") + TREFOIL_VERSION + "\n");
    EXPECT_EQ(FolderEntries(folder.path), std::vector<std::string>{});
}

}  // namespace
