// web_study_keys_test.cpp - the study keys as a browser names them, through the page's key mapping
// and the study's key table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hosts/web/web_keys.h"
#include "tests/study/study_key_cases.h"

namespace {

// Joins the characters of all the keys, pressed in order without modifiers. Space and the two
// arrows have other names in the DOM; a name that is not in the map, such as a letter, is its own
// DOM value.
std::vector<int> Characters(const std::vector<std::string>& keys) {
    const std::map<std::string, std::string> domKey = {
        {"Space", " "},           {"Right", "ArrowRight"}, {"Left", "ArrowLeft"},
        {"PageDown", "PageDown"}, {"PageUp", "PageUp"},    {"Home", "Home"},
        {"Enter", "Enter"},       {"Escape", "Escape"},
    };
    std::vector<int> characters;
    for (const std::string& key : keys) {
        int out[MaxKeyPressCharacters];
        // Held as a string of its own, so the pointer from c_str stays valid through the call
        // below.
        const std::string name = domKey.count(key) ? domKey.at(key) : key;
        const int n = CharactersForKeyPress(name.c_str(), {false, false, false}, out);
        characters.insert(characters.end(), out, out + n);
    }
    return characters;
}

TEST(WebStudyKeys, EveryStudyKeyAsTheBrowserNamesIt) {
    // The same cases run against the Wayland window's mapping, so both hosts have to give the
    // study the same characters.
    for (const StudyKeyCase& c : StudyKeyCases) {
        ExpectStudyKeyCase(c, Characters(c.keys));
    }
}

}  // namespace
