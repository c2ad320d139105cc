// The window host in SDL's off-screen video driver with the software renderer:
// the picture as it reaches the window, read back from the renderer, and the
// keyboard fed with synthetic SDL events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/host.h"
#include "display/palette_widen.h"
#include "display/sdl/frame_pacer.h"
#include "display/sdl/sdl_host.h"
#include "driver/demo.h"
#include "driver/scene_tables.h"

// SDL's allocations, through its memory functions, counted while a test asks
// for it. (The host's own code has no allocation besides the frame.)
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* CountingMalloc(size_t size) {
    if (counting) {
        ++allocations;
    }
    return std::malloc(size);
}
void* CountingCalloc(size_t count, size_t size) {
    if (counting) {
        ++allocations;
    }
    return std::calloc(count, size);
}
void* CountingRealloc(void* block, size_t size) {
    if (counting) {
        ++allocations;
    }
    return std::realloc(block, size);
}
void Free(void* block) {
    std::free(block);
}
}  // namespace

namespace {

constexpr uint32_t Black = 0xFF000000u;

uint32_t Expected(int red, int green, int blue) {
    return Black | uint32_t{Widen6To8(static_cast<uint8_t>(red))} << 16 |
           uint32_t{Widen6To8(static_cast<uint8_t>(green))} << 8 |
           uint32_t{Widen6To8(static_cast<uint8_t>(blue))};
}

void UseOffscreenVideo() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
}

void PushText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushKey(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE,
             Uint32 type = SDL_KEYDOWN) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushQuit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Keeps a test from hanging when the host misses an event it waits for: from
// ten seconds into the test on, it pushes what ends any wait (a typed
// character and a quit request) every second, and notes that it had to.
class Watchdog {
  public:
    Watchdog() : thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    bool Fired() const { return fired_; }

  private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!wake_.wait_until(lock, deadline, [this] { return done_; })) {
            fired_ = true;
            PushText("w");
            PushQuit();
            deadline += std::chrono::seconds(1);
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

class SdlHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseOffscreenVideo();
        ASSERT_TRUE(HostStart()) << HostError();
    }

    void TearDown() override {
        EXPECT_FALSE(watchdog_.Fired()) << "the host missed an event it was waiting for";
        HostStop();
        EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL left running";
    }

    // Enters the graphics mode and gives the window's output that size.
    void OpenAt(int width, int height) {
        ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
        ASSERT_NE(SdlHostWindow(), nullptr);
        SDL_SetWindowSize(SdlHostWindow(), width, height);
        HostKeyWaiting();  // lets the host see the resize
    }

    // The renderer's output after the last present, ARGB8888, row by row.
    std::vector<uint32_t> ReadBack(int& width, int& height) {
        width = height = 0;
        EXPECT_EQ(SDL_GetRendererOutputSize(SdlHostRenderer(), &width, &height), 0);
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        EXPECT_EQ(SDL_RenderReadPixels(SdlHostRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888,
                                       pixels.data(), width * 4),
                  0)
            << SDL_GetError();
        return pixels;
    }

    Watchdog watchdog_;
};

// --- the window and the modes ---------------------------------------------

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
    EXPECT_NEAR(width * 3.0 / (height * 4.0), 1.0, 0.01) << width << "x" << height;
    EXPECT_GE(width, usable.w * 8 / 10) << "about as large as 960x720 allows";

    ASSERT_TRUE(HostSetVideoMode(0x03));
    EXPECT_EQ(SdlHostWindow(), nullptr);
    EXPECT_EQ(SdlHostRenderer(), nullptr);
    HostScreenCopied();  // with no window, nothing to show and no failure
}

TEST_F(SdlHostTest, OtherModesAreRefused) {
    EXPECT_FALSE(HostSetVideoMode(0x12));
    EXPECT_NE(std::string(HostError()).find("0x12"), std::string::npos) << HostError();
    EXPECT_EQ(SdlHostWindow(), nullptr);
}

TEST_F(SdlHostTest, EnteringTheModeShowsBlackWithEveryEntryBlack) {
    OpenAt(640, 480);
    // Something on the screen, through a palette, first.
    HostSetPaletteEntry(0, 63, 63, 63);
    HostSetPaletteEntry(200, 63, 0, 63);
    std::memset(HostScreen, 0, ScreenBytes);
    HostScreenCopied();
    int width, height;
    ASSERT_EQ(ReadBack(width, height)[240 * 640 + 320], Expected(63, 63, 63));

    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    for (int i = 0; i < ScreenBytes; ++i) {
        ASSERT_EQ(HostScreen[i], 0) << "the mode set clears the screen, byte " << i;
    }
    std::vector<uint32_t> shown = ReadBack(width, height);
    for (size_t i = 0; i < shown.size(); ++i) {
        ASSERT_EQ(shown[i], Black) << "the mode set shows black, pixel " << i;
    }
    // Entry 0 and the others are black again until loaded.
    for (int i = 0; i < ScreenBytes; ++i) {
        HostScreen[i] = (i % 320) < 160 ? 0 : 200;
    }
    HostScreenCopied();
    shown = ReadBack(width, height);
    EXPECT_EQ(shown[240 * 640 + 100], Black);
    EXPECT_EQ(shown[240 * 640 + 500], Black);
}

