// png_writer.h - one frame as an 8-bit indexed PNG, through libpng.
//
//   uint8_t rgb[PaletteBytes];
//   WidenPalette(HeadlessPalette(), rgb);
//   if (!WriteIndexedPng(&sink, HostScreen, rgb, scale, aspect, &error)) { ... }
//
// The picture is ScaledPictureSize(scale, aspect); its pixels are the frame's
// colour indices, laid out as index_scaler.h says, and PLTE holds all 256
// palette entries. Nothing in the file depends on the time or the machine (no
// tIME or text chunks), so the same frame always gives the same bytes. The
// bytes go to the sink (see byte_sink.h), which the caller flushes; a sink
// that fails leaves its errno for the caller's message, and error says
// "libpng: write failed".
#pragma once

#include <cstdint>
#include <string>

#include "picture/png/byte_sink.h"

// With picture, its rows are written instead of the frame's, enlarged: a
// picture of ScaledPictureSize(scale, aspect) indices, the frame with the
// study overlays painted over it (study/overlay/overlay.h).
bool WriteIndexedPng(ByteSink* sink, const uint8_t* frame, const uint8_t* palette8, int scale,
                     bool aspect, std::string* error, const uint8_t* picture = nullptr);
