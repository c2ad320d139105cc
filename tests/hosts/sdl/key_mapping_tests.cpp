// What characters SDL's keyboard events put on the console keyboard.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hosts/sdl/key_mapping.h"

namespace {

// Builds a key press without SDL running. Symbol and physical key are given separately, so a row
// can pair them as another layout would: 0xE9 on SDL_SCANCODE_2 is a letter typed on the key that
// US keyboards label 2. Tests that need a release or a repeat change the returned event.
SDL_Event KeyDown(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    return event;
}

// Builds a text input event from UTF-8 bytes. Such an event carries no keycode or modifiers, so
// whatever characters come out are decoded from the bytes alone.
SDL_Event Text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // strncpy fills the rest of the array with zeros, but writes no terminator when the string
    // takes up the whole array. A string passed here may therefore be at most
    // SDL_TEXTINPUTEVENT_TEXT_SIZE - 1 bytes long.
    std::strncpy(event.text.text, utf8, sizeof event.text.text);
    return event;
}

// Runs one event through CharactersForEvent and keeps just the entries it reports as written, in
// order, so that results compare with a plain list. An empty vector means the event types nothing.
std::vector<int> Characters(const SDL_Event& event) {
    int out[MaxEventCharacters];
    // The count is used as the length without a check: one above MaxEventCharacters would make the
    // copy below read past the array.
    int count = CharactersForEvent(event, out);
    return std::vector<int>(out, out + count);
}

// One row of the table: the name shown on failure, the event, and the characters expected in the
// order they are to be read. An empty list is an expectation too, that the event types nothing.
struct Case {
    const char* what;
    SDL_Event event;
    std::vector<int> characters;
};

