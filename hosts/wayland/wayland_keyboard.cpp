// The seat's keyboard through xkbcommon: key presses, dead keys and repeats
// onto the console keyboard's queue.
#include "hosts/wayland/wayland_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <initializer_list>

#include "hosts/kit/frame_pacer.h"

namespace {

// Lets go of what hangs on one keymap but keeps the context and the compose table, so Keymap can
// call it for every new keymap and KeyboardDetach at the end. The pointers go back to null because
// Key takes a null state to mean that no keymap is usable.
void FreeKeymap(WaylandKeyboard& k) {
    if (k.compose != nullptr) {
        xkb_compose_state_unref(k.compose);
    }
    if (k.state != nullptr) {
        xkb_state_unref(k.state);
    }
    if (k.keymap != nullptr) {
        xkb_keymap_unref(k.keymap);
    }
    k.compose = nullptr;
    k.state = nullptr;
    k.keymap = nullptr;
}

// The locale whose compose table dead keys follow, as the C library reads it.
const char* Locale() {
    // The first variable that is set and not empty wins: with LC_ALL empty, LC_CTYPE unset and
    // LANG de_DE.UTF-8, the result is de_DE.UTF-8.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "C";
}

// The old keymap goes first, so an unknown format or a failed mapping or compile leaves the state
// null, and Key then ignores presses until a usable keymap comes.
void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto& k = *static_cast<WaylandKeyboard*>(data);
    FreeKeymap(k);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && k.context != nullptr) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            // The size sent counts the text's closing NUL, which xkbcommon's length must leave
            // out; the test for 0 keeps the unsigned subtraction from wrapping.
            k.keymap = xkb_keymap_new_from_buffer(
                k.context, static_cast<const char*>(text), size > 0 ? size - 1 : 0,
                XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
        }
    }
    // The descriptor belongs to the receiver whatever the format, so it is closed outside the
    // test; otherwise each keymap turned down would leak one.
    close(fd);
    if (k.keymap != nullptr) {
        k.state = xkb_state_new(k.keymap);
    }
    if (k.composeTable != nullptr) {
        k.compose = xkb_compose_state_new(k.composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
    }
}

void Enter(void* data, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {
    // Keys already down as the focus comes were pressed elsewhere: they type nothing.
    static_cast<WaylandKeyboard*>(data)->focused = true;
}

// Releases of keys still held are not reported once the focus is gone, so without the stop here
// the last key would go on repeating.
void Leave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
    auto& k = *static_cast<WaylandKeyboard*>(data);
    k.focused = false;
    RepeatStop(k.repeat);
}

// The character the key types, after any dead key before it; 0 when none
// (or while a compose sequence is under way, which then types nothing).
uint32_t TypedText(WaylandKeyboard& k, xkb_keycode_t code, xkb_keysym_t sym, bool* swallowed) {
    *swallowed = false;
    // Modifier keysyms are ignored by the feed, not accepted, so Shift pressed between a dead key
    // and its letter does not break the sequence.
    if (k.compose != nullptr &&
        xkb_compose_state_feed(k.compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(k.compose)) {
            case XKB_COMPOSE_COMPOSING:
                *swallowed = true;
                return 0;
            case XKB_COMPOSE_CANCELLED:
                // The key that breaks a sequence is used up with it; the reset lets the next press
                // start afresh.
                xkb_compose_state_reset(k.compose);
                *swallowed = true;
                return 0;
            case XKB_COMPOSE_COMPOSED: {
                // Dead acute and then e compose to the keysym eacute, returned as 0xE9.
                xkb_keysym_t composed = xkb_compose_state_get_one_sym(k.compose);
                xkb_compose_state_reset(k.compose);
                return xkb_keysym_to_utf32(composed);
            }
            case XKB_COMPOSE_NOTHING:
                break;
        }
    }
    return xkb_state_key_get_utf32(k.state, code);
}

