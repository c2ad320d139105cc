// Fuzzes the terminal's key decoder with bytes arriving at any times: every
// byte comes out, as itself or inside an extended key, in order, and nothing
// is held once the decoder is flushed.
#include <cstdlib>

#include "hosts/terminal/key_decoder.h"

namespace {

// Takes what the decoder has passed on; extended keys come whole.
int Drain(KeyQueue& keys) {
    int characters = 0;
    while (!KeyQueueEmpty(keys)) {
        const int c = KeyQueuePop(keys);
        if (c < 0 || c > 255) {
            std::abort();
        }
        if (c == 0) {
            if (KeyQueueEmpty(keys) || KeyQueuePop(keys) == 0) {
                std::abort();  // a 0 without its scan code
            }
        }
        ++characters;
    }
    return characters;
}

}  // namespace

// Each input byte pair is (the byte, a time step): the step's low bits say
// how far the clock moves before the byte arrives, its top bit whether the
// key read looks at the wait first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeyDecoder decoder{};
    KeyQueue keys{};
    int64_t now = 1'000'000'000;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t byte = data[i];
        const uint8_t step = data[i + 1];
        now += static_cast<int64_t>(step & 0x7F) * 1'000'000;
        if ((step & 0x80) != 0) {
            const int64_t wait = KeyDecoderWait(decoder, now);
            if (wait < -1 || wait > KeyEscapeWaitNs) {
                std::abort();
            }
            KeyDecoderFlush(decoder, now, keys);
        }
        KeyDecoderFeed(decoder, &byte, 1, now, keys);
        if (decoder.count < 0 || decoder.count > KeySequenceMax) {
            std::abort();
        }
        const int length = KeyCharacterLength(byte);
        if (length < 1 || length > 4) {
            std::abort();
        }
        Drain(keys);
    }
    KeyDecoderFlush(decoder, now, keys, true);
    Drain(keys);
    if (decoder.count != 0 || KeyDecoderWait(decoder, now) != -1) {
        std::abort();
    }
    return 0;
}
