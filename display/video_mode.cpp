// The video mode and the palette: entering the graphics mode and loading the two ramps.
#include "display/video_mode.h"

#include "display/host.h"

bool SetVideoMode(uint16_t mode) {
    return HostSetVideoMode(static_cast<uint8_t>(mode & 0xFF));
}

void SetRgbPal(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    HostSetPaletteEntry(index, red, green, blue);
}

bool LoadPalette() {
    if (!SetVideoMode(GraphicsMode)) {
        return false;
    }
    for (int j = 1; j <= 63; ++j) {
        uint8_t i = static_cast<uint8_t>(j);
        uint8_t fade = static_cast<uint8_t>(63 - j);
        SetRgbPal(i, fade, 0, 0);
        SetRgbPal(static_cast<uint8_t>(j + 63), 0, 0, fade);
    }
    return true;
}
