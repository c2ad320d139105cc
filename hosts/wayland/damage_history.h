// damage_history.h - what the frames drawn lately changed, to bring a buffer
// that shows an older frame up to the latest.
//
//   DamageHistory history{};
//   per frame drawn: HistoryRecord(history, changed);    // history.frames counts them
//   PictureRect stale = HistoryStaleSince(history, shows, width, height);
//   // copy `stale` from the buffer with the latest frame into the one that shows frame `shows`
//
// A buffer handed back by the compositor may be a frame or more behind the
// latest one drawn. What differs between it and the latest is at most the
// union of what the frames since changed; that rectangle (their bounding
// box) is copied from the buffer that holds the latest frame before the next
// frame is drawn into it incrementally. Frames are numbered from 1; a buffer
// that shows frame 0 (nothing yet) or one older than the history remembers
// lacks the whole buffer.
#pragma once

#include "picture/pixel_scaler.h"

// Frames remembered.
inline constexpr int DamageFrames = 4;

struct DamageHistory {
    long frames;                        // frames recorded
    PictureRect changed[DamageFrames];  // what frame n changed, at n % DamageFrames
};

// Records the next frame and what it changed.
void HistoryRecord(DamageHistory& history, const PictureRect& changed);

// What frame `frames` changed (nothing before the first).
PictureRect HistoryLatest(const DamageHistory& history);

// What a width x height buffer that shows frame `shows` lacks of the latest.
PictureRect HistoryStaleSince(const DamageHistory& history, long shows, int width, int height);

// The bounding box of two rectangles; an empty one counts for nothing.
PictureRect RectUnion(const PictureRect& a, const PictureRect& b);
