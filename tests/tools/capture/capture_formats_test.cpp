// What the capture tool writes, decoded with the libraries that read each
// format and compared with frames drawn by calling Setup and DrawFrame directly.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "picture/palette.h"
#include "tests/tools/capture/capture_support.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"
#include "tools/capture/gif_writer.h"

namespace {

// Each test has RunCapture write into a scratch folder of its own, reads the result back and
// compares it with the reference frames that Demo() holds. Options and Capture make the files,
// DecodePng or giflib takes them apart, and ExpectNearestNeighbour or ExpectedRgb24 works out what
// an enlarged frame must look like. Frames are numbered from 0, and a capture picks first, first +
// every and so on, count times. The highest frame used below is 10, so a test that reaches past 11
// needs a larger DrawnFrames.
constexpr int DrawnFrames = 12;

// The frames and palette the demo itself gives, drawn once for every test.
const DemoFrames& Demo() {
    // A function-local static is built on the first call, from whichever test gets here first, and
    // not before main has run. Later calls give the same object, and being const it cannot be
    // changed by one test under another.
    static const DemoFrames frames = DrawDemoFrames(DrawnFrames);
    return frames;
}

// Brings the demo's 6-bit components to the 8 bits that PNG, GIF and rgb24 store, keeping their
// order of red, green, blue. The PNG test below expects 62 to become 251 and 31 to become 125.
Bytes WidenedPalette() {
    Bytes rgb;
    for (uint8_t v : Demo().palette) {
        rgb.push_back(Widen6To8(v));
    }
    return rgb;
}

struct DecodedPng {
    // Stays false until the whole file has been read, so the other fields may be partly filled
    // when it is false; check it first.
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    Bytes palette;  // 8-bit red, green, blue per PLTE entry
    Bytes pixels;   // one byte per pixel, rows top first
    bool hasTime = false, hasText = false;
};

// Reads the file without any transformation: the stored indices and PLTE.
void ReadPng(FILE* file, DecodedPng* png, png_structp reader, png_infop info) {
    // libpng reports an error by jumping back here, where setjmp then gives a nonzero value. The
    // return leaves ok false, and DecodePng still frees the reader and closes the file. The
    // vectors filled below belong to the caller's DecodedPng, so they are released as usual.
    if (setjmp(png_jmpbuf(reader))) {
        return;
    }
    png_init_io(reader, file);
    png_read_info(reader, info);
    png_get_IHDR(reader, info, &png->width, &png->height, &png->bitDepth, &png->colourType, nullptr,
                 nullptr, nullptr);
    png_colorp colours = nullptr;
    int entries = 0;
    if (png_get_PLTE(reader, info, &colours, &entries) == PNG_INFO_PLTE) {
        for (int i = 0; i < entries; ++i) {
            png->palette.insert(png->palette.end(),
                                {colours[i].red, colours[i].green, colours[i].blue});
        }
    }
    // The rows are read straight into one byte per pixel, so anything else must be turned away
    // before the buffer is sized. An 8-bit RGB image 320 wide has rows of 960 bytes, and each
    // png_read_row would run past its 320.
    if (png->bitDepth != 8 || png_get_rowbytes(reader, info) != png->width) {
        return;
    }
    png->pixels.resize(static_cast<size_t>(png->width) * png->height);
    for (png_uint_32 y = 0; y < png->height; ++y) {
        png_read_row(reader, png->pixels.data() + y * png->width, nullptr);
    }
    // Reads the chunks that follow the image data. A time or text chunk may stand there, so the
    // two queries below would miss it if they were made any earlier.
    png_read_end(reader, info);
    png_timep time = nullptr;
    png->hasTime = png_get_tIME(reader, info, &time) != 0;
    png_textp text = nullptr;
    int texts = 0;
    png->hasText = png_get_text(reader, info, &text, &texts) != 0 && texts > 0;
    png->ok = true;
}

DecodedPng DecodePng(const std::string& path) {
    DecodedPng png;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // A fatal ASSERT can only be used in a function returning void; this records the failure
        // and hands back a result whose ok is false.
        ADD_FAILURE() << "cannot open " << path;
        return png;
    }
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    ReadPng(file, &png, reader, info);
    // Reached on success and on a libpng error alike, since ReadPng returns normally in both
    // cases.
    png_destroy_read_struct(&reader, &info, nullptr);
    std::fclose(file);
    return png;
}

