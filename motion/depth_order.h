// depth_order.h - the far-to-near drawing order of the faces.
//
// The key of face q is RotatedShape[q].z, the depth of its first corner; larger
// is farther and is drawn first. DrawOrder starts as 0..499 and every frame is
// re-sorted from the order the previous frame left.
//
// The order is a stable sort by key: faces with equal keys keep the order they
// had, so every platform draws the same frame (a C library's qsort is neither
// stable nor the same everywhere). InsertionSortDrawOrder is that sort written
// out with Compare; SortDrawOrder, the one the demo uses, gives the same order
// by counting keys.
#pragma once

#include <cstdint>

// Order phase of start-up: DrawOrder[i] = i for i < Vertices.
void InitDrawOrder();

// RotatedShape[*rhs].z - RotatedShape[*lhs].z in 16-bit arithmetic: negative
// puts lhs first.
int16_t Compare(const int16_t* lhs, const int16_t* rhs);

// Sorts the first Vertices entries of DrawOrder in place with Compare, by
// insertion: stable, and quick when the order is nearly sorted.
void InsertionSortDrawOrder();

// The same order as InsertionSortDrawOrder, from a stable counting sort over
// the keys that occur (a few hundred values); keys spread over more than 1,024
// values are left to InsertionSortDrawOrder.
void SortDrawOrder();

// SortDrawOrder's order by a sorting network with AVX-512, where the processor
// has it, every key lies in -8191..8192 and every face of DrawOrder lies in
// 0..Vertices-1; false, having changed nothing, elsewhere. SortDrawOrder tries
// it first.
bool SortDrawOrderByNetwork();

// SortDrawOrder's order in WebAssembly, the keys read eight faces at a time,
// where every face of DrawOrder lies in 0..Vertices-1 and the keys span at most
// 1,024 values; false, having changed nothing, elsewhere and in other builds.
// SortDrawOrder tries it after SortDrawOrderByNetwork.
bool SortDrawOrderSimd128();

// Shared by the counting sort's forms: keys spread over more values than this
// are not counted.
inline constexpr int CountedKeys = 1024;
// The counting sort's second half: given the faces at positions 0..n-1
// (faceAt) and their keys (keyAt), the largest key highest and the keys
// spanning span <= CountedKeys values, writes DrawOrder stably, largest key
// first.
void DealByCountedKeys(const int16_t* keyAt, const int16_t* faceAt, int n, int highest, int span);
