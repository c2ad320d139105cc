// draw_faces.h - projection of the rotated tube and the walk over its faces.
//
// Draw2DFaces projects every rotated vertex into Shape2D,
//   ZValue = (z + 550) >> 2,  screen = (160 + 128 x / ZValue, 100 + 128 y / ZValue)
// then walks DrawOrder and hands each face's triangles (c0, c1, c2) and
// (c0, c2, c3) to DrawFace. DrawFace drops a triangle facing away from the
// viewer, sets its corner colours from depth, picks the red or the blue ramp
// from bit 2 of the face's first corner, and fills it with FastGouraudShade,
// which writes exactly the pixels of the literal filler GouraudShade.
//
// Draw2DFaces itself projects all vertices first, queues the triangles that
// pass the back-face test (sixteen vertices and faces at a time where the
// processor has AVX-512, eight where it has AVX2, see render/face_pass.h) and
// fills the queue in one FastGouraudShadeList call; the tables it leaves are
// those of the walk.
#pragma once

#include <cstdint>

#include "scene/scene_tables.h"

// A triangle filler: GouraudShade, FastGouraudShade, or a tool's own.
typedef void Filler(const Point2D corners[3], const uint8_t colours[3]);

// Colour index of a corner at rotated depth z, in the red ramp (1..63).
uint8_t DepthColour(int16_t z);

// DrawFace's back-face test on its own: true when the triangle (a, b, c) of
// RotatedShape is drawn, false when it is dropped. For tools that look at a
// frame after it has been drawn; the passes that draw keep their own copy.
bool PassesBackFaceTest(int16_t a, int16_t b, int16_t c);

// Draws the triangle (a, b, c) of the face at position VertexCount of DrawOrder.
void DrawFace(int16_t a, int16_t b, int16_t c);

// Projects all vertices and draws all faces, far to near, into the draw surface.
void Draw2DFaces();

// Draw2DFaces with GouraudShade as the filler: the same pixels, at the literal
// filler's speed. For tests and benchmarks.
void Draw2DFacesWithLiteralFiller();

// Draw2DFaces handing every triangle that passes the back-face test to fill
// instead, as (Face2D, Colours). For tools that look at the triangles.
void Draw2DFacesWithFiller(Filler* fill);
