// sdl_host_internals.h - what tests can see of the window host's state.
//
//   SdlHostWindow()                     // null outside mode 0x13
//   SdlHostRenderer()                   // the GPU path's renderer; null on the CPU path
//   SdlHostPresents()                   // pictures presented since the host started
#pragma once

#include <SDL.h>

SDL_Window* SdlHostWindow();
SDL_Renderer* SdlHostRenderer();
long SdlHostPresents();
