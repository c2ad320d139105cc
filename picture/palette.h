// palette.h - what a colour index looks like on a host: the palette's 6-bit
// intensities widened to 8 bits, and the frame turned into 32-bit pixels.
//
//   PicturePalette palette;
//   PaletteClear(palette);                           // all black, as a mode set leaves it
//   PaletteSetEntry(palette, 1, 62, 0, 0);           // 6-bit intensities
//   FrameToPixels(HostScreen, palette, pixels, 320); // 0xAARRGGBB, pitch in pixels
//
//   uint8_t rgb[PaletteBytes];
//   WidenPalette(palette6, rgb);   // 256 x (red, green, blue), 8-bit, for files
//
//   PicturePalette canvas{.order = PixelOrder::RgbaBytes};  // bytes R, G, B, A in memory
//
// Every host and every file writer widens with the one rule of Widen6To8, so
// a colour index looks the same in the window, in a terminal, in a browser and
// in a PNG or GIF. Replicating the top bits into the low ones maps 0 to 0 and
// 63 to 255 and spaces the steps evenly.
#pragma once

#include <bit>
#include <cstdint>

inline constexpr int PaletteEntries = 256;
inline constexpr int PaletteBytes = PaletteEntries * 3;

constexpr uint8_t Widen6To8(uint8_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The opaque 32-bit pixel 0xAARRGGBB of an entry given in 6-bit intensities.
constexpr uint32_t PaletteColour(uint8_t red, uint8_t green, uint8_t blue) {
    return 0xFF000000u | uint32_t{Widen6To8(red & 63)} << 16 |
           uint32_t{Widen6To8(green & 63)} << 8 | uint32_t{Widen6To8(blue & 63)};
}

// The colour 0xAARRGGBB as the 32-bit word whose bytes lie in memory in the
// order red, green, blue, alpha, whatever the machine's byte order: the pixel
// layout of a browser canvas's ImageData.
constexpr uint32_t RgbaBytesWord(uint32_t colour) {
    const uint32_t a = colour >> 24, r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF,
                   b = colour & 0xFF;
    if constexpr (std::endian::native == std::endian::little) {
        return a << 24 | b << 16 | g << 8 | r;
    } else {
        return r << 24 | g << 16 | b << 8 | a;
    }
}

// How a palette keeps its 32-bit colours: as the word 0xAARRGGBB (what SDL's
// surfaces and the scalers take), or as the word whose bytes lie in memory as
// red, green, blue, alpha (what a browser canvas takes).
enum class PixelOrder { Argb, RgbaBytes };

// The palette as a host shows it, widened once when an entry is set.
struct PicturePalette {
    uint32_t colours[PaletteEntries];
    PixelOrder order = PixelOrder::Argb;
};

// Every entry black; the order stays.
void PaletteClear(PicturePalette& palette);
// Entry index from 6-bit intensities, in the palette's order.
void PaletteSetEntry(PicturePalette& palette, uint8_t index, uint8_t red, uint8_t green,
                     uint8_t blue);
// Every entry from 256 x (red, green, blue) 6-bit intensities, in the
// palette's order.
void PaletteSetAll(PicturePalette& palette, const uint8_t* palette6);

// Converts the 320x200 colour indices of frame into 32-bit pixels, rows pitch
// pixels apart.
void FrameToPixels(const uint8_t* frame, const PicturePalette& palette, uint32_t* pixels,
                   int pitch);

// Widens a palette of 256 x (red, green, blue) 6-bit intensities to 8 bits.
void WidenPalette(const uint8_t* palette6, uint8_t* palette8);
