// The page's canvas: the window's largest 4:3 box in the screen's own pixels,
// and whole multiples of 320x200 that reach it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hosts/web/web_layout.h"

namespace {

// One window and what it should get: width and height are in CSS pixels, and ratio is screen
// pixels per CSS pixel. The scales are counted in screen pixels.
struct Window {
    double width, height, ratio;
    double boxWidth, boxHeight;  // CSS pixels
    int scaleX, scaleY;
};

TEST(WebLayout, TheBoxInCssPixelsAndTheMultiplesInScreenPixels) {
    // Traced for 1001x641 at 1.25: the screen has 1251.25x801.25 pixels, the height limits, and
    // 801 rows give a width of 801 * 4 / 3 = 1068. Divided by 1.25 that is a box of 854.4x640.8.
    // 1068 / 320 is 3.3, so scaleX is 4; 801 / 200 is just over 4, so scaleY is 5.
    const Window cases[] = {
        {1280, 720, 1, 960, 720, 3, 4},
        {1024, 768, 1, 1024, 768, 4, 4},
        {800, 600, 1, 800, 600, 3, 3},
        {700, 900, 1, 700, 525, 3, 3},  // tall: letter-boxed
        {320, 240, 1, 320, 240, 1, 2},
        {200, 150, 1, 200, 150, 1, 1},          // smaller than the picture: shrunk
        {1000, 700, 2, 933, 700, 6, 7},         // 1866x1400 screen pixels
        {1001, 641, 1.25, 854.4, 640.8, 4, 5},  // 1068x801
        {1920, 1080, 1.5, 1440, 1080, 7, 9},    // 2160x1620
    };
    for (const Window& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.ratio);
        const WebLayout l = WebLayoutFor(c.width, c.height, c.ratio);
        // Half a pixel of slack, because the table rounds some boxes: 1866 / 2 is 933, but the
        // exact 4:3 width for 700 is 933.33.
        EXPECT_NEAR(l.boxWidth, c.boxWidth, 0.5);
        EXPECT_NEAR(l.boxHeight, c.boxHeight, 0.5);
        EXPECT_EQ(l.scaleX, c.scaleX);
        EXPECT_EQ(l.scaleY, c.scaleY);
        EXPECT_EQ(l.canvasWidth, 320 * c.scaleX);
        EXPECT_EQ(l.canvasHeight, 200 * c.scaleY);
    }
}

TEST(WebLayout, TheCanvasReachesTheBoxByTheSmallestMultiples) {
    for (double ratio : {1.0, 1.25, 2.0, 3.0}) {
        for (int w = 50; w <= 2500; w += 37) {
            for (int h = 50; h <= 1600; h += 41) {
                const WebLayout l = WebLayoutFor(w, h, ratio);
                const double boxWidth = l.boxWidth * ratio, boxHeight = l.boxHeight * ratio;
                // The 4:3 shape holds only up to rounding to screen pixels: one pixel of height
                // alone moves this difference by 4.
                ASSERT_LE(std::abs(boxWidth * 3 - boxHeight * 4), 4) << w << "x" << h;
                // The box is the largest that fits, so at least one side comes within a CSS pixel
                // of the window's.
                ASSERT_TRUE(std::abs(l.boxWidth - w) < 1 || std::abs(l.boxHeight - h) < 1);
                ASSERT_GE(l.canvasWidth, std::floor(boxWidth));
                ASSERT_GE(l.canvasHeight, std::floor(boxHeight));
                // One multiple less would fall short of the box, which makes this the smallest
                // that reaches it. A scale of 1 is exempt, having nothing below it.
                ASSERT_TRUE(l.scaleX == 1 || 320 * (l.scaleX - 1) < boxWidth);
                ASSERT_TRUE(l.scaleY == 1 || 200 * (l.scaleY - 1) < boxHeight);
            }
        }
    }
}

TEST(WebLayout, OddWindowsAndRatiosStillGiveACanvas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Odd {
        double width, height, ratio;
    };
    // Empty, negative, NaN and infinite values, and finite ones whose product overflows to
    // infinity: 1e300 * 1e300.
    for (const Odd& c :
         {Odd{0, 0, 1}, Odd{-5, 300, 1}, Odd{nan, 300, 1}, Odd{800, 600, 0}, Odd{800, 600, -2},
          Odd{800, 600, nan}, Odd{800, 600, inf}, Odd{inf, inf, 1}, Odd{1e300, 1e300, 1e300}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.ratio);
        const WebLayout l = WebLayoutFor(c.width, c.height, c.ratio);
        EXPECT_GE(l.scaleX, 1);
        EXPECT_GE(l.scaleY, 1);
        // With steps of 320 and 200 this limit allows at most 25 across and 40 down, both 8000
        // pixels.
        EXPECT_LE(l.canvasWidth, 8192);
        EXPECT_LE(l.canvasHeight, 8192);
        // The comparison alone would let infinity through, hence isfinite.
        EXPECT_TRUE(std::isfinite(l.boxWidth) && l.boxWidth >= 0);
        EXPECT_TRUE(std::isfinite(l.boxHeight) && l.boxHeight >= 0);
    }
    // A ratio that is no positive number counts as 1.
    EXPECT_EQ(WebLayoutFor(800, 600, 0).boxWidth, 800);
}

}  // namespace
