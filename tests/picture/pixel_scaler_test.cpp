// The CPU scaler against the two-step picture carried out literally: the frame
// blown up by the integer factors into a texture, then that texture sampled
// linearly at every output pixel's centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "base/screen.h"
#include "picture/palette.h"
#include "picture/picture_geometry.h"
#include "picture/pixel_scaler.h"
#include "tests/support/two_step_picture.h"

namespace {

// --- test material -------------------------------------------------------------------

struct Picture {
    std::vector<uint8_t> frame = std::vector<uint8_t>(ScreenBytes);
    PicturePalette palette;
};

Picture RandomPicture(uint32_t seed) {
    std::mt19937 random(seed);
    Picture p;
    for (uint8_t& index : p.frame) {
        index = static_cast<uint8_t>(random());
    }
    for (int i = 0; i < PaletteEntries; ++i) {
        PaletteSetEntry(p.palette, static_cast<uint8_t>(i), random() & 63, random() & 63,
                        random() & 63);
    }
    return p;
}

PictureScaler scaler;
PictureScaler fresh;  // a second one, drawing every picture whole
ScalerAxis axis;

std::vector<uint32_t> Scaled(PictureScaler& s, int width, int height, const Picture& p) {
    std::vector<uint32_t> out(static_cast<size_t>(width) * height, 0x12345678u);
    ScalerResize(s, width, height);
    ScalerRedrawAll(s);
    ScalerClearBoxing(s, out.data(), width);
    ScalePicture(s, p.frame.data(), p.palette, out.data(), width);
    return out;
}

// --- the tables --------------------------------------------------------------------

// Every picture size there can be, on both axes: the table says what the
// literal sampling does. A table entry (s, w) stands for source pixel s
// blended with s + 1 by w; the literal sample may name one pixel twice, or
// weigh the second fully or not at all, which is an unblended pixel.
TEST(PictureScaler, AxisTablesAreTheLiteralSamplingAtEverySize) {
    for (int source : {ScreenWidth, ScreenHeight}) {
        for (int n = 1; n <= MaxPictureSide; ++n) {
            const int factor = FactorFor(n, source);
            ScalerMakeAxis(axis, n, source, factor);
            for (int i = 0; i < n; ++i) {
                Sample s = LiteralSample(i, n, source, factor);
                int pixel = s.first;
                int weight = s.weight;
                if (s.first == s.second || weight == 0) {
                    weight = 0;
                } else if (weight == 256) {
                    pixel = s.second;
                    weight = 0;
                } else {
                    ASSERT_EQ(s.second, s.first + 1) << n << " " << i;
                }
                if (axis.source[i] != pixel || axis.weight[i] != weight) {
                    FAIL() << "source " << source << ", size " << n << ", pixel " << i << ": table "
                           << axis.source[i] << "/" << int{axis.weight[i]} << ", literal " << pixel
                           << "/" << weight;
                }
            }
        }
    }
}

// Sharp: between two source pixels at most one output pixel is a blend,
// the order of the source is kept, and each end shows an end pixel. (Beyond
// the texture size a GPU offers, 16384, the blow-up stops short of the
// picture and the linear step enlarges, as on the GPU.)
TEST(PictureScaler, AtMostOneBlendedPixelAtEachEdgeBetweenSourcePixels) {
    for (int source : {ScreenWidth, ScreenHeight}) {
        std::vector<int> blends(source);
        for (int n = 1; n <= MaxPictureSide; ++n) {
            const int factor = FactorFor(n, source);
            if (source * factor < n) {
                continue;
            }
            ScalerMakeAxis(axis, n, source, factor);
            std::fill(blends.begin(), blends.end(), 0);
            for (int i = 0; i < n; ++i) {
                ASSERT_LT(axis.source[i], source);
                if (axis.weight[i] != 0) {
                    ASSERT_LT(axis.source[i] + 1, source);
                    ASSERT_LE(++blends[axis.source[i]], 1)
                        << "size " << n << ": edge after source pixel " << axis.source[i];
                }
                if (i > 0) {
                    ASSERT_GE(axis.source[i] * 256 + axis.weight[i],
                              axis.source[i - 1] * 256 + axis.weight[i - 1])
                        << "size " << n << ", pixel " << i;
                }
            }
            if (n >= source) {
                ASSERT_EQ(axis.source[0], 0);
                ASSERT_EQ(axis.weight[0], 0);
                ASSERT_EQ(axis.source[n - 1], source - 1);
            }
        }
    }
}

// A blow-up by a whole number on both axes: every source pixel a block.
TEST(PictureScaler, WholeFactorsGiveBlocksWithoutBlends) {
    ScalerMakeAxis(axis, 960, ScreenWidth, 3);
    for (int i = 0; i < 960; ++i) {
        ASSERT_EQ(axis.source[i], i / 3);
        ASSERT_EQ(axis.weight[i], 0);
    }
    ScalerMakeAxis(axis, 600, ScreenHeight, 3);
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(axis.source[i], i / 3);
        ASSERT_EQ(axis.weight[i], 0);
    }
}

