// What the own Wayland window says when the compositor cannot give it what it needs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "display/host.h"
#include "hosts/wayland/wayland_host.h"
#include "tests/hosts/wayland/fake_compositor.h"

namespace {

// Gives each test a fresh runtime directory and points the environment at a socket name in it. No
// compositor runs until a test calls Offer, so a test can also try the case where none is there.
class WaylandHostStart : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/trefoil-wayland-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        runtimeDir_ = pattern;
        setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
        setenv("WAYLAND_DISPLAY", "trefoil-test-0", 1);
    }
    void TearDown() override {
        StopFakeCompositor(compositor_);
        // The compositor dies by SIGKILL and so leaves its socket and lock file behind. Both have
        // to go first, because rmdir removes only an empty directory.
        std::string socket = runtimeDir_ + "/trefoil-test-0";
        unlink(socket.c_str());
        unlink((socket + ".lock").c_str());
        rmdir(runtimeDir_.c_str());
    }
    void Offer(unsigned offers) {
        compositor_ = StartFakeCompositor(runtimeDir_.c_str(), "trefoil-test-0", offers);
        // A failed ASSERT returns from this helper alone; the calling test still runs on.
        ASSERT_NE(compositor_.pid, 0) << "the test's compositor did not start";
    }

    std::string runtimeDir_;
    FakeCompositor compositor_{};
};

struct Lack {
    unsigned offers;
    const char* said;
};

TEST_F(WaylandHostStart, ACompositorWithoutWhatTheWindowNeedsIsNamedForIt) {
    // The first case lacks all three globals and so also fixes the order of complaint:
    // wl_compositor is named before the others. The other two cases lack exactly one.
    const Lack cases[] = {
        {0, "the Wayland compositor offers no wl_compositor to make a surface with"},
        {OfferCompositor | OfferShm,
         "the Wayland compositor offers no xdg_wm_base (xdg-shell) to make a window with"},
        {OfferCompositor | OfferXdgShell,
         "the Wayland compositor offers no shared-memory buffers (wl_shm)"},
    };
    for (const Lack& c : cases) {
        Offer(c.offers);
        EXPECT_FALSE(WaylandHost.start()) << c.said;
        EXPECT_STREQ(WaylandHost.error(), c.said);
        // Each round listens on the same socket name, so the old compositor has to be gone before
        // the next one starts.
        StopFakeCompositor(compositor_);
    }
}

TEST_F(WaylandHostStart, ACompositorWithAllOfItStarts) {
    Offer(OfferCompositor | OfferXdgShell | OfferShm);
    ASSERT_TRUE(WaylandHost.start()) << WaylandHost.error();
    EXPECT_STREQ(WaylandHost.describe(), "no window open");
    EXPECT_FALSE(WaylandHost.keyWaiting());
    // Without a window nothing can be typed: the read does not wait.
    EXPECT_EQ(WaylandHost.readKey(), WaylandCloseCharacter);
    WaylandHost.stop();
}

TEST_F(WaylandHostStart, NoCompositorThereIsSaidWithWhere) {
    EXPECT_FALSE(WaylandHost.start());
    const std::string said = WaylandHost.error();
    // rfind from position 0 can match only at the start, which makes this a prefix test. The
    // system's reason after the colon is left open.
    EXPECT_EQ(said.rfind("cannot connect to the Wayland compositor at trefoil-test-0: ", 0), 0u)
        << said;
}

TEST_F(WaylandHostStart, NoRuntimeDirectoryIsSaidInItsOwnWords) {
    // Undoes what SetUp has just set; the next test's SetUp sets it again.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(WaylandHost.start());
    EXPECT_STREQ(WaylandHost.error(),
                 "cannot connect to the Wayland compositor at trefoil-test-0: XDG_RUNTIME_DIR, "
                 "where its socket is, is not set");
}

}  // namespace
