// soft_extended.h - the x87 extended format (64-bit significand) in software.
//
// SoftExtended is a sign, a 64-bit significand with an explicit leading bit and
// a binary exponent, like the 80-bit x87 type. + - * / round their exact result
// to nearest, ties to even, at 64 significand bits, so for the values below they
// give the same bits as long double on x86 with GCC or Clang. base/extended.h
// uses it where long double is not that format (WebAssembly, ARM, MSVC) and
// whenever TREFOIL_SOFT_EXTENDED is defined.
//
//   SoftExtended a = SoftExtended::FromDouble(0.1);
//   SoftExtended b = a * SoftExtended::FromInt(25) - SoftExtended::FromInt(2);
//   int64_t i = b.TruncToInt();   // toward zero: 0
//   SoftExtended c(2.5);          // explicit conversions, as for long double,
//   int64_t j = int64_t(c);       // so code can be written over either type
//
// Supported, bit for bit: finite operands and results whose magnitude lies in
// the x87 normal range [2^-16382, 2^16384) or is zero, including signed zeros
// (x - x is +0; -0 + -0 is -0; a zero product or quotient takes the xor of the
// signs), every double (subnormal doubles are normal here), every int64_t, and
// truncation toward zero of values below 2^63 in magnitude.
// Not modelled: infinities and NaNs (FromDouble must get a finite value),
// division by zero (the divisor must not be zero), and the edges of the
// exponent range: a result beyond it keeps its exponent instead of overflowing
// to infinity or turning subnormal. TruncToInt of a value of 2^63 or more in
// magnitude gives INT64_MIN, as the x87 integer-indefinite result would.
//
// Where unsigned __int128 exists it serves for the 64 x 64 -> 128 multiply and
// the 128 / 64 divide; elsewhere, or when TREFOIL_SOFT_EXTENDED_NO_INT128 is
// defined, the portable versions over 64-bit pieces do.
#pragma once

#include <bit>
#include <cassert>
#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "base/bit_cast.h"

#if LDBL_MANT_DIG == 64
#include <cmath>
#endif

#if defined(__SIZEOF_INT128__) && !defined(TREFOIL_SOFT_EXTENDED_NO_INT128)
#define TREFOIL_SOFT_EXTENDED_INT128 1
#endif

namespace soft_extended_detail {

// A 128-bit unsigned value as two 64-bit halves.
struct U128 {
    uint64_t hi, lo;
};

// The full product a * b, from 32-bit pieces.
inline U128 MulPortable(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Middle column: the high half of p00 plus the low halves of the cross
    // products; at most 3 * (2^32 - 1), no overflow.
    const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xFFFFFFFFu)};
}

// (hi:lo) / d and its remainder, one quotient bit at a time. Needs hi < d, so
// the quotient fits in 64 bits.
inline uint64_t DivPortable(U128 n, uint64_t d, uint64_t& remainder) {
    uint64_t r = n.hi, lo = n.lo, q = 0;
    for (int i = 0; i < 64; ++i) {
        // r < d before the shift, so r:bit < 2d and one subtraction suffices; a
        // bit carried out of r means r:bit >= 2^64 > d, and the wrapped
        // difference is still right.
        const bool carry = (r >> 63) != 0;
        r = (r << 1) | (lo >> 63);
        lo <<= 1;
        q <<= 1;
        if (carry || r >= d) {
            r -= d;
            q |= 1;
        }
    }
    remainder = r;
    return q;
}

inline U128 Mul(uint64_t a, uint64_t b) {
#ifdef TREFOIL_SOFT_EXTENDED_INT128
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
#else
    return MulPortable(a, b);
#endif
}

inline uint64_t Div(U128 n, uint64_t d, uint64_t& remainder) {
#ifdef TREFOIL_SOFT_EXTENDED_INT128
    const unsigned __int128 v = (static_cast<unsigned __int128>(n.hi) << 64) | n.lo;
    remainder = static_cast<uint64_t>(v % d);
    return static_cast<uint64_t>(v / d);
#else
    return DivPortable(n, d, remainder);
#endif
}

// v >> n for any n, the bits shifted out ORed into bit 0 (so an inexact value
// stays distinguishable from an exact one, and never lands on a tie).
inline U128 ShiftRightSticky(U128 v, uint32_t n) {
    if (n == 0) {
        return v;
    }
    if (n < 64) {
        const uint64_t lost = v.lo << (64 - n);
        return {v.hi >> n, (v.lo >> n) | (v.hi << (64 - n)) | (lost != 0)};
    }
    if (n < 128) {
        const uint64_t lost = (n == 64 ? 0 : v.hi << (128 - n)) | v.lo;
        return {0, (n == 64 ? v.hi : v.hi >> (n - 64)) | (lost != 0)};
    }
    return {0, (v.hi | v.lo) != 0};
}

