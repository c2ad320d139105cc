// fast_gouraud.h - the triangle filler the demo draws with: exactly the pixels
// of GouraudShade (render/gouraud_shade.h), at machine speed.
//
//   FastGouraudShadeList(triangles, count);  // what Draw2DFaces calls, once a frame
//   FastGouraudShade(Face2D, Colours);       // one triangle
//   FastGouraudShadeListWith(FillerPath::Sse2, triangles, count);  // one way of filling, for tests
//
// Both write, for every input, the same pixels with the same colours as
// GouraudShade, triangle after triangle in the order given, and nothing else:
// a triangle with a corner outside the 320x200 frame writes nothing, as there.
// They get there without its per-row divisions and per-pixel calls:
//
//   - Triangles that write nothing are dropped first: a corner outside the
//     frame, or corners that do not run counter-clockwise on the screen.
//   - Each edge's truncating quotient k (xE - xS) / D is walked as one fixed-point
//     accumulator, (k M + C) >> 17, whose slope M and offset C are set up once
//     per edge so that the shift gives the truncated quotient exactly for every
//     k from 0 to D (D <= 199); colours likewise. The AVX-512 way walks the
//     short edges of the triangles it queues with 13 fractional bits instead.
//   - A span's colours cL + s floor((j d + ceil(w/2)) / w) come from the same
//     kind of accumulator across the row; divisions by a span's width are
//     multiplications by a reciprocal, exact for the numerators used.
//   - With vectors (FillerPath::Avx512, Avx2, Sse2), the rows of many
//     triangles are set up sixteen, eight or four at a time, and each span of
//     up to 16 pixels is then stored as one vector from a table of the literal
//     walk's colour steps: with AVX-512 by a store masked to the span's own
//     bytes, otherwise merged into the 16 bytes of the row. With AVX-512 and
//     AVX2 the triangles themselves are set up sixteen or eight at a time.
//
// Both also record the rows they wrote on the draw surface, for ClearDrawnRows
// (display/frame_buffer.h).
#pragma once

#include <cstdint>

#include "scene/scene_tables.h"

// One triangle as GouraudShade takes it.
struct FillTriangle {
    Point2D corners[3];
    uint8_t colours[3];
};

void FastGouraudShade(const Point2D corners[3], const uint8_t colours[3]);
void FastGouraudShadeList(const FillTriangle* triangles, int count);

// The ways of filling, fastest first. FastGouraudShade takes the fastest one
// the machine has: AVX-512 (masked stores of each span's bytes) or else AVX2
// where the processor has it, SSE2 on every other x86, bytes elsewhere. Each
// writes exactly the same pixels.
enum class FillerPath { Avx512, Avx2, Sse2, Bytes };
bool FillerPathAvailable(FillerPath path);
// The list filled the given way (bytes where that way is not available).
void FastGouraudShadeListWith(FillerPath path, const FillTriangle* triangles, int count);

// The edge walk every way uses, for tests: k rows below the start of an edge
// of height divisor (1..199, at least 1) whose end differs from its start value
// by difference (-319..319), both ends within 0..319, the walk's value, which
// must be start + trunc(k difference / divisor) for 0 <= k <= divisor.
int FastEdgeValue(int start, int difference, int divisor, int k);
