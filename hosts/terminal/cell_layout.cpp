// Where the 4:3 picture goes in a terminal of character cells.
#include "hosts/terminal/cell_layout.h"

#include <algorithm>

#include "picture/picture_downscale.h"
#include "picture/picture_geometry.h"

CellLayout FitCells(int columns, int rows) {
    CellLayout layout{};
    layout.columns = std::max(columns, 0);
    layout.rows = std::max(rows, 0);
    const int gridWidth = std::min(layout.columns, DownscaleMaxWidth);
    const int gridHeight = std::min(layout.rows, DownscaleMaxHeight / 2) * 2;
    PictureGeometry g = FitPicture(gridWidth, gridHeight, 0, 0);
    layout.width = g.width;
    layout.height = g.height / 2;
    if (layout.width == 0 || layout.height == 0) {
        layout.width = 0;
        layout.height = 0;
    }
    layout.left = (layout.columns - layout.width) / 2;
    layout.top = (layout.rows - layout.height) / 2;
    return layout;
}
