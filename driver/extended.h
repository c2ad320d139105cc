// extended.h - the floating-point format with a 64-bit significand.
//
// The mesh builder and the rotation evaluate their expressions in this format
// and truncate the extended result, never a double rounding of it. Where long
// double is the x87 80-bit type (x86 with GCC or Clang) it is used directly;
// everywhere else, or when TREFOIL_SOFT_EXTENDED is defined, a software type
// with the same significand and rounding (round to nearest, ties to even) gives
// bit-identical results.
//
//   Extended x = ExtendedFromDouble(d) * ExtendedFromInt(25);
//   int16_t v = TruncExtendedTo16(x);   // toward zero, low 16 bits
#pragma once

#include <cfloat>
#include <cstdint>

#include "driver/int16.h"

#if defined(TREFOIL_SOFT_EXTENDED) || LDBL_MANT_DIG != 64
#include "driver/soft_extended.h"
using Extended = SoftExtended;
inline constexpr bool ExtendedIsSoftware = true;

inline Extended ExtendedFromDouble(double v) {
    return SoftExtended::FromDouble(v);
}
inline Extended ExtendedFromInt(int32_t v) {
    return SoftExtended::FromInt(v);
}
// Truncation toward zero; the value must lie well within the 64-bit range.
inline int64_t TruncExtended(Extended v) {
    return v.TruncToInt();
}
#else
using Extended = long double;
inline constexpr bool ExtendedIsSoftware = false;

inline Extended ExtendedFromDouble(double v) {
    return static_cast<long double>(v);
}
inline Extended ExtendedFromInt(int32_t v) {
    return static_cast<long double>(v);
}
inline int64_t TruncExtended(Extended v) {
    return static_cast<int64_t>(v);
}
#endif

inline int16_t TruncExtendedTo16(Extended v) {
    return Wrap16(static_cast<int32_t>(TruncExtended(v) & 0xFFFF));
}
