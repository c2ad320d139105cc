// picture_geometry.h - where the 320x200 picture goes in the window, and the
// window's size when it opens.
//
//   PictureGeometry g = FitPicture(outputWidth, outputHeight, maxTextureW, maxTextureH);
//   // draw 320x200 nearest-neighbour into a (320 * g.scaleX) x (200 * g.scaleY)
//   // texture, then that with linear filtering into g.x, g.y, g.width, g.height
//   WindowSize size = DefaultWindowSize(usableWidth, usableHeight);
//
// The picture is 4:3, as a VGA monitor showed the 320x200 mode: the 200 rows
// fill the height of a 4:3 frame, each pixel 1.2 times as tall as it is wide.
// It is the largest 4:3 rectangle that fits the output, centred; the rest of
// the output (letter- or pillar-boxing) is black.
//
// Crisp pixels at any size come from two steps: an integer blow-up with
// nearest sampling, so every source pixel is a block of whole texels, then a
// linear scale to the final size. The integer factors are the smallest that
// reach the picture's size on each axis, so the linear step only ever
// shrinks (by less than half once the picture is 320 pixels or more wide)
// and blends at most one output pixel at each boundary between two source
// pixels. Plain nearest sampling to a
// non-integer size would give uneven rows and columns instead; a linear
// stretch of 320x200 would blur every edge over several output pixels.
//
// All sizes are in output pixels (the renderer's, which on a high-DPI display
// are more than the window's size in desktop units), except the window's.
#pragma once

struct PictureGeometry {
    int x, y, width, height;  // the 4:3 picture within the output
    int scaleX, scaleY;       // the integer factors of the nearest-neighbour step, at least 1
};

// maxTextureWidth / maxTextureHeight: the renderer's limits, 0 if it has none.
PictureGeometry FitPicture(int outputWidth, int outputHeight, int maxTextureWidth,
                           int maxTextureHeight);

struct WindowSize {
    int width, height;
};

// The window's opening size, in desktop units: 960x720 (three times 320x240),
// or, when that does not fit into nine tenths of the usable desktop area, the
// largest 4:3 size that does. A usable area that is unknown (0 or less) gives
// 960x720.
WindowSize DefaultWindowSize(int usableWidth, int usableHeight);
