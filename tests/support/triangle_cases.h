// triangle_cases.h - one triangle as the fillers take it, for the filler tests:
// its corners turned and mirrored, and a line describing it.
//
//   Triangle t{{{{4, 0}, {0, 8}, {10, 4}}}, {1, 20, 40}};
//   GouraudShade(t.corners.data(), t.colours.data());
//   Turned(t, 1);    // corners 1 2 0
//   Mirrored(t);     // corners 0 2 1, the other winding
//   Describe(t);     // "(4, 0) colour 1; (0, 8) colour 20; (10, 4) colour 40"
#pragma once

#include <array>
#include <cstdint>
#include <sstream>
#include <string>

#include "scene/scene_tables.h"

typedef std::array<Point2D, 3> Corners;
typedef std::array<uint8_t, 3> CornerColours;

struct Triangle {
    Corners corners;
    CornerColours colours;
};

// Corner k + turn of the original becomes corner k: 0 1 2 -> 1 2 0 -> 2 0 1.
inline Triangle Turned(const Triangle& t, int turn) {
    Triangle out;
    for (int k = 0; k < 3; ++k) {
        out.corners[k] = t.corners[(k + turn) % 3];
        out.colours[k] = t.colours[(k + turn) % 3];
    }
    return out;
}

// The same corners in the opposite winding: 0 2 1.
inline Triangle Mirrored(const Triangle& t) {
    return Triangle{{t.corners[0], t.corners[2], t.corners[1]},
                    {t.colours[0], t.colours[2], t.colours[1]}};
}

inline std::string Describe(const Triangle& t) {
    std::ostringstream s;
    for (int k = 0; k < 3; ++k) {
        s << "(" << t.corners[k].x << ", " << t.corners[k].y << ") colour " << int{t.colours[k]}
          << (k < 2 ? "; " : "");
    }
    return s.str();
}
