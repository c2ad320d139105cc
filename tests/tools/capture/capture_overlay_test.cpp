// capture_overlay_test.cpp - trefoil-capture --overlay and --hud: the study overlays drawn on the
// enlarged picture of PNG, GIF and rgb24 output, exactly as the overlays draw them in study mode.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "display/frame_buffer.h"
#include "picture/palette.h"
#include "study/frame_seek.h"
#include "study/overlay/overlay.h"
#include "study/study_frame.h"
#include "tests/tools/capture/capture_support.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"

namespace {

// Runs one capture inside the test process, so it shares the demo's global state with ExpectedRgb.
// The ASSERT needs a void function and leaves only this helper: after a failed capture the calling
// test goes on to read its files.
void Capture(const CaptureOptions& options) {
    ProgressBar bar;
    ProgressStart(&bar, static_cast<long>(LastCapturedFrame(options) + 1), false);
    CaptureResult result = RunCapture(options, &bar);
    ASSERT_EQ(result.end, CaptureEnd::Done) << result.error;
}

CaptureOptions Options(CaptureFormat format, const std::string& output, unsigned overlays, bool hud,
                       int scale) {
    CaptureOptions o;
    o.format = format;
    o.output = output;
    o.first = 5;
    o.count = 2;
    // The second frame is 5 + 996 = 1001, so a capture has to step far past its first frame before
    // writing again.
    o.every = 996;  // frames 5 and 1001
    o.overlays = overlays;
    o.hud = hud;
    o.scale = scale;
    return o;
}

// Frame n drawn by the demo on its own, enlarged, with the overlays painted
// over it, through the palette and the overlay colours: 8-bit RGB, row by row.
Bytes ExpectedRgb(int64_t n, unsigned overlays, int scale) {
    // Earlier captures ran in this same process, so the tables and the headless host are reset
    // before the demo starts, and checkpoints are dropped so that the seek to n cannot begin from
    // one left by another run.
    ResetSceneTables();
    HeadlessReset();
    EXPECT_TRUE(HostStart() && Setup());
    ForgetCheckpoints();
    EXPECT_TRUE(SeekFrame(n));
    DrawStudyFrame(n);
    const int width = ScreenWidth * scale, height = ScreenHeight * scale;
    Bytes indices(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each screen pixel becomes a scale by scale block, because integer division maps the
            // block back to one source. At scale 2, x = 5, y = 3 reads column 2 of row 1.
            indices[y * width + x] = HostScreen[(y / scale) * ScreenWidth + x / scale];
        }
    }
    // Painted after enlarging, so the overlays are drawn at the output's resolution instead of
    // being blown up with the picture. They go in as palette indices, which is why the colours are
    // looked up only afterwards.
    PaintStudy({indices.data(), width, height, width, PixelFormat::Index8, {0, 0, width, height}},
               StudyView, {overlays, false, false});
    uint8_t rgb[PaletteBytes];
    WidenPalette(HeadlessPalette(), rgb);
    // Has to follow WidenPalette, which fills the table this call adds the overlay colours to.
    AddStudyColours(rgb);
    Bytes pixels;
    for (uint8_t i : indices) {
        pixels.insert(pixels.end(), rgb + 3 * i, rgb + 3 * i + 3);
    }
    ReleaseFrame();
    HostStop();
    return pixels;
}

// Returns the picture as packed 8-bit RGB. If the file cannot be opened as a PNG, the test is
// marked failed, the result is empty and width and height keep their old values.
Bytes DecodeRgb(const std::string& path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    // Set before the buffer is sized, since PNG_IMAGE_SIZE works from the format: three bytes a
    // pixel here.
    image.format = PNG_FORMAT_RGB;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return pixels;
}

// One bit for each overlay, all set: a count of 4 would give binary 1111.
constexpr unsigned AllOverlays = (1u << StudyOverlayCount) - 1;

