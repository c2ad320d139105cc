// demo.h - start-up, one frame, and the whole run.
//
//   int main() { return DemoMain(); }   // what every demo executable does
//
// DemoMain: Setup, then frames until a key is waiting, then read that one key,
// release the frame, back to text mode, exit status 0. If the host cannot start,
// the frame cannot be had or the graphics mode cannot be entered, it prints one
// line on standard error and returns 1 without having drawn anything.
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

int DemoMain();
