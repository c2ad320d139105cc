// web_layout.h - the size of the page's canvas, and of the box it fills.
//
//   WebLayout l = WebLayoutFor(innerWidth, innerHeight, devicePixelRatio);
//   // canvas.width x canvas.height = l.canvasWidth x l.canvasHeight (whole
//   // multiples of 320x200), shown at l.boxWidth x l.boxHeight CSS pixels
//
// The picture is the largest 4:3 box of the window, centred on black, worked
// out in the screen's own pixels (CSS pixels times the device pixel ratio), as
// the window host does it (FitPicture). The frame is drawn into the canvas
// nearest-neighbour at whole multiples, the same factors as the window's: the
// smallest that reach the box. The browser then brings the canvas to the box
// with smoothing, which only ever shrinks, by less than one multiple, so every
// pixel stays a sharp block with at most one blended screen pixel at each
// edge between two of them.
#pragma once

struct WebLayout {
    double boxWidth, boxHeight;     // CSS pixels
    int canvasWidth, canvasHeight;  // the canvas's own pixels
    int scaleX, scaleY;             // canvasWidth / 320, canvasHeight / 200
};

// The window's inner size in CSS pixels and its device pixel ratio (a ratio
// that is not a positive number counts as 1).
WebLayout WebLayoutFor(double windowWidth, double windowHeight, double devicePixelRatio);
