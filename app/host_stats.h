// host_stats.h - what trefoil --stats reports: the frames the demo drew, over
// how long, and how it showed them.
//
//   UseHost(CountingFrames(*host));   // the same host, its frames counted
//   int status = DemoMain();
//   PrintHostStats(stderr);
//   // trefoil: 612 frames drawn in 10.21 s, 59.9 frames/s; gpu: SDL renderer opengl on ..., vsync
//
// The time runs from entering the graphics mode to leaving it; the host's own
// description is taken just before it leaves, while the picture is still up.
#pragma once

#include <cstdio>

#include "display/host.h"

// A table that forwards every call to host and counts the frames it shows.
const Host& CountingFrames(const Host& host);

void PrintHostStats(std::FILE* out);
