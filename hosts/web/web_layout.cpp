// The canvas's size on the page: the 4:3 picture at whole device pixels.
#include "hosts/web/web_layout.h"

#include <cmath>

#include "base/screen.h"
#include "picture/picture_geometry.h"

namespace {

// Browsers draw canvases up to this size on every platform.
constexpr int CanvasLimit = 8192;

int ScreenPixels(double cssPixels, double ratio) {
    if (!(cssPixels > 0)) {
        return 0;
    }
    return static_cast<int>(std::lround(std::fmin(cssPixels * ratio, 1e6)));
}

}  // namespace

WebLayout WebLayoutFor(double windowWidth, double windowHeight, double devicePixelRatio) {
    const double ratio =
        std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const PictureGeometry fit =
        FitPicture(ScreenPixels(windowWidth, ratio), ScreenPixels(windowHeight, ratio), CanvasLimit,
                   CanvasLimit);
    WebLayout layout{};
    layout.boxWidth = fit.width / ratio;
    layout.boxHeight = fit.height / ratio;
    layout.scaleX = fit.scaleX;
    layout.scaleY = fit.scaleY;
    layout.canvasWidth = ScreenWidth * fit.scaleX;
    layout.canvasHeight = ScreenHeight * fit.scaleY;
    return layout;
}
