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
// The same tables and angles as RotateShapeIn<Extended>, computed in double
// precision wherever that is exact (see RotatesExactlyInDouble), which is all
// but about one frame in a thousand; those frames run RotateShapeIn<Extended>.
// The double-precision path works on the model held as doubles, x, y and z in
// arrays of their own, made from Shape the first time and again only when
// Shape or Vertices differ from what it was made from; with AVX-512 (or AVX2)
// eight (or four) vertices at a time.
void RotateShape();

// RotatePoint and RotateShape written out with the products and sums formed in
// E: SoftExtended, or long double where that is the x87 format (LDBL_MANT_DIG ==
// 64). RotatePoint uses Extended; the two types must agree bit for bit.
template <class E>
void RotatePointIn(int16_t a, int16_t b, int16_t cx, int16_t cy, float s, float c, int16_t& first,
                   int16_t& second);
template <class E>
void RotateShapeIn();

// One angle step: the double-precision sum, rounded to single when stored.
float AdvanceAngle(float angle, double step);

// True when, for every pair of 16-bit integers a and b, a c - b s and b c + a s
// are exact in double precision, so that their truncation is RotatePoint's
// (whose extended arithmetic is exact then too) without an extended type and
// without switching the x87 rounding mode for every conversion. Each product of
// a 16-bit integer (at most 2^15 in magnitude) and a float (a 24-bit integer
// times 2^e) is an integer below 2^39 times 2^e; the sum of two, with exponents
// e1 <= e2, is an integer multiple of 2^e1 below 2^(40 + e2 - e1), exact in the
// 53-bit significand while e2 - e1 <= 13. A zero term leaves one exact product.
// Both must also be finite and at most 1 in magnitude, so the results stay
// within 32-bit range; sines and cosines are.
bool RotatesExactlyInDouble(float s, float c);

// RotatePoint about (0, 0) in double precision; equal to RotatePoint(a, b, 0,
// 0, s, c, ...) whenever RotatesExactlyInDouble(s, c).
void RotatePointInDouble(int16_t a, int16_t b, float s, float c, int16_t& first, int16_t& second);
