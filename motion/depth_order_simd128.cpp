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

constexpr int CountedKeys = 1024;  // as SortDrawOrder's
constexpr int Parts = 4;
static_assert(Parts == 4, "the blocks are laid out for four parts");
alignas(16) int16_t keys[MaxVertices];      // key of the face at each position, this frame
alignas(16) int16_t previous[MaxVertices];  // the order before this frame's sort
int16_t slot[Parts][CountedKeys];           // where the part's next face with each key goes
int16_t total[CountedKeys];                 // faces of each key, then where its block starts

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
    int bound[Parts + 1];
    for (int q = 0; q <= Parts; ++q) {
        bound[q] = q * n / Parts;
    }
    const int part = bound[1];  // every part has at least this many faces
    // Slot v of part q counts the part's faces of key highest - v, and then
    // becomes the position of the first of them.
    for (int q = 0; q < Parts; ++q) {
        for (int v = 0; v < span; ++v) {
            slot[q][v] = 0;
        }
    }
    for (int i = 0; i < part; ++i) {
        for (int q = 0; q < Parts; ++q) {
            ++slot[q][highest - keys[bound[q] + i]];
        }
    }
    for (int q = 0; q < Parts; ++q) {
        for (int i = bound[q] + part; i < bound[q + 1]; ++i) {
            ++slot[q][highest - keys[i]];
        }
    }
    for (int v = 0; v < span; ++v) {
        total[v] = static_cast<int16_t>(slot[0][v] + slot[1][v] + slot[2][v] + slot[3][v]);
    }
    int16_t position = 0;
    for (int v = 0; v < span; ++v) {
        const int16_t c = total[v];
        total[v] = position;
        position = static_cast<int16_t>(position + c);
    }
    for (int v = 0; v < span; ++v) {
        const int16_t c0 = slot[0][v], c1 = slot[1][v], c2 = slot[2][v];
        slot[0][v] = total[v];
        slot[1][v] = static_cast<int16_t>(total[v] + c0);
        slot[2][v] = static_cast<int16_t>(total[v] + c0 + c1);
        slot[3][v] = static_cast<int16_t>(total[v] + c0 + c1 + c2);
    }
    for (int i = 0; i < part; ++i) {
        for (int q = 0; q < Parts; ++q) {
            const int at = bound[q] + i;
            DrawOrder[slot[q][highest - keys[at]]++] = previous[at];
        }
    }
    for (int q = 0; q < Parts; ++q) {
        for (int i = bound[q] + part; i < bound[q + 1]; ++i) {
            DrawOrder[slot[q][highest - keys[i]]++] = previous[i];
        }
    }
    return true;
}

#else

bool SortDrawOrderSimd128() {
    return false;
}

#endif