// --- the picture --------------------------------------------------------------

// A frame of 20 x 20 blocks of 16 x 10 pixels, each block its own index, with
// a palette in which every index used is a different, non-black colour.
struct BlockFrame {
    static int IndexOf(int blockX, int blockY) { return 1 + (blockX + 20 * blockY) % 126; }
    static int Red(int i) { return ((i * 3) & 63) | 1; }
    static int Green(int i) { return (i * 5) & 63; }
    static int Blue(int i) { return (i * 11) & 63; }

    static void Load() {
        for (int i = 1; i <= 126; ++i) {
            HostSetPaletteEntry(static_cast<uint8_t>(i), static_cast<uint8_t>(Red(i)),
                                static_cast<uint8_t>(Green(i)), static_cast<uint8_t>(Blue(i)));
        }
        for (int y = 0; y < ScreenHeight; ++y) {
            for (int x = 0; x < ScreenWidth; ++x) {
                HostScreen[y * ScreenWidth + x] = static_cast<uint8_t>(IndexOf(x / 16, y / 10));
            }
        }
    }
};

struct Window {
    int width, height;             // the output
    int x, y, pictureW, pictureH;  // where the 4:3 picture must be
};

class PictureAtSize : public SdlHostTest, public ::testing::WithParamInterface<Window> {};

TEST_P(PictureAtSize, FourByThreeOnBlackWithThePalettesColours) {
    const Window w = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Sizes, PictureAtSize,
                         ::testing::Values(Window{960, 720, 0, 0, 960, 720},     // exact
                                           Window{1000, 600, 100, 0, 800, 600},  // pillar-boxed
                                           Window{640, 700, 0, 110, 640, 480},   // letter-boxed
                                           Window{1283, 721, 161, 0, 961, 721},  // odd sizes
                                           Window{401, 300, 0, 0, 400, 300},
                                           Window{320, 200, 26, 0, 267, 200}),  // below 4:3 size
                         [](const ::testing::TestParamInfo<Window>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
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

TEST_F(SdlHostTest, AtAWholeFactorEveryColumnIsEquallyWideAndUnblended) {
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

struct Crisp {
    Window window;
    bool vertical;  // stripes side by side (scan a row) or stacked (scan a column)
};

class CrispAtSize : public SdlHostTest, public ::testing::WithParamInterface<Crisp> {};

// Between two stripes there is at most one blended pixel: no blur (a linear
// stretch of 320x200 blends across whole source pixels), and no uneven
// stripes drawn without any blend at all (nearest sampling to this size).
TEST_P(CrispAtSize, EachStripeShowsAndEdgesBlendOverAtMostOnePixel) {
    const Crisp c = GetParam();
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
    ::testing::Values(Crisp{{960, 720, 0, 0, 960, 720}, false},      // 3.6 rows a row
                      Crisp{{1000, 600, 100, 0, 800, 600}, true},    // 2.5 columns a column
                      Crisp{{640, 700, 0, 110, 640, 480}, false},    // 2.4 rows a row
                      Crisp{{1283, 721, 161, 0, 961, 721}, true},    // 3.003 columns
                      Crisp{{1283, 721, 161, 0, 961, 721}, false}),  // 3.605 rows
    [](const ::testing::TestParamInfo<Crisp>& info) {
        return std::to_string(info.param.window.width) + "x" +
               std::to_string(info.param.window.height) +
               (info.param.vertical ? "_columns" : "_rows");
    });

// --- the keyboard ---------------------------------------------------------------

TEST_F(SdlHostTest, TheKeyTestDoesNotConsumeAndTheReadTakesOne) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    EXPECT_FALSE(HostKeyWaiting());
    PushText("a");
    PushText("b");
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), 'a');
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), 'b');
    EXPECT_FALSE(HostKeyWaiting());
}

TEST_F(SdlHostTest, KeysComeInTheOrderTyped) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    PushKey(SDLK_x, SDL_SCANCODE_X);  // its character comes as text
    PushText("x");
    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    PushKey(SDLK_F1, SDL_SCANCODE_F1);
    PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    const int expected[] = {'x', 13, 0, 0x3B, 27};
    for (int ch : expected) {
        ASSERT_TRUE(HostKeyWaiting());
        EXPECT_EQ(HostReadKey(), ch);
    }
    EXPECT_FALSE(HostKeyWaiting());
}

TEST_F(SdlHostTest, AnExtendedKeyLeavesItsScanCodeWaiting) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    PushKey(SDLK_LEFT, SDL_SCANCODE_LEFT);
    ASSERT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), 0);
    EXPECT_TRUE(HostKeyWaiting()) << "the second character stays";
    EXPECT_EQ(HostReadKey(), 0x4B);
    EXPECT_FALSE(HostKeyWaiting());
}