// Scale and aspect keep the defaults of CaptureOptions; a test that enlarges sets them on the
// result.
CaptureOptions Options(CaptureFormat format, const std::string& output, int64_t first,
                       int64_t count, int64_t every) {
    CaptureOptions options;
    options.format = format;
    options.output = output;
    options.first = first;
    options.count = count;
    options.every = every;
    return options;
}

void Capture(const CaptureOptions& options) {
    ProgressBar bar;
    // Frames count from 0, so the last one plus one is the number of frames up to and including
    // it: a capture of 2, 6 and 10 gives 11, the skipped ones counted too.
    ProgressStart(&bar, static_cast<long>(LastCapturedFrame(options) + 1), false);
    CaptureResult result = RunCapture(options, &bar);
    ASSERT_EQ(result.end, CaptureEnd::Done) << result.error;
}

// A frame through the widened palette, as rgb24 stores it, enlarged by
// nearest neighbour on pixel centres.
Bytes ExpectedRgb24(const Bytes& frame, int scale, int height) {
    Bytes rgb = WidenedPalette();
    Bytes pixels;
    for (int y = 0; y < height; ++y) {
        // The half puts the sample at the centre of the output row. At height 240, y = 2 gives
        // 2.08 and y = 3 gives 2.92, so both show row 2, while y = 4 gives 3.75 and shows row 3.
        // Five rows thus fill six, and the last, y = 239, gives 199.58 and stays inside the frame.
        int row = static_cast<int>((y + 0.5) * 200.0 / height);
        for (int x = 0; x < 320 * scale; ++x) {
            // The width grows by a whole factor, so plain division already finds the pixel under
            // the centre: at scale 3, x = 3, 4 and 5 all show column 1.
            uint8_t index = frame[row * 320 + x / scale];
            pixels.insert(pixels.end(), rgb.begin() + index * 3, rgb.begin() + index * 3 + 3);
        }
    }
    return pixels;
}

TEST(CaptureFormatsTest, ReferenceFramesStartUnrotatedAndMove) {
    EXPECT_EQ(Demo().anglesBeforeFirstFrame[0], 0.0f);
    EXPECT_EQ(Demo().anglesBeforeFirstFrame[1], 0.0f);
    // The frames are pictures of the tube and each differs from the one before.
    for (int n = 0; n < DrawnFrames; ++n) {
        const Bytes& frame = Demo().frames[n];
        EXPECT_NE(std::count(frame.begin(), frame.end(), 0), ScreenBytes) << n;
        if (n > 0) {
            // Neighbouring frames must differ, or a capture that is one frame off could still pass
            // the comparisons in the other tests.
            EXPECT_NE(frame, Demo().frames[n - 1]) << n;
        }
    }
}

TEST(CaptureFormatsTest, RawFramesAreTheDemoFramesByteForByte) {
    ScratchFolder folder;
    // Frame 0 is the first frame drawn, with both angles 0.
    Capture(Options(CaptureFormat::Raw, folder.path, 0, 1, 1));
    EXPECT_EQ(ReadFileBytes(folder / "frame-000000.raw"), Demo().frames[0]);
    // palette.raw holds the demo's own 6-bit values, not the widened ones.
    EXPECT_EQ(ReadFileBytes(folder / "palette.raw"), Demo().palette);
    // The exact listing also shows that no temporary file is left beside the finished ones.
    EXPECT_EQ(FolderEntries(folder.path),
              (std::vector<std::string>{"frame-000000.raw", "palette.raw"}));
}

