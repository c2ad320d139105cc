// The faces sorted far to near, in place from the order of the frame before.
#include "motion/depth_order.h"

#include "base/int16.h"
#include "scene/scene_tables.h"

void InitDrawOrder() {
    for (int16_t i = 0; i < Vertices; ++i) {
        DrawOrder[i] = i;
    }
}

int16_t Compare(const int16_t* lhs, const int16_t* rhs) {
    return Sub16(RotatedShape[*rhs].z, RotatedShape[*lhs].z);
}

void InsertionSortDrawOrder() {
    for (int i = 1; i < Vertices; ++i) {
        const int16_t face = DrawOrder[i];
        int j = i;
        while (j > 0 && Compare(&DrawOrder[j - 1], &face) > 0) {
            DrawOrder[j] = DrawOrder[j - 1];
            --j;
        }
        DrawOrder[j] = face;
    }
}

namespace {

// The order is dealt out in this many parts side by side, each with slots of
// its own: consecutive faces often share a key, and with one set of slots
// each face would wait for the one before it.
constexpr int Parts = 4;
static_assert(Parts == 4, "the blocks are laid out for four parts");
int16_t keys[MaxVertices];         // key of the face at each position, this frame
int16_t previous[MaxVertices];     // the order before this frame's sort
int16_t slot[Parts][CountedKeys];  // where the part's next face with each key goes
int16_t total[CountedKeys];        // faces of each key, then where its block starts

}  // namespace

// The counts, the blocks and the dealing of the counting sort below.
void DealByCountedKeys(const int16_t* keyAt, const int16_t* faceAt, int n, int highest, int span) {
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
            ++slot[q][highest - keyAt[bound[q] + i]];
        }
    }
    for (int q = 0; q < Parts; ++q) {
        for (int i = bound[q] + part; i < bound[q + 1]; ++i) {
            ++slot[q][highest - keyAt[i]];
        }
    }
    // Each key's block starts where the blocks of the larger keys end; within
    // it, each part's faces follow those of the parts before. Only the sum
    // over the keys runs one after the other; the rest is work per key.
    for (int v = 0; v < span; ++v) {
        total[v] = static_cast<int16_t>(slot[0][v] + slot[1][v] + slot[2][v] + slot[3][v]);
    }
    int16_t position = 0;
    for (int v = 0; v < span; ++v) {
        const int16_t count = total[v];
        total[v] = position;
        position = static_cast<int16_t>(position + count);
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
            DrawOrder[slot[q][highest - keyAt[at]]++] = faceAt[at];
        }
    }
    for (int q = 0; q < Parts; ++q) {
        for (int i = bound[q] + part; i < bound[q + 1]; ++i) {
            DrawOrder[slot[q][highest - keyAt[i]]++] = faceAt[i];
        }
    }
}

// While the keys span fewer than 32,768 values, Compare's 16-bit difference
// never wraps and orders them as integers, and the insertion sort is a stable
// sort by key, largest first. Any stable sort by the same key gives the same
// order, so a counting sort does: count each key, give each key its block of
// positions from the largest key down, and deal the faces out in their present
// order. The order is cut into four parts, counted and dealt side by side: a
// key's block takes the first part's faces of that key, then the second's, and
// so on, which is their present order. Wider spans of keys are left to the
// insertion sort.
void SortDrawOrder() {
    const int n = Vertices;
    if (n < 2 || SortDrawOrderByNetwork() || SortDrawOrderSimd128()) {
        return;
    }
    int lowest = RotatedShape[DrawOrder[0]].z;
    int highest = lowest;
    for (int i = 0; i < n; ++i) {
        const int16_t face = DrawOrder[i];
        const int16_t key = RotatedShape[face].z;
        previous[i] = face;
        keys[i] = key;
        lowest = key < lowest ? key : lowest;
        highest = key > highest ? key : highest;
    }
    const int span = highest - lowest + 1;
    if (span > CountedKeys) {
        InsertionSortDrawOrder();
        return;
    }
    DealByCountedKeys(keys, previous, n, highest, span);
}