// Text is decoded from UTF-8 to one value per character: C3 A9 gives (3 << 6) | 0x29 = 0xE9. E2 82
// AC is U+20AC, above 0xFF, so '?' stands in for it, and a lone C3 lacks its second byte and gives
// nothing. Ctrl keeps the low five bits of the ASCII code: 'Z' is 0x5A and gives 26, '[' is 0x5B
// and gives 27, ']' is 0x5D and gives 29.
TEST(KeyMapping, EventsToCharacters) {
    // Order inside a list matters: {0, 0x4B} means that 0 is read first and the scan code second.
    // The 0 is what tells a reader that the next value is a scan code, since 0x4B alone would be
    // the letter 'K'.
    const Case cases[] = {
        // Printable keys: the character comes from text input, the key press
        // itself gives nothing (or it would be queued twice).
        {"text q", Text("q"), {'q'}},
        {"text space", Text(" "), {' '}},
        {"key q", KeyDown(SDLK_q, SDL_SCANCODE_Q), {}},
        {"key shift+1", KeyDown(SDLK_1, SDL_SCANCODE_1, KMOD_LSHIFT), {}},
        {"key space", KeyDown(SDLK_SPACE, SDL_SCANCODE_SPACE), {}},
        {"key a letter of another layout", KeyDown(0xE9, SDL_SCANCODE_2), {}},
        {"text Latin-1", Text("\xC3\xA9"), {0xE9}},
        {"text beyond one byte", Text("\xE2\x82\xAC"), {'?'}},
        {"text several at once", Text("ab\xC3\xBC"), {'a', 'b', 0xFC}},
        {"text malformed", Text("\xC3"), {}},
        // The control characters that never arrive as text.
        {"Enter", KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN), {13}},
        {"keypad Enter", KeyDown(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), {13}},
        {"Escape", KeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), {27}},
        {"Backspace", KeyDown(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), {8}},
        {"Tab", KeyDown(SDLK_TAB, SDL_SCANCODE_TAB), {9}},
        {"Shift+Tab", KeyDown(SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT), {9}},
        {"Ctrl+A", KeyDown(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL), {1}},
        {"Ctrl+Z", KeyDown(SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL), {26}},
        {"Ctrl+C", KeyDown(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LSHIFT), {3}},
        {"Ctrl+[", KeyDown(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL), {27}},
        {"Ctrl+]", KeyDown(SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, KMOD_LCTRL), {29}},
        {"Ctrl+Alt+A is not Ctrl+A", KeyDown(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL | KMOD_LALT), {}},
        // Keys without a character: 0, then the PC scan code.
        {"F1", KeyDown(SDLK_F1, SDL_SCANCODE_F1), {0, 0x3B}},
        {"F10", KeyDown(SDLK_F10, SDL_SCANCODE_F10), {0, 0x44}},
        {"F12", KeyDown(SDLK_F12, SDL_SCANCODE_F12), {0, 0x86}},
        {"Up", KeyDown(SDLK_UP, SDL_SCANCODE_UP), {0, 0x48}},
        {"Left", KeyDown(SDLK_LEFT, SDL_SCANCODE_LEFT), {0, 0x4B}},
        {"Right", KeyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT), {0, 0x4D}},
        {"Down", KeyDown(SDLK_DOWN, SDL_SCANCODE_DOWN), {0, 0x50}},
        {"Home", KeyDown(SDLK_HOME, SDL_SCANCODE_HOME), {0, 0x47}},
        {"End", KeyDown(SDLK_END, SDL_SCANCODE_END), {0, 0x4F}},
        {"Page Up", KeyDown(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP), {0, 0x49}},
        {"Page Down", KeyDown(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN), {0, 0x51}},
        {"Insert", KeyDown(SDLK_INSERT, SDL_SCANCODE_INSERT), {0, 0x52}},
        {"Delete", KeyDown(SDLK_DELETE, SDL_SCANCODE_DELETE), {0, 0x53}},
        {"Shift+Left", KeyDown(SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LSHIFT), {0, 0x4B}},
        // The keypad: digits are text with Num Lock on, cursor keys without.
        {"keypad 4, Num Lock off", KeyDown(SDLK_KP_4, SDL_SCANCODE_KP_4), {0, 0x4B}},
        {"keypad 5, Num Lock off", KeyDown(SDLK_KP_5, SDL_SCANCODE_KP_5), {0, 0x4C}},
        {"keypad 0, Num Lock off", KeyDown(SDLK_KP_0, SDL_SCANCODE_KP_0), {0, 0x52}},
        {"keypad ., Num Lock off", KeyDown(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD), {0, 0x53}},
        {"keypad 4, Num Lock on", KeyDown(SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NUM), {}},
        {"keypad +", KeyDown(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS), {}},
        // Modifiers and locks alone, and keys a PC keyboard has no code for.
        {"Left Shift", KeyDown(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), {}},
        {"Right Shift", KeyDown(SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT), {}},
        {"Left Ctrl", KeyDown(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL), {}},
        {"Right Ctrl", KeyDown(SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL), {}},
        {"Left Alt", KeyDown(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT), {}},
        {"AltGr", KeyDown(SDLK_RALT, SDL_SCANCODE_RALT, KMOD_RALT), {}},
        {"Super", KeyDown(SDLK_LGUI, SDL_SCANCODE_LGUI, KMOD_LGUI), {}},
        {"Mode", KeyDown(SDLK_MODE, SDL_SCANCODE_MODE, KMOD_MODE), {}},
        {"Caps Lock", KeyDown(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK), {}},
        {"Num Lock", KeyDown(SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR), {}},
        {"Scroll Lock", KeyDown(SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK), {}},
        {"volume up", KeyDown(SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP), {}},
        // The window's own keys.
        {"F11", KeyDown(SDLK_F11, SDL_SCANCODE_F11), {}},
        {"Alt+Enter", KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT), {}},
        {"Alt+keypad Enter", KeyDown(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT), {}},
    };
    for (const Case& c : cases) {
        // The checks below do not print which row they belong to, so the trace adds its name. As
        // they are EXPECTs, a failing row does not keep the later ones from running.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Characters(c.event), c.characters);
    }
}

