// A frame as 24-bit RGB pixels, for video encoders.
#include "tools/capture/rgb24_writer.h"

#include <cstring>

#include "picture/index_scaler.h"

namespace {

// One row of the picture, as indices and as colours; each thread that
// encodes has its own.
thread_local uint8_t indexRow[MaxPictureWidth];
thread_local uint8_t pixelRow[MaxPictureWidth * 3];

}  // namespace

bool WriteRgb24Frame(ByteSink* sink, const uint8_t* frame, const uint8_t* palette8, int scale,
                     bool aspect, const uint8_t* picture) {
    PictureSize size = ScaledPictureSize(scale, aspect);
    const size_t rowBytes = static_cast<size_t>(size.width) * 3;
    int shownRow = -1;
    for (int y = 0; y < size.height; ++y) {
        int row = SourceRow(y, size.height);
        if (picture != nullptr) {
            const uint8_t* indices = picture + static_cast<size_t>(y) * size.width;
            for (int x = 0; x < size.width; ++x) {
                std::memcpy(pixelRow + x * 3, palette8 + indices[x] * 3, 3);
            }
        } else if (row != shownRow) {
            // Consecutive output rows that show the same frame row repeat it.
            ScaleRow(frame + row * ScreenWidth, scale, indexRow);
            for (int x = 0; x < size.width; ++x) {
                std::memcpy(pixelRow + x * 3, palette8 + indexRow[x] * 3, 3);
            }
            shownRow = row;
        }
        if (!SinkWrite(sink, pixelRow, rowBytes)) {
            return false;
        }
    }
    return true;
}
