// Frames as an animated GIF, through giflib.
#include "tools/capture/gif_writer.h"

#include <gif_lib.h>

#include "picture/palette.h"

namespace {

// giflib calls this for each piece of output, with the sink given to EGifOpen coming back as
// UserData. giflib takes a count other than length for a failed write, so returning 0 turns a sink
// failure into a giflib error in the calling function.
int WriteToSink(GifFileType* gif, const GifByteType* bytes, int length) {
    ByteSink* sink = static_cast<ByteSink*>(gif->UserData);
    return SinkWrite(sink, bytes, static_cast<size_t>(length)) ? length : 0;
}

// Needs an open gif, since the reason is read from its Error field. The gif stays open for
// GifAnimationEnd to close.
bool Failed(GifAnimation* animation, std::string* error) {
    *error = std::string("giflib: ") + GifErrorString(animation->gif->Error);
    return false;
}

// One enlarged row, shared by all animations: two threads must not add frames from screen pixels
// at the same time.
GifPixelType pictureRow[MaxPictureWidth];

}  // namespace

bool GifAnimationBegin(ByteSink* sink, const uint8_t* palette8, int scale, bool aspect,
                       GifAnimation* animation, std::string* error) {
    *animation = GifAnimation{};
    // When the open fails there is no gif to hold an Error, so the reason comes back through code.
    int code = 0;
    GifFileType* gif = EGifOpen(sink, WriteToSink, &code);
    if (gif == nullptr) {
        *error = std::string("giflib: ") + GifErrorString(code);
        return false;
    }
    // Stored before the later steps that can fail, so that GifAnimationEnd can find and close it
    // after any of them.
    animation->gif = gif;
    animation->scale = scale;
    animation->size = ScaledPictureSize(scale, aspect);

    GifColorType colours[PaletteEntries];
    for (int i = 0; i < PaletteEntries; ++i) {
        colours[i].Red = palette8[i * 3 + 0];
        colours[i].Green = palette8[i * 3 + 1];
        colours[i].Blue = palette8[i * 3 + 2];
    }
    ColorMapObject* map = GifMakeMapObject(PaletteEntries, colours);
    if (map == nullptr) {
        *error = "giflib: out of memory";
        return false;
    }
    // Must come before EGifPutScreenDesc, which writes the version as the first bytes of the file.
    EGifSetGifVersion(gif, true);
    int status = EGifPutScreenDesc(gif, animation->size.width, animation->size.height, 8, 0, map);
    // The gif keeps its own copy of the map, so this one is freed whether or not the call
    // succeeded.
    GifFreeMapObject(map);
    if (status != GIF_OK) {
        return Failed(animation, error);
    }

    // Loop count 0: play forever.
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                              'P', 'E', '2', '.', '0'};
    // Sub-block number 1, then the loop count in two bytes, low byte first.
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof application, application) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof loop, loop) != GIF_OK ||
        EGifPutExtensionTrailer(gif) != GIF_OK) {
        return Failed(animation, error);
    }
    return true;
}

bool GifAnimationAddFrame(GifAnimation* animation, const uint8_t* frame, std::string* error,
                          const uint8_t* picture) {
    GifFileType* gif = animation->gif;
    GraphicsControlBlock control = {};
    // Each frame covers the whole screen, so nothing has to be cleared between frames.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = GifFrameDelay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
            GIF_OK ||
        EGifPutImageDesc(gif, 0, 0, animation->size.width, animation->size.height, false,
                         nullptr) != GIF_OK) {
        return Failed(animation, error);
    }
    for (int y = 0; y < animation->size.height; ++y) {
        GifByteType* line = pictureRow;
        if (picture != nullptr) {
            // EGifPutLine wants a non-const row. The picture's rows are packed without padding: at
            // a width of 640, row 3 starts at byte 1920.
            line = const_cast<GifByteType*>(picture) +
                   static_cast<size_t>(y) * static_cast<size_t>(animation->size.width);
        } else {
            ScaleRow(frame + SourceRow(y, animation->size.height) * ScreenWidth, animation->scale,
                     pictureRow);
        }
        if (EGifPutLine(gif, line, animation->size.width) != GIF_OK) {
            return Failed(animation, error);
        }
    }
    return true;
}

// With no gif, after a failed open or an earlier call, there is nothing to close and this
// succeeds.
bool GifAnimationEnd(GifAnimation* animation, std::string* error) {
    if (animation->gif == nullptr) {
        return true;
    }
    int code = 0;
    int status = EGifCloseFile(animation->gif, &code);
    // Cleared before the status is looked at, so a repeated call cannot close the same gif twice.
    animation->gif = nullptr;
    if (status != GIF_OK) {
        *error = std::string("giflib: ") + GifErrorString(code);
        return false;
    }
    return true;
}
