// The two paths draw the same picture: the CPU path (the scaler into the
// window surface) against the GPU path as it draws, in SDL's off-screen
// driver. With OpenGL (where the system has it: Mesa's, as on a desktop) the
// GPU path is the two-step picture exactly: equal at every pixel that shows
// one source pixel unblended, and within one level where it blends two.
// SDL's software renderer steps through the picture in 16.16 fixed point and
// weighs blends in 128ths, truncated, so it strays a little both in where a
// blend falls and in its colour: within a few levels everywhere. And the
// path is chosen as asked.
#include <cstring>
#include <random>

#include "hosts/sdl/renderer_choice.h"
#include "hosts/sdl/renderer_presenter.h"
#include "picture/picture_geometry.h"
#include "tests/hosts/sdl/sdl_test_support.h"
#include "tests/support/two_step_picture.h"

namespace {

struct Reference {
    const char* renderDriver;  // SDL_RENDER_DRIVER for the GPU path
    int tolerance;             // most a channel may differ where the picture blends
    bool exact;                // and no difference where it does not
};

struct Comparison {
    int width, height;
    Reference reference;
};

// A random frame through a random palette.
struct TestPicture {
    uint8_t frame[ScreenBytes];
    PicturePalette palette;
    uint8_t entries[PaletteEntries][3];
};

const TestPicture& Random() {
    static TestPicture p = [] {
        TestPicture t{};
        std::mt19937 random(11);
        PaletteClear(t.palette);
        for (int i = 1; i < PaletteEntries; ++i) {
            for (uint8_t& level : t.entries[i]) {
                level = static_cast<uint8_t>(random() & 63);
            }
            PaletteSetEntry(t.palette, static_cast<uint8_t>(i), t.entries[i][0], t.entries[i][1],
                            t.entries[i][2]);
        }
        for (uint8_t& index : t.frame) {
            index = static_cast<uint8_t>(random());
        }
        return t;
    }();
    return p;
}

class PathsAgree : public SdlHostTest, public ::testing::WithParamInterface<Comparison> {
  protected:
    void SetUp() override {}  // the host runs only for the CPU path
    void TearDown() override { UseOffscreenVideo(); }

    // The GPU path's drawing (renderer_presenter.h) read back before it is
    // presented, as an OpenGL renderer keeps it only until then. Empty, with
    // the renderer's name, if SDL gave another renderer than the one asked for.
    std::vector<uint32_t> DrawnByTheRenderer(std::string& name) {
        const Comparison& c = GetParam();
        UseOffscreenVideo();
        setenv("SDL_RENDER_DRIVER", c.reference.renderDriver, 1);
        std::vector<uint32_t> pixels;
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Window* window = SDL_CreateWindow("trefoil", 0, 0, c.width, c.height, 0);
        SDL_Renderer* renderer = window != nullptr
                                     ? SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE)
                                     : nullptr;
        SDL_RendererInfo info;
        name = renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0 ? info.name : "";
        RendererPresenter presenter{};
        if (name == c.reference.renderDriver && RendererPresenterOpen(presenter, renderer) &&
            RendererPresenterDraw(presenter, Random().frame, Random().palette)) {
            pixels.resize(static_cast<size_t>(c.width) * c.height);
            EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                           pixels.data(), c.width * 4),
                      0)
                << SDL_GetError();
        }
        RendererPresenterClose(presenter);
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return pixels;
    }

    // What the host shows on the CPU path.
    std::vector<uint32_t> ShownByTheHost() {
        const Comparison& c = GetParam();
        renderer_ = WindowRenderer::Cpu;
        SdlHostTest::SetUp();
        OpenAt(c.width, c.height);
        const TestPicture& p = Random();
        for (int i = 1; i < PaletteEntries; ++i) {
            HostSetPaletteEntry(static_cast<uint8_t>(i), p.entries[i][0], p.entries[i][1],
                                p.entries[i][2]);
        }
        std::memcpy(HostScreen, p.frame, ScreenBytes);
        HostScreenCopied();
        EXPECT_EQ(SdlHostRenderer(), nullptr) << "the CPU path draws without a renderer";
        int width, height;
        std::vector<uint32_t> shown = ReadBack(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        SdlHostTest::TearDown();
        return shown;
    }
};