void Key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t pressed) {
    auto& k = *static_cast<WaylandKeyboard*>(data);
    if (k.state == nullptr) {
        return;
    }
    if (pressed != WL_KEYBOARD_KEY_STATE_PRESSED) {
        // The repeat knows keys by the compositor's raw number, here and in RepeatPressed, not by
        // the XKB code with 8 added.
        RepeatReleased(k.repeat, key);
        return;
    }
    const xkb_keycode_t code = key + 8;  // evdev codes, as the XKB keymap counts them
    KeyPress press{};
    press.sym = xkb_state_key_get_one_sym(k.state, code);
    const xkb_keysym_t* base = nullptr;
    // Level 0 of the layout in effect for this key is its unshifted symbol: Ctrl+Shift+C has sym C
    // but baseSym c. Without a symbol there, baseSym stays 0.
    const xkb_layout_index_t layout = xkb_state_key_get_layout(k.state, code);
    if (xkb_keymap_key_get_syms_by_level(k.keymap, code, layout, 0, &base) > 0) {
        press.baseSym = base[0];
    }
    // The answer is -1 when the keymap has no such modifier, hence the comparison with 0.
    press.ctrl =
        xkb_state_mod_name_is_active(k.state, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
    press.alt =
        xkb_state_mod_name_is_active(k.state, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
    bool swallowed = false;
    press.text = TypedText(k, code, press.sym, &swallowed);
    if (KeyTogglesFullscreen(press)) {
        ++k.fullscreenToggles;
        RepeatStop(k.repeat);
        return;
    }
    int characters[MaxKeyCharacters];
    // Zero text alone would not silence a swallowed key, as some keys are mapped by keysym: Escape
    // breaking off a sequence would still type 27.
    const int count = swallowed ? 0 : CharactersForKeyPress(press, characters);
    KeyQueuePushKey(*k.keys, characters, count);
    // A repeating key that types takes over the repeat, with its characters stored as they are
    // now. A key the keymap marks as not repeating, as Shift usually is, leaves the repeat alone:
    // a held "a" goes on as "a".
    if (xkb_keymap_key_repeats(k.keymap, code) && count > 0) {
        for (int i = 0; i < count; ++i) {
            k.repeating[i] = characters[i];
        }
        k.repeatingCount = count;
        RepeatPressed(k.repeat, key, MonotonicNow());
    } else if (xkb_keymap_key_repeats(k.keymap, code)) {
        RepeatStop(k.repeat);
    }
}

// The compositor's masks are the only thing that changes the state; Key just reads it. The two
// zeros are the depressed and latched layouts, as the group arrives already resolved.
void Modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
               uint32_t locked, uint32_t group) {
    auto& k = *static_cast<WaylandKeyboard*>(data);
    if (k.state != nullptr) {
        xkb_state_update_mask(k.state, depressed, latched, locked, 0, 0, group);
    }
}

void RepeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay) {
    RepeatSetRate(static_cast<WaylandKeyboard*>(data)->repeat, rate, delay);
}

const wl_keyboard_listener Listener = {Keymap, Enter, Leave, Key, Modifiers, RepeatInfo};

}  // namespace

// The listener keeps the address of k, so k must not move until KeyboardDetach. A second call
// while a keyboard is attached changes nothing, and the queue is borrowed, not owned.
void KeyboardAttach(WaylandKeyboard& k, wl_seat* seat, KeyQueue* keys) {
    if (k.keyboard != nullptr) {
        return;
    }
    k.keys = keys;
    if (k.context == nullptr) {
        k.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (k.context != nullptr) {
            k.composeTable = xkb_compose_table_new_from_locale(k.context, Locale(),
                                                               XKB_COMPOSE_COMPILE_NO_FLAGS);
        }
    }
    // Before version 4 the compositor sends no repeat_info: the X server's
    // usual 25 a second after 600 ms.
    RepeatSetRate(k.repeat, 25, 600);
    k.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(k.keyboard, &Listener, &k);
}

// Catches up on each repeat due since the last call: if three are due, the stored characters are
// pushed three times, an arrow key's pair whole each time.
void KeyboardRepeat(WaylandKeyboard& k, int64_t now) {
    for (int n = RepeatsDue(k.repeat, now); n > 0; --n) {
        KeyQueuePushKey(*k.keys, k.repeating, k.repeatingCount);
    }
}

void KeyboardDetach(WaylandKeyboard& k) {
    if (k.keyboard != nullptr) {
        // The release request exists from version 3 of the interface; for an older keyboard only
        // the client's proxy can be destroyed.
        if (wl_keyboard_get_version(k.keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
            wl_keyboard_release(k.keyboard);
        } else {
            wl_keyboard_destroy(k.keyboard);
        }
    }
    FreeKeymap(k);
    if (k.composeTable != nullptr) {
        xkb_compose_table_unref(k.composeTable);
    }
    if (k.context != nullptr) {
        xkb_context_unref(k.context);
    }
    // Presses of the window's keys made just before the keyboard went
    // (a virtual keyboard that typed and left) are still to be acted on.
    const int toggles = k.fullscreenToggles;
    // Clearing every pointer is what lets KeyboardAttach run again on the same object.
    k = WaylandKeyboard{};
    k.fullscreenToggles = toggles;
}