TEST(CaptureFormatsTest, FirstAndEveryChooseTheFrames) {
    ScratchFolder folder;
    Capture(Options(CaptureFormat::Raw, folder.path, 2, 3, 4));  // frames 2, 6, 10
    EXPECT_EQ(FolderEntries(folder.path),
              (std::vector<std::string>{"frame-000002.raw", "frame-000006.raw", "frame-000010.raw",
                                        "palette.raw"}));
    // File names carry the demo's frame number, not the position in the capture: the second file
    // is 000006, not 000001. Its contents must be the seventh picture since the start, so the
    // skipped frames still have to move the tube on.
    for (int n : {2, 6, 10}) {
        EXPECT_EQ(ReadFileBytes(folder / CaptureFrameFileName(CaptureFormat::Raw, n)),
                  Demo().frames[n])
            << n;
    }
}

TEST(CaptureFormatsTest, PngAtScaleOneHoldsTheIndicesAndThePalette) {
    ScratchFolder folder;
    Capture(Options(CaptureFormat::Png, folder.path, 0, 2, 5));  // frames 0, 5
    for (int n : {0, 5}) {
        DecodedPng png = DecodePng(folder / CaptureFrameFileName(CaptureFormat::Png, n));
        ASSERT_TRUE(png.ok) << n;
        EXPECT_EQ(png.width, 320u);
        EXPECT_EQ(png.height, 200u);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.palette, WidenedPalette());
        EXPECT_EQ(png.pixels, Demo().frames[n]) << n;
        EXPECT_FALSE(png.hasTime);
        EXPECT_FALSE(png.hasText);
    }
    // The ramps' ends, as the 8-bit palette stores them.
    DecodedPng png = DecodePng(folder / "frame-000000.png");
    // Must hold before the entries are indexed. Entry n starts at byte n * 3 with red, then green,
    // then blue, so entry 64's blue is byte 194.
    ASSERT_EQ(png.palette.size(), 768u);
    EXPECT_EQ(png.palette[1 * 3 + 0], 251);   // entry 1: red 62
    EXPECT_EQ(png.palette[32 * 3 + 0], 125);  // entry 32: red 31
    EXPECT_EQ(png.palette[64 * 3 + 2], 251);  // entry 64: blue 62
    EXPECT_EQ(png.palette[63 * 3 + 0], 0);
}

// Each output pixel shows the frame pixel under its centre.
void ExpectNearestNeighbour(const DecodedPng& png, const Bytes& frame, int scale,
                            int expectedHeight) {
    // The order matters: pixels is filled only when ok is true, and the size checks keep the
    // indexing of png.pixels and frame in range.
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, static_cast<png_uint_32>(320 * scale));
    ASSERT_EQ(png.height, static_cast<png_uint_32>(expectedHeight));
    for (png_uint_32 y = 0; y < png.height; ++y) {
        double centre = (y + 0.5) * 200.0 / png.height;
        int row = static_cast<int>(centre);
        for (png_uint_32 x = 0; x < png.width; ++x) {
            // ASSERT stops at the first wrong pixel, where EXPECT could report every pixel of the
            // picture.
            ASSERT_EQ(png.pixels[y * png.width + x], frame[row * 320 + x / scale])
                << "x " << x << " y " << y;
        }
    }
}

