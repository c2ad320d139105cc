// frame_saver.cpp - trefoil's s key: the palette noted as the demo loads it, the frame saved as a
// PNG.
#include "app/frame_saver.h"

#include <cstdio>
#include <string>

#include "base/screen.h"
#include "picture/palette.h"
#ifdef TREFOIL_HAVE_PNG
#include "picture/png/png_save.h"
#endif

namespace {

const Host* recorded = nullptr;
Host recording;
uint8_t palette6[PaletteBytes];  // 6-bit red, green, blue of every entry; black until set

bool SetVideoMode(uint8_t mode) {
    const bool entered = recorded->setVideoMode(mode);
    if (entered && mode == 0x13) {
        for (uint8_t& v : palette6) {
            v = 0;  // a mode set gives entry 0 black; the demo shows only entries it sets
        }
    }
    return entered;
}

void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    palette6[3 * index] = red & 63;
    palette6[3 * index + 1] = green & 63;
    palette6[3 * index + 2] = blue & 63;
    recorded->setPaletteEntry(index, red, green, blue);
}

}  // namespace

const Host& RecordingPalette(const Host& host) {
    recorded = &host;
    recording = host;
    recording.setVideoMode = SetVideoMode;
    recording.setPaletteEntry = SetPaletteEntry;
    return recording;
}

bool SaveShownFrame(int64_t n, char* note, size_t size) {
#ifdef TREFOIL_HAVE_PNG
    char stem[32];
    std::snprintf(stem, sizeof stem, "trefoil-%06lld", static_cast<long long>(n));
    uint8_t rgb[PaletteBytes];
    WidenPalette(palette6, rgb);
    std::string saved, error;
    if (SaveNewPng(stem, HostScreen, rgb, &saved, &error)) {
        std::snprintf(note, size, "saved %s", saved.c_str());
        return true;
    }
    std::snprintf(note, size, "%s", error.c_str());
    return false;
#else
    (void)n;
    std::snprintf(note, size, "this build has no PNG writer (libpng)");
    return false;
#endif
}
