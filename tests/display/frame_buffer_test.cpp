// The frame and the three surface operations, on a block with guard bytes on
// both sides so that any stray write shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/processor.h"
#include "base/screen.h"
#include "display/frame_buffer.h"
#include "hosts/headless/headless_host.h"
#include "scene/scene_tables.h"

namespace {

// The tests aim the global Segment at memory they own, run one drawing, clearing or copying
// operation, and compare the bytes at offsets worked out by hand. Guard bytes around the surface
// catch writes outside the frame. The later tests bring in the headless host, whose counters and
// call log show when a copy is presented and what obtaining and releasing a frame asks of it.
constexpr int Guard = 256;
// Differs from the 0 of a clear, the pixel colours 1 to 5 and the 0x5A fill, so none of those can
// pass for an untouched guard.
constexpr uint8_t GuardByte = 0xA5;

struct GuardedSurface {
    std::array<uint8_t, Guard + ScreenBytes + Guard> bytes;
    GuardedSurface() { bytes.fill(GuardByte); }
    // Points at the first byte of the frame, so index -1 and index ScreenBytes both land in a
    // guard. The pointer is good only while this object lives.
    uint8_t* surface() { return bytes.data() + Guard; }
    bool GuardsIntact() const {
        return std::all_of(bytes.begin(), bytes.begin() + Guard,
                           [](uint8_t b) { return b == GuardByte; }) &&
               std::all_of(bytes.end() - Guard, bytes.end(),
                           [](uint8_t b) { return b == GuardByte; });
    }
};

class FrameBufferTest : public ::testing::Test {
  protected:
    // Segment, VirtualScreen and the headless host's counters outlive the test that changed them,
    // so each test starts from a reset. The frame phase test relies on it to find Segment at the
    // screen.
    void SetUp() override {
        ResetSceneTables();
        HeadlessReset();
    }
    void TearDown() override { ResetSceneTables(); }
};

TEST_F(FrameBufferTest, PutPixelAddressesRowByRow) {
    GuardedSurface g;
    Segment = g.surface();
    struct Case {
        int16_t x, y;
        int offset;
    };
    // The offset is y * 320 + x, so (160, 100) is 32000 + 160 = 32160. The pair (0, 1) and (1, 0)
    // would show swapped coordinates.
    const Case cases[] = {{0, 0, 0}, {319, 199, 63999}, {0, 1, 320}, {1, 0, 1}, {160, 100, 32160}};
    uint8_t colour = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        PutPixel(c.x, c.y, colour);
        EXPECT_EQ(g.surface()[c.offset], colour);
        ++colour;
    }
    // Nothing but the five pixels changed.
    int changed = 0;
    // The count takes in the guards as well as the frame, and no colour equals GuardByte, so each
    // written byte is seen.
    for (uint8_t b : g.bytes) {
        changed += b != GuardByte;
    }
    EXPECT_EQ(changed, 5);
}

