#include "mesh/knot_vertices.h"

#include <cmath>

#include "driver/extended.h"
#include "driver/scene_tables.h"

namespace {

// 2 pi / 50 and 2 pi / 10, as doubles.
constexpr double CurveStep = 0.12566370614359174;
constexpr double RingStep = 0.6283185307179586;

}  // namespace

void BuildKnotVertices() {
    // The per-ring values are doubles, each rounded as it is formed. The three
    // vertex expressions are evaluated left to right in the extended format and
    // truncated from the extended result: evaluated in double, vertex 5 would
    // come out (50, 25, 25) instead of (50, 24, 25).
    const Extended radius = ExtendedFromInt(TubeRadius);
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

        const Extended eX = ExtendedFromDouble(X);
        const Extended eY = ExtendedFromDouble(Y);
        const Extended eZ = ExtendedFromDouble(Z);
        const Extended edX = ExtendedFromDouble(dX);
        const Extended edY = ExtendedFromDouble(dY);
        const Extended edZ = ExtendedFromDouble(dZ);
        const Extended eLxz = ExtendedFromDouble(Lxz);
        const Extended eL = ExtendedFromDouble(L);

        double u = 0.0;
        for (int point = 0; point < RingPoints; ++point) {
            const Extended cu = ExtendedFromDouble(std::cos(u));
            const Extended su = ExtendedFromDouble(std::sin(u));

            const Extended x = eX - ((cu * edZ - su * edX * edY / eL) * radius) / eLxz;
            const Extended y = eY - (su * radius * eLxz) / eL;
            const Extended z = ((cu * edX + su * edY * edZ / eL) * radius) / eLxz + eZ;

            Point3D& v = Shape[Vertices];
            v.x = TruncExtendedTo16(x);
            v.y = TruncExtendedTo16(y);
            v.z = TruncExtendedTo16(z);
            Vertices = Add16(Vertices, 1);
            u += RingStep;
        }
        t += CurveStep;
    }
}
