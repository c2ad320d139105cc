// sdl_test_support.h - what the window host's tests share: SDL's off-screen
// video driver with the software renderer, synthetic SDL events, a watchdog
// that keeps a test from hanging, a fixture with the window host in use on
// one of its paths (the CPU one unless a test says otherwise) and the picture
// read back from the window surface or the renderer, and a test frame.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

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
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_host_internals.h"
#include "picture/palette.h"

inline constexpr uint32_t Black = 0xFF000000u;

inline uint32_t Expected(int red, int green, int blue) {
    return Black | uint32_t{Widen6To8(static_cast<uint8_t>(red))} << 16 |
           uint32_t{Widen6To8(static_cast<uint8_t>(green))} << 8 |
           uint32_t{Widen6To8(static_cast<uint8_t>(blue))};
}

inline void UseOffscreenVideo() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
}

inline void PushText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

inline void PushKey(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE,
                    Uint32 type = SDL_KEYDOWN) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

inline void PushQuit() {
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

inline const char* PathName(WindowRenderer renderer) {
    return renderer == WindowRenderer::Cpu   ? "cpu"
           : renderer == WindowRenderer::Gpu ? "gpu"
                                             : "auto";
}

class SdlHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigureWindowHost({.renderer = renderer_});
        UseHost(SdlHost);
        UseOffscreenVideo();
        setenv("SDL_RENDER_DRIVER", renderDriver_, 1);
        ASSERT_TRUE(HostStart()) << HostError();
    }

    void TearDown() override {
        EXPECT_FALSE(watchdog_.Fired()) << "the host missed an event it was waiting for";
        HostStop();
        EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL left running";
        ConfigureWindowHost({});
    }

    // Enters the graphics mode and gives the window's output that size.
    void OpenAt(int width, int height) {
        ASSERT_TRUE(HostSetVideoMode(0x13)) << HostError();
        ASSERT_NE(SdlHostWindow(), nullptr);
        SDL_SetWindowSize(SdlHostWindow(), width, height);
        HostKeyWaiting();  // lets the host see the resize
    }

    // What the last present showed, ARGB8888, row by row: the window
    // surface on the CPU path, the renderer's output on the GPU path.
    std::vector<uint32_t> ReadBack(int& width, int& height) {
        width = height = 0;
        if (SdlHostRenderer() == nullptr) {
            SDL_Surface* surface = SDL_GetWindowSurface(SdlHostWindow());
            EXPECT_NE(surface, nullptr) << SDL_GetError();
            if (surface == nullptr) {
                return {};
            }
            width = surface->w;
            height = surface->h;
            std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
            EXPECT_EQ(SDL_ConvertPixels(width, height, surface->format->format, surface->pixels,
                                        surface->pitch, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                        width * 4),
                      0)
                << SDL_GetError();
            return pixels;
        }
        EXPECT_EQ(SDL_GetRendererOutputSize(SdlHostRenderer(), &width, &height), 0);
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        EXPECT_EQ(SDL_RenderReadPixels(SdlHostRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888,
                                       pixels.data(), width * 4),
                  0)
            << SDL_GetError();
        return pixels;
    }

    WindowRenderer renderer_ = WindowRenderer::Cpu;
    const char* renderDriver_ = "software";  // SDL_RENDER_DRIVER while the host runs
    Watchdog watchdog_;
};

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
