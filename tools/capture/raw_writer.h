// raw_writer.h - frames and the palette as bare bytes, for byte-exact checks.
//
//   WriteRawFrame(stream, HostScreen);          // 64000 colour indices, row by row
//   WriteRawPalette(stream, HeadlessPalette()); // 768 bytes: r, g, b of 0..255, 6-bit
//
// Neither adds a header or converts anything. Errors surface when the stream
// is flushed (AtomicCommit checks the stream's error flag).
#pragma once

#include <cstdint>
#include <cstdio>

void WriteRawFrame(FILE* stream, const uint8_t* frame);
void WriteRawPalette(FILE* stream, const uint8_t* palette6);
