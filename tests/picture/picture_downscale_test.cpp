// The frame at another size by area averaging, checked against the average
// worked out the long way: every frame pixel's overlap with every output
// pixel, in exact integers; and the AVX2 way against the portable one, over the
// demo's frames and random ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/screen.h"
#include "display/frame_buffer.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "picture/palette.h"
#include "picture/picture_downscale.h"
#include "scene/scene_tables.h"

namespace {

// The nearest of the 64 widened levels, the darker on a tie, by search.
uint8_t LevelBySearch(int value) {
    int best = 0;
    for (int level = 1; level < 64; ++level) {
        const int d = std::abs(Widen6To8(static_cast<uint8_t>(level)) - value);
        const int dBest = std::abs(Widen6To8(static_cast<uint8_t>(best)) - value);
        if (d < dBest) {
            best = level;
        }
    }
    return Widen6To8(static_cast<uint8_t>(best));
}

int64_t Overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
    const int64_t from = std::max(a0, b0);
    const int64_t to = std::min(a1, b1);
    return to > from ? to - from : 0;
}

// Output pixel (u, v) of width x height: the weighted mean of every frame
// pixel under it, its weight the area it shares with the output pixel (the
// loops only leave out the pixels that share none).
std::vector<uint32_t> Literal(const uint8_t* frame, const PicturePalette& palette, int width,
                              int height) {
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            int64_t sum[3] = {0, 0, 0};
            const int yFrom = v * ScreenHeight / height;
            const int yTo = std::min(ScreenHeight, ((v + 1) * ScreenHeight + height - 1) / height);
            const int xFrom = u * ScreenWidth / width;
            const int xTo = std::min(ScreenWidth, ((u + 1) * ScreenWidth + width - 1) / width);
            for (int y = yFrom; y < yTo; ++y) {
                const int64_t wy =
                    Overlap(int64_t{y} * height, int64_t{y + 1} * height, int64_t{v} * ScreenHeight,
                            int64_t{v + 1} * ScreenHeight);
                if (wy == 0) {
                    continue;
                }
                for (int x = xFrom; x < xTo; ++x) {
                    const int64_t wx =
                        Overlap(int64_t{x} * width, int64_t{x + 1} * width,
                                int64_t{u} * ScreenWidth, int64_t{u + 1} * ScreenWidth);
                    const uint32_t c = palette.colours[frame[y * ScreenWidth + x]];
                    sum[0] += wx * wy * ((c >> 16) & 0xFF);
                    sum[1] += wx * wy * ((c >> 8) & 0xFF);
                    sum[2] += wx * wy * (c & 0xFF);
                }
            }
            // The weights of one output pixel add up to the frame's area.
            const int64_t total = int64_t{ScreenWidth} * ScreenHeight;
            uint32_t pixel = 0xFF000000u;
            for (int ch = 0; ch < 3; ++ch) {
                const int mean = static_cast<int>((sum[ch] + total / 2) / total);
                pixel |= uint32_t{LevelBySearch(mean)} << (16 - 8 * ch);
            }
            out[static_cast<size_t>(v) * width + u] = pixel;
        }
    }
    return out;
}

PicturePalette RandomPalette(std::mt19937& random, bool blackZero) {
    PicturePalette palette;
    for (int i = 0; i < PaletteEntries; ++i) {
        PaletteSetEntry(palette, static_cast<uint8_t>(i), random() % 64, random() % 64,
                        random() % 64);
    }
    if (blackZero) {
        PaletteSetEntry(palette, 0, 0, 0, 0);
    }
    return palette;
}

// A frame of colour 0 with a random patch of other colours, as the demo's
// frames are; or (patch covering everything) noise throughout.
void RandomFrame(std::mt19937& random, uint8_t* frame, bool everywhere) {
    std::fill(frame, frame + ScreenBytes, 0);
    int x0 = 0, x1 = ScreenWidth, y0 = 0, y1 = ScreenHeight;
    if (!everywhere) {
        x0 = static_cast<int>(random() % ScreenWidth);
        x1 = x0 + 1 + static_cast<int>(random() % (ScreenWidth - x0));
        y0 = static_cast<int>(random() % ScreenHeight);
        y1 = y0 + 1 + static_cast<int>(random() % (ScreenHeight - y0));
    }
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            frame[y * ScreenWidth + x] = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
        }
    }
}

DownscalePlan plan;
uint8_t frame[ScreenBytes];

TEST(PictureDownscale, EqualsTheLiteralAreaAverage) {
    std::mt19937 random(2024);
    // Shrinking and enlarging, to odd sizes, to one pixel and to the limits.
    const int sizes[][2] = {{133, 100}, {267, 200},     {160, 120}, {320, 200}, {1, 1},  {7, 480},
                            {640, 3},   {641 / 2, 201}, {101, 37},  {640, 480}, {2, 200}};
    for (const auto& size : sizes) {
        const int width = size[0];
        const int height = size[1];
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        ASSERT_TRUE(PlanDownscale(plan, width, height));
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        // Several frames in a row with the same plan: what one frame leaves
        // behind must not reach the next. Colour 0 black, and not.
        for (int frameNumber = 0; frameNumber < 4; ++frameNumber) {
            const PicturePalette palette = RandomPalette(random, frameNumber != 3);
            RandomFrame(random, frame, frameNumber == 0);
            DownscaleFrame(frame, palette, plan, pixels.data());
            const std::vector<uint32_t> literal = Literal(frame, palette, width, height);
            int wrong = 0;
            for (size_t i = 0; i < pixels.size(); ++i) {
                if (pixels[i] != literal[i] && wrong++ < 3) {
                    ADD_FAILURE() << "frame " << frameNumber << " pixel " << i % width << ","
                                  << i / width << ": " << std::hex << pixels[i] << " not "
                                  << literal[i];
                }
            }
            ASSERT_EQ(wrong, 0);
        }
    }
}

