// frame_seek.h - going straight to any frame of the run.
//
//   SeekFrame(20000);   // the tables now hold what frame 20000 starts from
//   DrawFrame();        // draws exactly the frame that playing from 0 draws
//
// What one frame leaves for the next is the two angles and the order of the
// faces; everything else in the scene tables is rewritten by every frame before
// it is read. "The state before frame n" is those three after frames 0..n-1
// have run, and frame n is drawn from it. The state before frame 0 is both
// angles 0 and the order 0..499.
//
// The order of frame n is each frame's stable sort by depth applied to the last
// one's, so it is the faces sorted by (depth in frame n-1, depth in frame n-2,
// ..., depth in frame 0, face number), each compared in turn, farthest first.
// Two faces whose depths differ somewhere in the last W frames are therefore
// put in order by those W frames alone, whatever order the W frames started
// from. A seek takes the nearest checkpoint below the frame (every
// CheckpointSpacing frames: the angles and the order) and replays only rotation
// and sort from there. A checkpoint not yet known is found from the W frames
// before it, started once from the order 0..499 and once from 499..0: when the
// two come out the same, no two faces are tied through all W frames and that
// is the order; otherwise W is doubled, up to replaying from the checkpoint
// below. The angles are single-precision sums, so they are added up from frame
// 0, once; every CheckpointSpacing-th pair is kept.
//
// Only Setup's tables (Shape, PolygonCoords, Vertices) are needed. A seek
// writes XAngle, YAngle, DrawOrder, RotatedShape and VertexCount, nothing else;
// the frame and the screen are untouched.
#pragma once

#include <cstdint>

inline constexpr int64_t MaxStudyFrame = 9'999'999;  // the largest frame a seek reaches
inline constexpr int CheckpointSpacing = 1000;
// Checkpoints of the order are kept for the frames below this one; above it
// they are found again each time.
inline constexpr int64_t KeptOrderFrames = int64_t{1024} * CheckpointSpacing;

// Sets the angles and the order to the state before frame n (0..MaxStudyFrame).
// Returns false, changing nothing, for a frame out of that range.
bool SeekFrame(int64_t n);

// The tables hold the state before frame n, reached by playing: kept as a
// checkpoint when n is on one. Keeps the seeks cheap along a run that plays.
void NoteFrameState(int64_t n);

// Forgets every checkpoint but frame 0's: after the mesh is built again, and
// for tests and benchmarks that time a seek from nothing.
void ForgetCheckpoints();

// The way SeekFrame finds the order before a checkpoint frame c it does not
// know: from the frames c - window .. c - 1, the window doubled until the
// order is certain or reaches the known checkpoint at or below c - window.
// Leaves the state before frame c in the tables. For tests, which start it
// with small windows to make it double.
void FindCheckpointState(int64_t c, int firstWindow);

// How many frames the last SeekFrame rotated and sorted, for tests and the
// benchmark's counters.
int64_t LastSeekReplayedFrames();
