// recorded_frames.h - a window of consecutive frames of the animation, recorded
// once, so that every benchmark replays exactly the same frames.
//
//   const RecordedFrames& recorded = Recording();  // first call: start-up, then recording
//   const WindowPixels& pixels = CountWindowPixels(recorded);  // first call: counting
//   RestoreWindowStart(recorded);                  // angles and DrawOrder as frame 0 begins
//   RestoreSortInput(recorded, k);                 // what frame k's sort starts from
//   RestoreDrawInput(recorded, k);                 // what frame k's Draw2DFaces starts from
//
// Both angles advance in the ratio 5 : 4, so the tube's orientation comes back
// to where it was every 2 pi / 0.01 = 628.3 frames (x has turned five times, y
// four). The window is six of those periods, so every orientation the animation
// ever shows is in it, each about equally often. It begins one frame after
// start-up: the very first sort starts from the identity order, which no later
// frame does.
//
// The first call of Recording() runs Setup on the headless host and then runs
// the rotation and the sort of every frame of the window (under half a second
// in a release build). The first call of CountWindowPixels() draws every frame
// of the window and counts its pixels (about two seconds). If start-up fails,
// or the pixel count cannot be trusted, either prints one line on standard
// error and exits with status 1.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scene/scene_tables.h"

inline constexpr int WindowFrames = 3770;

// What one frame of the window starts from, and what its rotation produced.
struct FrameInputs {
    float xAngle, yAngle;                      // before the frame's rotation
    std::array<int16_t, MaxVertices> order;    // DrawOrder before the frame's sort
    std::array<Point3D, MaxVertices> rotated;  // RotatedShape after the frame's rotation
};

struct RecordedFrames {
    std::vector<FrameInputs> frames;            // WindowFrames of them, in order
    std::array<int16_t, MaxVertices> endOrder;  // DrawOrder after the last frame
    float endXAngle, endYAngle;                 // the angles after the last frame
    double sortMoves;  // entries the stable sort shifts per frame: the disorder it starts from
};

// Averages per frame over the window.
struct WindowPixels {
    double written;  // PutPixel stores, overdraw included
    double covered;  // pixels of the finished frame that are not background
};

const RecordedFrames& Recording();
const WindowPixels& CountWindowPixels(const RecordedFrames& recorded);

// Angles and DrawOrder as they are when frame 0 of the window begins.
void RestoreWindowStart(const RecordedFrames& recorded);

// DrawOrder as frame k-1 left it, and RotatedShape as frame k's rotation made it.
void RestoreSortInput(const RecordedFrames& recorded, int k);

// RotatedShape of frame k, and DrawOrder as frame k's sort left it.
void RestoreDrawInput(const RecordedFrames& recorded, int k);

// True when the angles and DrawOrder are those the window ends with.
bool AtWindowEnd(const RecordedFrames& recorded);
