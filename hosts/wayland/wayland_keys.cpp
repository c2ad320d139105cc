// Key presses on a Wayland keyboard as the characters of a PC console.
#include "hosts/wayland/wayland_keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

bool IsEnter(uint32_t sym) {
    return sym == XKB_KEY_Return || sym == XKB_KEY_KP_Enter || sym == XKB_KEY_ISO_Enter;
}

// The character a keysym stands for, for Ctrl's combinations: a letter of
// either case, or [ \ ].
int ControlCharacterOf(uint32_t sym) {
    // Keysyms below 0x80 equal their ASCII codes, so only those can be passed on as characters;
    // for others 0 means no control character.
    return sym < 0x80 ? ConsoleControlCharacter(static_cast<int>(sym)) : 0;
}

}  // namespace

bool ExtendedKeyForSym(uint32_t sym, ExtendedKey* extended) {
    // The keysyms F1 to F12 are consecutive, so F5 lies 4 above F1 and becomes FunctionKey(5). On
    // a false return the output is left unwritten.
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12) {
        *extended = FunctionKey(static_cast<int>(sym - XKB_KEY_F1) + 1);
        return true;
    }
    switch (sym) {
        case XKB_KEY_Home:
        case XKB_KEY_KP_Home:
            *extended = ExtendedKey::Home;
            return true;
        case XKB_KEY_Up:
        case XKB_KEY_KP_Up:
            *extended = ExtendedKey::Up;
            return true;
        case XKB_KEY_Prior:
        case XKB_KEY_KP_Prior:
            *extended = ExtendedKey::PageUp;
            return true;
        case XKB_KEY_Left:
        case XKB_KEY_KP_Left:
            *extended = ExtendedKey::Left;
            return true;
        // The keypad's 5 with Num Lock off, which has no twin among the cursor keys.
        case XKB_KEY_KP_Begin:
            *extended = ExtendedKey::Centre;
            return true;
        case XKB_KEY_Right:
        case XKB_KEY_KP_Right:
            *extended = ExtendedKey::Right;
            return true;
        case XKB_KEY_End:
        case XKB_KEY_KP_End:
            *extended = ExtendedKey::End;
            return true;
        case XKB_KEY_Down:
        case XKB_KEY_KP_Down:
            *extended = ExtendedKey::Down;
            return true;
        case XKB_KEY_Next:
        case XKB_KEY_KP_Next:
            *extended = ExtendedKey::PageDown;
            return true;
        case XKB_KEY_Insert:
        case XKB_KEY_KP_Insert:
            *extended = ExtendedKey::Insert;
            return true;
        case XKB_KEY_Delete:
        case XKB_KEY_KP_Delete:
            *extended = ExtendedKey::Delete;
            return true;
        default:
            return false;
    }
}

bool KeyTogglesFullscreen(const KeyPress& press) {
    // F11 counts under any modifiers, Enter only with Alt.
    return press.sym == XKB_KEY_F11 || (IsEnter(press.sym) && press.alt);
}

// The order of the tests decides: window keys, then keys fixed by keysym, then Ctrl's
// combinations, then text, and the extended keys last.
int CharactersForKeyPress(const KeyPress& press, int* out) {
    if (KeyTogglesFullscreen(press)) {
        return 0;
    }
    if (IsEnter(press.sym)) {
        out[0] = ConsoleEnter;
        return 1;
    }
    // These come before the Ctrl test and the text, so modifiers do not change them:
    // Ctrl+Backspace still gives ConsoleBackspace. Shift+Tab usually arrives as ISO_Left_Tab.
    switch (press.sym) {
        case XKB_KEY_Escape:
            out[0] = ConsoleEscape;
            return 1;
        case XKB_KEY_BackSpace:
            out[0] = ConsoleBackspace;
            return 1;
        case XKB_KEY_Tab:
        case XKB_KEY_ISO_Left_Tab:
            out[0] = ConsoleTab;
            return 1;
        default:
            break;
    }
    // Using baseSym makes Ctrl+Shift+C give 3, just as Ctrl+C does. With Alt held as well, or when
    // the key has no control character, the press goes on to the tests below.
    if (press.ctrl && !press.alt && ControlCharacterOf(press.baseSym) != 0) {
        out[0] = ControlCharacterOf(press.baseSym);
        return 1;
    }
    // xkbcommon gives Ctrl's combinations their control characters as text,
    // and Delete 127: neither is printable.
    if (press.text >= ' ' && press.text != 0x7F && (press.text < 0x80 || press.text >= 0xA0)) {
        // An e with acute, 0xE9, is passed as 233; the euro sign, 0x20AC, lies beyond 255 and
        // becomes a question mark.
        out[0] = press.text <= 0xFF ? static_cast<int>(press.text) : '?';
        return 1;
    }
    ExtendedKey extended;
    // Delete gets here because its text, 127, was turned down above. A modifier pressed alone has
    // no extended key and ends with no characters.
    if (!ExtendedKeyForSym(press.sym, &extended)) {
        return 0;
    }
    // The leading 0 marks the pair: Left gives 0 and then 0x4B.
    out[0] = 0;
    out[1] = static_cast<int>(extended);
    return 2;
}
