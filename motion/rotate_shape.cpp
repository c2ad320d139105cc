#include "motion/rotate_shape.h"

#include <cmath>

#include "driver/extended.h"
#include "driver/int16.h"
#include "driver/scene_tables.h"

template <class E>
void RotatePointIn(int16_t a, int16_t b, int16_t cx, int16_t cy, float s, float c, int16_t& first,
                   int16_t& second) {
    const E da = E(Sub16(a, cx));
    const E db = E(Sub16(b, cy));
    const E es = E(static_cast<double>(s));
    const E ec = E(static_cast<double>(c));
    // A 16-bit integer times a 24-bit significand is exact in 64 bits; only the
    // sums round.
    first = TruncTo16(da * ec - db * es + E(cx));
    second = TruncTo16(db * ec + da * es + E(cy));
}

void RotatePoint(int16_t a, int16_t b, int16_t cx, int16_t cy, float s, float c, int16_t& first,
                 int16_t& second) {
    RotatePointIn<Extended>(a, b, cx, cy, s, c, first, second);
}

float AdvanceAngle(float angle, double step) {
    return static_cast<float>(static_cast<double>(angle) + step);
}

template <class E>
void RotateShapeIn() {
    const float sX = static_cast<float>(std::sin(static_cast<double>(XAngle)));
    const float cX = static_cast<float>(std::cos(static_cast<double>(XAngle)));
    const float sY = static_cast<float>(std::sin(static_cast<double>(YAngle)));
    const float cY = static_cast<float>(std::cos(static_cast<double>(YAngle)));
    for (VertexCount = 0; VertexCount < Vertices; ++VertexCount) {
        const Point3D& model = Shape[VertexCount];
        Point3D& rotated = RotatedShape[VertexCount];
        // About x (y and z), then about y (x and the intermediate z, as stored).
        RotatePointIn<E>(model.y, model.z, 0, 0, sX, cX, rotated.y, rotated.z);
        RotatePointIn<E>(model.x, rotated.z, 0, 0, sY, cY, rotated.x, rotated.z);
    }
    XAngle = AdvanceAngle(XAngle, XAngleStep);
    YAngle = AdvanceAngle(YAngle, YAngleStep);
}

void RotateShape() {
    RotateShapeIn<Extended>();
}

template void RotatePointIn<SoftExtended>(int16_t, int16_t, int16_t, int16_t, float, float,
                                          int16_t&, int16_t&);
template void RotateShapeIn<SoftExtended>();
#if LDBL_MANT_DIG == 64
template void RotatePointIn<long double>(int16_t, int16_t, int16_t, int16_t, float, float, int16_t&,
                                         int16_t&);
template void RotateShapeIn<long double>();
#endif
