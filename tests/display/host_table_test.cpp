// The host is a table chosen at run time: the core reaches the host in use,
// and only it, through every call of a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/host_stats.h"
#include "display/host.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "scene/scene_tables.h"
#include "tests/support/memory_stream.h"

namespace {

// A test chooses a host with UseHost and runs DemoMain, then compares what the host was asked to
// do. The table host's functions append to the global tableLog, while the headless host keeps its
// own counters and log. Checksum folds a frame into 64 bits by xor and wrapping multiplication, so
// that frames shown by different hosts can be compared without storing them. SetUp clears the log,
// and TearDown puts the headless host back for the next test.
uint64_t Checksum(const uint8_t* screen) {
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < ScreenBytes; ++i) {
        h = (h ^ screen[i]) * 1099511628211ull;
    }
    return h;
}

// A host made here, from nothing but the table: it logs each call by name,
// answers the key test "no" a set number of times, and keeps a checksum of
// every frame shown.
struct TableHostLog {
    std::vector<std::string> calls;
    // Set after SetUp and before the run. The demo tests for a key before each frame, so this is
    // also the number of frames shown.
    int framesBeforeKey = 0;
    int keyTests = 0;
    std::vector<uint64_t> frames;
} tableLog;

bool TableStart() {
    tableLog.calls.push_back("start");
    return true;
}
void TableStop() {
    tableLog.calls.push_back("stop");
}
bool TableSetVideoMode(uint8_t mode) {
    // Any mode other than 0x13 is logged as mode 03.
    tableLog.calls.push_back(mode == 0x13 ? "mode 13" : "mode 03");
    return true;
}
void TableSetPaletteEntry(uint8_t, uint8_t, uint8_t, uint8_t) {
    // A run of palette calls becomes one entry, so the expected log does not depend on how many
    // colours are set. Reading back() needs a log that is not empty, which the earlier start entry
    // ensures.
    if (tableLog.calls.back() != "palette") {
        tableLog.calls.push_back("palette");
    }
}
void TableScreenCopied() {
    tableLog.calls.push_back("copied");
    // The checksum is taken during the call, because the next frame overwrites HostScreen.
    tableLog.frames.push_back(Checksum(HostScreen));
}
bool TableKeyWaiting() {
    tableLog.calls.push_back("key test");
    // The count is compared before it goes up: with framesBeforeKey at 2, the first two tests
    // answer no and the third yes.
    return tableLog.keyTests++ >= tableLog.framesBeforeKey;
}
int TableReadKey() {
    tableLog.calls.push_back("read key");
    return 'q';
}
void* TableAllocate(size_t bytes) {
    tableLog.calls.push_back("allocate");
    return std::malloc(bytes);
}
void TableRelease(void* block) {
    tableLog.calls.push_back("release");
    std::free(block);
}
const char* TableError() {
    return "";
}

// These functions take no context argument, so they can reach their log only as a global.
const Host TableHost = {
    .name = "table",
    .start = TableStart,
    .stop = TableStop,
    .setVideoMode = TableSetVideoMode,
    .setPaletteEntry = TableSetPaletteEntry,
    .screenCopied = TableScreenCopied,
    .keyWaiting = TableKeyWaiting,
    .readKey = TableReadKey,
    .allocate = TableAllocate,
    .release = TableRelease,
    .error = TableError,
    .describe = TableError,
};

class HostTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSceneTables();
        HeadlessReset();
        // Without recording, an empty headless log would not prove that the host was left alone.
        HeadlessRecordCalls(true);
        tableLog = TableHostLog{};
    }
    void TearDown() override { UseHost(HeadlessHost); }
};

TEST_F(HostTableTest, TheHeadlessHostIsInUseUntilAnotherIsChosen) {
    EXPECT_EQ(ActiveHost, &HeadlessHost);
    EXPECT_STREQ(ActiveHost->name, "headless");
}

TEST_F(HostTableTest, AWholeRunReachesOnlyTheChosenHost) {
    UseHost(TableHost);
    tableLog.framesBeforeKey = 2;
    ASSERT_EQ(DemoMain(), 0);
    // Two answers of no give two copied frames. The third test finds the key, which is read before
    // the block is released and the mode set back.
    const std::vector<std::string> expected = {
        "start",  "allocate", "mode 13",  "palette", "key test", "copied", "key test",
        "copied", "key test", "read key", "release", "mode 03",  "stop",
    };
    EXPECT_EQ(tableLog.calls, expected);
    EXPECT_TRUE(HeadlessCalls().empty()) << "the headless host was not called at all";
    EXPECT_EQ(tableLog.frames.size(), 2u);
}

TEST_F(HostTableTest, TheHeadlessHostChosenAgainDrivesTheSameRun) {
    UseHost(TableHost);
    tableLog.framesBeforeKey = 3;
    ASSERT_EQ(DemoMain(), 0);

    // The first run moved the scene on, so the tables go back to their start, or the second run
    // would show different frames. tableLog is kept for the comparison.
    ResetSceneTables();
    UseHost(HeadlessHost);
    std::vector<uint64_t> headlessFrames;
    // The lambda captures nothing and gets the vector through the context pointer, so the vector
    // has to outlive the run.
    HeadlessOnScreenCopied(
        [](const uint8_t* screen, void* context) {
            static_cast<std::vector<uint64_t>*>(context)->push_back(Checksum(screen));
        },
        &headlessFrames);
    HeadlessKeyAfterKeyTests(3, 'q');
    ASSERT_EQ(DemoMain(), 0);
    EXPECT_EQ(HeadlessScreenCopies(), 3);
    EXPECT_EQ(headlessFrames, tableLog.frames) << "the same frames, whichever host shows them";
    // The two-frame run above logs 13 calls, and the third frame adds a key test and a copy.
    EXPECT_EQ(tableLog.calls.size(), 15u) << "the table host is not called once it is not chosen";
}

// --stats: the host chosen, its frames counted on the way through.
TEST_F(HostTableTest, CountingFramesForwardsEveryCallAndReportsTheFramesShown) {
    // The headless host sits behind the counting one, so its own counters still show what was
    // passed on.
    UseHost(CountingFrames(HeadlessHost));
    HeadlessKeyAfterKeyTests(5, 'q');
    ASSERT_EQ(DemoMain(), 0);
    EXPECT_EQ(HeadlessScreenCopies(), 5);
    EXPECT_EQ(HeadlessVideoMode(), 0x03) << "the mode sets reached the host";

    MemoryStream out;
    PrintHostStats(out.file());
    const std::string line = out.Take();
    // Searching backwards from position 0 can match only at the start of the line, so this tests
    // the prefix.
    EXPECT_EQ(line.rfind("trefoil: 5 frames drawn in ", 0), 0u) << line;
    EXPECT_NE(line.find(" frames/s; in memory\n"), std::string::npos) << line;
    // The first newline is also the last character, so exactly one line was printed.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

}  // namespace
