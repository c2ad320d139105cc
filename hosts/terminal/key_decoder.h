// key_decoder.h - the bytes a terminal sends for keys, as console characters.
//
//   KeyDecoder decoder{};
//   KeyDecoderFeed(decoder, bytes, n, nowNs, keys);   // as bytes arrive
//   KeyDecoderFlush(decoder, nowNs, keys);            // at every key test
//   int64_t wait = KeyDecoderWait(decoder, nowNs);    // -1: nothing pending
//
// Every byte is a character, as the console gives it (Enter arrives as 13,
// Backspace as 127 or 8, Ctrl with a letter as 1..26; a NUL, Ctrl-@, as the
// console's 0 then 3, since a lone 0 would announce an extended key), except
// for the escape sequences that terminals send for cursor, editing and
// function keys: those
// become the two-character extended form, 0 and the key's PC scan code, as a
// PC console gives them. Recognised, with any modifier parameters ignored
// (ESC [ 1 ; 5 A, Ctrl+Up, is Up):
//   ESC [ A B C D, ESC O A B C D             Up Down Right Left
//   ESC [ H F, ESC O H F, ESC [ 1 ~ 4 ~ 7 ~ 8 ~   Home End
//   ESC [ E G, ESC O E                       keypad 5 (Centre)
//   ESC [ 2 ~ 3 ~ 5 ~ 6 ~                    Insert Delete PageUp PageDown
//   ESC O P Q R S, ESC [ P Q R S (modified)  F1..F4
//   ESC [ 11 ~ .. 15 ~, 17 ~ .. 21 ~, 23 ~ 24 ~   F1..F12
//   ESC [ [ A .. E                           F1..F5 (the Linux console)
// Any other sequence, complete or broken off, is passed on byte for byte.
//
// A sequence may arrive in pieces. The decoder holds back an Escape and what
// follows it for up to KeyEscapeWaitNs after the Escape arrived; a sequence
// not complete by then was typed (Escape, then other keys), and its bytes are
// passed on as they are. So a lone Escape is 27, a few milliseconds late.
#pragma once

#include <cstdint>

#include "display/console_keyboard.h"

inline constexpr int64_t KeyEscapeWaitNs = 20'000'000;  // 20 ms
inline constexpr int KeySequenceMax = 16;

struct KeyDecoder {
    uint8_t pending[KeySequenceMax];  // an Escape and what followed it
    int count;
    int64_t since;  // when the Escape arrived
};

void KeyDecoderFeed(KeyDecoder& decoder, const uint8_t* bytes, int count, int64_t now,
                    KeyQueue& keys);

// Passes on a held-back sequence whose time is up (or, with force, any).
void KeyDecoderFlush(KeyDecoder& decoder, int64_t now, KeyQueue& keys, bool force = false);

// How long until a held-back sequence's time is up: 0 if it is, -1 if none is held.
int64_t KeyDecoderWait(const KeyDecoder& decoder, int64_t now);

// How many bytes the character that begins with lead has in UTF-8: 2 to 4 for
// a lead byte, 1 for anything else (ASCII, a stray continuation byte, a byte
// that UTF-8 never uses), whose byte is a character of its own.
int KeyCharacterLength(uint8_t lead);
