// index_scaler.h - the 320x200 frame of colour indices on a larger picture, for files.
//
//   PictureSize size = ScaledPictureSize(2, true);      // 640 x 480
//   for (int y = 0; y < size.height; ++y) {
//       const uint8_t* row = frame + SourceRow(y, size.height) * ScreenWidth;
//       ScaleRow(row, 2, out);                          // size.width indices
//   }
//
// Nearest neighbour throughout: an output pixel takes the frame pixel under its
// centre, so colour indices stay indices. Without aspect correction each frame
// row is repeated scale times; with it, 200 rows spread over 240 * scale rows,
// row y showing frame row (2y + 1) * 200 / (2 * height).
#pragma once

#include <cstdint>

#include "base/screen.h"

inline constexpr int MaxScale = 16;
inline constexpr int MaxPictureWidth = ScreenWidth * MaxScale;

struct PictureSize {
    int width;
    int height;
};

PictureSize ScaledPictureSize(int scale, bool aspect);

// The frame row that output row y of a picture height rows tall shows.
int SourceRow(int y, int height);

// Writes ScreenWidth * scale indices to out, each of the frame row's repeated
// scale times.
void ScaleRow(const uint8_t* frameRow, int scale, uint8_t* out);
