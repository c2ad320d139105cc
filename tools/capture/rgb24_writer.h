// rgb24_writer.h - a frame as 24-bit RGB pixels, the raw video that ffmpeg and
// other video tools read.
//
//   uint8_t rgb[PaletteBytes];
//   WidenPalette(HeadlessPalette(), rgb);
//   WriteRgb24Frame(&sink, HostScreen, rgb, scale, aspect);   // false once the sink failed
//
// The picture is ScaledPictureSize(scale, aspect), laid out as index_scaler.h
// says; each pixel is three bytes, red, green, blue (0..255), taken from the
// widened palette; rows run top to bottom with nothing between them and no
// header, so frames written one after another make a rawvideo stream of pixel
// format rgb24.
#pragma once

#include <cstdint>

#include "picture/png/byte_sink.h"

// With picture, its indices are written instead of the frame's, enlarged (see
// png_writer.h).
bool WriteRgb24Frame(ByteSink* sink, const uint8_t* frame, const uint8_t* palette8, int scale,
                     bool aspect, const uint8_t* picture = nullptr);
