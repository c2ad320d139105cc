// Nothing allocated per frame by the window host or by SDL underneath it.
#include "hosts/kit/frame_pacer.h"
#include "tests/hosts/sdl/sdl_test_support.h"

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

struct Counted {
    long allocations = 0;
    bool ran = false;  // false: the path's renderer is SDL's software one
    std::string renderer;
};

// Frames that change every time, through the window host on one path, with
// SDL's allocations counted after the first few frames.
Counted CountAllocations(WindowRenderer path) {
    Counted counted;
    SDL_malloc_func oldMalloc;
    SDL_calloc_func oldCalloc;
    SDL_realloc_func oldRealloc;
    SDL_free_func oldFree;
    SDL_GetMemoryFunctions(&oldMalloc, &oldCalloc, &oldRealloc, &oldFree);
    ConfigureWindowHost({.renderer = path});
    UseHost(SdlHost);
    EXPECT_EQ(SDL_SetMemoryFunctions(CountingMalloc, CountingCalloc, CountingRealloc, Free), 0);
    EXPECT_TRUE(HostStart()) << HostError();
    EXPECT_TRUE(HostSetVideoMode(0x13)) << HostError();
    SDL_RendererInfo info;
    bool software = SdlHostRenderer() != nullptr &&
                    SDL_GetRendererInfo(SdlHostRenderer(), &info) == 0 &&
                    (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    counted.renderer = SdlHostRenderer() == nullptr ? "the window surface" : info.name;
    if (!software) {
        SDL_SetWindowSize(SdlHostWindow(), 1000, 600);
        BlockFrame::Load();
        for (int i = 0; i < 5; ++i) {  // the first frames make the textures or the surface
            HostKeyWaiting();
            HostScreenCopied();
        }
        allocations = 0;
        counting = true;
        for (int i = 0; i < 2 * PacerCheckPresents; ++i) {
            HostScreen[(i * 997) % ScreenBytes] ^= 0x3F;
            HostKeyWaiting();
            HostScreenCopied();
        }
        counting = false;
        counted.ran = true;
        counted.allocations = allocations;
    }
    HostStop();
    SDL_SetMemoryFunctions(oldMalloc, oldCalloc, oldRealloc, oldFree);
    ConfigureWindowHost({});
    return counted;
}

TEST(SdlHostAllocation, NothingIsAllocatedPerFrameOnTheCpuPath) {
    UseOffscreenVideo();
    Counted counted = CountAllocations(WindowRenderer::Cpu);
    ASSERT_TRUE(counted.ran);
    EXPECT_EQ(counted.allocations, 0);
}

// SDL's own software renderer allocates inside every scaled copy; with the
// renderers a desktop uses, nothing in the host or in SDL allocates per frame.
// The off-screen driver offers OpenGL where the system has it.
TEST(SdlHostAllocation, NothingIsAllocatedPerFrameOnTheGpuPath) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("SDL_RENDER_DRIVER");
    Counted counted = CountAllocations(WindowRenderer::Gpu);
    UseOffscreenVideo();
    if (!counted.ran) {
        GTEST_SKIP() << "only SDL's software renderer is available here";
    }
    EXPECT_EQ(counted.allocations, 0) << "with the " << counted.renderer << " renderer";
}

}  // namespace
