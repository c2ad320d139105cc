// sdl_study_keys_tests.cpp - the study keys as SDL reports them in the window, through the
// window's key mapping and the study's key table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hosts/sdl/key_mapping.h"
#include "tests/study/study_key_cases.h"

namespace {

SDL_Event KeyDown(SDL_Keycode sym, SDL_Scancode scancode) {
    // Value-initialised, so the fields not set below stay zero: no modifier is held and the press
    // is not a repeat.
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    return event;
}

// A printable key comes as its key press (which gives nothing) and its text.
std::vector<SDL_Event> Events(const std::string& key) {
    // Only the keys that type no text are listed. A name missing from this table isn't rejected:
    // it falls through and is taken as printable text.
    const std::map<std::string, SDL_Event> keys = {
        {"Right", KeyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT)},
        {"Left", KeyDown(SDLK_LEFT, SDL_SCANCODE_LEFT)},
        {"PageDown", KeyDown(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN)},
        {"PageUp", KeyDown(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP)},
        {"Home", KeyDown(SDLK_HOME, SDL_SCANCODE_HOME)},
        {"Enter", KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN)},
        {"Escape", KeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)},
    };
    if (keys.count(key)) {
        return {keys.at(key)};
    }
    // "Space" is the one printable key the cases spell out; the others are already their own text.
    const std::string text = key == "Space" ? " " : key;
    // SDL's keycode for a printable key is its character code, so "q" gives 113. The scancode is a
    // fixed filler, the same for every character.
    SDL_Event press = KeyDown(static_cast<SDL_Keycode>(text[0]), SDL_SCANCODE_A);
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    std::snprintf(typed.text.text, sizeof typed.text.text, "%s", text.c_str());
    return {press, typed};
}

TEST(SdlStudyKeys, EveryStudyKeyAsTheWindowReportsIt) {
    for (const StudyKeyCase& c : StudyKeyCases) {
        std::vector<int> characters;
        for (const std::string& key : c.keys) {
            // Each event's characters are appended in order, so a case with several keys is
            // checked as one sequence; an event that gives none adds nothing.
            for (const SDL_Event& event : Events(key)) {
                int out[MaxEventCharacters];
                const int n = CharactersForEvent(event, out);
                characters.insert(characters.end(), out, out + n);
            }
        }
        ExpectStudyKeyCase(c, characters);
    }
}

}  // namespace