TEST(PictureDownscale, AnAreaOfOneColourKeepsItExactly) {
    PicturePalette palette;
    PaletteClear(palette);
    PaletteSetEntry(palette, 7, 62, 0, 31);
    std::fill(frame, frame + ScreenBytes, 7);
    for (const auto& size : {std::pair{133, 100}, std::pair{640, 480}, std::pair{3, 1}}) {
        ASSERT_TRUE(PlanDownscale(plan, size.first, size.second));
        std::vector<uint32_t> pixels(static_cast<size_t>(size.first) * size.second);
        DownscaleFrame(frame, palette, plan, pixels.data());
        for (uint32_t p : pixels) {
            ASSERT_EQ(p, PaletteColour(62, 0, 31));
        }
    }
}

TEST(PictureDownscale, MeansAreShownAtThePalettesLevels) {
    for (int level = 0; level < 64; ++level) {
        const uint8_t widened = Widen6To8(static_cast<uint8_t>(level));
        EXPECT_EQ(NearestPaletteLevel(widened), widened);
    }
    EXPECT_EQ(NearestPaletteLevel(1), 0);
    EXPECT_EQ(NearestPaletteLevel(2), 0);  // halfway between 0 and 4: the darker
    EXPECT_EQ(NearestPaletteLevel(3), 4);
    EXPECT_EQ(NearestPaletteLevel(127), 125);  // 125 and 130 are the levels either side
    EXPECT_EQ(NearestPaletteLevel(128), 130);
    EXPECT_EQ(NearestPaletteLevel(254), 255);
}

TEST(PictureDownscale, SizesOutsideTheLimitsAreRefused) {
    ASSERT_TRUE(PlanDownscale(plan, 10, 10));
    for (const auto& size : {std::pair{0, 10}, std::pair{10, 0}, std::pair{641, 10},
                             std::pair{10, 481}, std::pair{-1, -1}}) {
        EXPECT_FALSE(PlanDownscale(plan, size.first, size.second));
    }
    EXPECT_EQ(plan.x.size, 10) << "a refused size leaves the plan as it was";
}

// Every picture of an even height at least 8 wide goes the AVX2 way; these
// have every kind of span across (1 to 40 frame pixels, and more), of weights
// down (whole frame rows, and parts), and the narrowest and widest.
TEST(PictureDownscale, TheAvx2WayGivesThePortableWaysPixels) {
    if (!DownscaleFormAvailable(DownscaleForm::Avx2)) {
        GTEST_SKIP() << "no AVX2 here";
    }
    ResetSceneTables();
    HeadlessReset();
    ASSERT_TRUE(::Setup()) << SetupFailure();
    PicturePalette demo;
    PaletteSetAll(demo, HeadlessPalette());
    // The demo's frames, 7 apart, then random ones with random palettes,
    // colour 0 black or not.
    constexpr int SceneFrames = 60;
    constexpr int RandomFrames = 12;
    static std::vector<uint8_t> frames(static_cast<size_t>(SceneFrames + RandomFrames) *
                                       ScreenBytes);
    std::vector<PicturePalette> palettes;
    for (int f = 0; f < SceneFrames; ++f) {
        for (int k = 0; k < 7; ++k) {
            DrawFrame();
        }
        std::copy(HostScreen, HostScreen + ScreenBytes, frames.begin() + f * ScreenBytes);
        palettes.push_back(demo);
    }
    ReleaseFrame();
    ResetSceneTables();
    std::mt19937 random(77);
    for (int f = SceneFrames; f < SceneFrames + RandomFrames; ++f) {
        RandomFrame(random, frames.data() + f * ScreenBytes, f % 3 == 0);
        palettes.push_back(RandomPalette(random, f % 4 != 0));
    }
    const int sizes[][2] = {{133, 100}, {267, 200}, {160, 120}, {64, 48},   {40, 30},  {8, 2},
                            {9, 4},     {17, 6},    {320, 200}, {640, 480}, {100, 40}, {200, 150},
                            {12, 480},  {640, 2},   {333, 250}, {321, 100}, {80, 60},  {1, 1}};
    static std::vector<uint32_t> fast(static_cast<size_t>(DownscaleMaxWidth) * DownscaleMaxHeight);
    static std::vector<uint32_t> portable(fast.size());
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        ASSERT_TRUE(PlanDownscale(plan, size[0], size[1]));
        const size_t count = static_cast<size_t>(size[0]) * size[1];
        for (size_t f = 0; f < palettes.size(); ++f) {
            const uint8_t* frame = frames.data() + f * ScreenBytes;
            // What a frame before left behind must not matter either way.
            std::fill(fast.begin(), fast.begin() + count, f % 2 == 0 ? 0u : 0x12345678u);
            DownscaleFrameWith(DownscaleForm::Avx2, frame, palettes[f], plan, fast.data());
            DownscaleFrameWith(DownscaleForm::Portable, frame, palettes[f], plan, portable.data());
            int wrong = 0;
            for (size_t i = 0; i < count; ++i) {
                if (fast[i] != portable[i] && wrong++ < 3) {
                    ADD_FAILURE() << "frame " << f << " pixel " << i % size[0] << "," << i / size[0]
                                  << ": " << std::hex << fast[i] << " not " << portable[i];
                }
            }
            ASSERT_EQ(wrong, 0);
        }
    }
}

}  // namespace
