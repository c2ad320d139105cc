// study_run.h - the run of trefoil --study, --start and --frames: the demo's
// lifecycle with the study keys, or the plain demo from another frame or for
// a number of frames.
//
//   RunChoice choice;
//   choice.study = true;       // the keys of study/study_session.h
//   choice.start = 20000;      // begin at frame 20000, through the seek
//   choice.frames = 100;       // show 100 frames, then end
//   choice.save = SaveFrame;   // what s does
//   return RunDemo(choice);
//
// Without study, any key ends the run as in DemoMain (one character
// consumed), and --frames ends it too, with no key read. In study mode every
// key is the study's: q or Esc ends the run, the others never do. While
// paused nothing is drawn or copied to the screen; the frame on screen is
// copied again only when an overlay or the heads-up line is switched, so a
// host that sends what changed sends nothing. Between key tests while paused
// the run sleeps 10 ms. The exit status is 0 however the run ends after a
// good start, 1 if it could not start (as DemoMain).
#pragma once

#include <cstddef>
#include <cstdint>

#include "study/study_session.h"

// Saves the frame on screen, frame number n; writes what happened (the file's
// name, or the reason it failed) into note.
typedef bool FrameSaver(int64_t n, char* note, size_t size);

struct RunChoice {
    bool study = false;
    int64_t start = 0;    // 0..MaxStudyFrame
    int64_t frames = -1;  // frames to show; -1: until a key ends the run
    FrameSaver* save = nullptr;
};

int RunDemo(const RunChoice& choice);

// Study mode a pass at a time, for a platform that owns the loop (a browser):
//
//   StudyRunState study;
//   StudyBegin(&study, choice);             // after DemoStart and SeekFrame(choice.start)
//   per animation frame:
//     if (!StudyPass(&study, choice, &idle)) { StudyEnd(); stop; }
struct StudyRunState {
    StudySession session;
    int64_t next = 0;   // the frame the tables hold the state before
    int64_t shown = 0;  // frames shown, for --frames
};

void StudyBegin(StudyRunState* study, const RunChoice& choice);
// The waiting keys, then at most one frame drawn or shown again. False when
// the run is to end; idle when nothing was drawn or shown (the caller may wait).
bool StudyPass(StudyRunState* study, const RunChoice& choice, bool* idle);
// Shut-down after study mode (its keys are read already), then the host's stop.
void StudyEnd();
