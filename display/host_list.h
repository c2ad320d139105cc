// host_list.h - the hosts built into this program.
//
//   const Host* host = FindHost("window");   // null when not built in
//   UseHost(*host);
//
// Which hosts there are is decided when the program is built: the window is
// there when its library was found. The headless host, which shows nothing, is not in the list.
#pragma once

#include "display/host.h"

// The hosts built in, in order of preference, ending with null.
const Host* const* BuiltInHosts();

// The built-in host of that name, or null.
const Host* FindHost(const char* name);
