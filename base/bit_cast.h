// bit_cast.h - the bits of a value read as another type of the same size.
//
//   uint32_t bits = BitCast<uint32_t>(1.0f);   // 0x3F800000
//
// std::bit_cast where the standard library has it; elsewhere (the libc++ of
// Emscripten 3.1, which builds the web page) the compiler's builtin that it is
// made of.
#pragma once

#include <bit>

template <class To, class From>
constexpr To BitCast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "BitCast needs two types of the same size");
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(from);
#else
    return __builtin_bit_cast(To, from);
#endif
}