inline U128 ShiftLeft(U128 v, uint32_t n) {
    if (n == 0) {
        return v;
    }
    if (n < 64) {
        return {(v.hi << n) | (v.lo >> (64 - n)), v.lo << n};
    }
    return {v.lo << (n - 64), 0};
}

inline uint32_t CountLeadingZeros(U128 v) {
    return static_cast<uint32_t>(v.hi != 0 ? std::countl_zero(v.hi) : 64 + std::countl_zero(v.lo));
}

}  // namespace soft_extended_detail

struct SoftExtended {
    // The value is (-1)^negative * significand * 2^(exponent - 63). A nonzero
    // value has bit 63 of significand set; a zero has significand 0 and
    // exponent 0, and keeps its sign.
    uint64_t significand;
    int32_t exponent;
    bool negative;

    SoftExtended() = default;
    explicit SoftExtended(double v) : SoftExtended(FromDouble(v)) {}
    explicit SoftExtended(int32_t v) : SoftExtended(FromInt(v)) {}
    explicit SoftExtended(int64_t v) : SoftExtended(FromInt(v)) {}
    explicit operator int64_t() const { return TruncToInt(); }

    static SoftExtended FromParts(bool negative, int32_t exponent, uint64_t significand) {
        SoftExtended r;
        r.significand = significand;
        r.exponent = significand != 0 ? exponent : 0;
        r.negative = negative;
        return r;
    }

    static SoftExtended Zero(bool negative) { return FromParts(negative, 0, 0); }

    // Exact for every finite double.
    static SoftExtended FromDouble(double v) {
        const uint64_t bits = BitCast<uint64_t>(v);
        const bool negative = (bits >> 63) != 0;
        const int32_t biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
        const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
        assert(biased != 0x7FF && "SoftExtended holds no infinity or NaN");
        if (biased == 0) {
            if (fraction == 0) {
                return Zero(negative);
            }
            // Subnormal: fraction * 2^-1074, normalised.
            const int shift = std::countl_zero(fraction);
            return FromParts(negative, -1011 - shift, fraction << shift);
        }
        return FromParts(negative, biased - 1023, (fraction | (uint64_t{1} << 52)) << 11);
    }

    // Exact for every int64_t; 0 gives +0.
    static SoftExtended FromInt(int64_t v) {
        if (v == 0) {
            return Zero(false);
        }
        const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        const int shift = std::countl_zero(magnitude);
        return FromParts(v < 0, 63 - shift, magnitude << shift);
    }

    // Truncation toward zero. |value| must be below 2^63; otherwise INT64_MIN.
    int64_t TruncToInt() const {
        if (significand == 0 || exponent < 0) {
            return 0;
        }
        if (exponent > 62) {
            return INT64_MIN;
        }
        const uint64_t magnitude = significand >> (63 - exponent);
        return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    }

#if LDBL_MANT_DIG == 64
    // Exchange with the native x87 type, for comparing the two; finite values
    // in the normal range only.
    static SoftExtended FromLongDouble(long double v) {
        if (v == 0) {
            return Zero(std::signbit(v));
        }
        int e = 0;
        const long double m = std::frexp(std::fabs(v), &e);  // [0.5, 1) * 2^e
        return FromParts(std::signbit(v), e - 1, static_cast<uint64_t>(std::ldexp(m, 64)));
    }

    long double ToLongDouble() const {
        const long double magnitude =
            significand == 0 ? 0.0L
                             : std::ldexp(static_cast<long double>(significand), exponent - 63);
        return negative ? -magnitude : magnitude;
    }
#endif

    SoftExtended operator-() const {
        return FromParts(!negative, exponent, significand);
    }

    friend SoftExtended operator+(SoftExtended a, SoftExtended b) {
        return Add(a, b);
    }
    friend SoftExtended operator-(SoftExtended a, SoftExtended b) {
        return Add(a, -b);
    }
    friend SoftExtended operator*(SoftExtended a, SoftExtended b) {
        return Multiply(a, b);
    }
    friend SoftExtended operator/(SoftExtended a, SoftExtended b) {
        return Divide(a, b);
    }

  private:
    using U128 = soft_extended_detail::U128;

