// cell_layout.h - where the 4:3 picture goes in a terminal of character cells.
//
//   CellLayout layout = FitCells(160, 50);          // from TIOCGWINSZ; cells 1:2
//   CellLayout layout = FitCells(160, 50, 8, 20);   // cells 8 x 20 pixels
//   // layout.width x layout.height cells at (layout.left, layout.top)
//
// The picture is the largest rectangle of whole cells that shows 4:3 on the
// terminal's real cells, centred; the cells around it are black. When the
// cells' size in pixels is not known (0), a cell is taken as twice as tall as
// it is wide, the shape of most terminal fonts. So the terminal is taken as a
// grid of columns x cellWidth by rows x cellHeight pixels, the largest 4:3
// rectangle in it found (FitPicture), and that cut down to whole cells.
//
// With half blocks a cell shows two pixels of the picture one above the other
// (the picture is width x 2 * height pixels), with spaces only one; the cells
// are the same either way. The picture is never more than DownscaleMaxWidth
// cells wide or DownscaleMaxHeight / 2 cells tall: on an even larger terminal
// it stays that size, centred.
#pragma once

struct CellLayout {
    int columns, rows;          // the terminal
    int left, top;              // the picture's first cell, counted from 0
    int width, height;          // the picture in cells
    int cellWidth, cellHeight;  // the cells' shape the picture was fitted to
};

// columns or rows of 0 or less give a terminal with no picture (width and
// height 0). cellWidth or cellHeight of 0 or less: cells of 1 x 2.
CellLayout FitCells(int columns, int rows, int cellWidth = 0, int cellHeight = 0);
