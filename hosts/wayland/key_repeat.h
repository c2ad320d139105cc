// key_repeat.h - a held key typed again and again, as the compositor asks.
//
//   KeyRepeat repeat{};
//   RepeatSetRate(repeat, rate, delayMs);   // wl_keyboard's repeat_info
//   RepeatPressed(repeat, key, nowNs);      // a key that repeats went down
//   RepeatReleased(repeat, key);            // it came up (or the focus left: RepeatStop)
//   int n = RepeatsDue(repeat, nowNs);      // type it n more times
//   int64_t next = RepeatNextAt(repeat);    // when the next one is due; NoRepeat: never
//
// On Wayland the client repeats keys itself, at the rate and after the delay
// the compositor gives. The key pressed last repeats while it is held: the
// first repeat delayMs after the press, then rate a second. A repeat that
// falls due while nobody looks (a long frame, say) is still typed, as every
// repeat due by now is counted. A rate of 0 repeats nothing.
//
// Times are in nanoseconds on a steady clock; nothing here reads a clock.
#pragma once

#include <cstdint>

inline constexpr int64_t NoRepeat = INT64_MAX;

struct KeyRepeat {
    int32_t rate;     // repeats a second; 0: none
    int32_t delayMs;  // before the first
    bool held;        // a key repeats
    uint32_t key;     // which (the compositor's key code)
    int64_t next;     // when its next repeat is due
};

void RepeatSetRate(KeyRepeat& repeat, int32_t rate, int32_t delayMs);
void RepeatPressed(KeyRepeat& repeat, uint32_t key, int64_t now);
void RepeatReleased(KeyRepeat& repeat, uint32_t key);
void RepeatStop(KeyRepeat& repeat);
int RepeatsDue(KeyRepeat& repeat, int64_t now);
int64_t RepeatNextAt(const KeyRepeat& repeat);
