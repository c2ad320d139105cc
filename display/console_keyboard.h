// console_keyboard.h - the keyboard as the demo reads it: a queue of console
// characters, fed by whichever host is in use.
//
//   KeyQueue keys{};
//   KeyQueuePush(keys, 'q');                      // a typed character
//   KeyQueuePush(keys, ConsoleEnter);             // keys with a control character
//   KeyQueuePushExtended(keys, ExtendedKey::F1);  // 0, then the scan code 0x3B
//   if (!KeyQueueEmpty(keys)) { int ch = KeyQueuePop(keys); }
//
// A PC console gives every key that types something as its character, and a
// key that has none (cursor, function and editing keys) as two characters: 0,
// then the key's PC scan code. Each host maps its own key events onto these;
// the codes below are the one table of them.
//
// The queue has fixed storage. Like the PC keyboard buffer, a full queue drops
// what is typed until something is read, and an extended key goes in whole or
// not at all, so a reader never finds a scan code without its 0 or the reverse.
#pragma once

#include <cstdint>

// The characters of keys that have a control character of their own.
inline constexpr int ConsoleBackspace = 8;
inline constexpr int ConsoleTab = 9;
inline constexpr int ConsoleEnter = 13;
inline constexpr int ConsoleEscape = 27;

// Ctrl with a letter gives 1..26, Ctrl with [ \ ] gives 27..29. Letters may be
// either case; any other character gives 0 (no control character).
constexpr int ConsoleControlCharacter(int key) {
    if (key >= 'a' && key <= 'z') {
        return key - 'a' + 1;
    }
    if (key >= 'A' && key <= 'Z') {
        return key - 'A' + 1;
    }
    if (key == '[' || key == '\\' || key == ']') {
        return key - '@';
    }
    return 0;
}

// Keys without a character, by their PC scan code. The keypad's keys with Num
// Lock off give the codes of the cursor keys they stand for (keypad 5: Centre).
enum class ExtendedKey : uint8_t {
    F1 = 0x3B,
    F2 = 0x3C,
    F3 = 0x3D,
    F4 = 0x3E,
    F5 = 0x3F,
    F6 = 0x40,
    F7 = 0x41,
    F8 = 0x42,
    F9 = 0x43,
    F10 = 0x44,
    F11 = 0x85,
    F12 = 0x86,
    Home = 0x47,
    Up = 0x48,
    PageUp = 0x49,
    Left = 0x4B,
    Centre = 0x4C,
    Right = 0x4D,
    End = 0x4F,
    Down = 0x50,
    PageDown = 0x51,
    Insert = 0x52,
    Delete = 0x53,
    // Ctrl-@ (Ctrl-2, Ctrl-Space): its character would be 0, which stands for
    // "an extended key follows", so the console gives it as 0, then 3.
    Null = 0x03,
};

// Function key n (1..12).
constexpr ExtendedKey FunctionKey(int n) {
    return n <= 10 ? static_cast<ExtendedKey>(0x3B + n - 1)
                   : static_cast<ExtendedKey>(0x85 + n - 11);
}

inline constexpr int KeyQueueCapacity = 256;

struct KeyQueue {
    int characters[KeyQueueCapacity];
    int first;
    int count;
};

inline bool KeyQueueEmpty(const KeyQueue& queue) {
    return queue.count == 0;
}

// False, and the character dropped, when the queue is full.
inline bool KeyQueuePush(KeyQueue& queue, int character) {
    if (queue.count == KeyQueueCapacity) {
        return false;
    }
    queue.characters[(queue.first + queue.count) % KeyQueueCapacity] = character;
    ++queue.count;
    return true;
}

// Both characters of the key, or (with fewer than two free places) neither.
inline bool KeyQueuePushExtended(KeyQueue& queue, ExtendedKey key) {
    if (queue.count > KeyQueueCapacity - 2) {
        return false;
    }
    KeyQueuePush(queue, 0);
    KeyQueuePush(queue, static_cast<int>(key));
    return true;
}

// The characters a host's mapping gives for one key press: one character, or
// the two of an extended key (0, then the scan code), which go in together or
// not at all. Anything else goes in character by character.
inline void KeyQueuePushKey(KeyQueue& queue, const int* characters, int count) {
    if (count == 2 && characters[0] == 0) {
        KeyQueuePushExtended(queue, static_cast<ExtendedKey>(characters[1]));
        return;
    }
    for (int i = 0; i < count; ++i) {
        KeyQueuePush(queue, characters[i]);
    }
}

// Precondition: the queue is not empty.
inline int KeyQueuePop(KeyQueue& queue) {
    int character = queue.characters[queue.first];
    queue.first = (queue.first + 1) % KeyQueueCapacity;
    --queue.count;
    return character;
}
