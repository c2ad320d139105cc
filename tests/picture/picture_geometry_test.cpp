// Where the 4:3 picture goes in the output, and the window's opening size.
#include <gtest/gtest.h>

#include <cstdlib>

#include "picture/picture_geometry.h"

namespace {

struct Fit {
    int outputWidth, outputHeight;
    int x, y, width, height;
    int scaleX, scaleY;
};

TEST(PictureGeometry, LargestCentredFourByThree) {
    const Fit cases[] = {
        {960, 720, 0, 0, 960, 720, 3, 4},     // exactly 4:3
        {320, 240, 0, 0, 320, 240, 1, 2},     // the native picture
        {1000, 600, 100, 0, 800, 600, 3, 3},  // wide: pillar-boxed
        {640, 700, 0, 110, 640, 480, 2, 3},   // tall: letter-boxed
        {1283, 721, 161, 0, 961, 721, 4, 4},  // 961.33 rounds to 961
        {401, 300, 0, 0, 400, 300, 2, 2},     // one spare column, left on the right
        {1920, 1080, 240, 0, 1440, 1080, 5, 6},
        {3840, 2160, 480, 0, 2880, 2160, 9, 11},  // high-DPI output
        {100, 75, 0, 0, 100, 75, 1, 1},           // smaller than the source
        {1, 1, 0, 0, 1, 1, 1, 1},
        {0, 0, 0, 0, 0, 0, 1, 1},  // minimised
    };
    for (const Fit& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outputWidth << "x" << c.outputHeight);
        PictureGeometry g = FitPicture(c.outputWidth, c.outputHeight, 0, 0);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.scaleX, c.scaleX);
        EXPECT_EQ(g.scaleY, c.scaleY);
    }
}

TEST(PictureGeometry, AlwaysFourByThreeWithinAPixelAndInside) {
    for (int w = 1; w <= 700; w += 7) {
        for (int h = 1; h <= 700; h += 11) {
            PictureGeometry g = FitPicture(w, h, 0, 0);
            ASSERT_GE(g.x, 0);
            ASSERT_GE(g.y, 0);
            ASSERT_LE(g.x + g.width, w);
            ASSERT_LE(g.y + g.height, h);
            // One side fills the output, the other is the 4:3 one, rounded.
            ASSERT_TRUE(g.width == w || g.height == h) << w << "x" << h;
            ASSERT_LE(std::abs(g.width * 3 - g.height * 4), 3) << w << "x" << h;
            // Centred: the two bars differ by at most one pixel.
            ASSERT_LE(std::abs((w - g.width - g.x) - g.x), 1);
            ASSERT_LE(std::abs((h - g.height - g.y) - g.y), 1);
            // The blow-up reaches the picture's size, by the smallest factor.
            ASSERT_GE(320 * g.scaleX, g.width);
            ASSERT_GE(200 * g.scaleY, g.height);
            ASSERT_TRUE(g.scaleX == 1 || 320 * (g.scaleX - 1) < g.width);
            ASSERT_TRUE(g.scaleY == 1 || 200 * (g.scaleY - 1) < g.height);
        }
    }
}

TEST(PictureGeometry, BlowUpStaysWithinTheRenderersTextureLimit) {
    PictureGeometry g = FitPicture(7680, 4320, 4096, 2048);
    EXPECT_EQ(g.width, 5760);
    EXPECT_EQ(g.scaleX, 12);  // 4096 / 320
    EXPECT_EQ(g.scaleY, 10);  // 2048 / 200
    PictureGeometry tiny = FitPicture(960, 720, 100, 100);
    EXPECT_EQ(tiny.scaleX, 1);
    EXPECT_EQ(tiny.scaleY, 1);
}

struct Opening {
    int usableWidth, usableHeight;
    int width, height;
};

TEST(PictureGeometry, OpeningWindowSize) {
    const Opening cases[] = {
        {1920, 1080, 960, 720},                         // three times 320x240 fits
        {1280, 1024, 960, 720}, {1067, 800, 960, 720},  // nine tenths: 960x720 just fits
        {1366, 740, 888, 666},                          // a small laptop: as large as fits
        {800, 600, 720, 540},   {0, 0, 960, 720},       // unknown
        {-1, 900, 960, 720},
    };
    for (const Opening& c : cases) {
        SCOPED_TRACE(testing::Message() << c.usableWidth << "x" << c.usableHeight);
        WindowSize size = DefaultWindowSize(c.usableWidth, c.usableHeight);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

}  // namespace
