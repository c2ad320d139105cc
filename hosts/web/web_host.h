// web_host.h - the browser host: the demo on the canvas of hosts/web/index.html,
// over Emscripten's html5.h and the page side in web_page.js.
//
//   UseHost(WebHost);
//   DemoStart();                 // then, once per animation frame, DemoPass()
//   WebHostPresentEachCopy(false);
//   ...                          // frames drawn, not shown
//   WebHostPresent();            // show the frame on the screen now
//
// The canvas shows the 320x200 screen through the palette, every frame the
// core copies onto the screen (unless told otherwise), at the size web_layout.h
// gives for the window, laid out afresh when the window changes size. Key
// presses anywhere on the page reach the console keyboard (web_keys.h); the
// canvas has the focus. Entering the text mode at the end replaces the picture
// with the notice that the demo has ended.
#pragma once

#include "display/host.h"

extern const Host WebHost;

// Whether every copy onto the screen is shown (it is, until told otherwise).
void WebHostPresentEachCopy(bool each);

// Shows what the screen holds now.
void WebHostPresent();
