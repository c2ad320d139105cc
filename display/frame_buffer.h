// frame_buffer.h - the off-screen frame and the three surface operations.
//
// Everything is drawn into a 64,000-byte frame in ordinary memory and shown by
// copying the finished frame whole onto the screen:
//
//   ObtainFrame();                  // start-up: the frame becomes the draw surface
//   ClearScreen();                  // all 64,000 bytes to colour 0
//   PutPixel(x, y, colour);         // per pixel, 0 <= x < 320, 0 <= y < 200
//   Flip64000(HostScreen, Segment); // per frame: show it
//
// The demo's frame clears with ClearDrawnRows instead of ClearScreen: the same
// bytes, but only the rows that the fast filler (render/fast_gouraud.h) has
// written since the surface was last cleared, which it reports through
// NoteRowsDrawn. Every other byte is still 0 from that clear, so the result is
// the same 64,000 zeros. This holds while nothing but the fast filler draws into
// the surface; anything else that writes it must be followed by ClearScreen.
#pragma once

#include <cstdint>

#include "scene/scene_tables.h"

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

// Sets all 64,000 bytes of the draw surface to colour 0, storing only the rows
// noted since its last ClearDrawnRows. A surface other than the one cleared last
// time, or a frame just obtained, is cleared whole.
void ClearDrawnRows();

// Where the fast filler may have written since the last ClearDrawnRows: rows
// first..last of surface (empty when first > last).
struct DrawnRows {
    Surface surface;
    int first, last;
};
extern DrawnRows RowsDrawn;

// Rows first..last of the draw surface have been written. Only a surface that
// ClearDrawnRows has cleared is tracked; writes to any other need no note, as it
// will be cleared whole.
inline void NoteRowsDrawn(int first, int last) {
    if (Segment == RowsDrawn.surface) {
        RowsDrawn.first = first < RowsDrawn.first ? first : RowsDrawn.first;
        RowsDrawn.last = last > RowsDrawn.last ? last : RowsDrawn.last;
    }
}

// Copies the 64,000 bytes of source to destination. When the destination is the
// screen, the host is told that the copy has ended.
void Flip64000(Surface destination, Surface source);

// Frame phase of start-up: one heap request for the 64,000-byte frame, kept in
// VirtualScreen and made the draw surface. Returns false if the heap could not
// supply it, in which case nothing has changed.
bool ObtainFrame();

// Hands the frame back to the heap (shut-down).
void ReleaseFrame();
