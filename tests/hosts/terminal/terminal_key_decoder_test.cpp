// The bytes a terminal sends for keys, as console characters: each case is
// pieces of input, each arriving at its time, and the characters that come
// out once everything held back has had its time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/key_decoder.h"

namespace {

// Checks the terminal key decoder against simulated times, so no test really waits. Decode runs a
// timed input through a new decoder and empties the key queue at the end, and the table test
// compares the result with the expected characters. The second test calls feed, flush and wait
// directly to pin down the deadline itself. The last one checks the length told by a UTF-8 lead
// byte, which needs no decoder.
constexpr int64_t Ms = 1'000'000;

struct Piece {
    int64_t at;  // ns
    std::string bytes;
};

struct Case {
    const char* what;
    std::vector<Piece> input;
    // An extended key takes two entries, a 0 and then its code, so Up is 0, 0x48. A NUL byte also
    // starts with 0, and the 3 after it tells it apart.
    std::vector<int> characters;
};

std::vector<int> Decode(const std::vector<Piece>& input) {
    KeyDecoder decoder{};
    KeyQueue keys{};
    int64_t last = 0;
    for (const Piece& piece : input) {
        // The flush must come before the feed. With Escape and a bracket at 0 and A at 25 ms, it
        // first gives up the two held bytes, so the A comes out as a letter instead of completing
        // the Up key.
        KeyDecoderFlush(decoder, piece.at, keys);
        KeyDecoderFeed(decoder, reinterpret_cast<const uint8_t*>(piece.bytes.data()),
                       static_cast<int>(piece.bytes.size()), piece.at, keys);
        last = piece.at;
    }
    KeyDecoderFlush(decoder, last + KeyEscapeWaitNs, keys);
    EXPECT_EQ(KeyDecoderWait(decoder, last + KeyEscapeWaitNs), -1) << "nothing left held back";
    std::vector<int> out;
    while (!KeyQueueEmpty(keys)) {
        out.push_back(KeyQueuePop(keys));
    }
    return out;
}

TEST(KeyDecoder, BytesInCharactersOut) {
    // The times lie on both sides of the wait: a rest that comes 5 ms later still joins its
    // sequence, one 25 ms later does not. A sequence that turns out to be no key gives back its
    // bytes in order.
    const Case cases[] = {
        {"a letter", {{0, "q"}}, {'q'}},
        {"Enter, Backspace, Tab, Ctrl-C", {{0, "\r\x7f\t\x03"}}, {13, 127, 9, 3}},
        {"text, several keys at once", {{0, "ab1 "}}, {'a', 'b', '1', ' '}},
        {"a byte above 127", {{0, "\xe9"}}, {0xE9}},
        {"a lone Escape", {{0, "\x1b"}}, {27}},
        {"Ctrl-@, a NUL byte: 0 then 3, as the console gives it",
         {{0, std::string("a\0b", 3)}},
         {'a', 0, 3, 'b'}},
        {"a NUL inside a broken-off sequence", {{0, std::string("\x1b[\0", 3)}}, {27, '[', 0, 3}},
        {"Escape typed twice", {{0, "\x1b\x1b"}}, {27, 27}},
        {"Escape, then a letter later", {{0, "\x1b"}, {30 * Ms, "x"}}, {27, 'x'}},
        {"Alt-x: Escape and a letter together", {{0, "\x1bx"}}, {27, 'x'}},
        {"Up", {{0, "\x1b[A"}}, {0, 0x48}},
        {"Down, Right, Left", {{0, "\x1b[B\x1b[C\x1b[D"}}, {0, 0x50, 0, 0x4D, 0, 0x4B}},
        {"Up in application mode", {{0, "\x1bOA"}}, {0, 0x48}},
        {"Ctrl-Right: modifiers are left out", {{0, "\x1b[1;5C"}}, {0, 0x4D}},
        {"Home and End",
         {{0, "\x1b[H\x1b[F\x1bOH\x1b[1~\x1b[4~"}},
         {0, 0x47, 0, 0x4F, 0, 0x47, 0, 0x47, 0, 0x4F}},
        {"Insert, Delete, Page Up, Page Down",
         {{0, "\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}},
         {0, 0x52, 0, 0x53, 0, 0x49, 0, 0x51}},
        {"keypad 5", {{0, "\x1b[E\x1bOE\x1b[G"}}, {0, 0x4C, 0, 0x4C, 0, 0x4C}},
        {"F1 to F4", {{0, "\x1bOP\x1bOQ\x1bOR\x1bOS"}}, {0, 0x3B, 0, 0x3C, 0, 0x3D, 0, 0x3E}},
        {"Shift-F1", {{0, "\x1b[1;2P"}}, {0, 0x3B}},
        {"F5, F6, F10, F11, F12",
         {{0, "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~"}},
         {0, 0x3F, 0, 0x40, 0, 0x44, 0, 0x85, 0, 0x86}},
        {"F1 with a modifier, the tilde form", {{0, "\x1b[11;3~"}}, {0, 0x3B}},
        {"the Linux console's F1 and F5", {{0, "\x1b[[A\x1b[[E"}}, {0, 0x3B, 0, 0x3F}},
        {"a sequence split in two", {{0, "\x1b["}, {5 * Ms, "A"}}, {0, 0x48}},
        {"split in three", {{0, "\x1b"}, {2 * Ms, "[1"}, {4 * Ms, "5~"}}, {0, 0x3F}},
        {"the rest too late", {{0, "\x1b["}, {25 * Ms, "A"}}, {27, '[', 'A'}},
        {"a key, then another", {{0, "\x1b[Aq"}}, {0, 0x48, 'q'}},
        {"Escape, then a sequence", {{0, "\x1b\x1b[D"}}, {27, 0, 0x4B}},
        {"an unknown sequence, byte for byte", {{0, "\x1b[200~"}}, {27, '[', '2', '0', '0', '~'}},
        {"a mouse report, byte for byte",
         {{0, "\x1b[<0;3;4M"}},
         {27, '[', '<', '0', ';', '3', ';', '4', 'M'}},
        {"broken off by a control character", {{0, "\x1b[1\x03"}}, {27, '[', '1', 3}},
        {"too long to be a key",
         {{0, "\x1b[1111111111111111A"}},
         {27, '[', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1',
          'A'}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.input), c.characters) << c.what;
    }
}

TEST(KeyDecoder, AHeldBackEscapeWaitsAFewMilliseconds) {
    KeyDecoder decoder{};
    KeyQueue keys{};
    EXPECT_EQ(KeyDecoderWait(decoder, 0), -1);
    const uint8_t escape = 0x1B;
    KeyDecoderFeed(decoder, &escape, 1, 100 * Ms, keys);
    EXPECT_TRUE(KeyQueueEmpty(keys)) << "not yet known to be a lone Escape";
    // The wait counts down from the feed at 100 ms, so at 105 ms the full wait less 5 ms is left.
    EXPECT_EQ(KeyDecoderWait(decoder, 105 * Ms), KeyEscapeWaitNs - 5 * Ms);
    KeyDecoderFlush(decoder, 105 * Ms, keys);
    EXPECT_TRUE(KeyQueueEmpty(keys));
    // The deadline itself counts as run out: the wait is 0 there, and a flush at that same moment
    // releases the Escape.
    EXPECT_EQ(KeyDecoderWait(decoder, 100 * Ms + KeyEscapeWaitNs), 0);
    KeyDecoderFlush(decoder, 100 * Ms + KeyEscapeWaitNs, keys);
    ASSERT_FALSE(KeyQueueEmpty(keys));
    EXPECT_EQ(KeyQueuePop(keys), 27);
    EXPECT_EQ(KeyDecoderWait(decoder, 200 * Ms), -1);
    // At the end of input there is nothing more to wait for.
    KeyDecoderFeed(decoder, &escape, 1, 300 * Ms, keys);
    // Feed and flush share one time, so only the last argument, true, can release the Escape here.
    KeyDecoderFlush(decoder, 300 * Ms, keys, true);
    ASSERT_FALSE(KeyQueueEmpty(keys));
    EXPECT_EQ(KeyQueuePop(keys), 27);
}

// The read of one key takes the whole of a character typed as UTF-8.
TEST(KeyDecoder, ALeadByteSaysHowLongItsCharacterIs) {
    // Bytes 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms,
    // and 0xF5 and up lie past the last code point. None can lead a valid character, so each
    // counts as one byte alone.
    const struct {
        uint8_t lead;
        int length;
    } cases[] = {{'q', 1},  {0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 1},
                 {0xC1, 1}, {0xC2, 2}, {0xC3, 2}, {0xDF, 2}, {0xE0, 3}, {0xE2, 3},
                 {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 1}, {0xFF, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCharacterLength(c.lead), c.length) << std::hex << int{c.lead};
    }
}

}  // namespace