TEST_P(PathsAgree, TheCpuPathDrawsWhatTheGpuPathDraws) {
    const Comparison c = GetParam();
    std::string renderer;
    std::vector<uint32_t> gpu = DrawnByTheRenderer(renderer);
    if (gpu.empty()) {
        GTEST_SKIP() << "no " << c.reference.renderDriver << " renderer here (got " << renderer
                     << ")";
    }
    std::vector<uint32_t> cpu = ShownByTheHost();
    ASSERT_EQ(cpu.size(), gpu.size());

    const PictureGeometry g = FitPicture(c.width, c.height, 0, 0);
    std::vector<bool> exactColumn(c.width, true);
    std::vector<bool> exactRow(c.height, true);
    for (int x = 0; x < g.width; ++x) {
        exactColumn[g.x + x] =
            LiteralSample(x, g.width, ScreenWidth, FactorFor(g.width, ScreenWidth)).exact;
    }
    for (int y = 0; y < g.height; ++y) {
        exactRow[g.y + y] =
            LiteralSample(y, g.height, ScreenHeight, FactorFor(g.height, ScreenHeight)).exact;
    }
    long exact = 0;
    long blended = 0;
    int largest = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            size_t i = static_cast<size_t>(y) * c.width + x;
            if (exactColumn[x] && exactRow[y]) {
                ++exact;
                if (c.reference.exact) {
                    ASSERT_EQ(cpu[i], gpu[i]) << "unblended pixel " << x << "," << y;
                    continue;
                }
            } else {
                ++blended;
            }
            for (int shift = 0; shift < 32; shift += 8) {
                int d = std::abs(static_cast<int>((cpu[i] >> shift) & 0xFF) -
                                 static_cast<int>((gpu[i] >> shift) & 0xFF));
                largest = std::max(largest, d);
                ASSERT_LE(d, c.reference.tolerance) << "blended pixel " << x << "," << y;
            }
        }
    }
    if (g.width >= ScreenWidth && g.height >= ScreenHeight) {
        EXPECT_GT(exact, blended) << "most of the picture is unblended";
    }
    RecordProperty("LargestDifference", largest);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PathsAgree,
    ::testing::Values(Comparison{960, 720, {"opengl", 1, true}},    // 4:3, the opening window
                      Comparison{1920, 1080, {"opengl", 1, true}},  // pillar-boxed
                      Comparison{800, 900, {"opengl", 1, true}},    // letter-boxed
                      Comparison{200, 150, {"opengl", 1, true}},    // smaller than 320x240
                      Comparison{1283, 721, {"opengl", 1, true}},   // odd sizes
                      Comparison{960, 720, {"software", 8, false}},
                      Comparison{1920, 1080, {"software", 8, false}},
                      Comparison{800, 900, {"software", 8, false}},
                      Comparison{200, 150, {"software", 8, false}},
                      Comparison{1283, 721, {"software", 8, false}}),
    [](const ::testing::TestParamInfo<Comparison>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
               info.param.reference.renderDriver;
    });

// --- the path chosen ---------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

class PathChosen : public SdlHostTest {
  protected:
    void SetUp() override {}
    void TearDown() override {
        SdlHostTest::TearDown();
        UseOffscreenVideo();
    }
    std::string Opened(WindowRenderer path, const char* renderDriver = "software") {
        renderer_ = path;
        renderDriver_ = renderDriver;
        SdlHostTest::SetUp();
        EXPECT_TRUE(HostSetVideoMode(0x13)) << HostError();
        return ActiveHost->describe();
    }
};

TEST_F(PathChosen, TheCpuPathDrawsIntoTheWindowSurfacePacedByTheHost) {
    std::string described = Opened(WindowRenderer::Cpu);
    EXPECT_EQ(SdlHostRenderer(), nullptr);
    EXPECT_EQ(described.rfind("cpu: scaler into the window surface, ", 0), 0u) << described;
    EXPECT_NE(described.find("paced by the host at "), std::string::npos) << described;
}

TEST_F(PathChosen, TheGpuPathUsesTheRendererAskedFor) {
    std::string described = Opened(WindowRenderer::Gpu);
    ASSERT_NE(SdlHostRenderer(), nullptr);
    EXPECT_EQ(described.rfind("gpu: SDL renderer software, ", 0), 0u) << described;
}

// The renderer SDL offers is its software one, which is not a GPU: the CPU
// path, and the reason for it.
TEST_F(PathChosen, AutoTakesTheCpuPathWhenTheRendererIsNotOnAGpu) {
    std::string described = Opened(WindowRenderer::Auto);
    EXPECT_EQ(SdlHostRenderer(), nullptr);
    EXPECT_EQ(described.rfind("cpu: ", 0), 0u) << described;
    EXPECT_NE(described.find("(no GPU: software)"), std::string::npos) << described;
}

// A software OpenGL, which SDL calls accelerated.
TEST_F(PathChosen, AutoTakesTheCpuPathOnASoftwareOpenGl) {
#ifdef UNDER_ADDRESS_SANITIZER
    // The probe runs OpenGL in a child forked from this threaded process; under
    // AddressSanitizer that child hangs on a lock about every other time, the
    // probe waits its full time, and the test's watchdog fires first.
    GTEST_SKIP() << "under AddressSanitizer the renderer probe's forked child can hang";
#endif
    std::string described = Opened(WindowRenderer::Auto, "opengl");
    if (described.find("opengl on ") == std::string::npos) {
        GTEST_SKIP() << "no OpenGL here: " << described;
    }
    const char* gl = std::strstr(described.c_str(), "opengl on ") + 10;
    if (!IsSoftwareRasterizer(gl)) {
        EXPECT_NE(SdlHostRenderer(), nullptr) << "a real GPU: " << described;
        return;
    }
    EXPECT_EQ(SdlHostRenderer(), nullptr) << described;
    EXPECT_EQ(described.rfind("cpu: ", 0), 0u) << described;
}

}  // namespace
