// Repeats the key held last at the compositor's rate, counted on a timeline.
#include "hosts/wayland/key_repeat.h"

namespace {

// Keeps one held key and the time of its next repeat, which polling through RepeatsDue moves
// forward.
constexpr int64_t NsPerMs = 1000000;
constexpr int64_t NsPerSecond = 1000000000;

}  // namespace

void RepeatSetRate(KeyRepeat& repeat, int32_t rate, int32_t delayMs) {
    repeat.rate = rate > 0 ? rate : 0;
    repeat.delayMs = delayMs > 0 ? delayMs : 0;
    if (repeat.rate == 0) {
        repeat.held = false;
    }
}

void RepeatPressed(KeyRepeat& repeat, uint32_t key, int64_t now) {
    if (repeat.rate == 0) {
        repeat.held = false;
        return;
    }
    repeat.held = true;
    repeat.key = key;
    repeat.next = now + repeat.delayMs * NsPerMs;
}

void RepeatReleased(KeyRepeat& repeat, uint32_t key) {
    if (repeat.held && repeat.key == key) {
        repeat.held = false;
    }
}

void RepeatStop(KeyRepeat& repeat) {
    repeat.held = false;
}

int RepeatsDue(KeyRepeat& repeat, int64_t now) {
    if (!repeat.held || now < repeat.next) {
        return 0;
    }
    // A key is held only while the rate is above 0, so this never divides by zero.
    const int64_t period = NsPerSecond / repeat.rate;
    // At 25 a second the period is 40 ms; 90 ms past next gives 90 / 40 + 1 = 3, and next moves on
    // 120 ms.
    const int64_t due = (now - repeat.next) / period + 1;
    repeat.next += due * period;
    // Repeats beyond 1000 are dropped, since next has already passed them.
    return due > 1000 ? 1000 : static_cast<int>(due);
}

int64_t RepeatNextAt(const KeyRepeat& repeat) {
    return repeat.held ? repeat.next : NoRepeat;
}
