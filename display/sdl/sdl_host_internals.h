// sdl_host_internals.h - what tests can see of the window host's state.
//
//   SdlHostWindow(), SdlHostRenderer()  // null outside mode 0x13
//   SdlHostPresents()                   // pictures presented since the host started
#pragma once

#include <SDL.h>

SDL_Window* SdlHostWindow();
SDL_Renderer* SdlHostRenderer();
long SdlHostPresents();
