// The headless host: screen, palette and keyboard in memory, every call recorded on request.
#include "hosts/headless/headless_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "display/host.h"

namespace {

// A scripted key, due once the count of key tests reaches afterKeyTests.
struct Arrival {
    int afterKeyTests;
    int character;
};

struct HeadlessState {
    bool recording = false;
    std::vector<HostCallRecord> calls;
    std::deque<int> waiting;
    std::vector<Arrival> arrivals;  // in the order scripted
    long keyTests = 0;
    long copies = 0;
    int mode = 0x03;
    uint8_t palette[256 * 3] = {};
    bool failAllocation = false;
    bool failGraphics = false;
    // Compared with the block in Release, never dereferenced.
    void* lastGranted = nullptr;
    ScreenCopiedHook hook = nullptr;
    void* hookContext = nullptr;
    std::string error;
};

HeadlessState state;

void Record(HostCall call, int a = 0, int b = 0, int c = 0, int d = 0) {
    if (state.recording) {
        state.calls.push_back({call, a, b, c, d});
    }
}

// Moves every scripted key whose moment has come onto the keyboard.
void DeliverArrivals() {
    // Erasing yields the next element, so the iterator advances only past keys that stay. Keys due
    // at the same moment reach the keyboard in the order they were scripted.
    for (auto it = state.arrivals.begin(); it != state.arrivals.end();) {
        if (it->afterKeyTests <= state.keyTests) {
            state.waiting.push_back(it->character);
            it = state.arrivals.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

void HeadlessReset() {
    UseHost(HeadlessHost);
    // Replaces everything at once: the log, queued and scripted keys, failure switches, the hook
    // and the recording flag. Whatever a test sets up must therefore come after the reset.
    state = HeadlessState{};
    std::memset(HostScreen, 0, sizeof HostScreen);
}

void HeadlessRecordCalls(bool on) {
    state.recording = on;
}
const std::vector<HostCallRecord>& HeadlessCalls() {
    // A reference to the live log: it grows with later calls while recording is on, and
    // HeadlessReset empties it.
    return state.calls;
}

void HeadlessQueueKeys(const std::string& characters) {
    // Going through unsigned char keeps characters above 127 positive, as 128 to 255.
    for (unsigned char ch : characters) {
        state.waiting.push_back(ch);
    }
}

void HeadlessKeyAfterKeyTests(int keyTests, int character) {
    state.arrivals.push_back({keyTests, character});
    // Delivers at once a key whose moment has already passed; on a fresh host, a count of 0 puts
    // it there before the first test.
    DeliverArrivals();
}

size_t HeadlessKeysWaiting() {
    // Scripted keys that are not yet due are not counted.
    return state.waiting.size();
}

void HeadlessFailAllocation(bool fail) {
    // Stays in force for each request until switched off or reset.
    state.failAllocation = fail;
}
void HeadlessFailGraphicsMode(bool fail) {
    state.failGraphics = fail;
}

void HeadlessOnScreenCopied(ScreenCopiedHook hook, void* context) {
    state.hook = hook;
    state.hookContext = context;
}

int HeadlessVideoMode() {
    return state.mode;
}
const uint8_t* HeadlessPalette() {
    return state.palette;
}
long HeadlessScreenCopies() {
    return state.copies;
}

namespace {

// A tag with no definition; it serves to select the HostEntries specialisations below.
struct Headless;

}  // namespace

template <>
bool HostEntries<Headless>::Start() {
    Record(HostCall::Start);
    return true;
}

template <>
void HostEntries<Headless>::Stop() {
    Record(HostCall::Stop);
}

template <>
bool HostEntries<Headless>::SetVideoMode(uint8_t mode) {
    // Recorded before the refusal, so a refused mode appears in the log as well.
    Record(HostCall::SetVideoMode, mode);
    // A refusal leaves mode, screen and palette as they were. Other modes, text mode among them,
    // are still accepted.
    if (mode == 0x13 && state.failGraphics) {
        state.error = "the headless display was told to refuse it";
        return false;
    }
    state.mode = mode;
    // Entering a mode clears the screen and loads that mode's default palette.
    // This host's default palette is all black; only entry 0 is ever shown
    // without being loaded first.
    std::memset(HostScreen, 0, sizeof HostScreen);
    std::memset(state.palette, 0, sizeof state.palette);
    return true;
}

template <>
void HostEntries<Headless>::SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green,
                                            uint8_t blue) {
    Record(HostCall::SetPaletteEntry, index, red, green, blue);
    // Only the low six bits are stored, so 64 becomes 0, while the log keeps the value as passed.
    // The largest index, 255, fills bytes 765 to 767, the last of the 768.
    state.palette[index * 3 + 0] = red & 63;
    state.palette[index * 3 + 1] = green & 63;
    state.palette[index * 3 + 2] = blue & 63;
}

template <>
void HostEntries<Headless>::ScreenCopied() {
    ++state.copies;
    Record(HostCall::ScreenCopied, static_cast<int>(state.copies));
    // Runs after the count and the record, so a hook that asks for the number of copies finds this
    // one included.
    if (state.hook != nullptr) {
        state.hook(HostScreen, state.hookContext);
    }
}

template <>
bool HostEntries<Headless>::KeyWaiting() {
    // The answer is taken before this test is counted and new keys are delivered. A key scripted
    // after 3 tests, with nothing else waiting, gets "no" from tests 1 to 3 and "yes" from the
    // 4th, so DemoMain draws three frames.
    bool waiting = !state.waiting.empty();
    Record(HostCall::KeyWaiting, waiting ? 1 : 0);
    ++state.keyTests;
    DeliverArrivals();
    return waiting;
}

template <>
int HostEntries<Headless>::ReadKey() {
    if (state.waiting.empty()) {
        DeliverArrivals();
    }
    // A read does not advance the count of key tests, so a key scripted for a later test cannot
    // satisfy it.
    if (state.waiting.empty()) {
        std::fprintf(stderr, "headless host: key read with no key waiting or scripted\n");
        std::abort();
    }
    int ch = state.waiting.front();
    state.waiting.pop_front();
    Record(HostCall::ReadKey, ch);
    return ch;
}

template <>
void* HostEntries<Headless>::Allocate(size_t bytes) {
    void* block = state.failAllocation ? nullptr : std::malloc(bytes);
    // Refused requests are logged too, with 0 as the second value, whether the switch or malloc
    // refused them.
    Record(HostCall::Allocate, static_cast<int>(bytes), block != nullptr ? 1 : 0);
    if (block != nullptr) {
        state.lastGranted = block;
    }
    return block;
}

template <>
void HostEntries<Headless>::Release(void* block) {
    // The comparison comes before the free, while the pointer value may still be used. With two
    // blocks granted, releasing the earlier one records 0.
    Record(HostCall::Release, block != nullptr && block == state.lastGranted ? 1 : 0);
    std::free(block);
}

template <>
const char* HostEntries<Headless>::Describe() {
    return "in memory";
}

template <>
const char* HostEntries<Headless>::Error() {
    return state.error.c_str();
}

const Host HeadlessHost = HostTable<Headless>("headless");
