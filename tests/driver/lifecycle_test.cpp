// The whole run on the headless host: the order of start-up, frames and
// shut-down as the host sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/frame_buffer.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "scene/scene_tables.h"

namespace {

// Runs the whole demo on a host that writes each call it receives to a log, then checks that log
// for order, arguments and counts. The fixture resets the scene tables and the host and turns
// recording on, since both are shared by the tests. A test then sets up keys or a failure, runs
// DemoMain to its end and reads back the log, the screen copies and the keys left waiting. The
// keys must be set up before DemoMain, because a waiting key is what ends its loop.
class LifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSceneTables();
        HeadlessReset();
        HeadlessRecordCalls(true);
    }

    std::vector<HostCallRecord> Calls(HostCall kind) {
        std::vector<HostCallRecord> out;
        for (const HostCallRecord& r : HeadlessCalls()) {
            if (r.call == kind) {
                out.push_back(r);
            }
        }
        return out;
    }

    // Index in the log of the first call of a kind, or -1.
    int FirstIndex(HostCall kind) {
        // A missing call gives -1, which is less than any real index, so an EXPECT_LT with it on
        // the left would pass. The tests that compare indexes first assert that the left-hand call
        // was logged.
        const auto& calls = HeadlessCalls();
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].call == kind) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

TEST_F(LifecycleTest, GraphicsModeThenTheTwoRampsInterleaved) {
    HeadlessKeyAfterKeyTests(2, 'q');
    ASSERT_EQ(DemoMain(), 0);

    const auto modes = Calls(HostCall::SetVideoMode);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].a, 0x13);
    EXPECT_EQ(modes[1].a, 0x03);

    const auto writes = Calls(HostCall::SetPaletteEntry);
    // 63 steps with two writes each. The count is asserted because the loop below indexes up to
    // writes[125].
    ASSERT_EQ(writes.size(), 126u);
    for (int j = 1; j <= 63; ++j) {
        // Step j owns writes 2(j-1) and 2(j-1)+1: j = 1 reads 0 and 1, setting entry 1 to red 62
        // and entry 64 to blue 62; j = 63 reads 124 and 125, both black.
        const HostCallRecord& red = writes[2 * (j - 1)];
        const HostCallRecord& blue = writes[2 * (j - 1) + 1];
        EXPECT_EQ(red.a, j);
        EXPECT_EQ(red.b, 63 - j);
        EXPECT_EQ(red.c, 0);
        EXPECT_EQ(red.d, 0);
        EXPECT_EQ(blue.a, j + 63);
        EXPECT_EQ(blue.b, 0);
        EXPECT_EQ(blue.c, 0);
        EXPECT_EQ(blue.d, 63 - j);
    }
    EXPECT_LT(FirstIndex(HostCall::SetVideoMode), FirstIndex(HostCall::SetPaletteEntry));
}

TEST_F(LifecycleTest, PaletteAfterStartUp) {
    // The :: is needed: testing::Test has a member named Setup, there to catch a misspelt SetUp,
    // and it would hide the demo's function.
    ASSERT_TRUE(::Setup());
    struct Entry {
        int index, r, g, b;
    };
    // Both ends and a middle entry of each ramp: entry 32 has red 63 - 32 = 31, and entry 95 is
    // step 32 of the blue ramp, so also 31. Entry 0 is written by neither ramp and stays black.
    const Entry expected[] = {{0, 0, 0, 0},   {1, 62, 0, 0},  {32, 31, 0, 0}, {63, 0, 0, 0},
                              {64, 0, 0, 62}, {95, 0, 0, 31}, {126, 0, 0, 0}};
    const uint8_t* pal = HeadlessPalette();
    for (const Entry& e : expected) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(pal[e.index * 3 + 0], e.r);
        EXPECT_EQ(pal[e.index * 3 + 1], e.g);
        EXPECT_EQ(pal[e.index * 3 + 2], e.b);
    }
    EXPECT_EQ(HeadlessVideoMode(), 0x13);
    // DemoMain does not run here, so the test has to release the frame itself.
    ReleaseFrame();
}

TEST_F(LifecycleTest, KeyTestBeforeEveryFrameAndShutdownInOrder) {
    HeadlessKeyAfterKeyTests(3, 'x');
    ASSERT_EQ(DemoMain(), 0);

    // Strip the log down to the calls that mark the loop and the shut-down.
    std::vector<HostCall> seen;
    bool graphics = false;
    for (const HostCallRecord& r : HeadlessCalls()) {
        // The flag is set before the filter below, so the mode change itself is kept. It stays
        // set, which also keeps the return to text mode.
        if (r.call == HostCall::SetVideoMode && r.a == 0x13) {
            graphics = true;
        }
        if (!graphics || r.call == HostCall::SetPaletteEntry) {
            continue;
        }
        seen.push_back(r.call);
    }
    // Three key tests find nothing and each is followed by a copy; the fourth finds the 'x', so no
    // fourth frame appears.
    const std::vector<HostCall> expected = {
        HostCall::SetVideoMode, HostCall::KeyWaiting, HostCall::ScreenCopied, HostCall::KeyWaiting,
        HostCall::ScreenCopied, HostCall::KeyWaiting, HostCall::ScreenCopied, HostCall::KeyWaiting,
        HostCall::ReadKey,      HostCall::Release,    HostCall::SetVideoMode, HostCall::Stop,
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Calls(HostCall::Release).at(0).a, 1) << "the block released is the frame";
    EXPECT_EQ(HeadlessVideoMode(), 0x03);
}

