// The tube's faces: each ring stitched to the next, four corners a face.
#include "mesh/ring_stitching.h"

#include "base/int16.h"
#include "scene/scene_tables.h"

// Joins neighbouring rings of Shape into quads: StitchRings takes one twist per ring from
// RingOffset, which compares SquaredDistance values, and shifts the far corners in PolygonCoords
// by it.
int16_t SquaredDistance(int16_t a, int16_t b) {
    const int16_t dx = Sub16(Shape[a].x, Shape[b].x);
    const int16_t dy = Sub16(Shape[a].y, Shape[b].y);
    const int16_t dz = Sub16(Shape[a].z, Shape[b].z);
    return Add16(Add16(Mul16(dx, dx), Mul16(dy, dy)), Mul16(dz, dz));
}

int16_t RingOffset(int16_t ring) {
    const int16_t e = Mul16(ring, RingPoints);
    const int16_t next = Mul16(static_cast<int16_t>((ring + 1) % RingCount), RingPoints);
    int16_t best = 0;
    // Offset 0 is the starting candidate, so the loop begins at 1.
    int16_t nearest = SquaredDistance(e, next);
    for (int16_t k = 1; k < RingPoints; ++k) {
        const int16_t d = SquaredDistance(e, Add16(next, k));
        if (d < nearest) {  // strictly less: on a tie the lower offset stays
            nearest = d;
            best = k;
        }
    }
    return best;
}

void StitchRings() {
    for (int16_t ring = 0; ring < RingCount; ++ring) {
        const int16_t e = Mul16(ring, RingPoints);
        const int16_t best = RingOffset(ring);
        for (int16_t k = 0; k < RingPoints; ++k) {
            Quad& face = PolygonCoords[e + k];
            face[0] = Add16(e, k);
            face[1] = Add16(e, static_cast<int16_t>((k + 1) % RingPoints));
            // The far corners run k + 1 before k, so the four go round the face's edge instead of
            // crossing. The inner remainder wraps within a ring, the outer from the last ring to
            // the first: ring 49, k 9, best 3 gives 499, 490, 3, 2.
            face[2] = static_cast<int16_t>(
                Add16(Add16(e, RingPoints), static_cast<int16_t>((k + best + 1) % RingPoints)) %
                Vertices);
            face[3] = static_cast<int16_t>(
                Add16(Add16(e, RingPoints), static_cast<int16_t>((k + best) % RingPoints)) %
                Vertices);
        }
    }
}
