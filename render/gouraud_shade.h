// gouraud_shade.h - the scan-line triangle filler.
//
//   GouraudShade(Face2D, Colours);
//
// Fills one triangle through PutPixel, row by row from the top down and left to
// right within a row, with colour indices interpolated from its three corners:
// down each edge by one truncating division per row, across each row by an
// error-term walk one index step at a time. Only triangles whose corners run
// counter-clockwise on the screen (y down) produce pixels. The top corner's row
// is never written, and a row's span includes its left end but not its right.
//
// Triangles with a corner outside the 320x200 frame are not drawn at all, so
// nothing is ever written outside it. The edge accumulators are 32-bit: for any
// triangle inside the frame they hold exact values, and wherever 16-bit ones
// would have sufficed the pixels are the same.
#pragma once

#include <cstdint>

#include "scene/scene_tables.h"

void GouraudShade(const Point2D corners[3], const uint8_t colours[3]);
