// face_pass.h - the two passes of Draw2DFaces before the filling, with vectors:
// the projection of the vertices and the queue of the triangles that pass the
// back-face test, sixteen vertices and faces at a time with AVX-512, eight with
// AVX2. Used by render/draw_faces.cpp only, which keeps the same passes a
// vertex and a face at a time for every other machine and for what these do
// not take.
//
//   if (ProjectVerticesAvx512(vertexColour)) count = QueueAllFacesAvx512(queue);  // or -1
//   if (ProjectVerticesAvx2(vertexColour)) ...   // Shape2D, ZValue, vertexColour
//   count = QueueFacesAvx2(vertexColour, queue, faces, ramp);  // faces 0..faces-1
#pragma once

#include <cstdint>

#include "render/fast_gouraud.h"

// False, having done nothing, where AVX2 is missing or some divisor is 0 (a
// division the literal projection would not survive either). Otherwise
// Shape2D[0..Vertices-1], ZValue and colours[0..Vertices-1] as the projection
// pass leaves them, colours[i] the depth colour of vertex i in the red ramp.
// colours must have room for 8 more entries than Vertices.
bool ProjectVerticesAvx2(uint8_t* colours);

// The triangles of the faces at positions first..first + 8 n - 1 of DrawOrder
// that pass the back-face test, in drawing order, appended at queue; returns
// how many. Each face's corners take colours plus 63 when the blue ramp bit of
// its first corner is set. Only where ProjectVerticesAvx2 has run.
int QueueFacesAvx2(const uint8_t* colours, FillTriangle* queue, int first, int n);

// ProjectVerticesAvx2 and QueueFacesAvx2's equals with WebAssembly's 128-bit
// vectors, four faces a group (false and 0 where the build has none). The
// projection also keeps, for each vertex, its point, rotated x and y and
// colour in one record, which the queue loads as one vector per corner; from
// the first group with a corner outside 0..Vertices-1 on, the queue gathers
// them from the tables instead.
bool ProjectVerticesSimd128(uint8_t* colours);
int QueueFacesSimd128(const uint8_t* colours, FillTriangle* queue, int first, int n);

// The same two passes with AVX-512, without gathers. ProjectVerticesAvx512 is
// ProjectVerticesAvx2's equal (false where AVX-512 is missing). After it,
// QueueAllFacesAvx512 queues the triangles of all Vertices faces of DrawOrder
// that pass the back-face test, as QueueFacesAvx2 does, and returns how many;
// or returns -1, having queued nothing, where some face has a corner outside
// 0..Vertices-1.
bool ProjectVerticesAvx512(uint8_t* colours);
int QueueAllFacesAvx512(FillTriangle* queue);
