// gif_writer.h - an animated, looping GIF of many frames, through giflib.
//
//   GifAnimation gif;
//   if (!GifAnimationBegin(&sink, rgb, scale, aspect, &gif, &error)) { ... }
//   for each frame: GifAnimationAddFrame(&gif, HostScreen, &error);
//   GifAnimationEnd(&gif, &error);    // writes the trailer; the caller flushes the sink
//
// The file is GIF89a, ScaledPictureSize(scale, aspect), with the 256-entry
// palette as its global colour table and a NETSCAPE2.0 block that loops it
// forever. Every frame is a whole picture with a delay of GifFrameDelay
// hundredths of a second. After a failure, GifAnimationEnd still frees what
// Begin took (and reports the first error again if asked). A failed write
// leaves its errno in the sink (see byte_sink.h).
#pragma once

#include <cstdint>
#include <string>

#include "picture/index_scaler.h"
#include "picture/png/byte_sink.h"

// 2/100 s: 50 frames per second. Browsers play shorter delays (1/100 s) at
// 10/100 s, so the nearest rate to 60 that plays everywhere is 50.
inline constexpr int GifFrameDelay = 2;

struct GifFileType;

struct GifAnimation {
    GifFileType* gif = nullptr;
    int scale = 1;
    PictureSize size = {0, 0};
};

bool GifAnimationBegin(ByteSink* sink, const uint8_t* palette8, int scale, bool aspect,
                       GifAnimation* animation, std::string* error);
// With picture, its indices are written instead of the frame's, enlarged (see
// png_writer.h).
bool GifAnimationAddFrame(GifAnimation* animation, const uint8_t* frame, std::string* error,
                          const uint8_t* picture = nullptr);
bool GifAnimationEnd(GifAnimation* animation, std::string* error);
