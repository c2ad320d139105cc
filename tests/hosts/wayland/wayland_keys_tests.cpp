// What characters key presses on a Wayland keyboard put on the console keyboard.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <vector>

#include "hosts/wayland/wayland_keys.h"

namespace {

// A key that types text: its keysym is the character (Latin-1 keysyms are).
KeyPress Typed(uint32_t sym, uint32_t text, uint32_t baseSym = 0) {
    // A baseSym of 0 means the same keysym as sym. Shift+1 passes its own: sym is exclam, the base
    // is 1 and the text is '!', with both modifier flags false.
    return {sym, baseSym != 0 ? baseSym : sym, text, false, false};
}

// For presses where the modifiers matter or the key types no plain text. The text defaults to 0,
// so a case that depends on what xkbcommon would deliver has to give it, as Ctrl+A does with 1.
KeyPress Key(uint32_t sym, bool ctrl = false, bool alt = false, uint32_t text = 0,
             uint32_t baseSym = 0) {
    return {sym, baseSym != 0 ? baseSym : sym, text, ctrl, alt};
}

// Returns just the characters written, as a vector that can be compared whole. The count has to
// come from the call, because 0 is itself a character here: F1 gives 0 and then 0x3B, so no
// terminator could mark the end. A count of 0 gives an empty vector, which is how the table says
// that a key types nothing.
std::vector<int> Characters(const KeyPress& press) {
    int out[MaxKeyCharacters];
    const int count = CharactersForKeyPress(press, out);
    return std::vector<int>(out, out + count);
}

// One row of the table: what names the press in a failure message, and an empty characters list
// means that the press puts nothing on the keyboard.
struct Case {
    const char* what;
    KeyPress press;
    std::vector<int> characters;
};

TEST(WaylandKeys, PressesToCharacters) {
    // Several rows fix which rule wins when two could apply. Delete carries the text 0x7F, yet
    // gives the extended pair 0, 0x53. Ctrl+Alt+A carries the text 1, yet gives nothing, while
    // Alt+a still types its letter. Alt+Enter carries '\r', yet gives nothing, because the window
    // takes it for itself. A control character on a keysym that is no known key, 0x07 on
    // VoidSymbol, is dropped and not passed through. Keypad keys with Num Lock off share the codes
    // of the cursor keys: both Home keys give 0x47.
    const Case cases[] = {
        // Printable keys give what they type, under the layout and Shift.
        {"q", Typed(XKB_KEY_q, 'q'), {'q'}},
        {"Q with Shift", Typed(XKB_KEY_Q, 'Q', XKB_KEY_q), {'Q'}},
        {"Shift+1", Typed(XKB_KEY_exclam, '!', XKB_KEY_1), {'!'}},
        {"space", Typed(XKB_KEY_space, ' '), {' '}},
        {"a letter of another layout", Typed(XKB_KEY_eacute, 0xE9), {0xE9}},
        {"beyond Latin-1", Typed(XKB_KEY_EuroSign, 0x20AC), {'?'}},
        {"a dead key's result", Typed(XKB_KEY_udiaeresis, 0xFC, XKB_KEY_u), {0xFC}},
        {"Alt+a types a", Key(XKB_KEY_a, false, true, 'a'), {'a'}},
        {"keypad digit, Num Lock on", Typed(XKB_KEY_KP_1, '1'), {'1'}},
        {"keypad point, Num Lock on", Typed(XKB_KEY_KP_Decimal, '.'), {'.'}},
        // The control characters.
        {"Enter", Key(XKB_KEY_Return, false, false, '\r'), {13}},
        {"keypad Enter", Key(XKB_KEY_KP_Enter, false, false, '\r'), {13}},
        {"Escape", Key(XKB_KEY_Escape, false, false, 0x1B), {27}},
        {"Backspace", Key(XKB_KEY_BackSpace, false, false, 8), {8}},
        {"Tab", Key(XKB_KEY_Tab, false, false, 9), {9}},
        {"Shift+Tab", Key(XKB_KEY_ISO_Left_Tab, false, false, 0, XKB_KEY_Tab), {9}},
        {"Ctrl+A", Key(XKB_KEY_a, true, false, 1), {1}},
        {"Ctrl+Z", Key(XKB_KEY_z, true, false, 26), {26}},
        {"Ctrl+Shift+C", Key(XKB_KEY_C, true, false, 3, XKB_KEY_c), {3}},
        {"Ctrl+[", Key(XKB_KEY_bracketleft, true, false, 27), {27}},
        {"Ctrl+]", Key(XKB_KEY_bracketright, true, false, 29), {29}},
        {"Ctrl+Alt+A is not Ctrl+A", Key(XKB_KEY_a, true, true, 1), {}},
        {"Ctrl+Space types nothing", Key(XKB_KEY_space, true, false, 0), {}},
        // Keys without a character: 0, then the PC scan code.
        {"F1", Key(XKB_KEY_F1), {0, 0x3B}},
        {"F10", Key(XKB_KEY_F10), {0, 0x44}},
        {"F12", Key(XKB_KEY_F12), {0, 0x86}},
        {"Up", Key(XKB_KEY_Up), {0, 0x48}},
        {"Left", Key(XKB_KEY_Left), {0, 0x4B}},
        {"Right", Key(XKB_KEY_Right), {0, 0x4D}},
        {"Down", Key(XKB_KEY_Down), {0, 0x50}},
        {"Home", Key(XKB_KEY_Home), {0, 0x47}},
        {"End", Key(XKB_KEY_End), {0, 0x4F}},
        {"Page Up", Key(XKB_KEY_Prior), {0, 0x49}},
        {"Page Down", Key(XKB_KEY_Next), {0, 0x51}},
        {"Insert", Key(XKB_KEY_Insert), {0, 0x52}},
        {"Delete (xkbcommon types 127)", Key(XKB_KEY_Delete, false, false, 0x7F), {0, 0x53}},
        {"keypad 7, Num Lock off", Key(XKB_KEY_KP_Home), {0, 0x47}},
        {"keypad 5, Num Lock off", Key(XKB_KEY_KP_Begin), {0, 0x4C}},
        {"keypad 3, Num Lock off", Key(XKB_KEY_KP_Next), {0, 0x51}},
        {"keypad point, Num Lock off", Key(XKB_KEY_KP_Delete, false, false, 0x7F), {0, 0x53}},
        {"Ctrl+Up is Up", Key(XKB_KEY_Up, true), {0, 0x48}},
        // The window's own keys type nothing.
        {"F11", Key(XKB_KEY_F11), {}},
        {"Alt+Enter", Key(XKB_KEY_Return, false, true, '\r'), {}},
        {"Alt+keypad Enter", Key(XKB_KEY_KP_Enter, false, true, '\r'), {}},
        // Nothing for modifiers, locks and keys a PC keyboard lacks.
        {"Shift", Key(XKB_KEY_Shift_L), {}},
        {"Ctrl", Key(XKB_KEY_Control_R, true), {}},
        {"Caps Lock", Key(XKB_KEY_Caps_Lock), {}},
        {"Num Lock", Key(XKB_KEY_Num_Lock), {}},
        {"a media key", Key(XKB_KEY_XF86AudioPlay), {}},
        {"F13", Key(XKB_KEY_F13), {}},
        {"a control character as text alone", Key(XKB_KEY_VoidSymbol, false, false, 0x07), {}},
    };
    // EXPECT, not ASSERT, so one wrong row does not hide those after it.
    for (const Case& c : cases) {
        EXPECT_EQ(Characters(c.press), c.characters) << c.what;
    }
}

TEST(WaylandKeys, TheWindowsOwnKeys) {
    // F11 toggles with or without modifiers. Either Enter needs Alt, and Ctrl held as well does
    // not stop it; Alt with another function key does nothing. These presses have to agree with
    // the table above, where F11 and Alt+Enter type nothing, or a toggle would also reach the
    // program as a key.
    EXPECT_TRUE(KeyTogglesFullscreen(Key(XKB_KEY_F11)));
    EXPECT_TRUE(KeyTogglesFullscreen(Key(XKB_KEY_F11, true, true)));
    EXPECT_TRUE(KeyTogglesFullscreen(Key(XKB_KEY_Return, false, true)));
    EXPECT_TRUE(KeyTogglesFullscreen(Key(XKB_KEY_KP_Enter, true, true)));
    EXPECT_FALSE(KeyTogglesFullscreen(Key(XKB_KEY_Return)));
    EXPECT_FALSE(KeyTogglesFullscreen(Key(XKB_KEY_F10, false, true)));
    EXPECT_FALSE(KeyTogglesFullscreen(Typed(XKB_KEY_a, 'a')));
}

}  // namespace
