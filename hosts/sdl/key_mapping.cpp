// SDL's key events as the characters of a PC console.
#include "hosts/sdl/key_mapping.h"

namespace {

// Decodes the UTF-8 text of a text input event into characters. A malformed
// sequence gives nothing for its bytes.
int CharactersForText(const char* text, int* out) {
    int count = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // The scan ends at the zero byte or at the end of SDL's fixed array, whichever comes first,
    // and no sequence is read past that end.
    const unsigned char* end = p + SDL_TEXTINPUTEVENT_TEXT_SIZE;
    while (p < end && *p != 0 && count < MaxEventCharacters) {
        unsigned lead = *p;
        // The top bits of the lead byte give the sequence's length: 0xC3 >> 5 is 6, so two bytes.
        // A stray continuation byte (0x80 to 0xBF) matches no case and is skipped on its own.
        int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
        if (length == 0) {
            ++p;
            continue;
        }
        // The mask strips the length bits, and each further byte adds six. For the bytes C3 A9,
        // 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 is 0xE9, one Latin-1 character.
        unsigned codePoint = length == 1 ? lead : lead & (0x7F >> length);
        bool whole = true;
        for (int i = 1; i < length; ++i) {
            if (p + i >= end || (p[i] & 0xC0) != 0x80) {
                whole = false;
                break;
            }
            codePoint = (codePoint << 6) | (p[i] & 0x3F);
        }
        if (!whole) {
            // Only the lead byte is dropped, since the byte that broke the sequence may begin a
            // character itself: C3 41 still gives 'A'.
            ++p;
            continue;
        }
        p += length;
        out[count++] = codePoint <= 0xFF ? static_cast<int>(codePoint) : '?';
    }
    return count;
}

// SDL numbers the keypad scancodes 1 to 9 and then 0, so this range covers all ten digits.
bool IsKeypadDigit(SDL_Scancode key) {
    return (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_0) || key == SDL_SCANCODE_KP_PERIOD;
}

int CharactersForKeyDown(const SDL_Keysym& keysym, int* out) {
    switch (keysym.sym) {
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            out[0] = ConsoleEnter;
            return 1;
        case SDLK_ESCAPE:
            out[0] = ConsoleEscape;
            return 1;
        case SDLK_BACKSPACE:
            out[0] = ConsoleBackspace;
            return 1;
        case SDLK_TAB:
            out[0] = ConsoleTab;
            return 1;
        default:
            break;
    }
    // Ctrl together with Alt is left out because AltGr can be reported that way, and what it types
    // arrives as text.
    bool ctrl = (keysym.mod & KMOD_CTRL) != 0 && (keysym.mod & KMOD_ALT) == 0;
    // This has to come before the typesText test: Ctrl+C has the printable sym 'c', which would
    // end there with nothing instead of giving 3.
    if (ctrl && keysym.sym < 0x80 && ConsoleControlCharacter(keysym.sym) != 0) {
        out[0] = ConsoleControlCharacter(keysym.sym);
        return 1;
    }
    // Keys that type a character deliver it through text input; their key
    // press gives nothing, or the character would be queued twice.
    bool typesText =
        (keysym.sym & SDLK_SCANCODE_MASK) == 0 && keysym.sym >= ' ' && keysym.sym != SDLK_DELETE;
    // Keys without a character carry the SDLK_SCANCODE_MASK bit and go on to the extended keys.
    // Delete has a plain code, 127, so it is excluded by name to get there too.
    if (typesText) {
        return 0;
    }
    // With Num Lock on the digit comes as text input. With it off, keypad 4 falls through and
    // becomes Left.
    if (IsKeypadDigit(keysym.scancode) && (keysym.mod & KMOD_NUM) != 0) {
        return 0;
    }
    ExtendedKey extended;
    if (!ExtendedKeyFor(keysym.scancode, &extended)) {
        return 0;
    }
    out[0] = 0;
    out[1] = static_cast<int>(extended);
    return 2;
}

}  // namespace

// Works by scancode, the key's physical place, so the keyboard layout does not matter. Num Lock is
// not looked at here; CharactersForKeyDown has to test it first. On false, extended is left
// unwritten.
bool ExtendedKeyFor(SDL_Scancode key, ExtendedKey* extended) {
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F12) {
        *extended = FunctionKey(key - SDL_SCANCODE_F1 + 1);
        return true;
    }
    switch (key) {
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_KP_7:
            *extended = ExtendedKey::Home;
            return true;
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_KP_8:
            *extended = ExtendedKey::Up;
            return true;
        case SDL_SCANCODE_PAGEUP:
        case SDL_SCANCODE_KP_9:
            *extended = ExtendedKey::PageUp;
            return true;
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_KP_4:
            *extended = ExtendedKey::Left;
            return true;
        case SDL_SCANCODE_KP_5:
            *extended = ExtendedKey::Centre;
            return true;
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_KP_6:
            *extended = ExtendedKey::Right;
            return true;
        case SDL_SCANCODE_END:
        case SDL_SCANCODE_KP_1:
            *extended = ExtendedKey::End;
            return true;
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_KP_2:
            *extended = ExtendedKey::Down;
            return true;
        case SDL_SCANCODE_PAGEDOWN:
        case SDL_SCANCODE_KP_3:
            *extended = ExtendedKey::PageDown;
            return true;
        case SDL_SCANCODE_INSERT:
        case SDL_SCANCODE_KP_0:
            *extended = ExtendedKey::Insert;
            return true;
        case SDL_SCANCODE_DELETE:
        case SDL_SCANCODE_KP_PERIOD:
            *extended = ExtendedKey::Delete;
            return true;
        default:
            return false;
    }
}

bool TogglesFullscreen(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN) {
        return false;
    }
    const SDL_Keysym& key = event.key.keysym;
    if (key.scancode == SDL_SCANCODE_F11) {
        return true;
    }
    bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_RETURN2 || key.sym == SDLK_KP_ENTER;
    return enter && (key.mod & KMOD_ALT) != 0;
}

int CharactersForEvent(const SDL_Event& event, int* out) {
    // Tested before the mapping, because Alt+Enter would otherwise queue 13 and F11 its extended
    // pair.
    if (TogglesFullscreen(event)) {
        return 0;
    }
    switch (event.type) {
        case SDL_TEXTINPUT:
            return CharactersForText(event.text.text, out);
        case SDL_KEYDOWN:
            return CharactersForKeyDown(event.key.keysym, out);
        default:
            return 0;
    }
}
