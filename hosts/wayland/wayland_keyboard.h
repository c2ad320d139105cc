// wayland_keyboard.h - the seat's keyboard, through xkbcommon, onto the
// console keyboard's queue.
//
//   WaylandKeyboard k{};
//   KeyboardAttach(k, seat, &keys);        // when the seat says it has a keyboard
//   ... the connection's events are dispatched ...
//   KeyboardRepeat(k, MonotonicNow());     // types the repeats due
//   int64_t next = RepeatNextAt(k.repeat);
//   if (k.fullscreenToggles > 0) ...       // Alt+Enter / F11 were pressed
//   KeyboardDetach(k);                     // the toggles not yet acted on stay
//
// The compositor sends the keymap (XKB, in shared memory), the modifiers and
// every key press and release while the window has the focus. Presses map to
// characters by wayland_keys.h, dead keys and compose sequences through the
// locale's compose table; the key pressed last repeats while held
// (key_repeat.h), as the compositor's repeat_info says. Presses of the
// window's own keys are counted in fullscreenToggles and type nothing;
// they do not repeat.
#pragma once

#include <cstdint>

#include "display/console_keyboard.h"
#include "hosts/wayland/key_repeat.h"
#include "hosts/wayland/wayland_keys.h"

struct wl_keyboard;
struct wl_seat;
struct xkb_compose_state;
struct xkb_compose_table;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

struct WaylandKeyboard {
    wl_keyboard* keyboard;
    KeyQueue* keys;
    xkb_context* context;
    xkb_keymap* keymap;
    xkb_state* state;
    xkb_compose_table* composeTable;
    xkb_compose_state* compose;
    KeyRepeat repeat;
    int repeating[MaxKeyCharacters];  // what the repeating key types
    int repeatingCount;
    int fullscreenToggles;  // presses of Alt+Enter or F11 not yet acted on
    bool focused;
};

void KeyboardAttach(WaylandKeyboard& k, wl_seat* seat, KeyQueue* keys);
void KeyboardRepeat(WaylandKeyboard& k, int64_t now);
void KeyboardDetach(WaylandKeyboard& k);
