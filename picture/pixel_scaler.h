// pixel_scaler.h - the 320x200 frame as the final picture of any size, in
// 32-bit pixels, on the CPU.
//
//   static PictureScaler scaler;                          // large: static storage
//   if (ScalerResize(scaler, outputWidth, outputHeight))  // cheap when unchanged
//       ScalerClearBoxing(scaler, pixels, pitch);         // black bars, once
//   PictureRect changed = ScalePicture(scaler, HostScreen, palette, pixels, pitch);
//   ... send `changed` to the screen ...
//   ScalerRedrawAll(scaler);   // when the output no longer holds the last picture
//
// The picture is the one picture_geometry.h describes, drawn the way a GPU
// draws it there in two steps: the frame blown up by the integer factors with
// nearest sampling, then that texture sampled linearly at the centre of each
// output pixel (texel centres at half-integers, clamped at the texture's
// edges). Since the blow-up repeats each source pixel over whole texels, an
// output pixel is either one source pixel's colour or a blend of two
// neighbours, at most one output pixel at each edge between source pixels. So
// neither step is carried out: for each output column and each output row a
// table holds the source index and the weight of the next source pixel, in
// 256ths (0: no blend), made again only when the output's size changes.
//
// Blends round to nearest per 8-bit channel, columns first, then rows:
//   mix(a, b, w) = (a * (256 - w) + b * w + 128) >> 8
//
// The output is expected to keep what was drawn into it: ScalePicture draws
// only the output pixels that depend on source pixels that changed since the
// last call (or on a palette entry that did), and returns the rectangle it
// drew. The first call after new tables or ScalerRedrawAll draws the whole
// picture. Within a call each source row is converted and widened once over
// the columns needed; output rows that show the same source row are copies of
// it, and a blended row mixes the two widened rows it lies between.
//
// Pixels are 0xAARRGGBB (palette.h), pitch in pixels. Nothing is allocated: the
// tables, the last frame and two row buffers are part of the struct. The
// picture is at most MaxPictureSide on each side; a larger output gets it
// centred in black.
#pragma once

#include <cstdint>

#include "base/screen.h"
#include "picture/palette.h"
#include "picture/picture_geometry.h"

inline constexpr int MaxPictureSide = 16384;
// Runs of columns of one source pixel up to this long are written whole.
inline constexpr int ShortRun = 8;

// One axis: for output pixel i of the picture, source pixel source[i] blended
// with source[i] + 1 by weight[i] / 256.
struct ScalerAxis {
    uint16_t source[MaxPictureSide];
    uint8_t weight[MaxPictureSide];
};

struct PictureRect {
    int x, y, width, height;  // in output pixels; width or height 0: nothing
};

struct PictureScaler {
    bool made;                      // the tables are there, for the size below
    int outputWidth, outputHeight;  // what they were made for
    PictureGeometry geometry;       // the picture within the output
    ScalerAxis columns, rows;

    // Columns by source pixel: the unblended columns of source pixel x are
    // runStart[x] onwards, runLength[x] of them; every column that reads
    // source pixels x onwards (only) is at firstColumn[x] or later.
    uint16_t runStart[ScreenWidth];
    uint16_t runLength[ScreenWidth];
    int longestRun;
    uint16_t firstColumn[ScreenWidth + 1];
    uint16_t blendedColumn[MaxPictureSide];  // the columns whose weight is not 0, in order
    uint16_t firstBlended[ScreenWidth + 1];  // index of the first of them from source pixel x on
    int blendedColumns;

    // What the output shows, to find what changed.
    bool drawn;
    uint8_t lastFrame[ScreenBytes];
    PicturePalette lastPalette;
    int16_t changedFrom[ScreenHeight], changedTo[ScreenHeight];  // per source row; from >= to: none

    uint32_t widened[2][MaxPictureSide + ShortRun];  // source rows widened, picture columns
    int widenedRow[2];                               // which source row each holds
};

// Fits the picture into an output of that size and makes the tables, unless
// they were made for that size already. Returns true when it made them.
bool ScalerResize(PictureScaler& scaler, int outputWidth, int outputHeight);

// Makes the table of one axis: a picture of size pixels from source pixels
// blown up by factor (as FitPicture gives them). Used by ScalerResize.
void ScalerMakeAxis(ScalerAxis& axis, int size, int source, int factor);

// Black everywhere in the output outside the picture.
void ScalerClearBoxing(const PictureScaler& scaler, uint32_t* pixels, int pitch);

// The next ScalePicture draws the whole picture.
void ScalerRedrawAll(PictureScaler& scaler);

// Draws the frame through the palette into the picture's part of the output,
// where it differs from the last frame drawn. The rectangle drawn.
PictureRect ScalePicture(PictureScaler& scaler, const uint8_t* frame, const PicturePalette& palette,
                         uint32_t* pixels, int pitch);

// The blend of two 0xAARRGGBB pixels, weight of b in 256ths (0..256).
inline uint32_t MixPixels(uint32_t a, uint32_t b, uint32_t weight) {
    uint32_t keep = 256 - weight;
    uint32_t redBlue = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8;
    uint32_t alphaGreen =
        ((a >> 8) & 0xFF00FFu) * keep + ((b >> 8) & 0xFF00FFu) * weight + 0x800080u;
    return (redBlue & 0xFF00FFu) | (alphaGreen & 0xFF00FF00u);
}
