// A frame as raw bytes: its 64,000 colour indices, and the palette beside them.
#include "tools/capture/raw_writer.h"

#include "base/screen.h"
#include "picture/palette.h"

bool WriteRawFrame(ByteSink* sink, const uint8_t* frame) {
    return SinkWrite(sink, frame, ScreenBytes);
}

bool WriteRawPalette(ByteSink* sink, const uint8_t* palette6) {
    return SinkWrite(sink, palette6, PaletteBytes);
}
