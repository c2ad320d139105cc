// A browser's key values as the characters of a PC console.
#include "hosts/web/web_keys.h"

#include <cstring>

namespace {

// The code point of a key value that is exactly one printable character, or
// -1 (a key name such as "Enter", malformed UTF-8, a control character).
int SingleCharacter(const char* key) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(key);
    const unsigned lead = p[0];
    const int length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
    if (lead == 0 || length == 0) {
        return -1;
    }
    unsigned codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return -1;
        }
        codePoint = (codePoint << 6) | (p[i] & 0x3F);
    }
    if (p[length] != 0 || codePoint < 0x20 || codePoint == 0x7F) {
        return -1;
    }
    return static_cast<int>(codePoint);
}

struct NamedKey {
    const char* name;
    int character;         // 0 when the key is an extended one
    ExtendedKey extended;  // used when character is 0
};

// Key names as browsers give them; "Esc", "Del", "Up" ... are those of older
// browsers. "Clear" is keypad 5 with Num Lock off.
constexpr NamedKey namedKeys[] = {
    {"Enter", ConsoleEnter, {}},
    {"Escape", ConsoleEscape, {}},
    {"Esc", ConsoleEscape, {}},
    {"Backspace", ConsoleBackspace, {}},
    {"Tab", ConsoleTab, {}},
    {"Home", 0, ExtendedKey::Home},
    {"End", 0, ExtendedKey::End},
    {"PageUp", 0, ExtendedKey::PageUp},
    {"PageDown", 0, ExtendedKey::PageDown},
    {"ArrowUp", 0, ExtendedKey::Up},
    {"ArrowDown", 0, ExtendedKey::Down},
    {"ArrowLeft", 0, ExtendedKey::Left},
    {"ArrowRight", 0, ExtendedKey::Right},
    {"Up", 0, ExtendedKey::Up},
    {"Down", 0, ExtendedKey::Down},
    {"Left", 0, ExtendedKey::Left},
    {"Right", 0, ExtendedKey::Right},
    {"Clear", 0, ExtendedKey::Centre},
    {"Insert", 0, ExtendedKey::Insert},
    {"Delete", 0, ExtendedKey::Delete},
    {"Del", 0, ExtendedKey::Delete},
};

// F1 .. F12 by name; 0 for anything else.
int FunctionKeyNumber(const char* key) {
    if (key[0] != 'F' || key[1] < '1' || key[1] > '9') {
        return 0;
    }
    int n = key[1] - '0';
    if (key[2] == 0) {
        return n;
    }
    if (key[2] < '0' || key[2] > '9' || key[3] != 0) {
        return 0;
    }
    n = n * 10 + (key[2] - '0');
    return n <= 12 ? n : 0;
}

int Extended(ExtendedKey key, int* out) {
    out[0] = 0;
    out[1] = static_cast<int>(key);
    return 2;
}

}  // namespace

int CharactersForKeyPress(const char* key, KeyModifiers modifiers, int* out) {
    if (key == nullptr || modifiers.meta) {
        return 0;
    }
    for (const NamedKey& named : namedKeys) {
        if (std::strcmp(key, named.name) == 0) {
            if (named.character == 0) {
                return Extended(named.extended, out);
            }
            out[0] = named.character;
            return 1;
        }
    }
    if (int n = FunctionKeyNumber(key); n != 0) {
        return Extended(FunctionKey(n), out);
    }
    const int character = SingleCharacter(key);
    if (character < 0) {
        return 0;
    }
    const bool ctrl = modifiers.ctrl && !modifiers.alt;
    if (ctrl && character < 0x80 && ConsoleControlCharacter(character) != 0) {
        out[0] = ConsoleControlCharacter(character);
        return 1;
    }
    out[0] = character <= 0xFF ? character : '?';
    return 1;
}

bool QueueKeyPress(KeyQueue& queue, const char* key, KeyModifiers modifiers) {
    int characters[MaxKeyPressCharacters];
    const int count = CharactersForKeyPress(key, modifiers, characters);
    KeyQueuePushKey(queue, characters, count);
    return count != 0;
}
