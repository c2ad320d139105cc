// host_list.h - the hosts built into this program.
//
//   const Host* host = FindHost("window");   // null when not built in
//   UseHost(*host);
//
//   const char* failure;
//   const Host* host = StartPreferredHost(stderr, &failure);  // null: none can start
//
// Which hosts there are is decided when the program is built: the window is
// there when its library was found, the terminal on every POSIX system. The
// headless host, which shows nothing, is not in the list.
#pragma once

#include <cstdio>

#include "display/host.h"

// Chooses which window is the "window" host (window_choice.h): SDL's, or
// on Wayland trefoil's own. Call once, before the hosts are looked at;
// until then it is SDL's.
void ChooseWindowHost(bool gpuAsked);

// The hosts built in, in order of preference, ending with null.
const Host* const* BuiltInHosts();

// The built-in host of that name, or null.
const Host* FindHost(const char* name);

// Starts the first built-in host, in order of preference, that can start here
// (the window when a display can be reached, else the terminal when standard
// output is one). When it is not the first, one line on notes says why the
// first could not be used and which host shows the demo instead. Null if
// none can start; failure is then the first host's error.
const Host* StartPreferredHost(std::FILE* notes, const char** failure);
