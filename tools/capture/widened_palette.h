// widened_palette.h - the palette as the picture formats store it.
//
//   uint8_t rgb[768];
//   WidenPalette(HeadlessPalette(), rgb);   // 256 x (red, green, blue), 0..255
//
// Each 6-bit intensity goes through Widen6To8, the rule every host uses.
#pragma once

#include <cstdint>

inline constexpr int PaletteEntries = 256;
inline constexpr int PaletteBytes = PaletteEntries * 3;

void WidenPalette(const uint8_t* palette6, uint8_t* palette8);
