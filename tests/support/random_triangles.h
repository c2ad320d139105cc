// random_triangles.h - the random triangles the filler tests draw, natively and
// in WebAssembly alike: from a fixed seed, across the whole domain the fillers
// take (corners anywhere in the frame, mostly small as in the scene, one in a
// hundred up to the frame's size; both windings; colours over the whole byte
// range; a share degenerate, on a border, or with colours close together).
//
//   std::mt19937 random(1313);
//   for (long n = 0; n < count; ++n) {
//       const Triangle t = RandomTriangle(random, n);
//       ...
//   }
#pragma once

#include <cstdint>
#include <random>

#include "base/screen.h"
#include "tests/support/triangle_cases.h"

inline int RandomPick(std::mt19937& random, int lo, int hi) {
    return lo + static_cast<int>(random() % static_cast<uint32_t>(hi - lo + 1));
}

inline int ClampTo(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// The n-th triangle of the sequence; n chooses its size and its kind.
inline Triangle RandomTriangle(std::mt19937& random, long n) {
    auto pick = [&](int lo, int hi) { return RandomPick(random, lo, hi); };
    const int kind = static_cast<int>(n % 100);
    const int size = kind < 90 ? 24 : kind < 99 ? 80 : (n / 100) % 2 == 0 ? 320 : 160;
    const int x0 = pick(0, ScreenWidth - 1);
    const int y0 = pick(0, ScreenHeight - 1);
    Triangle t;
    for (int k = 0; k < 3; ++k) {
        t.corners[k].x = static_cast<int16_t>(ClampTo(x0 + pick(-size, size), 0, 319));
        t.corners[k].y = static_cast<int16_t>(ClampTo(y0 + pick(-size, size), 0, 199));
        t.colours[k] = static_cast<uint8_t>(pick(0, 255));
    }
    switch (n % 23) {
        case 0:  // two equal corners
            t.corners[2] = t.corners[pick(0, 1)];
            break;
        case 1:  // three corners on one row
            t.corners[1].y = t.corners[2].y = t.corners[0].y;
            break;
        case 2:  // three corners on one column
            t.corners[1].x = t.corners[2].x = t.corners[0].x;
            break;
        case 3:  // a flat top or bottom
            t.corners[pick(0, 2)].y = t.corners[pick(0, 2)].y;
            break;
        case 4:  // a corner on a border
            t.corners[pick(0, 2)].x = static_cast<int16_t>(pick(0, 1) * 319);
            t.corners[pick(0, 2)].y = static_cast<int16_t>(pick(0, 1) * 199);
            break;
        case 5:  // corner colours close together, as in the scene
            t.colours[1] = static_cast<uint8_t>(ClampTo(t.colours[0] + pick(-8, 8), 0, 255));
            t.colours[2] = static_cast<uint8_t>(ClampTo(t.colours[0] + pick(-8, 8), 0, 255));
            break;
        default:
            break;
    }
    return t;
}
