// raw_writer.h - frames and the palette as bare bytes, for byte-exact checks.
//
//   WriteRawFrame(&sink, HostScreen);           // 64000 colour indices, row by row
//   WriteRawPalette(&sink, HeadlessPalette());  // 768 bytes: r, g, b of 0..255, 6-bit
//
// Neither adds a header or converts anything. Both return false once the sink
// has failed (its errno says why); the caller flushes the sink.
#pragma once

#include <cstdint>

#include "picture/png/byte_sink.h"

bool WriteRawFrame(ByteSink* sink, const uint8_t* frame);
bool WriteRawPalette(ByteSink* sink, const uint8_t* palette6);
