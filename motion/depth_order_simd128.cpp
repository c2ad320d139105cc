// The stable depth order in WebAssembly: the counting sort with the keys taken eight faces at a
// time.
//
// The same counting sort as SortDrawOrder's (see depth_order.cpp), hence the
// same order as the insertion sort: the faces' keys, which the plain form
// reads one face at a time, are read into 128-bit vectors, eight at a step,
// with their least and largest values; the counts, the blocks and the dealing
// are the plain form's. It declines, having changed nothing, where some face
// of DrawOrder lies outside 0..Vertices-1 or the keys span more values than
// it counts; SortDrawOrder then sorts as it does elsewhere.
#include "motion/depth_order.h"

#include "scene/scene_tables.h"

#ifdef __wasm_simd128__

#include <wasm_simd128.h>

namespace {

alignas(16) int16_t keys[MaxVertices];      // key of the face at each position, this frame
alignas(16) int16_t previous[MaxVertices];  // the order before this frame's sort

// The keys of the faces at positions 0..n-1 into keys, the faces into
// previous, and the least and largest key; false where a face lies outside
// 0..n-1.
bool TakeKeys(int n, int& lowest, int& highest) {
    const int16_t* words = reinterpret_cast<const int16_t*>(RotatedShape);
    static_assert(sizeof(Point3D) == 6, "a vertex is three 16-bit words, z the third");
    const v128_t count = wasm_i16x8_splat(static_cast<int16_t>(n));
    v128_t low = wasm_i16x8_splat(INT16_MAX);
    v128_t high = wasm_i16x8_splat(INT16_MIN);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const v128_t faces = wasm_v128_load(DrawOrder + i);
        if (wasm_v128_any_true(wasm_u16x8_ge(faces, count))) {
            return false;
        }
        wasm_v128_store(previous + i, faces);
        // The word of z: 3 face + 2, below 1,500.
        const v128_t at =
            wasm_i16x8_add(wasm_i16x8_mul(faces, wasm_i16x8_splat(3)), wasm_i16x8_splat(2));
        v128_t k = wasm_i16x8_splat(0);
        k = wasm_v128_load16_lane(words + wasm_u16x8_extract_lane(at, 0), k, 0);
        k = wasm_v128_load16_lane(words + wasm_u16x8_extract_lane(at, 1), k, 1);
        k = wasm_v128_load16_lane(words + wasm_u16x8_extract_lane(at, 2), k, 2);
        k = wasm_v128_load16_lane(words + wasm_u16x8_extract_lane(at, 3), k, 3);
        k = wasm_v128_load16_lane(words + wasm_u16x8_extract_lane(at, 4), k, 4);
        k = wasm_v128_load16_lane(words + wasm_u16x8_extract_lane(at, 5), k, 5);
        k = wasm_v128_load16_lane(words + wasm_u16x8_extract_lane(at, 6), k, 6);
        k = wasm_v128_load16_lane(words + wasm_u16x8_extract_lane(at, 7), k, 7);
        wasm_v128_store(keys + i, k);
        low = wasm_i16x8_min(low, k);
        high = wasm_i16x8_max(high, k);
    }
    int least = INT16_MAX, largest = INT16_MIN;
    for (int lane = 0; lane < 8; ++lane) {
        const int16_t l = static_cast<int16_t>(wasm_i16x8_extract_lane(low, 0));
        const int16_t h = static_cast<int16_t>(wasm_i16x8_extract_lane(high, 0));
        least = l < least ? l : least;
        largest = h > largest ? h : largest;
        low = wasm_i16x8_shuffle(low, low, 1, 2, 3, 4, 5, 6, 7, 0);
        high = wasm_i16x8_shuffle(high, high, 1, 2, 3, 4, 5, 6, 7, 0);
    }
    for (; i < n; ++i) {
        const int16_t face = DrawOrder[i];
        if (face < 0 || face >= n) {
            return false;
        }
        const int16_t key = RotatedShape[face].z;
        previous[i] = face;
        keys[i] = key;
        least = key < least ? key : least;
        largest = key > largest ? key : largest;
    }
    lowest = least;
    highest = largest;
    return true;
}

}  // namespace

bool SortDrawOrderSimd128() {
    const int n = Vertices;
    int lowest = 0, highest = 0;
    if (n < 2 || n > MaxVertices || !TakeKeys(n, lowest, highest)) {
        return false;
    }
    const int span = highest - lowest + 1;
    if (span > CountedKeys) {
        return false;
    }
    DealByCountedKeys(keys, previous, n, highest, span);
    return true;
}

#else

bool SortDrawOrderSimd128() {
    return false;
}

#endif