// The toggle is decided from a single event, without memory of earlier ones. A repeated F11
// therefore still counts as the window's key, which also keeps it from being typed; that a held
// key toggles just once is checked on the running host, in
// AltEnterAndF11ToggleFullscreenAndTypeNothing.
TEST(KeyMapping, AltEnterAndF11AreTheWindowsOwn) {
    SDL_Event repeatedF11 = KeyDown(SDLK_F11, SDL_SCANCODE_F11);
    repeatedF11.key.repeat = 1;
    SDL_Event releasedF11 = KeyDown(SDLK_F11, SDL_SCANCODE_F11);
    // Only the type changes here and the state field stays SDL_PRESSED, so the row expects the
    // event type to decide.
    releasedF11.type = SDL_KEYUP;
    const struct {
        const char* what;
        SDL_Event event;
        bool toggles;
    } cases[] = {
        {"F11", KeyDown(SDLK_F11, SDL_SCANCODE_F11), true},
        {"Shift+F11", KeyDown(SDLK_F11, SDL_SCANCODE_F11, KMOD_LSHIFT), true},
        {"F11 held down", repeatedF11, true},
        {"F11 released", releasedF11, false},
        {"Left Alt+Enter", KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT), true},
        {"Right Alt+Enter", KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT), true},
        {"Alt+keypad Enter", KeyDown(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_LALT), true},
        {"Enter", KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN), false},
        {"Ctrl+Enter", KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL), false},
        {"Alt alone", KeyDown(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT), false},
        {"Alt+A", KeyDown(SDLK_a, SDL_SCANCODE_A, KMOD_LALT), false},
        {"F10", KeyDown(SDLK_F10, SDL_SCANCODE_F10), false},
        {"F12", KeyDown(SDLK_F12, SDL_SCANCODE_F12), false},
        {"text", Text("q"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TogglesFullscreen(c.event), c.toggles);
        // Rows that do not toggle are left out of this check because they may well type something:
        // Enter alone gives 13 and the text gives 'q'.
        if (c.toggles) {
            EXPECT_TRUE(Characters(c.event).empty()) << "never reaches the keyboard";
        }
    }
}

// Enter is used for the release because its press does give a character, 13; a printable key would
// give nothing either way and prove nothing.
TEST(KeyMapping, OnlyPressesAndTextGiveCharacters) {
    SDL_Event release = KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN);
    release.type = SDL_KEYUP;
    release.key.state = SDL_RELEASED;
    EXPECT_TRUE(Characters(release).empty());

    // An input method sends this event while a character is still being put together. The finished
    // text arrives later as SDL_TEXTINPUT, so taking characters from both would type them twice.
    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING;
    std::strncpy(editing.edit.text, "q", sizeof editing.edit.text);
    EXPECT_TRUE(Characters(editing).empty()) << "text still being composed is not typed yet";

    // Closing has no character at this level. The window host answers a quit request itself, with
    // CloseRequestCharacter.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(Characters(quit).empty());
}

// A held key sends further presses with the repeat flag set, and each must give the full pair
// again, 0 and then the scan code, not just one half of it.
TEST(KeyMapping, RepeatsTypeAgain) {
    SDL_Event repeat = KeyDown(SDLK_LEFT, SDL_SCANCODE_LEFT);
    repeat.key.repeat = 1;
    EXPECT_EQ(Characters(repeat), (std::vector<int>{0, 0x4B}));
}

// The longest text an event can hold must fit the MaxEventCharacters entries that Characters
// provides. One-byte characters are the worst case, as a longer UTF-8 sequence uses up more bytes
// for each character it gives.
TEST(KeyMapping, AFullTextEventFitsTheBuffer) {
    char full[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    std::memset(full, 'x', sizeof full - 1);
    // The terminator takes the last byte, so the string fills the event's array exactly and Text
    // still copies it whole.
    full[sizeof full - 1] = '\0';
    std::vector<int> got = Characters(Text(full));
    EXPECT_EQ(got.size(), sizeof full - 1);
}

}  // namespace
