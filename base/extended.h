// extended.h - the floating-point format with a 64-bit significand.
//
// The mesh builder and the rotation evaluate their expressions in this format
// and truncate the extended result, never a double rounding of it. Where long
// double is the x87 80-bit type (x86 with GCC or Clang) it is used directly;
// everywhere else, or when TREFOIL_SOFT_EXTENDED is defined, the software type
// SoftExtended, with the same significand and rounding (round to nearest, ties
// to even), gives bit-identical results.
//
// Both types are written the same way, so a stage can be a template over them:
//
//   Extended x = Extended(d) * Extended(25);   // from double, from integer
//   int16_t v = TruncTo16(x);                  // toward zero, low 16 bits
#pragma once

#include <cfloat>
#include <cstdint>

#include "base/int16.h"
#include "base/soft_extended.h"

#if defined(TREFOIL_SOFT_EXTENDED) || LDBL_MANT_DIG != 64
using Extended = SoftExtended;
inline constexpr bool ExtendedIsSoftware = true;
#else
using Extended = long double;
inline constexpr bool ExtendedIsSoftware = false;
#endif

// Truncation toward zero, keeping the low 16 bits. The value must lie well
// within the 64-bit integer range.
template <class E>
int16_t TruncTo16(E v) {
    return Wrap16(static_cast<int32_t>(static_cast<int64_t>(v) & 0xFFFF));
}
