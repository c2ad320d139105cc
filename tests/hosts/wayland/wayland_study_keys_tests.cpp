// The study keys as the own Wayland window reads them, through its key mapping
// and the study's key table.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <map>
#include <string>
#include <vector>

#include "hosts/wayland/wayland_keys.h"
#include "tests/study/study_key_cases.h"

namespace {

// Turns a key name from the study cases into the press the window would see, with no modifiers
// held. Named keys come from the map; other names are taken as one character.
KeyPress Press(const std::string& key) {
    const std::map<std::string, KeyPress> keys = {
        {"Right", {XKB_KEY_Right, XKB_KEY_Right, 0, false, false}},
        {"Left", {XKB_KEY_Left, XKB_KEY_Left, 0, false, false}},
        {"PageDown", {XKB_KEY_Next, XKB_KEY_Next, 0, false, false}},
        {"PageUp", {XKB_KEY_Prior, XKB_KEY_Prior, 0, false, false}},
        {"Home", {XKB_KEY_Home, XKB_KEY_Home, 0, false, false}},
        {"Enter", {XKB_KEY_Return, XKB_KEY_Return, '\r', false, false}},
        {"Escape", {XKB_KEY_Escape, XKB_KEY_Escape, 0x1B, false, false}},
        {"Space", {XKB_KEY_space, XKB_KEY_space, ' ', false, false}},
    };
    if (keys.count(key)) {
        return keys.at(key);
    }
    // Latin-1 keysyms are their characters.
    const auto c = static_cast<unsigned char>(key[0]);
    // Only the first character counts, so a longer name missing from the map would silently press
    // its first letter. The unsigned cast keeps a byte above 127 from turning negative and
    // widening into a huge keysym.
    return {c, c, c, false, false};
}

TEST(WaylandStudyKeys, EveryStudyKeyAsTheWindowReadsIt) {
    for (const StudyKeyCase& c : StudyKeyCases) {
        // Collects the characters of all the case's keys in order, since the check takes the whole
        // sequence at once. An extended key adds two entries.
        std::vector<int> characters;
        for (const std::string& key : c.keys) {
            int out[MaxKeyCharacters];
            const int n = CharactersForKeyPress(Press(key), out);
            characters.insert(characters.end(), out, out + n);
        }
        ExpectStudyKeyCase(c, characters);
    }
}

}  // namespace
