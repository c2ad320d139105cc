// The layout of an enlarged picture, and the progress shown on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "picture/index_scaler.h"
#include "tools/capture/progress_bar.h"

namespace {

// These tests pin the picture helpers and the progress display to exact values. The size, row and
// pixel checks call pure functions on hand-worked inputs, and the text checks do the same for the
// bar, the log line and the duration wording. The last two tests drive a whole ProgressBar through
// start, updates and finish, writing to a temporary file that is then read back. They pass made-up
// time points instead of reading a clock, so results depend on neither sleeping nor machine speed.
TEST(CapturePictureTest, SizesFollowScaleAndAspect) {
    struct Case {
        int scale;
        bool aspect;
        int width, height;
    };
    // Aspect correction stretches only the height, by 6/5: 200 rows become 240, and at scale 16
    // the 3200 rows become 3840.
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
            ASSERT_LE(row, previous + 1) << height << " " << y;
            // This has to stop the test before the next line, which uses row as an index into
            // shown.
            ASSERT_LT(row, ScreenHeight);
            ++shown[row];
            previous = row;
        }
        EXPECT_EQ(SourceRow(0, height), 0);
        EXPECT_EQ(SourceRow(height - 1, height), ScreenHeight - 1);
        int least = *std::min_element(shown.begin(), shown.end());
        int most = *std::max_element(shown.begin(), shown.end());
        // Whole division gives the smallest share: at 480 rows each frame row is shown 2 or 3
        // times, at 3840 rows 19 or 20 times.
        EXPECT_EQ(least, height / ScreenHeight) << height;
        EXPECT_LE(most - least, 1) << height;
    }
    // At 240 rows one frame row in five is shown twice, the middle one.
    const int expected[] = {0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9};
    for (int y = 0; y < 12; ++y) {
        EXPECT_EQ(SourceRow(y, 240), expected[y]) << y;
    }
}

TEST(CapturePictureTest, RowsRepeatEachPixelScaleTimes) {
    uint8_t row[ScreenWidth];
    for (int x = 0; x < ScreenWidth; ++x) {
        // Neighbouring pixels get different values, and since 7 is odd a value returns only after
        // 256 pixels, so a shifted or swapped pixel shows up.
        row[x] = static_cast<uint8_t>(x * 7 + 1);
    }
    for (int scale : {1, 3, MaxScale}) {
        // The extra byte leaves room for a guard after the widest row. The last pixel is 319 * 7 +
        // 1 = 2234, stored as 186, so repeating it once too often would change the 0xEE.
        std::vector<uint8_t> out(MaxPictureWidth + 1, 0xEE);
        ScaleRow(row, scale, out.data());
        for (int x = 0; x < ScreenWidth * scale; ++x) {
            ASSERT_EQ(out[x], row[x / scale]) << scale << " " << x;
        }
        EXPECT_EQ(out[ScreenWidth * scale], 0xEE) << "wrote past the row at scale " << scale;
    }
}

TEST(CapturePictureTest, ProgressLineShowsDoneTotalRateAndTimeLeft) {
    // With no time elapsed and no frames done there is no rate to divide by: it reads 0.0 and the
    // time left is omitted.
    EXPECT_EQ(ProgressLine(0, 240, 0.0, false),
              "[------------------------------]  0/240 frames  0.0 frames/s");
    EXPECT_EQ(ProgressLine(120, 240, 2.0, false),
              "[###############---------------]  120/240 frames  60.0 frames/s  about 2.0 s left");
    // The total is one more than a 32-bit int can hold, hence the long. The remaining frames at
    // 3712 a second take about 578,524 s, which is 6 days and 16.7 hours; the hours are cut, not
    // rounded.
    EXPECT_EQ(
        ProgressLine(3712, 2147483648L, 1.0, false),
        "[------------------------------]  3712/2147483648 frames  3712.0 frames/s  about 6 d "
        "16 h left");
    EXPECT_EQ(ProgressLine(240, 240, 0.5, false),
              "[##############################]  240/240 frames  480.0 frames/s");
    // The last argument marks the run as finished, which drops the time left even though only half
    // the frames are done.
    EXPECT_EQ(ProgressLine(120, 240, 2.0, true),
              "[###############---------------]  120/240 frames  60.0 frames/s");
}

TEST(CapturePictureTest, ProgressLogLinesSayHowFarAndHowLong) {
    EXPECT_EQ(ProgressLogLine(3712, 2147483648L, 1.0, false),
              "3712/2147483648 frames (0 %), 3712.0 frames/s, about 6 d 16 h left");
    EXPECT_EQ(ProgressLogLine(120, 240, 2.0, false),
              "120/240 frames (50 %), 60.0 frames/s, about 2.0 s left");
    // A finished line gives the elapsed time in place of the percentage and the time left.
    EXPECT_EQ(ProgressLogLine(240, 240, 4.3, true), "240/240 frames in 4.3 s, 55.8 frames/s");
    EXPECT_EQ(ProgressLogLine(0, 240, 1.0, false), "0/240 frames (0 %), 0.0 frames/s");
}

TEST(CapturePictureTest, DurationsKeepTheirTwoLargestUnits) {
    EXPECT_EQ(DurationText(0.44), "0.4 s");
    // The format follows the unrounded value: 9.96 is below ten, so it keeps its decimal and
    // prints as 10.0, while a full 10 seconds prints as "10 s".
    EXPECT_EQ(DurationText(9.96), "10.0 s");
    EXPECT_EQ(DurationText(45), "45 s");
    EXPECT_EQ(DurationText(725), "12 min 5 s");
    EXPECT_EQ(DurationText(3600 * 3 + 60 * 20 + 7), "3 h 20 min");
    EXPECT_EQ(DurationText(86400 * 6 + 3600 * 16 + 59), "6 d 16 h");
}

