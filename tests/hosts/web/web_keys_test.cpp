// The browser's key presses on the console keyboard: DOM key values and
// modifiers to the characters the demo reads, as the other hosts give them.
#include <gtest/gtest.h>

#include <vector>

#include "display/console_keyboard.h"
#include "hosts/web/web_keys.h"

namespace {

constexpr KeyModifiers None{false, false, false};
constexpr KeyModifiers Ctrl{true, false, false};
constexpr KeyModifiers Alt{false, true, false};
constexpr KeyModifiers CtrlAlt{true, true, false};
constexpr KeyModifiers Meta{false, false, true};

struct Press {
    const char* key;
    KeyModifiers modifiers;
    std::vector<int> characters;
};

std::vector<int> CharactersFor(const char* key, KeyModifiers modifiers) {
    int out[MaxKeyPressCharacters];
    const int count = CharactersForKeyPress(key, modifiers, out);
    return std::vector<int>(out, out + count);
}

TEST(WebKeys, EveryKindOfKeyGivesTheConsolesCharacters) {
    const Press cases[] = {
        // Keys that type a character, under whatever layout.
        {"a", None, {'a'}},
        {"A", None, {'A'}},
        {"F", None, {'F'}},  // the letter, not a function key
        {" ", None, {' '}},
        {"~", None, {'~'}},
        {"7", None, {'7'}},                 // also the keypad with Num Lock on
        {"\xC3\xA9", None, {0xE9}},         // é, Latin-1
        {"\xC3\xBF", None, {0xFF}},         // ÿ, the last of Latin-1
        {"\xE2\x82\xAC", None, {'?'}},      // €, beyond Latin-1
        {"\xF0\x9F\x98\x80", None, {'?'}},  // four bytes
        {"a", Alt, {'a'}},
        {"@", CtrlAlt, {'@'}},  // AltGr on many layouts
        // Keys with a control character of their own, with or without Ctrl.
        {"Enter", None, {13}},
        {"Enter", Ctrl, {13}},
        {"Escape", None, {27}},
        {"Esc", None, {27}},
        {"Backspace", None, {8}},
        {"Tab", None, {9}},
        // Ctrl with a letter, either case, and with [ \ ].
        {"a", Ctrl, {1}},
        {"C", Ctrl, {3}},
        {"z", Ctrl, {26}},
        {"[", Ctrl, {27}},
        {"\\", Ctrl, {28}},
        {"]", Ctrl, {29}},
        {"1", Ctrl, {'1'}},  // no control character: the key's own
        // Keys without a character: 0, then the PC scan code.
        {"F1", None, {0, 0x3B}},
        {"F10", None, {0, 0x44}},
        {"F11", None, {0, 0x85}},
        {"F12", Ctrl, {0, 0x86}},
        {"ArrowUp", None, {0, 0x48}},
        {"ArrowDown", None, {0, 0x50}},
        {"ArrowLeft", None, {0, 0x4B}},
        {"ArrowRight", None, {0, 0x4D}},
        {"Left", None, {0, 0x4B}},
        {"Home", None, {0, 0x47}},
        {"End", None, {0, 0x4F}},
        {"PageUp", None, {0, 0x49}},
        {"PageDown", None, {0, 0x51}},
        {"Insert", None, {0, 0x52}},
        {"Delete", None, {0, 0x53}},
        {"Del", None, {0, 0x53}},
        {"Clear", None, {0, 0x4C}},  // keypad 5 with Num Lock off
        // Nothing: modifiers and locks alone, dead keys, keys a PC keyboard
        // has no code for, anything with Meta, names that only look close.
        {"Shift", None, {}},
        {"Control", Ctrl, {}},
        {"AltGraph", None, {}},
        {"CapsLock", None, {}},
        {"NumLock", None, {}},
        {"Dead", None, {}},
        {"Unidentified", None, {}},
        {"F13", None, {}},
        {"F0", None, {}},
        {"F1x", None, {}},
        {"ContextMenu", None, {}},
        {"a", Meta, {}},
        {"Enter", Meta, {}},
        {"", None, {}},
        {"\xC3", None, {}},   // cut-off UTF-8
        {"\xC3(", None, {}},  // bad continuation byte
        {"\x80", None, {}},   // a lone continuation byte
        {"ab", None, {}},     // two characters are no key's value
        {"\x7F", None, {}},   // control characters are no key's value either
    };
    for (const Press& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "key \"" << c.key << "\" ctrl " << c.modifiers.ctrl << " alt "
                     << c.modifiers.alt << " meta " << c.modifiers.meta);
        EXPECT_EQ(CharactersFor(c.key, c.modifiers), c.characters);
    }
    EXPECT_EQ(CharactersFor(nullptr, None), std::vector<int>{});
}

TEST(WebKeys, APressIsQueuedAndTheBrowserKeepsWhatTypesNothing) {
    KeyQueue keys{};
    EXPECT_TRUE(QueueKeyPress(keys, "x", None));
    EXPECT_TRUE(QueueKeyPress(keys, "F5", None));
    EXPECT_FALSE(QueueKeyPress(keys, "Shift", None));
    EXPECT_TRUE(QueueKeyPress(keys, "Enter", None));
    std::vector<int> read;
    while (!KeyQueueEmpty(keys)) {
        read.push_back(KeyQueuePop(keys));
    }
    EXPECT_EQ(read, (std::vector<int>{'x', 0, 0x3F, 13}));
}

TEST(WebKeys, AFullQueueTakesAnExtendedKeyWholeOrNotAtAll) {
    KeyQueue keys{};
    for (int i = 0; i < KeyQueueCapacity - 1; ++i) {
        ASSERT_TRUE(KeyQueuePush(keys, 'k'));
    }
    // Still the demo's key, so the browser does not act on it, but one place
    // is too few for both characters.
    EXPECT_TRUE(QueueKeyPress(keys, "ArrowUp", None));
    EXPECT_EQ(keys.count, KeyQueueCapacity - 1);
    EXPECT_TRUE(QueueKeyPress(keys, "y", None));
    EXPECT_EQ(keys.count, KeyQueueCapacity);
}

}  // namespace
