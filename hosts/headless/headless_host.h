// headless_host.h - a host that keeps the screen, the palette and the keyboard
// in memory. Used by the tests, the benchmarks and the capture tool.
//
//   HeadlessReset();                 // fresh host, and the one in use: text mode, empty keyboard
//   HeadlessQueueKeys("x");          // characters waiting before the first key test
//   HeadlessKeyAfterKeyTests(3, 'q') // 'q' arrives just after the 3rd key test answered
//   HeadlessRecordCalls(true);       // log every host call into HeadlessCalls()
//   HeadlessOnScreenCopied(fn, ctx); // called after every copy onto the screen
//   int status = DemoMain();
//
// The keyboard is a script: a key read with nothing waiting and nothing left to
// arrive is a scripting error, reported on standard error before aborting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/host.h"

extern const Host HeadlessHost;

enum class HostCall {
    Start,
    Stop,
    SetVideoMode,     // a = mode
    SetPaletteEntry,  // a = index, b = red, c = green, d = blue
    ScreenCopied,     // a = number of copies so far, this one included
    KeyWaiting,       // a = answer (0 or 1)
    ReadKey,          // a = character read
    Allocate,         // a = bytes requested, b = 1 if granted
    Release,          // a = 1 if the block released is the one last granted
};

struct HostCallRecord {
    HostCall call;
    int a, b, c, d;
};

void HeadlessReset();
void HeadlessRecordCalls(bool on);
const std::vector<HostCallRecord>& HeadlessCalls();

void HeadlessQueueKeys(const std::string& characters);
void HeadlessKeyAfterKeyTests(int keyTests, int character);
// Characters still waiting (not read) on the keyboard.
size_t HeadlessKeysWaiting();

// Makes the next heap request fail, or the next graphics mode set.
void HeadlessFailAllocation(bool fail);
void HeadlessFailGraphicsMode(bool fail);

typedef void (*ScreenCopiedHook)(const uint8_t* screen, void* context);
void HeadlessOnScreenCopied(ScreenCopiedHook hook, void* context);

// Current state of the stand-in display.
int HeadlessVideoMode();
const uint8_t* HeadlessPalette();  // 256 entries of red, green, blue, 6-bit each
long HeadlessScreenCopies();