    // Rounds (hi:lo) * 2^(exponent - 63), hi having bit 63 set, to 64 bits:
    // lo is the fraction below the last kept bit, 2^63 being one half.
    static SoftExtended Round(bool negative, int32_t exponent, U128 v) {
        const uint64_t half = uint64_t{1} << 63;
        uint64_t kept = v.hi;
        if (v.lo > half || (v.lo == half && (kept & 1) != 0)) {
            ++kept;
            if (kept == 0) {  // carried out of the top bit: 2^64 = 2^63 * 2
                kept = half;
                ++exponent;
            }
        }
        return FromParts(negative, exponent, kept);
    }

    static SoftExtended Add(SoftExtended a, SoftExtended b) {
        if (b.significand == 0) {
            // x + 0 is x, except that +0 + -0 is +0 under round to nearest.
            return a.significand != 0 ? a : Zero(a.negative && b.negative);
        }
        if (a.significand == 0) {
            return b;
        }
        if (a.exponent < b.exponent ||
            (a.exponent == b.exponent && a.significand < b.significand)) {
            const SoftExtended t = a;
            a = b;
            b = t;
        }
        // |a| >= |b|. On a's scale, a is the 128-bit number a.significand:0 and
        // b is shifted right by the difference in exponents: 64 bits beyond a's
        // last bit hold every bit of b that can matter, and anything shifted
        // further only sets the sticky bit.
        const uint32_t gap = static_cast<uint32_t>(static_cast<int64_t>(a.exponent) - b.exponent);
        const U128 y = soft_extended_detail::ShiftRightSticky({b.significand, 0}, gap);
        int32_t exponent = a.exponent;
        U128 r;
        if (a.negative == b.negative) {
            r = {a.significand + y.hi, y.lo};
            if (r.hi < a.significand) {
                // The sum reached 2^128: shift the carry in from above.
                r = soft_extended_detail::ShiftRightSticky(r, 1);
                r.hi |= uint64_t{1} << 63;
                ++exponent;
            }
        } else {
            r = {a.significand - y.hi - (y.lo != 0), 0 - y.lo};
            if (r.hi == 0 && r.lo == 0) {
                return Zero(false);  // exact cancellation gives +0
            }
            const uint32_t shift = soft_extended_detail::CountLeadingZeros(r);
            r = soft_extended_detail::ShiftLeft(r, shift);
            exponent -= static_cast<int32_t>(shift);
        }
        return Round(a.negative, exponent, r);
    }

    static SoftExtended Multiply(SoftExtended a, SoftExtended b) {
        const bool negative = a.negative != b.negative;
        if (a.significand == 0 || b.significand == 0) {
            return Zero(negative);
        }
        // The product of two significands lies in [2^126, 2^128).
        U128 p = soft_extended_detail::Mul(a.significand, b.significand);
        int32_t exponent = a.exponent + b.exponent + 1;
        if ((p.hi >> 63) == 0) {
            p = soft_extended_detail::ShiftLeft(p, 1);
            --exponent;
        }
        return Round(negative, exponent, p);
    }

    static SoftExtended Divide(SoftExtended a, SoftExtended b) {
        assert(b.significand != 0 && "SoftExtended division by zero");
        const bool negative = a.negative != b.negative;
        if (a.significand == 0) {
            return Zero(negative);
        }
        // Scale the dividend so the quotient lies in [2^63, 2^64): by 2^63 when
        // a's significand is at least b's, else by 2^64.
        const bool atLeast = a.significand >= b.significand;
        const U128 n =
            atLeast ? U128{a.significand >> 1, a.significand << 63} : U128{a.significand, 0};
        const int32_t exponent = a.exponent - b.exponent - (atLeast ? 0 : 1);
        uint64_t remainder = 0;
        const uint64_t q = soft_extended_detail::Div(n, b.significand, remainder);
        // The remainder against half the divisor, as a fraction for Round:
        // 0 exact, below or above one half, or exactly one half. (The last
        // cannot happen: the quotient would have 65 significant bits, more than
        // a 64-bit dividend over a 64-bit divisor can give.)
        const uint64_t half = uint64_t{1} << 63;
        uint64_t fraction = 0;
        if (remainder != 0) {
            const uint64_t rest = b.significand - remainder;
            fraction = remainder < rest ? 1 : remainder == rest ? half : half + 1;
        }
        return Round(negative, exponent, {q, fraction});
    }
};

static_assert(std::is_trivially_copyable_v<SoftExtended>);
