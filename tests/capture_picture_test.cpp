// The layout of an enlarged picture, and the progress line's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/capture/picture_scale.h"
#include "tools/capture/progress_bar.h"

namespace {

// Checks the arithmetic behind enlarged pictures and the progress text by calling the functions
// directly, with no files or processes. Sizes come first: aspect correction stretches the height
// by 6/5, so 200 rows become 240 and, at scale 2, 480. Then come the two halves of enlarging,
// choosing the frame row for each picture row and repeating pixels across a row.
TEST(CapturePictureTest, SizesFollowScaleAndAspect) {
    struct Case {
        int scale;
        bool aspect;
        int width, height;
    };
    for (Case c : {Case{1, false, 320, 200}, Case{1, true, 320, 240}, Case{2, true, 640, 480},
                   Case{16, false, 5120, 3200}, Case{16, true, 5120, 3840}}) {
        PictureSize size = ScaledPictureSize(c.scale, c.aspect);
        EXPECT_EQ(size.width, c.width) << c.scale << c.aspect;
        EXPECT_EQ(size.height, c.height) << c.scale << c.aspect;
    }
}

// Rows run in order from the first frame row to the last, none skipped, and
// each shown the same number of times give or take one.
TEST(CapturePictureTest, EveryFrameRowIsShownInOrder) {
    for (int height : {200, 240, 400, 480, 3840}) {
        std::vector<int> shown(ScreenHeight, 0);
        int previous = 0;
        for (int y = 0; y < height; ++y) {
            int row = SourceRow(y, height);
            ASSERT_GE(row, previous) << height << " " << y;
            // Together with the check above, each step stays on the same row or moves down by one,
            // so no row can be skipped. The first and last rows are pinned after the loop.
            ASSERT_LE(row, previous + 1) << height << " " << y;
            ASSERT_LT(row, ScreenHeight);
            ++shown[row];
            previous = row;
        }
        EXPECT_EQ(SourceRow(0, height), 0);
        EXPECT_EQ(SourceRow(height - 1, height), ScreenHeight - 1);
        int least = *std::min_element(shown.begin(), shown.end());
        int most = *std::max_element(shown.begin(), shown.end());
        // Whole-number division gives the smaller count: at 3840 rows each frame row is shown 19
        // or 20 times.
        EXPECT_EQ(least, height / ScreenHeight) << height;
        EXPECT_LE(most - least, 1) << height;
    }
    // At 240 rows one frame row in five is shown twice, the middle one.
    const int expected[] = {0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9};
    // Twelve picture rows cover two groups of six, each drawn from five frame rows, so the pattern
    // is seen to repeat.
    for (int y = 0; y < 12; ++y) {
        EXPECT_EQ(SourceRow(y, 240), expected[y]) << y;
    }
}

TEST(CapturePictureTest, RowsRepeatEachPixelScaleTimes) {
    uint8_t row[ScreenWidth];
    for (int x = 0; x < ScreenWidth; ++x) {
        // Neighbouring values differ even after wrapping to a byte, so a shift by one pixel is
        // caught.
        row[x] = static_cast<uint8_t>(x * 7 + 1);
    }
    for (int scale : {1, 3, MaxScale}) {
        // One spare byte keeps a marker after the row even at the largest scale, where a write
        // past the end can still be seen.
        std::vector<uint8_t> out(MaxPictureWidth + 1, 0xEE);
        ScaleRow(row, scale, out.data());
        for (int x = 0; x < ScreenWidth * scale; ++x) {
            ASSERT_EQ(out[x], row[x / scale]) << scale << " " << x;
        }
        EXPECT_EQ(out[ScreenWidth * scale], 0xEE) << "wrote past the row at scale " << scale;
    }
}

// The third argument is elapsed seconds: 120 frames in 2.0 seconds give 60.0, and half of the 30
// bar places are filled. Zero seconds must give a rate of 0.0, not a division by zero.
TEST(CapturePictureTest, ProgressLineShowsDoneTotalAndRate) {
    EXPECT_EQ(ProgressLine(0, 240, 0.0),
              "[------------------------------]  0/240 frames  0.0 frames/s");
    EXPECT_EQ(ProgressLine(120, 240, 2.0),
              "[###############---------------]  120/240 frames  60.0 frames/s");
    EXPECT_EQ(ProgressLine(240, 240, 0.5),
              "[##############################]  240/240 frames  480.0 frames/s");
}

}  // namespace
