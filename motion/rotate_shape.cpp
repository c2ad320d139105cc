#include "motion/rotate_shape.h"

#include <cmath>

#include "driver/extended.h"
#include "driver/int16.h"
#include "driver/scene_tables.h"

void RotatePoint(int16_t a, int16_t b, int16_t cx, int16_t cy, float s, float c, int16_t& first,
                 int16_t& second) {
    const Extended da = ExtendedFromInt(Sub16(a, cx));
    const Extended db = ExtendedFromInt(Sub16(b, cy));
    const Extended es = ExtendedFromDouble(s);
    const Extended ec = ExtendedFromDouble(c);
    // A 16-bit integer times a 24-bit significand is exact in 64 bits; only the
    // sums round.
    first = TruncExtendedTo16(da * ec - db * es + ExtendedFromInt(cx));
    second = TruncExtendedTo16(db * ec + da * es + ExtendedFromInt(cy));
}

float AdvanceAngle(float angle, double step) {
    return static_cast<float>(static_cast<double>(angle) + step);
}

void RotateShape() {
    const float sX = static_cast<float>(std::sin(static_cast<double>(XAngle)));
    const float cX = static_cast<float>(std::cos(static_cast<double>(XAngle)));
    const float sY = static_cast<float>(std::sin(static_cast<double>(YAngle)));
    const float cY = static_cast<float>(std::cos(static_cast<double>(YAngle)));
    for (VertexCount = 0; VertexCount < Vertices; ++VertexCount) {
        const Point3D& model = Shape[VertexCount];
        Point3D& rotated = RotatedShape[VertexCount];
        // About x (y and z), then about y (x and the intermediate z, as stored).
        RotatePoint(model.y, model.z, 0, 0, sX, cX, rotated.y, rotated.z);
        RotatePoint(model.x, rotated.z, 0, 0, sY, cY, rotated.x, rotated.z);
    }
    XAngle = AdvanceAngle(XAngle, XAngleStep);
    YAngle = AdvanceAngle(YAngle, YAngleStep);
}
