// Where the 4:3 picture goes in an output of any size, and at what factors.
#include "picture/picture_geometry.h"

#include <algorithm>

#include "base/screen.h"

namespace {

// With no limit from the renderer, the blow-up still stays within a texture
// size every renderer on the desktop handles.
constexpr int TextureLimit = 16384;

int CeilDiv(int a, int b) {
    return (a + b - 1) / b;
}

int ScaleFactor(int size, int sourceSize, int maxTexture) {
    int limit = maxTexture > 0 ? std::min(maxTexture, TextureLimit) : TextureLimit;
    int most = std::max(1, limit / sourceSize);
    return std::clamp(CeilDiv(size, sourceSize), 1, most);
}

}  // namespace

PictureGeometry FitPicture(int outputWidth, int outputHeight, int maxTextureWidth,
                           int maxTextureHeight) {
    int width = std::max(outputWidth, 0);
    int height = std::max(outputHeight, 0);
    PictureGeometry g{};
    // Integer arithmetic, rounded to the nearest pixel, so that the picture is
    // the same at every call for the same output.
    if (width * 3 >= height * 4) {
        g.height = height;
        g.width = (height * 8 + 3) / 6;
    } else {
        g.width = width;
        g.height = (width * 6 + 4) / 8;
    }
    g.width = std::min(g.width, width);
    g.height = std::min(g.height, height);
    g.x = (width - g.width) / 2;
    g.y = (height - g.height) / 2;
    g.scaleX = ScaleFactor(g.width, ScreenWidth, maxTextureWidth);
    g.scaleY = ScaleFactor(g.height, ScreenHeight, maxTextureHeight);
    return g;
}

WindowSize DefaultWindowSize(int usableWidth, int usableHeight) {
    WindowSize preferred{3 * 320, 3 * 240};
    if (usableWidth <= 0 || usableHeight <= 0) {
        return preferred;
    }
    int roomWidth = usableWidth * 9 / 10;
    int roomHeight = usableHeight * 9 / 10;
    if (preferred.width <= roomWidth && preferred.height <= roomHeight) {
        return preferred;
    }
    PictureGeometry fit = FitPicture(roomWidth, roomHeight, 0, 0);
    return {std::max(fit.width, 1), std::max(fit.height, 1)};
}
