// study_key_cases.h - what each study key must do, for the tests of every
// host's keys: each host turns its own key presses into console characters,
// and the study's key table takes them from there.
//
//   for (const StudyKeyCase& c : StudyKeyCases) {
//       std::vector<int> characters = /* the host's own presses of c.keys */;
//       ExpectStudyKeyCase(c, characters);
//   }
//
// Keys are named as a host would see them: "Space", "Right", "Left",
// "PageDown", "PageUp", "Home", "Enter", "Escape", or a single printable
// character.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "study/study_session.h"

struct StudyKeyCase {
    std::vector<std::string> keys;
    int64_t shown;   // the frame on screen before
    bool paused;     // paused before
    int64_t seekTo;  // asked for after
    bool pausedAfter, quit, save;
    unsigned overlays;
    bool hud;
};

inline const std::vector<StudyKeyCase> StudyKeyCases = {
    {{"Space"}, 10, false, -1, true, false, false, 0, false},
    {{"Space"}, 10, true, -1, false, false, false, 0, false},
    {{"Right"}, 10, true, 11, true, false, false, 0, false},
    {{"Left"}, 10, true, 9, true, false, false, 0, false},
    {{"PageDown"}, 10, true, 20, true, false, false, 0, false},
    {{"PageUp"}, 30, true, 20, true, false, false, 0, false},
    {{"Home"}, 30, false, 0, false, false, false, 0, false},
    {{"g", "4", "2", "Enter"}, 30, false, 42, false, false, false, 0, false},
    {{"g", "4", "Escape", "q"}, 30, false, -1, false, true, false, 0, false},
    {{"1"}, 3, false, -1, false, false, false, OverlayEdges, false},
    {{"2"}, 3, false, -1, false, false, false, OverlayCulled, false},
    {{"3"}, 3, false, -1, false, false, false, OverlayOrder, false},
    {{"4"}, 3, false, -1, false, false, false, OverlayRows, false},
    {{"5"}, 3, false, -1, false, false, false, OverlayVertices, false},
    {{"h"}, 3, false, -1, false, false, false, 0, true},
    {{"s"}, 3, false, -1, false, false, true, 0, false},
    {{"q"}, 3, false, -1, false, true, false, 0, false},
    {{"Escape"}, 3, false, -1, false, true, false, 0, false},
    {{"x"}, 3, false, -1, false, false, false, 0, false},
};

inline void ExpectStudyKeyCase(const StudyKeyCase& c, const std::vector<int>& characters) {
    StudySession session;
    StudyLook look;
    session.shown = c.shown;
    session.paused = c.paused;
    look.paused = c.paused;
    for (int character : characters) {
        StudyKey(&session, &look, character);
    }
    const std::string name = c.keys.front() + (c.keys.size() > 1 ? "..." : "");
    EXPECT_EQ(session.seekTo, c.seekTo) << name;
    EXPECT_EQ(session.paused, c.pausedAfter) << name;
    EXPECT_EQ(session.quit, c.quit) << name;
    EXPECT_EQ(session.save, c.save) << name;
    EXPECT_EQ(look.overlays, c.overlays) << name;
    EXPECT_EQ(look.hud, c.hud) << name;
}
