// hud_font.h - the small bitmap font of the heads-up line: 5 x 7 pixels a
// glyph, in a cell of 6 x 9; digits, letters (capitals drawn as small ones),
// space and . , / : - + = % ( ).
#pragma once

#include <cstdint>

inline constexpr int GlyphWidth = 5;
inline constexpr int GlyphHeight = 7;
inline constexpr int GlyphCellWidth = 6;
inline constexpr int GlyphCellHeight = 9;

// Row r (0 at the top) of the glyph of c, bit 4 the leftmost pixel. A
// character without a glyph is drawn as a small box.
uint8_t GlyphRow(char c, int r);
