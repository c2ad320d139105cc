// screen.h - the graphics memory of the 320x200 mode: its size, and the 64,000
// colour indices that stand in for it.
//
//   Flip64000(HostScreen, Segment);   // the finished frame onto the screen
//   uint8_t index = HostScreen[y * ScreenWidth + x];
//
// Every host shows what is here; the core writes it only by copying a whole
// frame onto it.
#pragma once

#include <cstdint>

inline constexpr int ScreenWidth = 320;
inline constexpr int ScreenHeight = 200;
inline constexpr int ScreenBytes = ScreenWidth * ScreenHeight;

// The graphics memory stand-in, shared by every host: 64,000 colour indices,
// row by row, 320 a row.
extern uint8_t HostScreen[ScreenBytes];
