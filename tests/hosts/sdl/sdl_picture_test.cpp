// The picture as it reaches the window, read back from the window surface
// (the CPU path) or the renderer (the GPU path): 4:3 on black, the palette's
// colours, crisp at every size, on both paths.
#include "tests/hosts/sdl/sdl_test_support.h"

#include <algorithm>
#include <string>
#include <tuple>

namespace {

struct Window {
    int width, height;             // the output
    int x, y, pictureW, pictureH;  // where the 4:3 picture must be
};

// A fixture on the path its parameter names.
template <typename Param>
class OnPath : public SdlHostTest,
               public ::testing::WithParamInterface<std::tuple<Param, WindowRenderer>> {
  protected:
    void SetUp() override {
        renderer_ = std::get<1>(this->GetParam());
        SdlHostTest::SetUp();
    }
    const Param& Case() const { return std::get<0>(this->GetParam()); }
};

const auto BothPaths = ::testing::Values(WindowRenderer::Cpu, WindowRenderer::Gpu);

class PictureAtSize : public OnPath<Window> {};

TEST_P(PictureAtSize, FourByThreeOnBlackWithThePalettesColours) {
    const Window w = Case();
    OpenAt(w.width, w.height);
    BlockFrame::Load();
    HostScreenCopied();
    int width, height;
    std::vector<uint32_t> shown = ReadBack(width, height);
    ASSERT_EQ(width, w.width);
    ASSERT_EQ(height, w.height);
    // 4:3 within the rounding of one pixel.
    EXPECT_LE(std::abs(w.pictureW * 3 - w.pictureH * 4), 3);

    // Black exactly outside the picture, and the picture reaching each of its
    // four edges (every block is a colour other than black).
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool inside = x >= w.x && x < w.x + w.pictureW && y >= w.y && y < w.y + w.pictureH;
            uint32_t pixel = shown[y * width + x];
            if (!inside) {
                ASSERT_EQ(pixel, Black) << "boxing at " << x << "," << y;
            } else if (x == w.x || x == w.x + w.pictureW - 1 || y == w.y ||
                       y == w.y + w.pictureH - 1) {
                ASSERT_NE(pixel, Black) << "picture edge at " << x << "," << y;
            }
        }
    }

    // The middle of every block shows its palette entry, widened from 6 bits.
    for (int by = 0; by < 20; ++by) {
        for (int bx = 0; bx < 20; ++bx) {
            int x = w.x + (bx * 16 + 8) * w.pictureW / ScreenWidth;
            int y = w.y + (by * 10 + 5) * w.pictureH / ScreenHeight;
            int i = BlockFrame::IndexOf(bx, by);
            ASSERT_EQ(shown[y * width + x],
                      Expected(BlockFrame::Red(i), BlockFrame::Green(i), BlockFrame::Blue(i)))
                << "block " << bx << "," << by << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureAtSize,
    ::testing::Combine(::testing::Values(Window{960, 720, 0, 0, 960, 720},     // exact
                                         Window{1000, 600, 100, 0, 800, 600},  // pillar-boxed
                                         Window{640, 700, 0, 110, 640, 480},   // letter-boxed
                                         Window{1283, 721, 161, 0, 961, 721},  // odd sizes
                                         Window{401, 300, 0, 0, 400, 300},
                                         Window{320, 200, 26, 0, 267, 200}),  // below 4:3 size
                       BothPaths),
    [](const auto& info) {
        const Window& w = std::get<0>(info.param);
        return std::to_string(w.width) + "x" + std::to_string(w.height) + "_" +
               PathName(std::get<1>(info.param));
    });

// One row (or column) of the output across stripes one source pixel wide, A
// and B alternating. Counts the runs of pixels that are neither colour.
struct StripeScan {
    int pureRuns = 0;
    int blended = 0;
    int longestBlend = 0;
    int shortestPure = 1 << 30;
    int longestPure = 0;
};

StripeScan Scan(const std::vector<uint32_t>& pixels, int start, int step, int count, uint32_t a,
                uint32_t b) {
    StripeScan s;
    int pureRun = 0;
    int blendRun = 0;
    uint32_t previous = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t p = pixels[start + i * step];
        bool pure = p == a || p == b;
        if (pure && pureRun > 0 && p == previous) {
            ++pureRun;
        } else {
            if (pureRun > 0) {
                ++s.pureRuns;
                s.shortestPure = std::min(s.shortestPure, pureRun);
                s.longestPure = std::max(s.longestPure, pureRun);
            }
            pureRun = pure ? 1 : 0;
        }
        if (pure) {
            blendRun = 0;
        } else {
            ++s.blended;
            s.longestBlend = std::max(s.longestBlend, ++blendRun);
        }
        previous = p;
    }
    // The runs at the ends are cut by the picture's edge; they are not counted.
    return s;
}

