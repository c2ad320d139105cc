// sixel_encoder.h - the 320x200 frame as a sixel image: every pixel of the
// frame as a block of whole screen pixels, in the frame's own colours.
//
//   SixelEncoder sixel;                                 // large: keep it static
//   SixelStart(sixel, 2, true);                         // 640x480; registers kept
//   per frame:
//     size_t n = EncodeSixel(sixel, HostScreen, palette, buffer);  // SixelLimit(2) bytes
//
// The image is 320 * scale x 240 * scale pixels, 4:3 as the window shows the
// frame, laid out as picture/index_scaler.h lays out the capture tool's
// pictures: column x shows frame column x / scale, and row y frame row
// SourceRow(y, 240 * scale), nearest neighbour, so each frame pixel
// is a block of whole pixels and every colour index keeps its colour. Each
// colour index is its own colour register (#i), set as the palette entry in
// percent (sixel colours are given so); every pixel is drawn, black ones too,
// so a new image covers the one before whole.
//
// Colour registers are defined in the first image after SixelStart, and then
// only those whose entry changed, when the terminal keeps its registers from
// one image to the next (registersKept); otherwise every image defines all the
// entries it uses.
//
// Each band of six rows is sent in passes from its first column: a colour's
// stretch of columns (split where it leaves a gap) goes in the first pass that
// has not yet gone past where it begins, so that the passes are few and the
// columns they skip too; sixels are run-length coded (! count) where that is
// shorter. Nothing is allocated; EncodeSixel writes at most
// SixelLimit(scale) bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/screen.h"
#include "picture/palette.h"

// 1280x960: larger images are more than a terminal draws 30 times a second.
inline constexpr int MaxSixelScale = 4;

// A colour's stretch of a band, frame columns from..to-1.
struct SixelSpan {
    int16_t from, to;
    uint8_t colour;
    bool sent;
};

// A band has at most this many stretches: one per column and row.
inline constexpr int MaxSixelSpans = 6 * ScreenWidth;

struct SixelEncoder {
    int scale;
    bool registersKept;
    bool defined[PaletteEntries];  // the register holds the colour below
    uint32_t colours[PaletteEntries];
    // Scratch of one band: which colours it has, in the order met, the first
    // and last frame column of each, and its six bits per frame column (all
    // zero between bands).
    int used[PaletteEntries];
    bool present[PaletteEntries];
    int16_t first[PaletteEntries], last[PaletteEntries];
    uint8_t bits[PaletteEntries][ScreenWidth];
    SixelSpan spans[MaxSixelSpans];
    int selected;  // the colour register selected, -1 at the image's start
};

// scale 1..MaxSixelScale.
void SixelStart(SixelEncoder& encoder, int scale, bool registersKept);

// The terminal's registers are no longer known: the next image defines them all.
void SixelForgetRegisters(SixelEncoder& encoder);

// ScaledPictureSize(scale, true) of picture/index_scaler.h, as the capture
// tool writes the frame.
inline constexpr int SixelWidth(int scale) {
    return ScreenWidth * scale;
}
inline constexpr int SixelHeight(int scale) {
    return ScreenHeight * 6 / 5 * scale;
}

// The most bytes an image can take. A band has at most 6 x 320 stretches (a
// column of a colour begins at most one), each with a skip before it (up to 6
// bytes), its register (up to 19) and a '$' after; and at most 3 x 6 x 320
// runs (one per column of a colour, and one per gap inside a stretch, which
// begins after one), each up to 6 bytes. Then the introducer and the raster
// attributes.
constexpr size_t SixelLimit(int scale) {
    const size_t bands = static_cast<size_t>((SixelHeight(scale) + 5) / 6);
    const size_t columns = 6 * ScreenWidth;
    return bands * (columns * (6 + 19 + 1) + 3 * columns * 6) + 64;
}

inline constexpr size_t SixelMaxBytes = SixelLimit(MaxSixelScale);

// The 8-bit channel as the percentage a sixel colour gives, to the nearest.
inline constexpr int SixelPercent(uint8_t channel) {
    return (channel * 100 + 127) / 255;
}

size_t EncodeSixel(SixelEncoder& encoder, const uint8_t* frame, const PicturePalette& palette,
                   char* out);
