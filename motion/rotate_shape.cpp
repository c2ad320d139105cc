#include "motion/rotate_shape.h"

#include <cmath>

#include "driver/bit_cast.h"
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

namespace {

// The sine and cosine of both angles, as RotateShapeIn forms them.
struct Turn {
    float s, c;
};
Turn TurnOf(float angle) {
    return {static_cast<float>(std::sin(static_cast<double>(angle))),
            static_cast<float>(std::cos(static_cast<double>(angle)))};
}

// f = m 2^e with an integer |m| < 2^24: e for a finite nonzero float.
int FloatExponent(float f) {
    const uint32_t bits = BitCast<uint32_t>(f);
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    return (biased == 0 ? 1 : biased) - 150;
}

bool Finite(float f) {
    return ((BitCast<uint32_t>(f) >> 23) & 0xFF) != 0xFF;
}

bool Zero(float f) {
    return (BitCast<uint32_t>(f) & 0x7FFFFFFF) == 0;
}

inline int16_t TruncDouble16(double v) {
    return Wrap16(static_cast<int32_t>(v));
}

inline void RotateInDouble(int16_t a, int16_t b, double s, double c, int16_t& first,
                           int16_t& second) {
    const double da = a;
    const double db = b;
    first = TruncDouble16(da * c - db * s);
    second = TruncDouble16(db * c + da * s);
}

}  // namespace

bool RotatesExactlyInDouble(float s, float c) {
    if (!Finite(s) || !Finite(c) || std::fabs(s) > 1.0f || std::fabs(c) > 1.0f) {
        return false;
    }
    if (Zero(s) || Zero(c)) {
        return true;
    }
    const int gap = FloatExponent(s) - FloatExponent(c);
    return gap >= -13 && gap <= 13;
}

void RotatePointInDouble(int16_t a, int16_t b, float s, float c, int16_t& first, int16_t& second) {
    RotateInDouble(a, b, static_cast<double>(s), static_cast<double>(c), first, second);
}

void RotateShape() {
    const Turn x = TurnOf(XAngle);
    const Turn y = TurnOf(YAngle);
    if (!RotatesExactlyInDouble(x.s, x.c) || !RotatesExactlyInDouble(y.s, y.c)) {
        RotateShapeIn<Extended>();
        return;
    }
    const double sX = x.s, cX = x.c, sY = y.s, cY = y.c;
    const int n = Vertices;
    for (int i = 0; i < n; ++i) {
        const Point3D model = Shape[i];
        Point3D rotated;
        int16_t z1;
        RotateInDouble(model.y, model.z, sX, cX, rotated.y, z1);
        RotateInDouble(model.x, z1, sY, cY, rotated.x, rotated.z);
        RotatedShape[i] = rotated;
    }
    VertexCount = n > 0 ? static_cast<int16_t>(n) : int16_t{0};
    XAngle = AdvanceAngle(XAngle, XAngleStep);
    YAngle = AdvanceAngle(YAngle, YAngleStep);
}

template void RotatePointIn<SoftExtended>(int16_t, int16_t, int16_t, int16_t, float, float,
                                          int16_t&, int16_t&);
template void RotateShapeIn<SoftExtended>();
#if LDBL_MANT_DIG == 64
template void RotatePointIn<long double>(int16_t, int16_t, int16_t, int16_t, float, float, int16_t&,
                                         int16_t&);
template void RotateShapeIn<long double>();
#endif
