// Fuzzes the page's key mapping with any key value a browser could hand it:
// at most two characters, an extended key whole, and the queue consistent.
#include <cstdlib>
#include <string>

#include "hosts/web/web_keys.h"

// The first byte holds the modifiers; the rest, up to a NUL, is the key value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const KeyModifiers modifiers{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
    const std::string key(reinterpret_cast<const char*>(data + 1), size - 1);
    int characters[MaxKeyPressCharacters + 1] = {-7, -7, -7};
    const int count = CharactersForKeyPress(key.c_str(), modifiers, characters);
    if (count < 0 || count > MaxKeyPressCharacters || characters[MaxKeyPressCharacters] != -7) {
        std::abort();
    }
    for (int i = 0; i < count; ++i) {
        if (characters[i] < 0 || characters[i] > 255) {
            std::abort();
        }
    }
    if (count == 2 && characters[0] != 0) {
        std::abort();  // two characters only as an extended key
    }
    KeyQueue queue{};
    // Past the queue's capacity, two characters at a time.
    for (int round = 0; round < KeyQueueCapacity / 2 + 2; ++round) {
        QueueKeyPress(queue, key.c_str(), modifiers);
    }
    if (queue.count < 0 || queue.count > KeyQueueCapacity) {
        std::abort();
    }
    while (!KeyQueueEmpty(queue)) {
        if (KeyQueuePop(queue) == 0 && count == 2 && KeyQueueEmpty(queue)) {
            std::abort();  // an extended key cut in two by a full queue
        }
    }
    return 0;
}
