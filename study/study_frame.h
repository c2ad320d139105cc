// study_frame.h - one frame of study mode: DrawFrame's five stages, each
// timed, and the frame's view read before the copy, so that the host shows the
// frame with the overlays switched on.
//
//   SeekFrame(n);          // study/frame_seek.h
//   DrawStudyFrame(n);     // the same 64,000 bytes as DrawFrame draws
//   ShowStudyFrameAgain(); // after an overlay is switched: the same frame, copied again
#pragma once

#include <cstdint>

// Draws frame n; the tables must hold the state before it. Keeps a checkpoint
// when n is on one, and fills StudyView (study/overlay/frame_view.h).
void DrawStudyFrame(int64_t n);

// Copies the frame last drawn onto the screen once more.
void ShowStudyFrameAgain();

// Forgets the frame rate's history (after a pause or a seek).
void RestartStudyRate();
