// recorded_triangles.h - the triangles the scene hands to the filler, recorded
// once from a sample of the recorded window, so that fillers can be timed on
// exactly the scene's work and nothing else.
//
//   const RecordedTriangles& triangles = TriangleRecording(Recording());
//   for (const SampledFrame& frame : triangles.frames)
//       for (const FillTriangle& t : frame.triangles) Fill(t.corners, t.colours);
//
// The sample is every TriangleSampleStep-th frame of the window (377 frames,
// about 480 triangles each): every orientation is still represented, and the
// inputs (about 2.7 MB) stay small beside the window itself.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/recorded_frames.h"
#include "render/fast_gouraud.h"
#include "scene/scene_tables.h"

inline constexpr int TriangleSampleStep = 10;

struct SampledFrame {
    std::vector<FillTriangle> triangles;  // in drawing order
};

struct RecordedTriangles {
    std::vector<SampledFrame> frames;
    double trianglesPerFrame;
};

const RecordedTriangles& TriangleRecording(const RecordedFrames& recorded);
