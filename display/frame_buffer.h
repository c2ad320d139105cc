// frame_buffer.h - the off-screen frame and the three surface operations.
//
// Everything is drawn into a 64,000-byte frame in ordinary memory and shown by
// copying the finished frame whole onto the screen:
//
//   ObtainFrame();                  // start-up: the frame becomes the draw surface
//   ClearScreen();                  // per frame: all 64,000 bytes to colour 0
//   PutPixel(x, y, colour);         // per pixel, 0 <= x < 320, 0 <= y < 200
//   Flip64000(HostScreen, Segment); // per frame: show it
#pragma once

#include <cstdint>

#include "driver/scene_tables.h"

// Stores colour at byte y * 320 + x of the draw surface. The offset is built
// from two shifts and two additions, as a 16-bit unsigned value. Arguments are
// not checked: callers keep to the frame.
inline void PutPixel(int16_t x, int16_t y, uint8_t colour) {
    uint16_t row = static_cast<uint16_t>(y);
    uint16_t offset = static_cast<uint16_t>((row << 6) + (row << 8) + static_cast<uint16_t>(x));
    Segment[offset] = colour;
}

// Sets all 64,000 bytes of the draw surface to colour 0.
void ClearScreen();

// Copies the 64,000 bytes of source to destination. When the destination is the
// screen, the host is told that the copy has ended.
void Flip64000(Surface destination, Surface source);

// Frame phase of start-up: one heap request for the 64,000-byte frame, kept in
// VirtualScreen and made the draw surface. Returns false if the heap could not
// supply it, in which case nothing has changed.
bool ObtainFrame();

// Hands the frame back to the heap (shut-down).
void ReleaseFrame();
