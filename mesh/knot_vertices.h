// knot_vertices.h - the tube's 500 vertices (vertex phase of start-up).
//
// A tube of radius 25 is swept along the trefoil knot
//   P(t) = (50 cos 2t + 25 sin t, 50 sin 2t + 25 cos t, 50 cos 3t)
// and sampled as 50 rings of 10 points. Point k of ring i becomes Shape[10 i + k],
// Vertices counting up to 500 as they are stored.
#pragma once

inline constexpr int TubeRadius = 25;

// Fills Shape[0..499] and leaves Vertices at 500. Expects Vertices to be 0.
void BuildKnotVertices();

// The same, with the vertex expressions evaluated in E: SoftExtended, or long
// double where that is the x87 format (LDBL_MANT_DIG == 64). BuildKnotVertices
// is BuildKnotVerticesIn<Extended>; the two types must give the same table.
template <class E>
void BuildKnotVerticesIn();
