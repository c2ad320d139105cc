// ring_stitching.h - the tube's 500 faces (stitching phase of start-up).
//
// Each ring is joined to the next (ring 49 to ring 0) by ten four-cornered
// faces. Point 0 of a ring is matched with the nearest point of the next ring
// (squared distance, lower offset on a tie), and point k with point k + offset.
// Face e + k of ring i (e = 10 i) is
//   (e + k, e + (k+1) % 10, (e + 10 + (k+best+1) % 10) % 500, (e + 10 + (k+best) % 10) % 500)
// so the first corner of face f is vertex f.
#pragma once

#include <cstdint>

// Squared distance between two vertices of Shape, in 16-bit arithmetic.
int16_t SquaredDistance(int16_t a, int16_t b);

// The offset chosen for ring i: the point of the next ring nearest to point 0 of ring i.
int16_t RingOffset(int16_t ring);

// Fills PolygonCoords[0..499] from Shape; needs Vertices at 500.
void StitchRings();
