// rotate_shape.h - the per-frame rotation of the tube.
//
// Every frame RotateShape turns each model vertex about the x axis by XAngle
// and then about the y axis by YAngle into RotatedShape, and then advances the
// angles by 0.05 and 0.04 radians. Angles, sines and cosines are single
// precision; products and sums are formed in the extended format and truncated
// toward zero to 16 bits.
#pragma once

#include <cstdint>

inline constexpr double XAngleStep = 0.05;
inline constexpr double YAngleStep = 0.04;

// Rotates (a, b) about (cx, cy) by the angle whose sine and cosine are s and c:
//   first  = (a - cx) c - (b - cy) s + cx
//   second = (b - cy) c + (a - cx) s + cy
// each truncated toward zero, low 16 bits; first is stored before second is formed.
void RotatePoint(int16_t a, int16_t b, int16_t cx, int16_t cy, float s, float c, int16_t& first,
                 int16_t& second);

// Rotates all Vertices of Shape into RotatedShape, then advances both angles.
void RotateShape();

// RotatePoint and RotateShape with the products and sums formed in E:
// SoftExtended, or long double where that is the x87 format (LDBL_MANT_DIG ==
// 64). The plain functions use Extended; the two types must agree bit for bit.
template <class E>
void RotatePointIn(int16_t a, int16_t b, int16_t cx, int16_t cy, float s, float c, int16_t& first,
                   int16_t& second);
template <class E>
void RotateShapeIn();

// One angle step: the double-precision sum, rounded to single when stored.
float AdvanceAngle(float angle, double step);