TEST(CaptureFormatsTest, ScaleAndAspectReplicateIndicesByNearestNeighbour) {
    struct Case {
        int scale;
        bool aspect;
        // The expected height is 200 * scale, and 6/5 of that with aspect on: 200 * 2 * 6/5 = 480,
        // which makes 640x480, a 4:3 picture.
        int height;
    };
    for (Case c : {Case{3, false, 600}, Case{1, true, 240}, Case{2, true, 480}}) {
        ScratchFolder folder;
        CaptureOptions options = Options(CaptureFormat::Png, folder.path, 4, 1, 1);
        options.scale = c.scale;
        options.aspect = c.aspect;
        Capture(options);
        DecodedPng png = DecodePng(folder / "frame-000004.png");
        // Enlarging repeats indices and blends nothing, so the palette must be the same as at
        // scale one.
        EXPECT_EQ(png.palette, WidenedPalette());
        ExpectNearestNeighbour(png, Demo().frames[4], c.scale, c.height);
    }
}

TEST(CaptureFormatsTest, GifHoldsTheChosenFramesInOrderAndLoops) {
    ScratchFolder folder;
    std::string path = folder / "knot.gif";
    Capture(Options(CaptureFormat::Gif, path, 1, 4, 3));  // frames 1, 4, 7, 10
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    ASSERT_NE(gif, nullptr) << GifErrorString(code);
    // DGifSlurp reads the whole file into memory; the colour map, SavedImages and their extension
    // blocks are examined from there.
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(gif->SWidth, 320);
    EXPECT_EQ(gif->SHeight, 200);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, 256);
    Bytes palette;
    for (int i = 0; i < 256; ++i) {
        const GifColorType& c = gif->SColorMap->Colors[i];
        palette.insert(palette.end(), {c.Red, c.Green, c.Blue});
    }
    EXPECT_EQ(palette, WidenedPalette());

    ASSERT_EQ(gif->ImageCount, 4);
    const int chosen[] = {1, 4, 7, 10};
    for (int i = 0; i < 4; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        EXPECT_EQ(image.ImageDesc.Left, 0);
        EXPECT_EQ(image.ImageDesc.Top, 0);
        // Width and height are fatal checks because ScreenBytes bytes are copied from RasterBits
        // below, which a smaller image would not have.
        ASSERT_EQ(image.ImageDesc.Width, 320);
        ASSERT_EQ(image.ImageDesc.Height, 200);
        EXPECT_FALSE(image.ImageDesc.Interlace);
        Bytes pixels(image.RasterBits, image.RasterBits + ScreenBytes);
        EXPECT_EQ(pixels, Demo().frames[chosen[i]]) << "image " << i;
        GraphicsControlBlock control;
        // Fails when the image has no graphics control block. The delay in it counts hundredths of
        // a second.
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, GifFrameDelay);
        // With no transparent colour and the full frame covered, each image replaces the one
        // before, so its raster alone is the picture shown.
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
    }

    // The looping block comes before the first image: NETSCAPE2.0, then a
    // sub-block of 1 and a loop count of 0 (forever).
    const SavedImage& first = gif->SavedImages[0];
    bool loops = false;
    // giflib attaches the extension blocks read ahead of an image to that image, so the looping
    // block is looked for in the first one. It takes up two neighbouring entries, name and data,
    // hence the bound of e + 1.
    for (int e = 0; e + 1 < first.ExtensionBlockCount; ++e) {
        const ExtensionBlock& name = first.ExtensionBlocks[e];
        const ExtensionBlock& data = first.ExtensionBlocks[e + 1];
        // The length is tested before memcmp, which therefore cannot read past a shorter block.
        if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
            std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0) {
            loops = data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount == 3 &&
                    data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
        }
    }
    EXPECT_TRUE(loops);
    // Frees the saved images too, so the references into gif must not be used after this.
    DGifCloseFile(gif, &code);
}

