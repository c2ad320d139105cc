// The graphics memory stand-in.
#include "base/screen.h"

uint8_t HostScreen[ScreenBytes];