// The lines written for a run of 1000 frames at the times given (seconds
// from the start), without a terminal.
std::vector<std::string> LoggedLines(long total,
                                     const std::vector<std::pair<double, long>>& updates,
                                     double finishAt) {
    FILE* out = std::tmpfile();
    ProgressBar bar;
    bar.out = out;
    ProgressClock::time_point start{};
    auto at = [&](double seconds) {
        return start + std::chrono::duration_cast<ProgressClock::duration>(
                           std::chrono::duration<double>(seconds));
    };
    ProgressStartAt(&bar, total, false, start);
    for (auto [seconds, done] : updates) {
        ProgressUpdateAt(&bar, done, at(seconds));
    }
    // The finish repeats the last update's count; the empty check is needed because back() on an
    // empty vector is undefined.
    ProgressFinishAt(&bar, updates.empty() ? 0 : updates.back().second, at(finishAt));
    // A stream switched from writing to reading needs a repositioning call in between, and this
    // one also returns to the first line.
    std::rewind(out);
    std::vector<std::string> lines;
    char line[256];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        lines.push_back(line);
    }
    std::fclose(out);
    return lines;
}

TEST(CapturePictureTest, WithoutATerminalProgressIsALineEachTenthOrTenSeconds) {
    // Under a second: silent, finish included.
    EXPECT_EQ(LoggedLines(1000, {{0.5, 400}, {0.9, 1000}}, 0.9), std::vector<std::string>{});
    // First line at the first second, then one per tenth crossed, and the finish.
    std::vector<std::string> lines = LoggedLines(1000,
                                                 {{0.5, 50},
                                                  {1.0, 100},
                                                  {1.5, 150},
                                                  {1.9, 199},
                                                  {2.0, 200},
                                                  {2.1, 210},
                                                  {3.0, 300},
                                                  {10.0, 1000}},
                                                 10.0);
    // The lines come from 1.0, 2.0 and 3.0 s and the finish. 199 frames is still in the second
    // tenth, 210 crosses nothing new, and the update that reaches 1000 adds no line of its own.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "trefoil-capture: 100/1000 frames (10 %), 100.0 frames/s, about 9.0 s left\n");
    EXPECT_EQ(lines[1].substr(0, 36), "trefoil-capture: 200/1000 frames (20");
    EXPECT_EQ(lines[2].substr(0, 36), "trefoil-capture: 300/1000 frames (30");
    EXPECT_EQ(lines[3], "trefoil-capture: 1000/1000 frames in 10 s, 100.0 frames/s\n");
    // A slow run that crosses no tenth: a line every ten seconds.
    lines = LoggedLines(1000000,
                        {{1.0, 1}, {5.0, 5}, {10.9, 10}, {11.0, 11}, {20.0, 20}, {21.0, 21}}, 21.5);
    // The ten seconds count from the last line written: 10.9 is 9.9 s after the first line and
    // stays silent, 11.0 prints, and 21.0 prints next.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 32), "trefoil-capture: 1/1000000 frame");
    EXPECT_EQ(lines[1].substr(0, 33), "trefoil-capture: 11/1000000 frame");
    EXPECT_EQ(lines[2].substr(0, 33), "trefoil-capture: 21/1000000 frame");
    EXPECT_NE(lines[3].find(" in 22 s, "), std::string::npos) << lines[3];
}

TEST(CapturePictureTest, OnATerminalProgressIsOneRedrawnBar) {
    FILE* out = std::tmpfile();
    ProgressBar bar;
    bar.out = out;
    ProgressClock::time_point start{};
    ProgressStartAt(&bar, 240, true, start);
    // One frame per 10 ms makes a steady 100 frames/s, and the run ends at 200 of 240, so the
    // finish is tested on an incomplete bar.
    for (int ms = 0; ms <= 2000; ms += 10) {
        ProgressUpdateAt(&bar, ms / 10, start + std::chrono::milliseconds(ms));
    }
    ProgressFinishAt(&bar, 200, start + std::chrono::milliseconds(2000));
    std::rewind(out);
    std::string text;
    // An int, so that EOF stays distinct from every byte value.
    int c;
    while ((c = std::fgetc(out)) != EOF) {
        text.push_back(static_cast<char>(c));
    }
    std::fclose(out);
    // Shown from the first second, redrawn every tenth of a second: 11 times,
    // then once more at the finish, which ends the line; the time left is
    // shown while the run goes on.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 12);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(text.back(), '\n');
    // 200 of 240 fills 25 of the 30 cells. The escape sequence clears to the end of the line,
    // where the longer text with the time left would otherwise remain.
    const std::string last =
        "\r[#########################-----]  200/240 frames  100.0 frames/s\x1b[K\n";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    // At 1.5 s, 150 of 240 is 18.75 cells, cut to 18, and the 90 frames left take 0.9 s. The
    // closing carriage return shows that the next redraw follows on the same line.
    EXPECT_NE(text.find("\r[##################------------]  150/240 frames  100.0 frames/s  about "
                        "0.9 s left\x1b[K\r"),
              std::string::npos)
        << text;
}

}  // namespace