void LoadStripes(bool vertical) {
    HostSetPaletteEntry(1, 62, 0, 0);
    HostSetPaletteEntry(64, 0, 0, 62);
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            int along = vertical ? x : y;
            HostScreen[y * ScreenWidth + x] = along % 2 == 0 ? 1 : 64;
        }
    }
}

class WholeFactor : public OnPath<int> {};

TEST_P(WholeFactor, EveryColumnIsEquallyWideAndUnblended) {
    OpenAt(960, 720);  // 3 output pixels per source column
    LoadStripes(true);
    HostScreenCopied();
    int width, height;
    std::vector<uint32_t> shown = ReadBack(width, height);
    StripeScan s = Scan(shown, 360 * width, 1, width, Expected(62, 0, 0), Expected(0, 0, 62));
    EXPECT_EQ(s.blended, 0);
    EXPECT_EQ(s.shortestPure, 3);
    EXPECT_EQ(s.longestPure, 3);
    EXPECT_EQ(s.pureRuns, 319);
}

INSTANTIATE_TEST_SUITE_P(Paths, WholeFactor, ::testing::Combine(::testing::Values(3), BothPaths),
                         [](const auto& info) { return PathName(std::get<1>(info.param)); });

struct Crisp {
    Window window;
    bool vertical;  // stripes side by side (scan a row) or stacked (scan a column)
};

class CrispAtSize : public OnPath<Crisp> {};

// Between two stripes there is at most one blended pixel: no blur (a linear
// stretch of 320x200 blends across whole source pixels), and no uneven
// stripes drawn without any blend at all (nearest sampling to this size).
TEST_P(CrispAtSize, EachStripeShowsAndEdgesBlendOverAtMostOnePixel) {
    const Crisp c = Case();
    const Window& w = c.window;
    OpenAt(w.width, w.height);
    LoadStripes(c.vertical);
    HostScreenCopied();
    int width, height;
    std::vector<uint32_t> shown = ReadBack(width, height);
    uint32_t a = Expected(62, 0, 0);
    uint32_t b = Expected(0, 0, 62);
    // Across the picture only: the boxing is black.
    StripeScan s = c.vertical ? Scan(shown, (height / 2) * width + w.x, 1, w.pictureW, a, b)
                              : Scan(shown, w.y * width + width / 2, width, w.pictureH, a, b);
    int stripes = c.vertical ? ScreenWidth : ScreenHeight;
    EXPECT_EQ(s.longestBlend, 1);
    EXPECT_GT(s.blended, 0);
    EXPECT_GE(s.pureRuns, stripes - 2) << "every stripe keeps a pixel of its own colour";
    EXPECT_GE(s.shortestPure, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CrispAtSize,
    ::testing::Combine(
        ::testing::Values(Crisp{{960, 720, 0, 0, 960, 720}, false},      // 3.6 rows a row
                          Crisp{{1000, 600, 100, 0, 800, 600}, true},    // 2.5 columns a column
                          Crisp{{640, 700, 0, 110, 640, 480}, false},    // 2.4 rows a row
                          Crisp{{1283, 721, 161, 0, 961, 721}, true},    // 3.003 columns
                          Crisp{{1283, 721, 161, 0, 961, 721}, false}),  // 3.605 rows
        BothPaths),
    [](const auto& info) {
        const Crisp& c = std::get<0>(info.param);
        return std::to_string(c.window.width) + "x" + std::to_string(c.window.height) +
               (c.vertical ? "_columns_" : "_rows_") + PathName(std::get<1>(info.param));
    });

}  // namespace
