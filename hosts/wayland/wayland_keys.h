// wayland_keys.h - the characters one key press on a Wayland keyboard puts
// on the console keyboard (display/console_keyboard.h).
//
//   KeyPress press{.sym = XKB_KEY_q, .baseSym = XKB_KEY_q, .text = 'q'};
//   int characters[MaxKeyCharacters];
//   int count = CharactersForKeyPress(press, characters);  // 0 .. MaxKeyCharacters
//   if (KeyTogglesFullscreen(press)) ...                   // the window's own keys
//
// A key press comes from the compositor as a key code, which xkbcommon turns
// into a keysym and the character it types under the keymap, the layout and
// the modifiers in effect (and any dead key before it). They map onto the
// console's characters as the SDL window maps its events (key_mapping.h):
//   - Enter (either one) 13, Escape 27, Backspace 8, Tab (with Shift too) 9.
//   - Ctrl, without Alt, with a letter gives 1..26, with [ \ ] 27..29, by the
//     key's keysym without Shift.
//   - A key that types a printable character gives it: code points up to 255
//     as themselves (ASCII and Latin-1), anything beyond as '?'. The keypad's
//     digits with Num Lock on type theirs.
//   - Cursor, function, editing keys and the keypad with Num Lock off give the
//     two-character extended form, 0 and then the key's PC scan code (F1
//     0x3B, Left 0x4B, Delete 0x53, ...).
//   - Alt+Enter and F11 belong to the window (KeyTogglesFullscreen): they
//     give nothing.
//   - Modifier keys alone, lock keys and keys a PC keyboard has no code for
//     give nothing.
#pragma once

#include <cstdint>

#include "display/console_keyboard.h"

// The most characters one key press gives: an extended key's two.
inline constexpr int MaxKeyCharacters = 2;

struct KeyPress {
    uint32_t sym;      // the keysym under the modifiers in effect
    uint32_t baseSym;  // the keysym of the key's first level (as without Shift)
    uint32_t text;     // the character it types (UTF-32), 0: none
    bool ctrl;
    bool alt;
};

// Writes the characters into out (room for MaxKeyCharacters) and returns how many.
int CharactersForKeyPress(const KeyPress& press, int* out);

// The extended key of a keysym without a character. False if it has one, is
// a modifier, or has no code on a PC keyboard.
bool ExtendedKeyForSym(uint32_t sym, ExtendedKey* extended);

// Alt+Enter (either Enter) or F11.
bool KeyTogglesFullscreen(const KeyPress& press);
