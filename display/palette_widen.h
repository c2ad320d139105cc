// palette_widen.h - how a 6-bit palette intensity becomes an 8-bit one.
//
// Every host and every file writer uses this one rule, so a colour index looks
// the same in the window, in a PNG and in a GIF. Replicating the top bits into
// the low ones maps 0 to 0 and 63 to 255 and spaces the steps evenly.
#pragma once

#include <cstdint>

constexpr uint8_t Widen6To8(uint8_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}
