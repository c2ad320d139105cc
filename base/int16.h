// int16.h - 16-bit integer arithmetic, written out.
//
// The per-frame path computes in signed 16-bit integers: sums and products
// keep their low 16 bits, divisions truncate toward zero and right shifts of
// signed values are arithmetic. C++ would promote int16_t operands to int and
// leave the narrowing implicit; these helpers make every wrap explicit and keep
// the code free of undefined behaviour (C++20 defines conversion to a narrower
// integer as modular, and shifts of negative values).
//
//   int16_t p = Mul16(a, b);   // low 16 bits of a * b
//   int16_t q = Div16(n, d);   // n / d truncated toward zero, low 16 bits
#pragma once

#include <cstdint>

// Keeps the low 16 bits of v, as a signed value.
constexpr int16_t Wrap16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

constexpr int16_t Add16(int16_t a, int16_t b) {
    return Wrap16(int32_t{a} + int32_t{b});
}
constexpr int16_t Sub16(int16_t a, int16_t b) {
    return Wrap16(int32_t{a} - int32_t{b});
}
constexpr int16_t Mul16(int16_t a, int16_t b) {
    return Wrap16(int32_t{a} * int32_t{b});
}

// Signed division truncating toward zero. -32768 / -1 wraps to -32768, as a
// 16-bit divide's quotient would keep its low bits. The divisor must not be 0.
constexpr int16_t Div16(int16_t n, int16_t d) {
    return Wrap16(int32_t{n} / int32_t{d});
}

// Left shift keeping the low 16 bits; arithmetic right shift (toward minus
// infinity).
constexpr int16_t Shl16(int16_t a, int n) {
    return Wrap16(int32_t{a} * (int32_t{1} << n));
}
constexpr int16_t Sar16(int16_t a, int n) {
    return static_cast<int16_t>(int32_t{a} >> n);
}
