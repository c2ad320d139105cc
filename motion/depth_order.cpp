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

// Keys spanning fewer values than this are counted; the mesh's span 205 at most.
constexpr int CountedKeys = 1024;

int16_t keys[MaxVertices];       // key of the face at each position, this frame
int16_t sorted[MaxVertices];     // the new order, before it is copied back
int16_t firstSlot[CountedKeys];  // where the next face with each key goes

}  // namespace

// While the keys span fewer than 32,768 values, Compare's 16-bit difference
// never wraps and orders them as integers, and the insertion sort is a stable
// sort by key, largest first. Any stable sort by the same key gives the same
// order, so a counting sort does: count each key, give each key its block of
// positions from the largest key down, and deal the faces out in their present
// order. Wider spans of keys are left to the insertion sort.
void SortDrawOrder() {
    const int n = Vertices;
    if (n < 2) {
        return;
    }
    int lowest = RotatedShape[DrawOrder[0]].z;
    int highest = lowest;
    for (int i = 0; i < n; ++i) {
        const int16_t key = RotatedShape[DrawOrder[i]].z;
        keys[i] = key;
        lowest = key < lowest ? key : lowest;
        highest = key > highest ? key : highest;
    }
    const int span = highest - lowest + 1;
    if (span > CountedKeys) {
        InsertionSortDrawOrder();
        return;
    }
    // Slot v counts the faces of key highest - v, and then becomes the first
    // position of that key's block.
    for (int v = 0; v < span; ++v) {
        firstSlot[v] = 0;
    }
    for (int i = 0; i < n; ++i) {
        ++firstSlot[highest - keys[i]];
    }
    int16_t position = 0;
    for (int v = 0; v < span; ++v) {
        const int16_t count = firstSlot[v];
        firstSlot[v] = position;
        position = static_cast<int16_t>(position + count);
    }
    for (int i = 0; i < n; ++i) {
        sorted[firstSlot[highest - keys[i]]++] = DrawOrder[i];
    }
    for (int i = 0; i < n; ++i) {
        DrawOrder[i] = sorted[i];
    }
}
