// Nothing allocated per frame by the window host or by SDL underneath it.
#include "display/frame_pacer.h"
#include "tests/sdl/sdl_test_support.h"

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
    UseHost(SdlHost);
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

}  // namespace
