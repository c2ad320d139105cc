// The console keyboard every host feeds: the queue, the extended form of keys
// without a character, and the table of their PC scan codes.
#include <gtest/gtest.h>

#include <vector>

#include "display/console_keyboard.h"

namespace {

// Each test fills a zero-initialised queue of its own to some boundary, then pops it and compares
// the integers that come out, so nothing carries over between tests. Drain empties a queue from
// its oldest entry on, which also leaves it ready for a second filling. The last two tests need no
// queue and compare the key and control-character values with literal codes.
std::vector<int> Drain(KeyQueue& keys) {
    std::vector<int> out;
    while (!KeyQueueEmpty(keys)) {
        out.push_back(KeyQueuePop(keys));
    }
    return out;
}

TEST(ConsoleKeyboard, CharactersComeOutInTheOrderTheyWentIn) {
    KeyQueue keys{};
    EXPECT_TRUE(KeyQueueEmpty(keys));
    KeyQueuePush(keys, 'a');
    KeyQueuePushExtended(keys, ExtendedKey::Left);
    KeyQueuePush(keys, ConsoleEnter);
    // An extended key comes out as two integers, a 0 and then its scan code, so three pushes give
    // four values.
    EXPECT_EQ(Drain(keys), (std::vector<int>{'a', 0, 0x4B, 13}));
}

TEST(ConsoleKeyboard, TheQueueWrapsAroundItsStorage) {
    KeyQueue keys{};
    for (int round = 0; round < 3; ++round) {
        // Each round stops one short of the capacity, so the next does not begin where this one
        // began and has to run over the end of the storage.
        for (int i = 0; i < KeyQueueCapacity - 1; ++i) {
            ASSERT_TRUE(KeyQueuePush(keys, i));
        }
        for (int i = 0; i < KeyQueueCapacity - 1; ++i) {
            ASSERT_EQ(KeyQueuePop(keys), i) << "round " << round;
        }
    }
    EXPECT_TRUE(KeyQueueEmpty(keys));
}

TEST(ConsoleKeyboard, AFullQueueDropsWhatIsTypedUntilSomethingIsRead) {
    KeyQueue keys{};
    for (int i = 0; i < KeyQueueCapacity; ++i) {
        ASSERT_TRUE(KeyQueuePush(keys, 'a' + i % 26));
    }
    EXPECT_FALSE(KeyQueuePush(keys, 'z'));
    EXPECT_FALSE(KeyQueuePushExtended(keys, ExtendedKey::F1));
    // Both refused pushes left the queue as it was. This pop frees one place, just enough for the
    // '!' below, and the rest is again a full queue.
    EXPECT_EQ(KeyQueuePop(keys), 'a') << "the oldest character is kept";
    EXPECT_TRUE(KeyQueuePush(keys, '!'));
    std::vector<int> rest = Drain(keys);
    ASSERT_EQ(rest.size(), static_cast<size_t>(KeyQueueCapacity));
    EXPECT_EQ(rest.back(), '!');
}

TEST(ConsoleKeyboard, AnExtendedKeyGoesInWholeOrNotAtAll) {
    KeyQueue keys{};
    for (int i = 0; i < KeyQueueCapacity - 1; ++i) {
        KeyQueuePush(keys, 'x');
    }
    EXPECT_FALSE(KeyQueuePushExtended(keys, ExtendedKey::Up)) << "one place left: no half key";
    std::vector<int> all = Drain(keys);
    // A refused extended key must not leave its leading 0 behind, since a reader would take the
    // next character for a scan code.
    EXPECT_EQ(all.size(), static_cast<size_t>(KeyQueueCapacity - 1));
    for (int ch : all) {
        ASSERT_EQ(ch, 'x');
    }

    // Drain has emptied the queue, so this filling leaves exactly two places, the size of one
    // extended key.
    for (int i = 0; i < KeyQueueCapacity - 2; ++i) {
        KeyQueuePush(keys, 'x');
    }
    EXPECT_TRUE(KeyQueuePushExtended(keys, ExtendedKey::Up)) << "two places left";
    all = Drain(keys);
    ASSERT_EQ(all.size(), static_cast<size_t>(KeyQueueCapacity));
    EXPECT_EQ(all[KeyQueueCapacity - 2], 0);
    EXPECT_EQ(all[KeyQueueCapacity - 1], 0x48);
}

// The PC keyboard's codes for the keys that have no character.
TEST(ConsoleKeyboard, ScanCodes) {
    struct Case {
        ExtendedKey key;
        int code;
    };
    const Case cases[] = {
        {ExtendedKey::F1, 0x3B},       {ExtendedKey::F10, 0x44},    {ExtendedKey::F11, 0x85},
        {ExtendedKey::F12, 0x86},      {ExtendedKey::Home, 0x47},   {ExtendedKey::Up, 0x48},
        {ExtendedKey::PageUp, 0x49},   {ExtendedKey::Left, 0x4B},   {ExtendedKey::Centre, 0x4C},
        {ExtendedKey::Right, 0x4D},    {ExtendedKey::End, 0x4F},    {ExtendedKey::Down, 0x50},
        {ExtendedKey::PageDown, 0x51}, {ExtendedKey::Insert, 0x52}, {ExtendedKey::Delete, 0x53},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.key), c.code);
    }
    for (int n = 1; n <= 12; ++n) {
        // F1 to F10 are consecutive from 0x3B, while F11 and F12 stand apart: 10 gives 0x44, 11
        // gives 0x85 and 12 gives 0x86.
        int expected = n <= 10 ? 0x3A + n : 0x85 + n - 11;
        EXPECT_EQ(static_cast<int>(FunctionKey(n)), expected) << "F" << n;
    }
}

TEST(ConsoleKeyboard, ControlCharacters) {
    EXPECT_EQ(ConsoleControlCharacter('a'), 1);
    // Case makes no difference: a letter gives its place in the alphabet.
    EXPECT_EQ(ConsoleControlCharacter('C'), 3);
    EXPECT_EQ(ConsoleControlCharacter('z'), 26);
    EXPECT_EQ(ConsoleControlCharacter('['), 27);
    EXPECT_EQ(ConsoleControlCharacter('\\'), 28);
    EXPECT_EQ(ConsoleControlCharacter(']'), 29);
    // A result of 0 means the character has no control form here.
    EXPECT_EQ(ConsoleControlCharacter('1'), 0);
    EXPECT_EQ(ConsoleControlCharacter(' '), 0);
    EXPECT_EQ(ConsoleEscape, ConsoleControlCharacter('['));
}

}  // namespace
