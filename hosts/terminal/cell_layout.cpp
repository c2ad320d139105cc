// Fits the 4:3 picture into a terminal's cells, on the cells' real shape.
#include "hosts/terminal/cell_layout.h"

#include <algorithm>
#include <numeric>

#include "picture/picture_downscale.h"
#include "picture/picture_geometry.h"

CellLayout FitCells(int columns, int rows, int cellWidth, int cellHeight) {
    CellLayout layout{};
    layout.columns = std::max(columns, 0);
    layout.rows = std::max(rows, 0);
    if (cellWidth <= 0 || cellHeight <= 0) {
        cellWidth = 1;
        cellHeight = 2;
    }
    // Reduced, so that the grid's sizes in pixels stay small (a cell of 10 x
    // 20 pixels is fitted as one of 1 x 2).
    const int common = std::gcd(cellWidth, cellHeight);
    cellWidth /= common;
    cellHeight /= common;
    layout.cellWidth = cellWidth;
    layout.cellHeight = cellHeight;
    const int gridWidth = std::min(layout.columns, DownscaleMaxWidth);
    const int gridHeight = std::min(layout.rows, DownscaleMaxHeight / 2);
    if (cellWidth > 4096 || cellHeight > 4096) {
        return layout;  // no terminal has cells of such a shape
    }
    PictureGeometry g = FitPicture(gridWidth * cellWidth, gridHeight * cellHeight, 0, 0);
    layout.width = g.width / cellWidth;
    layout.height = g.height / cellHeight;
    if (layout.width == 0 || layout.height == 0) {
        layout.width = 0;
        layout.height = 0;
    }
    layout.left = (layout.columns - layout.width) / 2;
    layout.top = (layout.rows - layout.height) / 2;
    return layout;
}
