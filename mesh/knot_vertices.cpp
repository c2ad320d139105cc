// The tube's 500 vertices: rings of points around the trefoil knot, in the extended type.
#include "mesh/knot_vertices.h"

#include <cmath>

#include "base/extended.h"
#include "base/int16.h"
#include "scene/scene_tables.h"

namespace {

// 2 pi / 50 and 2 pi / 10, as doubles.
constexpr double CurveStep = 0.12566370614359174;
constexpr double RingStep = 0.6283185307179586;

}  // namespace

template <class E>
void BuildKnotVerticesIn() {
    // The per-ring values are doubles, each rounded as it is formed. The three
    // vertex expressions are evaluated left to right in the extended format and
    // truncated from the extended result: evaluated in double, vertex 5 would
    // come out (50, 25, 25) instead of (50, 24, 25).
    const E radius = E(TubeRadius);
    double t = 0.0;
    for (int ring = 0; ring < RingCount; ++ring) {
        const double X = 50.0 * std::cos(2.0 * t) + 25.0 * std::sin(t);
        const double Y = 50.0 * std::sin(2.0 * t) + 25.0 * std::cos(t);
        const double Z = 50.0 * std::cos(3.0 * t);
        const double dX = -100.0 * std::sin(2.0 * t) + 25.0 * std::cos(t);
        const double dY = 100.0 * std::cos(2.0 * t) - 25.0 * std::sin(t);
        const double dZ = -150.0 * std::sin(3.0 * t);
        const double Lxz = std::sqrt(dX * dX + dZ * dZ);
        const double L = std::sqrt((dX * dX + dY * dY) + dZ * dZ);

        const E eX = E(X);
        const E eY = E(Y);
        const E eZ = E(Z);
        const E edX = E(dX);
        const E edY = E(dY);
        const E edZ = E(dZ);
        const E eLxz = E(Lxz);
        const E eL = E(L);

        double u = 0.0;
        for (int point = 0; point < RingPoints; ++point) {
            const E cu = E(std::cos(u));
            const E su = E(std::sin(u));

            const E x = eX - ((cu * edZ - su * edX * edY / eL) * radius) / eLxz;
            const E y = eY - (su * radius * eLxz) / eL;
            const E z = ((cu * edX + su * edY * edZ / eL) * radius) / eLxz + eZ;

            Point3D& v = Shape[Vertices];
            v.x = TruncTo16(x);
            v.y = TruncTo16(y);
            v.z = TruncTo16(z);
            Vertices = Add16(Vertices, 1);
            u += RingStep;
        }
        t += CurveStep;
    }
}

void BuildKnotVertices() {
    BuildKnotVerticesIn<Extended>();
}

template void BuildKnotVerticesIn<SoftExtended>();
#if LDBL_MANT_DIG == 64
template void BuildKnotVerticesIn<long double>();
#endif
