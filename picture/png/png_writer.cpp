// A frame as a PNG of colour indices with the palette, through libpng.
#include "picture/png/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "picture/index_scaler.h"
#include "picture/palette.h"

namespace {

struct PngFailure {
    char message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
    PngFailure* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void WriteToSink(png_structp png, png_bytep bytes, png_size_t length) {
    if (!SinkWrite(static_cast<ByteSink*>(png_get_io_ptr(png)), bytes, length)) {
        png_error(png, "write failed");
    }
}

// The caller flushes the sink once the whole picture is in it.
void FlushNothing(png_structp) {}

// One row of the picture; each thread that encodes has its own.
thread_local uint8_t pictureRow[MaxPictureWidth];

// Everything between creating and destroying the libpng structures. libpng
// reports errors by a long jump back here, so this function keeps no object
// that needs destroying.
bool WritePng(png_structp png, png_infop info, ByteSink* sink, const uint8_t* frame,
              const uint8_t* palette8, int scale, bool aspect, const uint8_t* picture) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    PictureSize size = ScaledPictureSize(scale, aspect);
    png_set_write_fn(png, sink, WriteToSink, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size.width),
                 static_cast<png_uint_32>(size.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[PaletteEntries];
    for (int i = 0; i < PaletteEntries; ++i) {
        colours[i].red = palette8[i * 3 + 0];
        colours[i].green = palette8[i * 3 + 1];
        colours[i].blue = palette8[i * 3 + 2];
    }
    png_set_PLTE(png, info, colours, PaletteEntries);
    // Indexed pictures compress best unfiltered.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < size.height; ++y) {
        if (picture != nullptr) {
            png_write_row(png, picture + static_cast<size_t>(y) * static_cast<size_t>(size.width));
            continue;
        }
        ScaleRow(frame + SourceRow(y, size.height) * ScreenWidth, scale, pictureRow);
        png_write_row(png, pictureRow);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool WriteIndexedPng(ByteSink* sink, const uint8_t* frame, const uint8_t* palette8, int scale,
                     bool aspect, std::string* error, const uint8_t* picture) {
    PngFailure failure{};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
    if (png == nullptr) {
        *error = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    bool written =
        info != nullptr && WritePng(png, info, sink, frame, palette8, scale, aspect, picture);
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    if (!written) {
        *error = std::string("libpng: ") + (failure.message[0] ? failure.message : "out of memory");
    }
    return written;
}
