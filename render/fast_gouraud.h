// fast_gouraud.h - the triangle filler the demo draws with: exactly the pixels
// of GouraudShade (render/gouraud_shade.h), at machine speed.
//
//   FastGouraudShade(Face2D, Colours);     // what DrawFace calls
//   FastGouraudShadeScalar(corners, colours);  // the same, spans stored byte by byte
//
// Both write, for every input, the same pixels with the same colours as
// GouraudShade, and nothing else: a triangle with a corner outside the 320x200
// frame writes nothing, as there. They get there without its per-row divisions
// and per-pixel calls:
//
//   - Triangles that write nothing are dropped first: a corner outside the
//     frame, or corners that do not run counter-clockwise on the screen.
//   - Each edge's truncating quotient k (xE - xS) / D is walked as one fixed-point
//     accumulator, (k M + C) >> 17, whose slope M and offset C are set up once
//     per edge so that the shift gives the truncated quotient exactly for every
//     k from 0 to D (D <= 199); colours likewise. A row costs four additions and
//     four shifts, for x and colour on both sides.
//   - A span's colours cL + s floor((j d + ceil(w/2)) / w) come from the same
//     kind of accumulator across the row. FastGouraudShade takes a span of up
//     to 16 pixels whose ends are at most 15 colours apart from a table of the
//     literal walk's steps and merges it into the row as one SSE2 vector, so
//     such a row has no loop; wider spans, triangles whose corner colours lie
//     further apart, and triangles reaching the last row (where 16 bytes from a
//     span's start may pass the surface's end) are stored byte by byte.
//   - Divisions by an edge's height or a span's width are multiplications by
//     a reciprocal from a table of 320 entries, exact for the numerators used.
//
// Where SSE2 is not available, FastGouraudShade is FastGouraudShadeScalar.
//
// Both also record the rows they wrote on the draw surface, for ClearDrawnRows
// (render/drawn_rows.h).
#pragma once

#include <cstdint>

#include "driver/scene_tables.h"

struct FillTriangle {
    Point2D corners[3];
    uint8_t colours[3];
};

void FastGouraudShade(const Point2D corners[3], const uint8_t colours[3]);
void FastGouraudShadeList(const FillTriangle* triangles, int count);
void FastGouraudShadeScalar(const Point2D corners[3], const uint8_t colours[3]);

// The edge walk both use, for tests: k rows below the start of an edge of
// height divisor (1..199, at least 1) whose end differs from its start value by
// difference (-319..319), both ends within 0..319, the walk's value, which must
// be start + trunc(k difference / divisor) for 0 <= k <= divisor.
int FastEdgeValue(int start, int difference, int divisor, int k);
