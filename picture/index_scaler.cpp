// Colour indices scaled up by whole factors, rows spread for 4:3, for files.
#include "picture/index_scaler.h"

#include <cstring>

PictureSize ScaledPictureSize(int scale, bool aspect) {
    int rows = aspect ? ScreenHeight * 6 / 5 : ScreenHeight;
    return {ScreenWidth * scale, rows * scale};
}

int SourceRow(int y, int height) {
    return (2 * y + 1) * ScreenHeight / (2 * height);
}

void ScaleRow(const uint8_t* frameRow, int scale, uint8_t* out) {
    if (scale == 1) {
        std::memcpy(out, frameRow, ScreenWidth);
        return;
    }
    for (int x = 0; x < ScreenWidth; ++x) {
        std::memset(out + x * scale, frameRow[x], static_cast<size_t>(scale));
    }
}
