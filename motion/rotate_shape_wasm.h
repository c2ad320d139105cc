// rotate_shape_wasm.h - the rotation's double-precision loop with
// WebAssembly's 128-bit vectors, for motion/rotate_shape.cpp.
//
//   int done = RotateFoursWasm(x, y, z, n, sX, cX, sY, cY, RotatedShape);
//   bool same = SamePointsWasm(a, b, n);
#pragma once

#include "scene/scene_tables.h"

// Vertices 0..done-1 of the model held as doubles in x, y and z, rotated into
// out exactly as the scalar double loop of RotateShape rotates them (about x by
// sX, cX, then about y by sY, cY, each result truncated toward zero to 16
// bits), four at a time; done is n rounded down to a multiple of four, or 0
// where the build has no WebAssembly vectors. Only for sines and cosines for
// which the double path is exact (|s|, |c| <= 1, so no sum leaves 32 bits).
int RotateFoursWasm(const double* x, const double* y, const double* z, int n, double sX, double cX,
                    double sY, double cY, Point3D* out);

// Whether points a[0..n-1] and b[0..n-1] hold the same bytes, as memcmp would
// say, 16 bytes a step (the WebAssembly libc's memcmp compares byte by byte);
// where the build has no WebAssembly vectors, memcmp's answer.
bool SamePointsWasm(const Point3D* a, const Point3D* b, int n);
