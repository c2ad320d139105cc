// Whole runs of the demo in the window host.
#include "tests/hosts/sdl/sdl_test_support.h"

#include "driver/demo.h"
#include "scene/scene_tables.h"

namespace {

// Unlike the host's own tests, these leave starting and stopping the host to DemoMain. Each test
// runs in the same process as the others, so the host, the video driver and the scene tables are
// set again before every one.
class SdlDemoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHost(SdlHost);
        UseOffscreenVideo();
        ResetSceneTables();
    }
    void TearDown() override {
        EXPECT_FALSE(watchdog_.Fired()) << "the run did not end when it should have";
        // With 0 SDL_WasInit reports all subsystems still running, so a zero result means that the
        // run shut down everything.
        EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL left running";
    }

    Watchdog watchdog_;
};

TEST_F(SdlDemoTest, AKeyTypedBeforeTheRunEndsItBeforeAnyFrame) {
    // The event queue has to exist before a key can be put in it. The test never undoes this call,
    // so TearDown passes only if the end of the run shuts this down too.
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
    // A std::thread must be joined before it is destroyed, or the program is terminated.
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
    // The environment belongs to the whole process, so the bad driver name would otherwise stay
    // set after this test.
    UseOffscreenVideo();
}

}  // namespace
