// key_mapping.h - the characters one SDL event puts on the console keyboard
// (display/console_keyboard.h).
//
//   int characters[MaxEventCharacters];
//   int count = CharactersForEvent(event, characters);  // 0 .. MaxEventCharacters
//   if (TogglesFullscreen(event)) ...                   // the window's own keys
//
// The keyboard the demo reads is a queue of characters, as a PC console gives
// them. Events map onto it like this:
//   - Text input (SDL_TEXTINPUT) gives the typed characters, one per code
//     point: code points up to 255 as themselves (ASCII and Latin-1), anything
//     beyond as '?'. Printable keys arrive this way, so that the keyboard
//     layout and dead keys are honoured.
//   - Key presses (SDL_KEYDOWN, repeats included) give the characters that
//     never come as text: Enter (either one) 13, Escape 27, Backspace 8, Tab 9,
//     Ctrl with a letter 1..26, Ctrl with [ \ ] 27..29.
//   - Cursor, function, editing keys and the keypad with Num Lock off have no
//     character: they give the two-character extended form, 0 and then the
//     key's PC scan code (F1 0x3B, Left 0x4B, Delete 0x53, ...).
//   - Alt+Enter and F11 belong to the window (TogglesFullscreen): the host
//     acts on them and they give nothing, repeats included.
//   - Modifier keys alone, lock keys, keys a PC keyboard has no code for, and
//     every other event give nothing.
#pragma once

#include <SDL.h>

#include "display/console_keyboard.h"

// The most characters one event can give: a text event of that many bytes.
inline constexpr int MaxEventCharacters = SDL_TEXTINPUTEVENT_TEXT_SIZE;

// Writes the characters the event gives into out (room for
// MaxEventCharacters) and returns how many there are.
int CharactersForEvent(const SDL_Event& event, int* out);

// The extended key of a key that has no character. False if it has one, is a
// modifier, or has no code on a PC keyboard.
bool ExtendedKeyFor(SDL_Scancode key, ExtendedKey* extended);

// A press of Alt+Enter (either Enter) or F11, repeats included.
bool TogglesFullscreen(const SDL_Event& event);
