// video_mode.h - the two video modes and the palette.
//
// Palette after LoadPalette(): entry 0 black (from the mode set), entries 1..63
// a red ramp from intensity 62 down to black, entries 64..126 a blue ramp from
// 62 down to black. Within a ramp the lower index is the brighter.
#pragma once

#include <cstdint>

inline constexpr uint16_t GraphicsMode = 0x13;  // 320x200, 256 colours
inline constexpr uint16_t TextMode = 0x03;      // 80x25 text console

// Switches the display mode; the high byte of mode (the service number) is 0.
// Returns false, with HostError() set, if the host cannot enter the mode.
bool SetVideoMode(uint16_t mode);

// Sets one palette entry from 6-bit intensities.
void SetRgbPal(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Display phase of start-up: graphics mode first (the mode set would undo any
// entry written before it), then the two ramps, entries 1, 64, 2, 65, ..., 63, 126.
bool LoadPalette();
