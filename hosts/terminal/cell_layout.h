// cell_layout.h - where the 4:3 picture goes in a terminal of character cells.
//
//   CellLayout layout = FitCells(160, 50);   // from TIOCGWINSZ
//   // layout.width x layout.height cells at (layout.left, layout.top),
//   // a picture of layout.width x 2 * layout.height pixels
//
// A character cell is about twice as tall as it is wide, so a cell shows two
// pixels of the picture one above the other (the upper half block with the
// top pixel as its foreground and the bottom one as its background), and the
// terminal is taken as a grid of columns x (2 * rows) square pixels. The
// picture is the largest 4:3 rectangle in that grid (FitPicture), as a whole
// number of cells, centred; the cells around it are black. It is never more
// than DownscaleMaxWidth x DownscaleMaxHeight pixels: on an even larger
// terminal it stays that size, centred.
#pragma once

struct CellLayout {
    int columns, rows;  // the terminal
    int left, top;      // the picture's first cell, counted from 0
    int width, height;  // the picture in cells
};

// columns or rows of 0 or less give a terminal with no picture (width and
// height 0).
CellLayout FitCells(int columns, int rows);
