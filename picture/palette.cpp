// Palette entries widened to 32-bit colours, and frames turned into pixels.
#include "picture/palette.h"

#include "base/screen.h"

namespace {

// Applied when an entry is stored, so a later change of palette.order leaves stored colours in the
// old layout until they are set again.
uint32_t InOrder(PixelOrder order, uint32_t colour) {
    return order == PixelOrder::RgbaBytes ? RgbaBytesWord(colour) : colour;
}

}  // namespace

void PaletteClear(PicturePalette& palette) {
    for (uint32_t& colour : palette.colours) {
        // Not zero: black keeps alpha FF in either order.
        colour = InOrder(palette.order, PaletteColour(0, 0, 0));
    }
}

void PaletteSetEntry(PicturePalette& palette, uint8_t index, uint8_t red, uint8_t green,
                     uint8_t blue) {
    palette.colours[index] = InOrder(palette.order, PaletteColour(red, green, blue));
}

void PaletteSetAll(PicturePalette& palette, const uint8_t* palette6) {
    for (int i = 0; i < PaletteEntries; ++i) {
        PaletteSetEntry(palette, static_cast<uint8_t>(i), palette6[3 * i], palette6[3 * i + 1],
                        palette6[3 * i + 2]);
    }
}

void FrameToPixels(const uint8_t* frame, const PicturePalette& palette, uint32_t* pixels,
                   int pitch) {
    for (int y = 0; y < ScreenHeight; ++y) {
        const uint8_t* source = frame + y * ScreenWidth;
        // Pixels past the first 320 of a row are left untouched when pitch is larger.
        uint32_t* row = pixels + y * pitch;
        for (int x = 0; x < ScreenWidth; ++x) {
            // A byte index cannot pass the 256 entries, so no range check is needed.
            row[x] = palette.colours[source[x]];
        }
    }
}

void WidenPalette(const uint8_t* palette6, uint8_t* palette8) {
    for (int i = 0; i < PaletteBytes; ++i) {
        // Without the mask, bits 6 and 7 would leak in: 64 would give 4, not 0. In range, 62 gives
        // 248 | 3 = 251.
        palette8[i] = Widen6To8(palette6[i] & 63);
    }
}
