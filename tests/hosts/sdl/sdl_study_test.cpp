// sdl_study_test.cpp - the study overlays and heads-up line in the window, on both paths: drawn
// over the picture at the window's resolution, and gone again once switched off.
#include <gtest/gtest.h>

#include <vector>

#include "display/frame_buffer.h"
#include "driver/demo.h"
#include "driver/study_run.h"
#include "scene/scene_tables.h"
#include "study/frame_seek.h"
#include "study/overlay/overlay.h"
#include "study/study_frame.h"
#include "tests/hosts/sdl/sdl_test_support.h"

namespace {

class StudyInWindow : public SdlHostTest, public ::testing::WithParamInterface<WindowRenderer> {
  protected:
    // renderer_ has to be set before the base SetUp, which configures and starts the host from it.
    // The window is resized only after Setup, and HostKeyWaiting then lets the host see the new
    // size before a test draws.
    void SetUp() override {
        renderer_ = GetParam();
        SdlHostTest::SetUp();
        ResetSceneTables();
        ASSERT_TRUE(::Setup()) << SetupFailure();
        SDL_SetWindowSize(SdlHostWindow(), 960, 720);
        HostKeyWaiting();
        ForgetCheckpoints();
    }
    // StudyShown outlives the fixture, so it is cleared here to keep one test's overlays out of
    // the next. The base TearDown comes last because it stops the host.
    void TearDown() override {
        StudyShown = StudyLook{};
        ReleaseFrame();
        ResetSceneTables();
        SdlHostTest::TearDown();
    }
};

TEST_P(StudyInWindow, OverlaysOnThePictureAndGoneWhenSwitchedOff) {
    ASSERT_TRUE(SeekFrame(300));
    DrawStudyFrame(300);
    int width, height;
    const std::vector<uint32_t> plain = ReadBack(width, height);
    ASSERT_EQ(width, 960);
    ASSERT_EQ(height, 720);

    StudyShown = StudyLook{OverlayVertices, true, false, nullptr};
    ShowStudyFrameAgain();
    const std::vector<uint32_t> overlaid = ReadBack(width, height);
    // 960x720 is exactly 4:3, so the picture fills the window with no boxing and window
    // coordinates are picture coordinates. The canvas has no pixels: it serves only to work out
    // the height of the heads-up band.
    const StudyRect frame{0, 0, 960, 720};
    const StudyCanvas canvas{nullptr, 960, 720, 0, PixelFormat::Xrgb8888, frame};
    const int band = StudyHudHeight(canvas, StudyView, false);
    for (int i = 0; i < Vertices; ++i) {
        const int x = PictureXOf(frame, Shape2D[i].x), y = PictureYOf(frame, Shape2D[i].y);
        // Vertices inside the band are skipped, since the heads-up line may cover their dots.
        if (y >= band) {
            EXPECT_EQ(overlaid[y * 960 + x], Expected(63, 63, 63)) << "vertex " << i;
        }
    }
    // Counts the pixels of exactly the text colour in the band's rows, which start at index 0 and
    // run the full width.
    long text = 0;
    for (int i = 0; i < band * 960; ++i) {
        text += overlaid[i] == 0xFFEBEBEBu;
    }
    EXPECT_GT(text, 1000);
    // Below the heads-up band, only the vertices' dots differ from the plain picture.
    long changed = 0;
    for (int i = band * 960; i < 960 * 720; ++i) {
        changed += overlaid[i] != plain[i];
        if (overlaid[i] != plain[i]) {
            ASSERT_EQ(overlaid[i], Expected(63, 63, 63)) << i;
        }
    }
    // With one pixel per vertex the count could be at most Vertices, so a larger one shows that
    // dots are wider than a pixel.
    EXPECT_GT(changed, Vertices);

    StudyShown = StudyLook{};
    ShowStudyFrameAgain();
    const std::vector<uint32_t> after = ReadBack(width, height);
    // All 691,200 pixels must match, the band included, so the redraw may leave no trace of the
    // overlay.
    EXPECT_TRUE(after == plain);
}

// Closing the window ends study mode, where no key but q and Esc does.
TEST_P(StudyInWindow, ClosingTheWindowEndsStudyMode) {
    RunChoice choice;
    choice.study = true;
    StudyRunState study;
    StudyBegin(&study, choice);
    bool idle = false;
    PushText("x");
    // Both passes must carry on after the typed x, so the false below is down to the quit request
    // and not to the key.
    ASSERT_TRUE(StudyPass(&study, choice, &idle));
    ASSERT_TRUE(StudyPass(&study, choice, &idle));
    PushQuit();
    EXPECT_FALSE(StudyPass(&study, choice, &idle));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudyInWindow,
                         ::testing::Values(WindowRenderer::Cpu, WindowRenderer::Gpu),
                         [](const auto& info) { return std::string(PathName(info.param)); });

}  // namespace