TEST(CaptureOverlayTest, Rgb24HoldsTheOverlaysStudyModeDraws) {
    for (unsigned overlays : {unsigned{OverlayEdges | OverlayCulled}, AllOverlays}) {
        ScratchFolder folder;
        Capture(Options(CaptureFormat::Rgb24, folder / "v.rgb", overlays, false, 2));
        Bytes expected = ExpectedRgb(5, overlays, 2);
        const Bytes second = ExpectedRgb(1001, overlays, 2);
        // The rgb24 file is expected to be bare pixels, frame 5 followed directly by frame 1001,
        // with no header or gap between them.
        expected.insert(expected.end(), second.begin(), second.end());
        const Bytes written = ReadFileBytes(folder / "v.rgb");
        EXPECT_EQ(written.size(), expected.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print both buffers, each over a
        // million bytes.
        EXPECT_TRUE(written == expected) << overlays;
    }
}

TEST(CaptureOverlayTest, PngAndGifHoldTheSamePictureAsRgb24) {
    ScratchFolder folder;
    Capture(Options(CaptureFormat::Png, folder.path, AllOverlays, false, 3));
    int width = 0, height = 0;
    const Bytes png = DecodeRgb(folder / "frame-001001.png", &width, &height);
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 600);
    EXPECT_TRUE(png == ExpectedRgb(1001, AllOverlays, 3));

    Capture(Options(CaptureFormat::Gif, folder / "a.gif", AllOverlays, false, 3));
    int code = 0;
    GifFileType* gif = DGifOpenFileName((folder / "a.gif").c_str(), &code);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 2);
    const ColorMapObject* map = gif->SColorMap;
    Bytes fromGif;
    // The second image is frame 1001, the same one decoded from the PNG above. The later
    // comparison holds only if this image covers the whole picture.
    const SavedImage& image = gif->SavedImages[1];
    for (int i = 0; i < image.ImageDesc.Width * image.ImageDesc.Height; ++i) {
        const GifColorType c = map->Colors[image.RasterBits[i]];
        fromGif.insert(fromGif.end(), {c.Red, c.Green, c.Blue});
    }
    // Frees the colour map and the raster, so it comes after the loop has copied the pixels out.
    DGifCloseFile(gif, &code);
    EXPECT_TRUE(fromGif == png);
}

TEST(CaptureOverlayTest, HeadsUpLineCoversOnlyTheTopBand) {
    ScratchFolder folder;
    CaptureOptions plain =
        Options(CaptureFormat::Png, folder / "plain.png", OverlayEdges, false, 2);
    plain.count = 1;
    // Copied once the count is 1, so the two captures differ only in their output name and the
    // heads-up line.
    CaptureOptions hud = plain;
    hud.output = folder / "hud.png";
    hud.hud = true;
    Capture(plain);
    Capture(hud);
    int width = 0, height = 0;
    const Bytes a = DecodeRgb(plain.output, &width, &height);
    const Bytes b = DecodeRgb(hud.output, &width, &height);
    ASSERT_EQ(a.size(), b.size());
    int lastDifferent = -1;
    for (size_t i = 0; i < a.size(); ++i) {
        // Bytes are visited row by row, so the last assignment holds the lowest differing row. At
        // width 640, byte 19200 is pixel 6400, in row 10. Identical pictures leave -1, which fails
        // the first check below.
        if (a[i] != b[i]) {
            lastDifferent = static_cast<int>(i / 3 / width);
        }
    }
    EXPECT_GT(lastDifferent, 5);
    EXPECT_LT(lastDifferent, 40);
}

// Successful cases check the parsed mask and flag; refused ones check only that the message
// contains the given text, so the rest of the wording may change.
TEST(CaptureOverlayTest, OptionsNameTheOverlaysAndRefuseWhereNothingCanBeDrawn) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        unsigned overlays;
        bool hud;
        const char* error;
    };
    const Case cases[] = {
        {{"--overlay", "edges", "--scale", "2"}, true, OverlayEdges, false, ""},
        {{"--overlay=order,rows", "--scale", "2"}, true, OverlayOrder | OverlayRows, false, ""},
        {{"--overlay", "all", "--hud", "--scale", "4"}, true, AllOverlays, true, ""},
        {{"--hud", "--scale", "2", "--format", "gif"}, true, 0, true, ""},
        {{"--overlay", "edges"}, false, 0, false, "--scale 2 or more"},
        {{"--hud"}, false, 0, false, "--scale 2 or more"},
        {{"--overlay", "edges", "--format", "raw"}, false, 0, false, "png, gif or rgb24"},
        {{"--overlay", "edge", "--scale", "2"}, false, 0, false, "unknown overlay 'edge'"},
        {{"--overlay", "edges,", "--scale", "2"}, false, 0, false, "unknown overlay ''"},
        {{"--overlay", "--scale", "2"}, false, 0, false, "--overlay needs a value"},
        {{"--hud=1", "--scale", "2"}, false, 0, false, "--hud takes no value"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"trefoil-capture"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CaptureOptions o;
        std::string error;
        // No null pointer ends this argv as it would in main, so the count is the parser's only
        // bound.
        const bool ok = ParseCaptureOptions(static_cast<int>(argv.size()), argv.data(), &o, &error);
        EXPECT_EQ(ok, c.ok) << c.args[0] << " " << error;
        if (ok) {
            EXPECT_EQ(o.overlays, c.overlays) << c.args[0];
            EXPECT_EQ(o.hud, c.hud) << c.args[0];
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

}  // namespace
