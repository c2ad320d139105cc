// study_session_test.cpp - the key table of study mode, key by key.
#include "study/study_session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds keys: characters as they stand, "<R>" "<L>" "<PD>" "<PU>" "<H>" for
// the cursor and editing keys as 0 and their scan code, "<E>" Enter, "<X>" Escape.
void Feed(StudySession* s, StudyLook* look, const std::string& keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '<') {
            const size_t end = keys.find('>', i);
            const std::string name = keys.substr(i + 1, end - i - 1);
            i = end;
            if (name == "E") {
                StudyKey(s, look, 13);
            } else if (name == "X") {
                StudyKey(s, look, 27);
            } else if (name == "BS") {
                StudyKey(s, look, 8);
            } else {
                const int code = name == "R"    ? ScanRight
                                 : name == "L"  ? ScanLeft
                                 : name == "PD" ? ScanPageDown
                                 : name == "PU" ? ScanPageUp
                                                : ScanHome;
                StudyKey(s, look, 0);
                StudyKey(s, look, code);
            }
        } else {
            StudyKey(s, look, static_cast<unsigned char>(keys[i]));
        }
    }
}

struct Case {
    const char* keys;
    int64_t shown;   // the frame on screen before the keys
    int64_t seekTo;  // what they ask for
    bool paused, quit, save;
    unsigned overlays;
    bool hud;
};

TEST(StudyKeys, Table) {
    const Case cases[] = {
        {" ", 10, -1, true, false, false, 0, false},
        {"  ", 10, -1, false, false, false, 0, false},
        {" <R>", 10, 11, true, false, false, 0, false},
        {" <L>", 10, 9, true, false, false, 0, false},
        {" <L>", 0, 0, true, false, false, 0, false},
        {" <PD>", 10, 20, true, false, false, 0, false},
        {" <PU>", 25, 15, true, false, false, 0, false},
        {" <PU>", 5, 0, true, false, false, 0, false},
        {"<R>", 10, -1, false, false, false, 0, false},  // playing: steps do nothing
        {"<H>", 500, 0, false, false, false, 0, false},
        {"g1234<E>", 7, 1234, false, false, false, 0, false},
        {"g12<BS>5<E>", 7, 15, false, false, false, 0, false},
        {"g99999999<E>", 7, 9999999, false, false, false, 0, false},  // seven digits at most
        {"g12<X>", 7, -1, false, false, false, 0, false},
        {"g<E>", 7, -1, false, false, false, 0, false},
        {"gq<E>", 7, -1, false, false, false, 0, false},  // q is no digit, and no quit here
        {"q", 7, -1, false, true, false, 0, false},
        {"Q", 7, -1, false, true, false, 0, false},
        {"<X>", 7, -1, false, true, false, 0, false},
        {"s", 7, -1, false, false, true, 0, false},
        {"1", 7, -1, false, false, false, OverlayEdges, false},
        {"135", 7, -1, false, false, false, OverlayEdges | OverlayOrder | OverlayVertices, false},
        {"1241", 7, -1, false, false, false, OverlayCulled | OverlayRows, false},
        {"h", 7, -1, false, false, false, 0, true},
        {"hh", 7, -1, false, false, false, 0, false},
        {"xz6!\t", 7, -1, false, false, false, 0, false},  // other keys do nothing
        {"<R>q", 7, -1, false, true, false, 0, false},     // a scan code is not read as a key
    };
    for (const Case& c : cases) {
        StudySession s;
        s.shown = c.shown;
        StudyLook look;
        Feed(&s, &look, c.keys);
        EXPECT_EQ(s.seekTo, c.seekTo) << c.keys;
        EXPECT_EQ(s.paused, c.paused) << c.keys;
        EXPECT_EQ(look.paused, c.paused) << c.keys;
        EXPECT_EQ(s.quit, c.quit) << c.keys;
        EXPECT_EQ(s.save, c.save) << c.keys;
        EXPECT_EQ(look.overlays, c.overlays) << c.keys;
        EXPECT_EQ(look.hud, c.hud) << c.keys;
    }
}

// What a host's key read gives when the run ends without a key (the window
// closed, SIGINT, the end of input) ends study mode too, even mid-number.
TEST(StudyKeys, EndOfTheRunWithoutAKeyQuits) {
    for (const std::string& before : {std::string(""), std::string("g12"), std::string(" ")}) {
        StudySession s;
        StudyLook look;
        Feed(&s, &look, before);
        StudyKey(&s, &look, -1);
        EXPECT_TRUE(s.quit) << before;
    }
}

TEST(StudyKeys, ScanCodeOfAMovementIsNotAKey) {
    // 0x47 is 'G', 0x4B 'K', 0x4D 'M', 0x51 'Q': after a 0 they are keys' codes.
    StudySession s;
    StudyLook look;
    StudyKey(&s, &look, 0);
    StudyKey(&s, &look, 0x51);
    EXPECT_FALSE(s.quit);
    EXPECT_FALSE(s.typing);
}

}  // namespace
