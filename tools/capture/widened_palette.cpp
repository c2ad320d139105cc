/*
 * Fills palette8 from palette6 byte for byte, keeping the component order.
 */
#include "tools/capture/widened_palette.h"

#include "display/palette_widen.h"

void WidenPalette(const uint8_t* palette6, uint8_t* palette8) {
    for (int i = 0; i < PaletteBytes; ++i) {
        palette8[i] = Widen6To8(palette6[i]);
    }
}