TEST_F(LifecycleTest, FrameObtainedBeforeTheDisplayChanges) {
    HeadlessKeyAfterKeyTests(1, 'x');
    ASSERT_EQ(DemoMain(), 0);
    const auto allocs = Calls(HostCall::Allocate);
    ASSERT_EQ(allocs.size(), 1u);
    // 320 x 200 pixels at one byte each.
    EXPECT_EQ(allocs[0].a, 64000);
    EXPECT_LT(FirstIndex(HostCall::Allocate), FirstIndex(HostCall::SetVideoMode));
}

TEST_F(LifecycleTest, KeyWaitingAtTheFirstTestDrawsNothingAndConsumesOne) {
    HeadlessQueueKeys("ab");
    ASSERT_EQ(DemoMain(), 0);

    EXPECT_EQ(HeadlessScreenCopies(), 0);
    EXPECT_TRUE(Calls(HostCall::ScreenCopied).empty());
    const auto reads = Calls(HostCall::ReadKey);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].a, 'a');
    EXPECT_EQ(HeadlessKeysWaiting(), 1u) << "the second character stays waiting";
    // The palette is complete even with no frame drawn, as start-up finishes before the first key
    // test.
    EXPECT_EQ(Calls(HostCall::SetPaletteEntry).size(), 126u);
    const auto modes = Calls(HostCall::SetVideoMode);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].a, 0x13);
    EXPECT_EQ(modes[1].a, 0x03);
}

// A key that arrives while frame N is being computed is seen only by the next
// key test, so frame N is still copied to the screen.
TEST_F(LifecycleTest, KeyDuringAFrameEndsTheLoopAfterThatFrameIsCopied) {
    for (int n : {1, 2, 5}) {
        SCOPED_TRACE(n);
        // SetUp runs once per test, not once per pass, so its steps are repeated here; otherwise
        // the counts of earlier passes would add up.
        ResetSceneTables();
        HeadlessReset();
        HeadlessRecordCalls(true);
        HeadlessKeyAfterKeyTests(n, ' ');
        ASSERT_EQ(DemoMain(), 0);
        EXPECT_EQ(HeadlessScreenCopies(), n);
        // One test before each of the n frames and one that finds the key: n = 5 gives six tests
        // and five copies.
        EXPECT_EQ(Calls(HostCall::KeyWaiting).size(), static_cast<size_t>(n + 1));
        EXPECT_EQ(HeadlessKeysWaiting(), 0u);
    }
}

// An extended key arrives as two characters; only the zero is read and the
// scan code stays waiting.
TEST_F(LifecycleTest, OnlyTheFirstCharacterOfAnExtendedKeyIsRead) {
    // Both characters become due after the same key test and are read in the order given here, the
    // zero first.
    HeadlessKeyAfterKeyTests(1, 0);
    HeadlessKeyAfterKeyTests(1, 0x3B);
    ASSERT_EQ(DemoMain(), 0);
    EXPECT_EQ(Calls(HostCall::ReadKey).at(0).a, 0);
    EXPECT_EQ(HeadlessKeysWaiting(), 1u);
}

TEST_F(LifecycleTest, FrameThatCannotBeObtainedFailsCleanly) {
    HeadlessFailAllocation(true);
    // This key must still be waiting at the end, showing that a failed start reads no input.
    HeadlessQueueKeys("k");
    testing::internal::CaptureStderr();
    // EXPECT rather than ASSERT, which would leave the test at once with stderr still captured.
    EXPECT_NE(DemoMain(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "trefoil: cannot obtain the 64000-byte frame: out of memory\n");
    EXPECT_TRUE(Calls(HostCall::SetVideoMode).empty()) << "the console is left as it was";
    EXPECT_TRUE(Calls(HostCall::SetPaletteEntry).empty());
    EXPECT_TRUE(Calls(HostCall::ScreenCopied).empty());
    EXPECT_TRUE(Calls(HostCall::ReadKey).empty());
    EXPECT_EQ(HeadlessKeysWaiting(), 1u);
}

TEST_F(LifecycleTest, GraphicsModeThatCannotBeEnteredFailsCleanly) {
    HeadlessFailGraphicsMode(true);
    testing::internal::CaptureStderr();
    EXPECT_NE(DemoMain(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("trefoil: cannot enter the 320x200 graphics mode"), std::string::npos)
        << err;
    // The search above checks only part of the message; this holds the whole of it to one line,
    // whatever detail follows.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_TRUE(Calls(HostCall::SetPaletteEntry).empty());
    EXPECT_TRUE(Calls(HostCall::ScreenCopied).empty());
    // The frame is obtained before the mode change, so a failure at that point must still release
    // it, and only once.
    ASSERT_EQ(Calls(HostCall::Release).size(), 1u) << "the frame is handed back";
    EXPECT_EQ(HeadlessVideoMode(), 0x03);
}

}  // namespace