TEST_F(SdlHostTest, ModifiersAloneAreNotKeys) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    PushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    PushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NONE, SDL_KEYUP);
    PushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    PushKey(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT | KMOD_LCTRL);
    PushKey(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK);
    EXPECT_FALSE(HostKeyWaiting());
    EXPECT_FALSE(HostKeyWaiting());
}

TEST_F(SdlHostTest, WhatWasTypedBeforeTheWindowOpenedIsWaiting) {
    PushText("q");
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    ASSERT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), 'q');
}

TEST_F(SdlHostTest, TheReadWaitsForAKey) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PushText("k");
    });
    EXPECT_EQ(HostReadKey(), 'k');
    typist.join();
}

TEST_F(SdlHostTest, AQuitRequestIsWaitingAndReadsWithoutWaiting) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    PushText("a");
    PushQuit();
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), 'a') << "what was typed first is read first";
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), CloseRequestCharacter);
    EXPECT_EQ(HostReadKey(), CloseRequestCharacter);
    EXPECT_TRUE(HostKeyWaiting());
}

TEST_F(SdlHostTest, ClosingTheWindowIsWaiting) {
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(SdlHostWindow());
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    EXPECT_TRUE(HostKeyWaiting());
    EXPECT_EQ(HostReadKey(), CloseRequestCharacter);
}

TEST_F(SdlHostTest, TheHeapGivesAndTakesBack) {
    void* block = HostAllocate(ScreenBytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, ScreenBytes);
    HostRelease(block);
}

// --- allocation ------------------------------------------------------------------

// SDL's own software renderer allocates inside every scaled copy; with the
// renderers a desktop uses, nothing in the host or in SDL allocates per frame.
// The off-screen driver offers OpenGL where the system has it.
TEST(SdlHostAllocation, NothingIsAllocatedPerFrame) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("SDL_RENDER_DRIVER");
    SDL_malloc_func oldMalloc;
    SDL_calloc_func oldCalloc;
    SDL_realloc_func oldRealloc;
    SDL_free_func oldFree;
    SDL_GetMemoryFunctions(&oldMalloc, &oldCalloc, &oldRealloc, &oldFree);
    ASSERT_EQ(SDL_SetMemoryFunctions(CountingMalloc, CountingCalloc, CountingRealloc, Free), 0);
    ASSERT_TRUE(HostStart()) << HostError();
    ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(SdlHostRenderer(), &info), 0);
    bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    if (!software) {
        SDL_SetWindowSize(SdlHostWindow(), 1000, 600);
        BlockFrame::Load();
        for (int i = 0; i < 5; ++i) {  // the first frames make the textures
            HostKeyWaiting();
            HostScreenCopied();
        }
        counting = true;
        for (int i = 0; i < 2 * PacerCheckPresents; ++i) {
            HostKeyWaiting();
            HostScreenCopied();
        }
        counting = false;
    }
    HostStop();
    SDL_SetMemoryFunctions(oldMalloc, oldCalloc, oldRealloc, oldFree);
    UseOffscreenVideo();
    if (software) {
        GTEST_SKIP() << "only SDL's software renderer is available here";
    }
    EXPECT_EQ(allocations, 0) << "with the " << info.name << " renderer";
}

// --- whole runs ------------------------------------------------------------------

class SdlDemoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseOffscreenVideo();
        ResetSceneTables();
    }
    void TearDown() override {
        EXPECT_FALSE(watchdog_.Fired()) << "the run did not end when it should have";
        EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL left running";
    }

    Watchdog watchdog_;
};

TEST_F(SdlDemoTest, AKeyTypedBeforeTheRunEndsItBeforeAnyFrame) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
    PushText("x");
    EXPECT_EQ(DemoMain(), 0);
    EXPECT_FALSE(watchdog_.Fired()) << "the key typed before the run was lost";
    EXPECT_EQ(SdlHostPresents(), 1) << "only the black of the mode set";
    EXPECT_EQ(SdlHostWindow(), nullptr);
}

TEST_F(SdlDemoTest, AQuitRequestDuringTheRunEndsItNormally) {
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    EXPECT_EQ(DemoMain(), 0);
    closer.join();
    EXPECT_GE(SdlHostPresents(), 1);
    EXPECT_EQ(SdlHostWindow(), nullptr);
}

TEST_F(SdlDemoTest, WhenSdlCannotStartTheRunFailsWithOneLine) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(HostStart());
    std::string error = HostError();
    EXPECT_NE(error.find("cannot start SDL's video"), std::string::npos) << error;
    EXPECT_NE(error.find("no-such-driver"), std::string::npos) << "SDL's own message: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(SDL_WasInit(0), 0u);

    testing::internal::CaptureStderr();
    int status = DemoMain();
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, "trefoil: " + error + "\n");
    UseOffscreenVideo();
}

}  // namespace
