// depth_order.h - the far-to-near drawing order of the faces.
//
// The key of face q is RotatedShape[q].z, the depth of its first corner; larger
// is farther and is drawn first. DrawOrder starts as 0..499 and every frame is
// re-sorted from the order the previous frame left.
//
// The sort is a stable insertion sort: faces with equal keys keep the order they
// had, so every platform draws the same frame (a C library's qsort is neither
// stable nor the same everywhere). Each frame starts from a nearly sorted order,
// which is insertion sort's best case.
#pragma once

#include <cstdint>

// Order phase of start-up: DrawOrder[i] = i for i < Vertices.
void InitDrawOrder();

// RotatedShape[*rhs].z - RotatedShape[*lhs].z in 16-bit arithmetic: negative
// puts lhs first.
int16_t Compare(const int16_t* lhs, const int16_t* rhs);

// Sorts the first Vertices entries of DrawOrder in place with Compare.
void SortDrawOrder();