TEST(PictureScaler, MixIsRoundedToNearestPerChannel) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            for (int w = 0; w <= 256; ++w) {
                // A different pair in each channel, alpha kept opaque.
                uint32_t pa =
                    0xFF000000u | uint32_t(a) << 16 | uint32_t(255 - a) << 8 | uint32_t(b);
                uint32_t pb = 0xFF000000u | uint32_t(b) << 16 | uint32_t(a ^ b) << 8 | uint32_t(a);
                ASSERT_EQ(MixPixels(pa, pb, w), MixChannels(pa, pb, w))
                    << a << " " << b << " " << w;
            }
        }
    }
}

// --- whole pictures --------------------------------------------------------------

struct Output {
    int width, height;
};

class PictureAtSize : public ::testing::TestWithParam<Output> {};

TEST_P(PictureAtSize, IsTheLiteralTwoStepPicturePixelForPixel) {
    const Output o = GetParam();
    for (uint32_t seed : {1u, 2u}) {
        Picture p = RandomPicture(seed);
        std::vector<uint32_t> scaled = Scaled(scaler, o.width, o.height, p);
        std::vector<uint32_t> literal = LiteralOutput(o.width, o.height, p.frame.data(), p.palette);
        for (size_t i = 0; i < scaled.size(); ++i) {
            ASSERT_EQ(scaled[i], literal[i])
                << "at " << i % o.width << "," << i / o.width << ", seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureAtSize,
                         ::testing::Values(Output{960, 720},    // 4:3, the opening window
                                           Output{1920, 1080},  // pillar-boxed, fullscreen
                                           Output{800, 900},    // letter-boxed
                                           Output{200, 150},    // smaller than 320x240
                                           Output{1283, 721},   // odd sizes
                                           Output{330, 250},    // just over the source
                                           Output{320, 200},    // the source's own size
                                           Output{3840, 2160},  // high-DPI fullscreen
                                           Output{1, 1}, Output{7, 1000}),
                         [](const ::testing::TestParamInfo<Output>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST(PictureScaler, DrawsNothingOutsideThePictureAndTheBoxingIsBlack) {
    Picture p = RandomPicture(3);
    for (Output o : {Output{1920, 1080}, Output{800, 900}}) {
        std::vector<uint32_t> out(static_cast<size_t>(o.width) * o.height, 0x12345678u);
        ScalerResize(scaler, o.width, o.height);
        ScalerRedrawAll(scaler);
        PictureRect drawn = ScalePicture(scaler, p.frame.data(), p.palette, out.data(), o.width);
        const PictureGeometry g = scaler.geometry;
        EXPECT_EQ(drawn.x, g.x);
        EXPECT_EQ(drawn.y, g.y);
        EXPECT_EQ(drawn.width, g.width);
        EXPECT_EQ(drawn.height, g.height);
        ScalerClearBoxing(scaler, out.data(), o.width);
        for (int y = 0; y < o.height; ++y) {
            for (int x = 0; x < o.width; ++x) {
                bool inside = x >= g.x && x < g.x + g.width && y >= g.y && y < g.y + g.height;
                uint32_t pixel = out[static_cast<size_t>(y) * o.width + x];
                ASSERT_TRUE(inside ? pixel != 0x12345678u : pixel == PaletteColour(0, 0, 0))
                    << x << "," << y;
            }
        }
    }
}

TEST(PictureScaler, TablesAreMadeOnlyWhenTheSizeChanges) {
    EXPECT_TRUE(ScalerResize(scaler, 640, 480));
    EXPECT_FALSE(ScalerResize(scaler, 640, 480));
    EXPECT_TRUE(ScalerResize(scaler, 641, 480));
    EXPECT_TRUE(ScalerResize(scaler, 0, 0));
    EXPECT_EQ(scaler.geometry.width, 0);
    Picture p = RandomPicture(4);
    uint32_t untouched = 0;
    EXPECT_EQ(ScalePicture(scaler, p.frame.data(), p.palette, &untouched, 0).width, 0);
}

TEST(PictureScaler, AnOutputLargerThanTheLargestPictureGetsItCentred) {
    ScalerResize(scaler, 40000, 20000);
    const PictureGeometry g = scaler.geometry;
    EXPECT_LE(g.width, MaxPictureSide);
    EXPECT_LE(g.height, MaxPictureSide);
    EXPECT_LE(std::abs(g.width * 3 - g.height * 4), 3);
    EXPECT_LE(std::abs((40000 - g.width - g.x) - g.x), 1);
    EXPECT_LE(std::abs((20000 - g.height - g.y) - g.y), 1);
}

// --- only what changed -------------------------------------------------------------

// Frames that each change a little of the one before (pixels at the edges and
// corners, a few rows and spans, once the palette), drawn into one output: after
// every frame the output is the whole picture drawn afresh, and nothing outside
// the rectangle returned has changed.
TEST(PictureScaler, DrawingWhatChangedGivesTheWholePictureEveryFrame) {
    std::mt19937 random(5);
    for (Output o : {Output{960, 720}, Output{1920, 1080}, Output{800, 900}, Output{200, 150}}) {
        SCOPED_TRACE(testing::Message() << o.width << "x" << o.height);
        Picture p = RandomPicture(6);
        std::vector<uint32_t> out(static_cast<size_t>(o.width) * o.height, 0x12345678u);
        ScalerResize(scaler, o.width, o.height);
        ScalerRedrawAll(scaler);
        ScalerClearBoxing(scaler, out.data(), o.width);
        ScalePicture(scaler, p.frame.data(), p.palette, out.data(), o.width);
        for (int step = 0; step < 40; ++step) {
            switch (step % 5) {
                case 0: {  // single pixels, the corners among them
                    const int corners[] = {0, ScreenWidth - 1, ScreenBytes - ScreenWidth,
                                           ScreenBytes - 1};
                    p.frame[corners[step / 5 % 4]] ^= 0x55;
                    p.frame[random() % ScreenBytes] ^= 0x0F;
                    break;
                }
                case 1: {  // a span within a row
                    int y = random() % ScreenHeight;
                    int from = random() % ScreenWidth;
                    int to = std::min(ScreenWidth, from + 1 + static_cast<int>(random() % 60));
                    for (int x = from; x < to; ++x) {
                        p.frame[y * ScreenWidth + x] = static_cast<uint8_t>(random());
                    }
                    break;
                }
                case 2:  // a whole column
                    for (int y = 0; y < ScreenHeight; ++y) {
                        p.frame[y * ScreenWidth + step % ScreenWidth] += 1;
                    }
                    break;
                case 3:  // nothing at all
                    break;
                case 4:  // one palette entry
                    PaletteSetEntry(p.palette, p.frame[random() % ScreenBytes], random() & 63,
                                    random() & 63, random() & 63);
                    break;
            }
            std::vector<uint32_t> before = out;
            PictureRect r = ScalePicture(scaler, p.frame.data(), p.palette, out.data(), o.width);
            std::vector<uint32_t> whole = Scaled(fresh, o.width, o.height, p);
            ASSERT_EQ(out, whole) << "after step " << step;
            if (step % 5 == 3) {
                EXPECT_EQ(r.width * r.height, 0) << "nothing changed, nothing drawn";
            }
            for (int y = 0; y < o.height; ++y) {
                for (int x = 0; x < o.width; ++x) {
                    bool inRect = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                    size_t i = static_cast<size_t>(y) * o.width + x;
                    if (!inRect && out[i] != before[i]) {
                        FAIL() << "step " << step << ": " << x << "," << y
                               << " changed outside the rectangle returned";
                    }
                }
            }
        }
    }
}

TEST(PictureScaler, RedrawAllDrawsTheWholePictureIntoAFreshOutput) {
    Picture p = RandomPicture(7);
    std::vector<uint32_t> out(960 * 720, 0x12345678u);
    ScalerResize(scaler, 960, 720);
    ScalerRedrawAll(scaler);
    ScalePicture(scaler, p.frame.data(), p.palette, out.data(), 960);
    // The same frame again, into an output that lost it: nothing is drawn
    // unless asked to.
    std::vector<uint32_t> lost(960 * 720, 0x12345678u);
    EXPECT_EQ(ScalePicture(scaler, p.frame.data(), p.palette, lost.data(), 960).width, 0);
    ScalerRedrawAll(scaler);
    ScalePicture(scaler, p.frame.data(), p.palette, lost.data(), 960);
    EXPECT_EQ(lost, out);
}

}  // namespace
