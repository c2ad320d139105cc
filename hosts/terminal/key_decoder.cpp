// A terminal's key bytes and escape sequences as the characters of a PC console.
#include "hosts/terminal/key_decoder.h"

namespace {

constexpr uint8_t Esc = 0x1B;

struct LetterKey {
    uint8_t final;
    ExtendedKey key;
};

// The final letters of ESC [ ... and ESC O ... that name a key.
constexpr LetterKey LetterKeys[] = {
    {'A', ExtendedKey::Up},     {'B', ExtendedKey::Down},   {'C', ExtendedKey::Right},
    {'D', ExtendedKey::Left},   {'H', ExtendedKey::Home},   {'F', ExtendedKey::End},
    {'E', ExtendedKey::Centre}, {'G', ExtendedKey::Centre}, {'P', ExtendedKey::F1},
    {'Q', ExtendedKey::F2},     {'R', ExtendedKey::F3},     {'S', ExtendedKey::F4},
};

struct TildeKey {
    int number;
    ExtendedKey key;
};

// ESC [ n ~
constexpr TildeKey TildeKeys[] = {
    {1, ExtendedKey::Home}, {2, ExtendedKey::Insert}, {3, ExtendedKey::Delete},
    {4, ExtendedKey::End},  {5, ExtendedKey::PageUp}, {6, ExtendedKey::PageDown},
    {7, ExtendedKey::Home}, {8, ExtendedKey::End},    {11, ExtendedKey::F1},
    {12, ExtendedKey::F2},  {13, ExtendedKey::F3},    {14, ExtendedKey::F4},
    {15, ExtendedKey::F5},  {17, ExtendedKey::F6},    {18, ExtendedKey::F7},
    {19, ExtendedKey::F8},  {20, ExtendedKey::F9},    {21, ExtendedKey::F10},
    {23, ExtendedKey::F11}, {24, ExtendedKey::F12},
};

enum class Match { Prefix, Key, Unknown, Broken };

struct Verdict {
    Match match;
    ExtendedKey key;
};

bool IsParameter(uint8_t b) {
    return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediate(uint8_t b) {
    return b >= 0x20 && b <= 0x2F;
}
bool IsFinal(uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
}

Verdict ByLetter(uint8_t final) {
    for (const LetterKey& k : LetterKeys) {
        if (k.final == final) {
            return {Match::Key, k.key};
        }
    }
    return {Match::Unknown, {}};
}

// The parameters of a finished sequence, bytes from..to-1: only digits and
// ';' name a key (private markers such as '<' or '?' do not); the first
// number is in first (0 if none).
bool PlainParameters(const uint8_t* bytes, int from, int to, int* first) {
    *first = 0;
    bool inFirst = true;
    for (int i = from; i < to; ++i) {
        if (bytes[i] == ';') {
            inFirst = false;
        } else if (bytes[i] >= '0' && bytes[i] <= '9') {
            if (inFirst && *first < 1000) {
                *first = *first * 10 + (bytes[i] - '0');
            }
        } else {
            return false;
        }
    }
    return true;
}

// What the bytes held so far are: the start of a sequence, a whole one, or
// not a sequence at all since the last byte.
Verdict Classify(const uint8_t* s, int n) {
    if (n == 1) {
        return {Match::Prefix, {}};
    }
    if (s[1] != '[' && s[1] != 'O') {
        return {Match::Broken, {}};
    }
    if (n == 2) {
        return {Match::Prefix, {}};
    }
    const uint8_t last = s[n - 1];
    if (s[1] == '[' && s[2] == '[') {
        // The Linux console's F1..F5: ESC [ [ A .. E.
        if (n == 3) {
            return {Match::Prefix, {}};
        }
        if (last >= 'A' && last <= 'E') {
            return {Match::Key, FunctionKey(last - 'A' + 1)};
        }
        return {IsFinal(last) ? Match::Unknown : Match::Broken, {}};
    }
    if (IsParameter(last) || (s[1] == '[' && IsIntermediate(last))) {
        return {Match::Prefix, {}};
    }
    if (!IsFinal(last)) {
        return {Match::Broken, {}};
    }
    int number = 0;
    if (!PlainParameters(s, 2, n - 1, &number)) {
        return {Match::Unknown, {}};
    }
    if (s[1] == '[' && last == '~') {
        for (const TildeKey& k : TildeKeys) {
            if (k.number == number) {
                return {Match::Key, k.key};
            }
        }
        return {Match::Unknown, {}};
    }
    return ByLetter(last);
}

void PassOn(const uint8_t* bytes, int count, KeyQueue& keys) {
    for (int i = 0; i < count; ++i) {
        if (bytes[i] == 0) {
            KeyQueuePushExtended(keys, ExtendedKey::Null);
        } else {
            KeyQueuePush(keys, bytes[i]);
        }
    }
}

void FeedByte(KeyDecoder& d, uint8_t b, int64_t now, KeyQueue& keys) {
    if (d.count == 0) {
        if (b == 0) {
            KeyQueuePushExtended(keys, ExtendedKey::Null);
        } else if (b == Esc) {
            d.pending[0] = b;
            d.count = 1;
            d.since = now;
        } else {
            KeyQueuePush(keys, b);
        }
        return;
    }
    d.pending[d.count++] = b;
    const Verdict v = Classify(d.pending, d.count);
    switch (v.match) {
        case Match::Prefix:
            if (d.count == KeySequenceMax) {
                PassOn(d.pending, d.count, keys);
                d.count = 0;
            }
            return;
        case Match::Key:
            KeyQueuePushExtended(keys, v.key);
            d.count = 0;
            return;
        case Match::Unknown:
            PassOn(d.pending, d.count, keys);
            d.count = 0;
            return;
        case Match::Broken:
            // The last byte is not part of it: pass the rest on, and take the
            // last byte afresh (it may be an Escape that starts a sequence).
            PassOn(d.pending, d.count - 1, keys);
            d.count = 0;
            FeedByte(d, b, now, keys);
            return;
    }
}

}  // namespace

void KeyDecoderFeed(KeyDecoder& decoder, const uint8_t* bytes, int count, int64_t now,
                    KeyQueue& keys) {
    KeyDecoderFlush(decoder, now, keys);
    for (int i = 0; i < count; ++i) {
        FeedByte(decoder, bytes[i], now, keys);
    }
}

void KeyDecoderFlush(KeyDecoder& decoder, int64_t now, KeyQueue& keys, bool force) {
    if (decoder.count > 0 && (force || now - decoder.since >= KeyEscapeWaitNs)) {
        PassOn(decoder.pending, decoder.count, keys);
        decoder.count = 0;
    }
}

int64_t KeyDecoderWait(const KeyDecoder& decoder, int64_t now) {
    if (decoder.count == 0) {
        return -1;
    }
    const int64_t left = decoder.since + KeyEscapeWaitNs - now;
    return left > 0 ? left : 0;
}

int KeyCharacterLength(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 1;
}
