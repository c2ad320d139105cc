// cell_encoder.h - the picture as the bytes a terminal is sent: only the cells
// that changed since the last frame, in one buffer.
//
//   CellEncoder encoder;                                  // large: keep it static
//   EncoderStart(encoder, ColourMode::TrueColour, FitCells(160, 50));
//   per frame:
//     size_t n = EncodeFrame(encoder, pixels, buffer);    // pixels: width x 2*height
//     write(1, buffer, n);                                // buffer: EncodedFrameLimit bytes
//
// Each cell of the picture shows two pixels, the top one as the foreground of
// an upper half block (U+2580) and the bottom one as its background; a cell
// whose two pixels are the same colour is a space on that background. Where
// the colours already set make it shorter, a cell is sent the other way round
// instead, as a lower half block (U+2584) with the top pixel as background,
// or, when both pixels have the foreground's colour, as a full block (U+2588).
// The encoder keeps what the terminal shows, cell by cell, and the colours
// and cursor position the terminal is left with, and sends no more than
// changes them:
//   - cells whose two colours are the same as on the terminal are not sent;
//   - the cursor is moved over runs of them: along a row with a relative move
//     (ESC [ n C), or by sending the unchanged cells again when that is
//     shorter and needs no colour change; to another row with the shortest
//     of an absolute move (ESC [ r ; c H), a move down with a move along the
//     row, or a carriage return, a move down and a move along;
//   - a colour is set only when it differs from the one set (SGR 38 and 48,
//     in one sequence when both change).
// After a cell in the terminal's last column the cursor is not known (the
// terminal may be waiting to wrap), and the next move is absolute.
//
// The first frame after EncoderStart (or EncoderRedraw) sets the background
// to black and clears the whole terminal to it (ESC [ 2 J, which fills with
// the background colour), so the black around the picture and every black
// cell in it need not be sent; then it sends the cells that are not black.
//
// Colours: ColourMode::TrueColour sends 24-bit colours (ESC [ 38;2;r;g;b m).
// ColourMode::Palette256 sends the nearest entry of the 256-colour palette's
// 6x6x6 cube or grey ramp (ESC [ 38;5;n m, Colour256); cells are compared by
// that entry, so a change too small to show is not sent.
//
// Nothing is allocated; EncodeFrame writes at most EncodedFrameLimit bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hosts/terminal/cell_layout.h"
#include "picture/picture_downscale.h"

enum class ColourMode : uint8_t { TrueColour, Palette256 };

inline constexpr int MaxPictureCells = DownscaleMaxWidth * (DownscaleMaxHeight / 2);

struct CellEncoder {
    ColourMode mode;
    CellLayout layout;
    bool redraw;                      // the next frame clears and draws everything
    int row, column;                  // the cursor; -1 when not known
    uint32_t foreground, background;  // the colours set; NoColourSet when not known
    // Laid out as the pixels are: what each pixel shows as (its colour in 24
    // bits, its palette entry in 256 colours), and the pixel that was sent for
    // it, which shows as shown.
    uint32_t shown[2 * MaxPictureCells];
    uint32_t sent[2 * MaxPictureCells];
};

inline constexpr uint32_t NoColourSet = 0xFFFFFFFFu;

// A new terminal, or a terminal of a new size: the next frame draws everything.
void EncoderStart(CellEncoder& encoder, ColourMode mode, const CellLayout& layout);

// What the terminal shows is no longer known: the next frame draws everything.
void EncoderRedraw(CellEncoder& encoder);

// The most bytes EncodeFrame can write for this layout. Per cell at most: a
// move along the row (ESC [ nnn C), both colours in 24 bits (36 bytes) and a
// half block (3); per row an absolute move; once, the clear.
constexpr size_t EncodedFrameLimit(const CellLayout& layout) {
    const size_t cells = static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height);
    return cells * (8 + 36 + 3) + static_cast<size_t>(layout.height) * 24 + 64;
}

// Enough for any layout.
inline constexpr size_t EncodedFrameMaxBytes =
    EncodedFrameLimit({0, 0, 0, 0, DownscaleMaxWidth, DownscaleMaxHeight / 2, 1, 2});

// pixels: layout.width x (2 * layout.height), row by row, 0x??RRGGBB. Returns
// the number of bytes written to out.
size_t EncodeFrame(CellEncoder& encoder, const uint32_t* pixels, char* out);

// The entry of the 256-colour palette for rgb (0x??RRGGBB): 16 + 36r + 6g + b,
// the nearest colour of the cube of levels 0, 95, 135, 175, 215, 255, channel
// by channel; for a grey (all three channels equal), 232 + i, the grey 8 + 10i,
// where that is nearer. A colour is never shown as a grey of the ramp, which
// would lose its hue (a dark red is dark red, not grey). Entries 0..15 are
// never used: terminals let users change them.
uint8_t Colour256(uint32_t rgb);
