// The window host's modes: the window opens with the graphics mode and closes
// with the text mode, and the heap.
#include "tests/hosts/sdl/sdl_test_support.h"

namespace {

TEST_F(SdlHostTest, GraphicsModeOpensTheWindowAndTextModeClosesIt) {
    EXPECT_EQ(SdlHostWindow(), nullptr);
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    SDL_Window* window = SdlHostWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "trefoil");
    Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_NE(flags & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_NE(flags & SDL_WINDOW_ALLOW_HIGHDPI, 0u);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    EXPECT_LE(width, usable.w);
    EXPECT_LE(height, usable.h);
    // The ratio is 1 for a 4:3 window: 960x720 gives 2880 / 2880. The one percent leaves room for
    // sizes rounded to whole pixels when the window is shrunk to fit the display.
    EXPECT_NEAR(width * 3.0 / (height * 4.0), 1.0, 0.01) << width << "x" << height;
    // The bound follows the display: with 1024 usable pixels it is 1024 * 8 / 10 = 819, which a
    // window 960 wide meets.
    EXPECT_GE(width, usable.w * 8 / 10) << "about as large as 960x720 allows";

    ASSERT_TRUE(HostSetVideoMode(0x03));
    EXPECT_EQ(SdlHostWindow(), nullptr);
    EXPECT_EQ(SdlHostRenderer(), nullptr);
    HostScreenCopied();  // with no window, nothing to show and no failure
}

// The window's settings apply to the windows opened after them.
TEST_F(SdlHostTest, TheWindowOpensAtTheScaleAsked) {
    // The height is 240 per step of scale, not the mode's 200 lines, because the picture is shown
    // at 4:3: scale 2 opens 640x480. Each pass closes its window, as the next scale applies only
    // to a window opened later.
    for (int scale : {1, 2, 3}) {
        ConfigureWindowHost({.scale = scale, .renderer = WindowRenderer::Cpu});
        ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(SdlHostWindow(), &width, &height);
        EXPECT_EQ(width, 320 * scale);
        EXPECT_EQ(height, 240 * scale);
        ASSERT_TRUE(HostSetVideoMode(0x03));
    }
}

TEST_F(SdlHostTest, TheWindowOpensInDesktopFullscreenWhenAsked) {
    for (WindowRenderer path : {WindowRenderer::Cpu, WindowRenderer::Gpu}) {
        ConfigureWindowHost({.fullscreen = true, .renderer = path});
        ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
        EXPECT_EQ(SDL_GetWindowFlags(SdlHostWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP,
                  static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
        BlockFrame::Load();
        HostScreenCopied();
        int width, height;
        std::vector<uint32_t> shown = ReadBack(width, height);
        SDL_DisplayMode desktop;
        ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
        EXPECT_EQ(width, desktop.w) << PathName(path);
        EXPECT_EQ(height, desktop.h) << PathName(path);
        // The middle pixel lies inside the picture whatever bars surround it, so it shows that the
        // frame was drawn and not just that the window has the right size.
        EXPECT_NE(shown[static_cast<size_t>(height / 2) * width + width / 2], Black);
        ASSERT_TRUE(HostSetVideoMode(0x03));
    }
}

// A refused mode must leave no window behind, and the message must name the mode in hexadecimal.
TEST_F(SdlHostTest, OtherModesAreRefused) {
    EXPECT_FALSE(HostSetVideoMode(0x12));
    EXPECT_NE(std::string(HostError()).find("0x12"), std::string::npos) << HostError();
    EXPECT_EQ(SdlHostWindow(), nullptr);
}

TEST_F(SdlHostTest, EnteringTheModeShowsBlackWithEveryEntryBlack) {
    OpenAt(640, 480);
    // Something on the screen, through a palette, first.
    HostSetPaletteEntry(0, 63, 63, 63);
    // Entry 200 is not on the screen yet. It is loaded so that the end of the test can tell
    // whether the mode set made it black again.
    HostSetPaletteEntry(200, 63, 0, 63);
    std::memset(HostScreen, 0, ScreenBytes);
    HostScreenCopied();
    int width, height;
    // Pixel 240 * 640 + 320 is the middle of the window. It has to be white here, or finding black
    // after the mode set would prove nothing.
    ASSERT_EQ(ReadBack(width, height)[240 * 640 + 320], Expected(63, 63, 63));

    // The mode is set again while the window is still open, so the clearing cannot come merely
    // from opening a new one.
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    for (int i = 0; i < ScreenBytes; ++i) {
        ASSERT_EQ(HostScreen[i], 0) << "the mode set clears the screen, byte " << i;
    }
    // Read back without a call to HostScreenCopied: the mode set has to present the black picture
    // itself.
    std::vector<uint32_t> shown = ReadBack(width, height);
    for (size_t i = 0; i < shown.size(); ++i) {
        ASSERT_EQ(shown[i], Black) << "the mode set shows black, pixel " << i;
    }
    // Entry 0 and the others are black again until loaded.
    for (int i = 0; i < ScreenBytes; ++i) {
        // The left half of each 320-byte row uses entry 0 and the right half entry 200, the two
        // that were loaded before the mode set.
        HostScreen[i] = (i % 320) < 160 ? 0 : 200;
    }
    HostScreenCopied();
    shown = ReadBack(width, height);
    // The window is twice the picture's width, so columns 100 and 500 show source columns 50 and
    // 250, one in each half.
    EXPECT_EQ(shown[240 * 640 + 100], Black);
    EXPECT_EQ(shown[240 * 640 + 500], Black);
}

TEST_F(SdlHostTest, TheHeapGivesAndTakesBack) {
    void* block = HostAllocate(ScreenBytes);
    ASSERT_NE(block, nullptr);
    // Writing all the bytes checks that the block really is as large as was asked, not just that a
    // pointer came back.
    std::memset(block, 0xAB, ScreenBytes);
    HostRelease(block);
}

}  // namespace
