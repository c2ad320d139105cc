// study_session.h - what each key does in study mode.
//
//   StudySession session;
//   while (HostKeyWaiting()) StudyKey(&session, &StudyShown, HostReadKey());
//   if (session.quit) ...; if (session.seekTo >= 0) ...; if (session.save) ...
//
// The keys arrive as the console gives them: characters, and a cursor or
// editing key as 0 followed by its PC scan code.
//
//   Space          pause, and play again
//   Right / Left   while paused: one frame forward / back
//   PgDn / PgUp    while paused: ten frames forward / back
//   Home           frame 0
//   g 1 2 3 Enter  frame 123 (Backspace takes a digit back, Esc forgets it)
//   1 to 5         the overlays: edges, culled, order, rows, vertices
//   h              the heads-up line
//   s              save the frame on screen as a PNG
//   q, Esc         quit
// Every other key does nothing. A negative character, what a host's key read
// gives when the run ends without a key (the window closed, SIGINT or SIGTERM,
// the end of input), ends the run too.
#pragma once

#include <cstdint>

#include "study/frame_seek.h"
#include "study/overlay/overlay.h"

inline constexpr int ScanHome = 0x47;
inline constexpr int ScanPageUp = 0x49;
inline constexpr int ScanLeft = 0x4B;
inline constexpr int ScanRight = 0x4D;
inline constexpr int ScanPageDown = 0x51;

struct StudySession {
    int64_t shown = -1;  // the frame on screen; -1 before the first
    bool paused = false;
    bool quit = false;
    int64_t seekTo = -1;       // a frame asked for, to be shown next; -1: none
    bool save = false;         // the frame on screen is to be saved
    bool lookChanged = false;  // an overlay or the heads-up line was switched
    bool typing = false;       // after g: digits of a frame number
    int64_t typed = 0;
    int digits = 0;
    bool scanCode = false;  // a 0 was read: the next character is a scan code
};

void StudyKey(StudySession* session, StudyLook* look, int character);

// The frame a step of delta from the frame on screen goes to, within 0..MaxStudyFrame.
int64_t StudyStep(const StudySession& session, int64_t delta);
