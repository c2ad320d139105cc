#include "motion/depth_order.h"

#include "driver/int16.h"
#include "driver/scene_tables.h"

void InitDrawOrder() {
    for (int16_t i = 0; i < Vertices; ++i) {
        DrawOrder[i] = i;
    }
}

int16_t Compare(const int16_t* lhs, const int16_t* rhs) {
    return Sub16(RotatedShape[*rhs].z, RotatedShape[*lhs].z);
}

void SortDrawOrder() {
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
