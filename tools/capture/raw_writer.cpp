#include "tools/capture/raw_writer.h"

#include "display/host.h"
#include "display/palette.h"

void WriteRawFrame(FILE* stream, const uint8_t* frame) {
    std::fwrite(frame, 1, ScreenBytes, stream);
}

void WriteRawPalette(FILE* stream, const uint8_t* palette6) {
    std::fwrite(palette6, 1, PaletteBytes, stream);
}
