// host.h - the platform layer: what stands in for the video BIOS, the palette
// registers, the graphics memory, the console keyboard and the heap.
//
// The core calls these functions and defines none of them. Each executable
// links exactly one host that defines them all:
//
//   display/headless/  in memory, scripted keyboard, call log (tests, capture)
//   display/sdl/       a desktop window through SDL2 (the demo itself)
//
// Usage notes for a host:
//   - HostScreen is the 64,000-byte picture, row by row, 320 bytes a row. The
//     core only ever writes it by one whole copy per frame, after which it calls
//     HostScreenCopied(); that is where a host shows the picture.
//   - HostSetVideoMode(0x13) enters the 320x200 graphics mode with palette entry
//     0 black; HostSetVideoMode(0x03) goes back to the text console. A host
//     that cannot enter the mode returns false and leaves a one-line reason in
//     HostError().
//   - HostSetPaletteEntry takes 6-bit intensities (0..63).
//   - HostKeyWaiting never waits and consumes nothing; HostReadKey consumes
//     exactly one character, waiting for one if none is there.
//   - HostAllocate / HostRelease are the heap; HostAllocate returns null when it
//     cannot supply the block.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int ScreenWidth = 320;
inline constexpr int ScreenHeight = 200;
inline constexpr int ScreenBytes = ScreenWidth * ScreenHeight;

// The graphics memory stand-in.
extern uint8_t HostScreen[ScreenBytes];

// Prepares the host before anything else runs (for a window host: that a display
// can be reached at all). Returns false, with HostError() set, if it cannot.
bool HostStart();
// Undoes HostStart; called once on every way out after a successful start.
void HostStop();

bool HostSetVideoMode(uint8_t mode);
void HostSetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void HostScreenCopied();

bool HostKeyWaiting();
int HostReadKey();

void* HostAllocate(size_t bytes);
void HostRelease(void* block);

// The reason for the last failure, one line, no trailing newline.
const char* HostError();
