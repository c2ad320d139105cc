// pixel_count.h - how many pixels a frame writes, counted without touching the
// drawing code.
//
//   DrawFrame();
//   long written = CountPixelsWritten(Segment);  // -1 if the replay disagrees
//   int covered = CountCoveredPixels(Segment);
//
// CountPixelsWritten replays the frame just drawn (this frame's Shape2D,
// RotatedShape and DrawOrder) one triangle at a time through the real DrawFace
// into a private zeroed frame, and counts what each triangle wrote: a triangle
// stores each of its pixels once, so the sum is the number of PutPixel calls of
// the frame, overdraw included. The triangles' pixels, laid over each other in
// drawing order, must give back the frame exactly; if they do not, the count
// is -1. It restores Segment and VertexCount; Face2D and Colours end as the
// frame left them.
#pragma once

#include <cstdint>

long CountPixelsWritten(const uint8_t* frame);

// Pixels of a 64,000-byte frame that are not colour 0. The mesh never draws
// colour 0, so this is the area the tube covers, overdraw not counted.
int CountCoveredPixels(const uint8_t* frame);
