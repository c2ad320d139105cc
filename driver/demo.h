// demo.h - start-up, one frame, and the whole run.
//
//   int main() { return DemoMain(); }   // what every demo executable does
//
// DemoMain: Setup, then frames until a key is waiting, then read that one key,
// release the frame, back to text mode, exit status 0. If the host cannot start,
// the frame cannot be had or the graphics mode cannot be entered, it prints one
// line on standard error and returns 1 without having drawn anything.
//
// Where the platform owns the loop and calls back once per display refresh (a
// browser), the run comes in three pieces; DemoMain is exactly these:
//
//   if (!DemoStart()) return 1;   // host start and Setup, a failure printed
//   while (DemoPass()) {}         // each pass: the key test, then one frame
//   DemoEnd();                    // Shutdown, then the host's stop
//
// Tools that drive the demo themselves (the capture tool, tests) call Setup and
// DrawFrame directly.
#pragma once

// Start-up, in five phases: vertices, stitching, frame, draw order, display
// (graphics mode and palette). Returns false if the frame cannot be obtained or
// the graphics mode cannot be entered; SetupFailure() then says which, and
// nothing is left allocated.
bool Setup();
const char* SetupFailure();

// One frame: rotate, sort far to near, clear, draw the faces, copy to the screen.
void DrawFrame();

// Shut-down after the loop: consume the waiting key, release the frame, text mode.
void Shutdown();

// Starts the host and runs Setup. On failure prints one line on standard error,
// leaves nothing started and returns false.
bool DemoStart();

// One pass of the loop: the key test, then one frame when no key is waiting.
// Returns false, having drawn nothing, when a key is waiting.
bool DemoPass();

// After the pass that found a key: Shutdown, then the host's stop.
void DemoEnd();

int DemoMain();