TEST(CaptureFormatsTest, ScaledGifFramesMatchTheScaledPng) {
    ScratchFolder folder;
    CaptureOptions options = Options(CaptureFormat::Gif, folder / "a.gif", 3, 1, 1);
    options.scale = 2;
    options.aspect = true;
    Capture(options);
    int code = 0;
    GifFileType* gif = DGifOpenFileName((folder / "a.gif").c_str(), &code);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 1);
    DecodedPng asPng;  // the GIF's pixels, checked by the same rule as a PNG's
    asPng.ok = true;
    asPng.width = static_cast<png_uint_32>(gif->SavedImages[0].ImageDesc.Width);
    asPng.height = static_cast<png_uint_32>(gif->SavedImages[0].ImageDesc.Height);
    asPng.pixels.assign(gif->SavedImages[0].RasterBits,
                        gif->SavedImages[0].RasterBits + asPng.width * asPng.height);
    ExpectNearestNeighbour(asPng, Demo().frames[3], 2, 480);
    DGifCloseFile(gif, &code);
}

TEST(CaptureFormatsTest, Rgb24FramesAreTheWidenedPaletteColoursBackToBack) {
    struct Case {
        int scale;
        bool aspect;
        int height;
    };
    for (Case c :
         {Case{1, false, 200}, Case{2, false, 400}, Case{1, true, 240}, Case{3, true, 720}}) {
        ScratchFolder folder;
        CaptureOptions options = Options(CaptureFormat::Rgb24, folder / "video.rgb", 2, 3, 4);
        options.scale = c.scale;
        options.aspect = c.aspect;
        Capture(options);  // frames 2, 6, 10
        Bytes expected;
        for (int n : {2, 6, 10}) {
            Bytes frame = ExpectedRgb24(Demo().frames[n], c.scale, c.height);
            expected.insert(expected.end(), frame.begin(), frame.end());
        }
        Bytes written = ReadFileBytes(folder / "video.rgb");
        // Three frames of three bytes a pixel: at scale 1 without aspect, 3 * 320 * 200 * 3 =
        // 576000 bytes.
        EXPECT_EQ(written.size(), 3u * 320 * c.scale * c.height * 3) << c.scale << c.aspect;
        EXPECT_TRUE(written == expected) << "scale " << c.scale << " aspect " << c.aspect;
        // The colours are in the pixels themselves, so no palette file goes with them.
        EXPECT_EQ(FolderEntries(folder.path), std::vector<std::string>{"video.rgb"});
    }
}

// A name with the format's own extension is one file: raw frames back to back
// (no palette), or a single PNG.
TEST(CaptureFormatsTest, RawAndPngNamesWithTheirExtensionAreOneFile) {
    ScratchFolder folder;
    Capture(Options(CaptureFormat::Raw, folder / "frames.raw", 1, 3, 2));  // frames 1, 3, 5
    Bytes expected;
    for (int n : {1, 3, 5}) {
        expected.insert(expected.end(), Demo().frames[n].begin(), Demo().frames[n].end());
    }
    EXPECT_TRUE(ReadFileBytes(folder / "frames.raw") == expected);

    Capture(Options(CaptureFormat::Png, folder / "hero.png", 7, 1, 1));
    DecodedPng png = DecodePng(folder / "hero.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.pixels, Demo().frames[7]);
    EXPECT_EQ(png.palette, WidenedPalette());
    // The names are used as given, without a frame number, and the second capture leaves the first
    // one's file in place.
    EXPECT_EQ(FolderEntries(folder.path), (std::vector<std::string>{"frames.raw", "hero.png"}));
}

TEST(CaptureFormatsTest, CapturingTwiceInOneProcessGivesTheSameFrames) {
    // Two folders, so that the second capture cannot pass on the file left by the first. Each run
    // has to start the demo afresh: if the second went on from the angles the first ended with,
    // its frame 3 would be a later picture.
    ScratchFolder a, b;
    Capture(Options(CaptureFormat::Raw, a.path, 3, 1, 1));
    Capture(Options(CaptureFormat::Raw, b.path, 3, 1, 1));
    EXPECT_EQ(ReadFileBytes(a / "frame-000003.raw"), Demo().frames[3]);
    EXPECT_EQ(ReadFileBytes(b / "frame-000003.raw"), Demo().frames[3]);
}

}  // namespace