TEST_F(FrameBufferTest, ClearScreenWritesExactlyTheFrame) {
    GuardedSurface g;
    Segment = g.surface();
    ClearScreen();
    EXPECT_TRUE(
        std::all_of(g.surface(), g.surface() + ScreenBytes, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(g.GuardsIntact());
}

// The clear of the drawn rows stores exactly the rows noted, whatever the
// surface's alignment (the vector form's first and last stores are unaligned),
// with every vector form.
TEST_F(FrameBufferTest, ClearDrawnRowsWritesExactlyTheRowsNoted) {
    // The limit on vector forms is global. A destructor lifts it even when a failed ASSERT leaves
    // the test early.
    struct Unlimit {
        ~Unlimit() { LimitVectorForms(VectorForms::All); }
    } unlimit;
    struct Rows {
        int first, last;
    };
    const Rows cases[] = {{0, 0}, {0, 199}, {1, 1}, {3, 197}, {5, 7}, {198, 199}, {199, 199}};
    for (const VectorForms widest : {VectorForms::All, VectorForms::Baseline}) {
        LimitVectorForms(widest);
        for (const int offset : {0, 1, 16, 31, 63}) {
            for (const Rows rows : cases) {
                // The 64 spare bytes let the surface shift by up to 63 and still have at least a
                // full guard after it.
                std::array<uint8_t, Guard + 64 + ScreenBytes + Guard> bytes;
                bytes.fill(GuardByte);
                uint8_t* const surface = bytes.data() + Guard + offset;
                Segment = surface;
                ClearDrawnRows();  // the surface is now known, and whole clear
                // A third value, so that a row left alone can be told from a cleared row and from
                // a guard.
                std::fill(surface, surface + ScreenBytes, uint8_t{0x5A});
                NoteRowsDrawn(rows.first, rows.last);
                ClearDrawnRows();
                const long begin = long{rows.first} * ScreenWidth;
                // The last row is included, so the end is one row further: rows 3 to 197 are bytes
                // 960 up to, but not including, 63360.
                const long end = (long{rows.last} + 1) * ScreenWidth;
                // Walks the whole array, from its first byte at a negative index. At offset 63
                // that is -319 to 64256.
                for (long i = -Guard - offset; i < ScreenBytes + Guard + 64 - offset; ++i) {
                    const uint8_t want = i < 0 || i >= ScreenBytes ? GuardByte
                                         : i >= begin && i < end   ? uint8_t{0}
                                                                   : uint8_t{0x5A};
                    ASSERT_EQ(surface[i], want) << "byte " << i << ", rows " << rows.first << ".."
                                                << rows.last << ", offset " << offset
                                                << (widest == VectorForms::All ? "" : ", baseline");
                }
            }
        }
    }
    // No surface is known and the first row lies past the last, so the range is empty. A later
    // surface at the same address is then not mistaken for one already cleared.
    RowsDrawn = {nullptr, ScreenHeight, -1};  // the surfaces above are gone
}

TEST_F(FrameBufferTest, Flip64000CopiesExactlyTheFrameAndLeavesTheSource) {
    GuardedSurface destination;
    std::array<uint8_t, ScreenBytes> source;
    for (int i = 0; i < ScreenBytes; ++i) {
        // Each row starts 193 higher than the one before, modulo 256, so a copy that slips by a
        // byte or a row does not match.
        source[i] = static_cast<uint8_t>(i * 7 + i / 320);
    }
    const auto before = source;
    Flip64000(destination.surface(), source.data());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), destination.surface()));
    EXPECT_TRUE(destination.GuardsIntact());
    EXPECT_EQ(source, before);
    EXPECT_EQ(HeadlessScreenCopies(), 0) << "only a copy onto the screen is presented";
}

TEST_F(FrameBufferTest, CopyOntoTheScreenIsPresented) {
    std::array<uint8_t, ScreenBytes> source{};
    source[12345] = 77;
    Flip64000(HostScreen, source.data());
    EXPECT_EQ(HeadlessScreenCopies(), 1);
    EXPECT_EQ(HostScreen[12345], 77);
}

TEST_F(FrameBufferTest, FramePhaseMakesTheBlockTheDrawSurface) {
    EXPECT_EQ(Segment, HostScreen) << "before the frame phase the screen is the draw surface";
    // Recording begins only here, so the log holds just what ObtainFrame, the drawing and
    // ReleaseFrame ask of the host. Two entries then prove that PutPixel made no call.
    HeadlessRecordCalls(true);
    ASSERT_TRUE(ObtainFrame());
    ASSERT_NE(VirtualScreen, nullptr);
    EXPECT_EQ(Segment, VirtualScreen);
    PutPixel(0, 0, 9);
    PutPixel(319, 199, 10);
    EXPECT_EQ(VirtualScreen[0], 9);
    EXPECT_EQ(VirtualScreen[63999], 10);
    ReleaseFrame();
    const auto& calls = HeadlessCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].call, HostCall::Allocate);
    EXPECT_EQ(calls[0].a, 64000);
    EXPECT_EQ(calls[1].call, HostCall::Release);
    EXPECT_EQ(calls[1].a, 1);
}

TEST_F(FrameBufferTest, FailedRequestChangesNothing) {
    HeadlessFailAllocation(true);
    EXPECT_FALSE(ObtainFrame());
    EXPECT_EQ(VirtualScreen, nullptr);
    // After a failed request Segment still points at the screen, so it remains a valid draw
    // surface.
    EXPECT_EQ(Segment, HostScreen);
}

}  // namespace
