// web_keys.h - the characters one browser key press puts on the console
// keyboard (display/console_keyboard.h).
//
//   int characters[MaxKeyPressCharacters];
//   int count = CharactersForKeyPress(event.key, modifiers, characters);  // 0, 1 or 2
//
// A keydown event names its key by the DOM key value: the character the key
// types under the current layout ("a", "A", "é", " "), or a name for a key that
// types none ("Enter", "ArrowLeft", "F1", "Shift"). They map onto the console
// like this, as in every other host:
//   - Enter (either one) 13, Escape 27, Backspace 8, Tab 9.
//   - Ctrl with a letter 1..26, Ctrl with [ \ ] 27..29. Ctrl with Alt is the
//     AltGr of many layouts, so its key types its character as usual.
//   - A key that types one character gives it: code points up to 255 as
//     themselves (ASCII and Latin-1), anything beyond as '?'.
//   - Cursor, function and editing keys, and the keypad with Num Lock off,
//     give the two-character extended form: 0, then the key's PC scan code.
//   - With Meta (Command, Windows) held, modifier and lock keys alone, dead
//     keys, keys a PC keyboard has no code for: nothing, and the browser keeps
//     the key for itself.
#pragma once

#include "display/console_keyboard.h"

inline constexpr int MaxKeyPressCharacters = 2;

struct KeyModifiers {
    bool ctrl, alt, meta;
};

// Writes the characters for the key value (UTF-8) into out and returns how many.
int CharactersForKeyPress(const char* key, KeyModifiers modifiers, int* out);

// Queues the characters of one key press, an extended key whole or not at all
// (a full queue drops what is typed, as the PC keyboard buffer does). Returns
// whether the press gives any character: when it gives none, the browser keeps
// the key for itself.
bool QueueKeyPress(KeyQueue& queue, const char* key, KeyModifiers modifiers);
