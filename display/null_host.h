// null_host.h - the host in use until a program chooses one, and the template
// for a new host: every entry does nothing and says so.
//
//   UseHost(NullHost);   // what ActiveHost is at start-up
//   HostStart();         // false; HostError() says that no host was chosen
//
// A new host starts as a copy of null_host.cpp in a folder of its own under
// hosts/: fill in each entry as its comment asks, give the table a name, and
// add the host to the program's list (app/host_list.cpp).
#pragma once

#include "display/host.h"

extern const Host NullHost;
