// literal_cell_encoder.h - the cell encoder written the plain way, the oracle
// of the fast one (hosts/terminal/cell_encoder.h): every cell's two codes
// worked out per frame, each candidate cursor move formatted in full and the
// shortest kept, colours printed digit by digit. Same state, same bytes.
//
//   literal::Encoder e;                                  // large: keep it static
//   literal::Start(e, ColourMode::TrueColour, FitCells(160, 50));
//   size_t n = literal::Encode(e, pixels, out);          // as EncodeFrame
//   literal::Redraw(e);                                  // as EncoderRedraw
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hosts/terminal/cell_encoder.h"
#include "hosts/terminal/cell_layout.h"

namespace literal {

struct Encoder {
    ColourMode mode;
    CellLayout layout;
    bool redraw;
    int row, column;
    uint32_t foreground, background;
    uint32_t shown[2 * MaxPictureCells];  // each cell's top and bottom code
    bool inputKnown;
    uint32_t input[2 * MaxPictureCells];  // in 256 colours: the pixels sent last
};

inline constexpr char Esc = '\x1b';

// The decimal digits of 0..255, for colour sequences.
struct Digits {
    char text[3];
    uint8_t length;
};

constexpr std::array<Digits, 256> DigitTable() {
    std::array<Digits, 256> table{};
    for (int v = 0; v < 256; ++v) {
        Digits& d = table[v];
        if (v >= 100) {
            d = {{static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                  static_cast<char>('0' + v % 10)},
                 3};
        } else if (v >= 10) {
            d = {{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), 0}, 2};
        } else {
            d = {{static_cast<char>('0' + v), 0, 0}, 1};
        }
    }
    return table;
}

inline constexpr std::array<Digits, 256> Decimal = DigitTable();

inline char* PutByte(char* p, int value) {
    const Digits& d = Decimal[value];
    std::memcpy(p, d.text, 3);  // the table has room for 3; only length count
    return p + d.length;
}

inline char* PutNumber(char* p, int value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) {
        *p++ = digits[--n];
    }
    return p;
}

inline char* Put(char* p, const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
}

// The colour part of an SGR sequence: "38;2;r;g;b" or "38;5;n" (layer 3 is
// the foreground, 4 the background).
inline char* PutColour(char* p, ColourMode mode, char layer, uint32_t code) {
    *p++ = layer;
    *p++ = '8';
    *p++ = ';';
    if (mode == ColourMode::TrueColour) {
        *p++ = '2';
        *p++ = ';';
        p = PutByte(p, (code >> 16) & 0xFF);
        *p++ = ';';
        p = PutByte(p, (code >> 8) & 0xFF);
        *p++ = ';';
        p = PutByte(p, code & 0xFF);
    } else {
        *p++ = '5';
        *p++ = ';';
        p = PutByte(p, static_cast<int>(code));
    }
    return p;
}

// Sets the foreground and background that differ from those set.
inline char* SetColours(Encoder& e, char* p, uint32_t foreground, uint32_t background) {
    const bool fg = foreground != e.foreground;
    const bool bg = background != e.background;
    if (!fg && !bg) {
        return p;
    }
    *p++ = Esc;
    *p++ = '[';
    if (fg) {
        p = PutColour(p, e.mode, '3', foreground);
        e.foreground = foreground;
    }
    if (bg) {
        if (fg) {
            *p++ = ';';
        }
        p = PutColour(p, e.mode, '4', background);
        e.background = background;
    }
    *p++ = 'm';
    return p;
}

// Moves n (at least 1) in the direction of final: A up, B down, C right, D left.
inline char* PutRelative(char* p, int n, char final) {
    *p++ = Esc;
    *p++ = '[';
    if (n != 1) {
        p = PutNumber(p, n);
    }
    *p++ = final;
    return p;
}

inline char* PutAlong(char* p, int from, int to) {
    if (to > from) {
        return PutRelative(p, to - from, 'C');
    }
    if (to < from) {
        return PutRelative(p, from - to, 'D');
    }
    return p;
}

inline char* PutAbsolute(char* p, int row, int column) {
    *p++ = Esc;
    *p++ = '[';
    p = PutNumber(p, row + 1);
    if (column != 0) {
        *p++ = ';';
        p = PutNumber(p, column + 1);
    }
    *p++ = 'H';
    return p;
}

// The move of the cursor to (row, column) of the terminal, the shortest of the
// forms this encoder uses.
inline char* MoveCursor(Encoder& e, char* p, int row, int column) {
    char best[40];
    char* bestEnd = PutAbsolute(best, row, column);
    if (e.row >= 0 && row >= e.row) {
        char candidate[40];
        char* end = candidate;
        if (row > e.row) {
            end = PutRelative(end, row - e.row, 'B');
        }
        end = PutAlong(end, e.column, column);
        if (end - candidate < bestEnd - best) {
            std::memcpy(best, candidate, end - candidate);
            bestEnd = best + (end - candidate);
        }
        if (row > e.row) {
            end = candidate;
            *end++ = '\r';
            end = PutRelative(end, row - e.row, 'B');
            if (column > 0) {
                end = PutRelative(end, column, 'C');
            }
            if (end - candidate < bestEnd - best) {
                std::memcpy(best, candidate, end - candidate);
                bestEnd = best + (end - candidate);
            }
        }
    }
    std::memcpy(p, best, bestEnd - best);
    e.row = row;
    e.column = column;
    return p + (bestEnd - best);
}

// The bytes of the colour part of an SGR sequence for code.
inline int ColourLength(ColourMode mode, uint32_t code) {
    if (mode == ColourMode::TrueColour) {
        return 7 + Decimal[(code >> 16) & 0xFF].length + Decimal[(code >> 8) & 0xFF].length +
               Decimal[code & 0xFF].length;
    }
    return 5 + Decimal[code & 0xFF].length;
}

// Whether a two-colour cell takes fewer bytes as a lower half block (top in
// the background) than as an upper one. One colour change is always shorter
// than two, and two changes are as long either way.
inline bool LowerIsShorter(const Encoder& e, uint32_t top, uint32_t bottom) {
    const int upper = (top != e.foreground) + (bottom != e.background);
    const int lower = (bottom != e.foreground) + (top != e.background);
    if (lower != upper || lower != 1) {
        return lower < upper;
    }
    const int upperLength = ColourLength(e.mode, top != e.foreground ? top : bottom);
    const int lowerLength = ColourLength(e.mode, bottom != e.foreground ? bottom : top);
    return lowerLength < upperLength;
}

inline char* PutGlyph(char* p, char last) {
    *p++ = '\xE2';  // U+2580..U+2588: the block elements
    *p++ = '\x96';
    *p++ = last;
    return p;
}

inline constexpr char UpperHalf = '\x80';  // U+2580
inline constexpr char LowerHalf = '\x84';  // U+2584
inline constexpr char FullBlock = '\x88';  // U+2588

// One cell, in the form that needs the fewest colour changes: a space on the
// background or a full block in the foreground for a cell of one colour; an
// upper half block (top in the foreground) or a lower one (top in the
// background) for a cell of two. On a tie, the space and the upper half.
inline char* PutCell(Encoder& e, char* p, uint32_t top, uint32_t bottom) {
    if (top == bottom) {
        if (top != e.background && top == e.foreground) {
            p = PutGlyph(p, FullBlock);
        } else {
            p = SetColours(e, p, e.foreground, top);
            *p++ = ' ';
        }
    } else if (LowerIsShorter(e, top, bottom)) {
        p = SetColours(e, p, bottom, top);
        p = PutGlyph(p, LowerHalf);
    } else {
        p = SetColours(e, p, top, bottom);
        p = PutGlyph(p, UpperHalf);
    }
    ++e.column;
    if (e.column >= e.layout.columns) {
        e.row = -1;  // possibly waiting to wrap
        e.column = -1;
    }
    return p;
}

// The bytes that send the unchanged cells from..to-1 of a picture row again
// with the colours now set, or -1 if one of them needs another colour.
inline int ResendCost(const Encoder& e, const uint32_t* shownRow, int from, int to) {
    int cost = 0;
    for (int c = from; c < to; ++c) {
        const uint32_t top = shownRow[2 * c];
        const uint32_t bottom = shownRow[2 * c + 1];
        if (top == bottom && top == e.background) {
            cost += 1;
        } else if ((top == bottom && top == e.foreground) ||
                   (top == e.foreground && bottom == e.background) ||
                   (top == e.background && bottom == e.foreground)) {
            cost += 3;
        } else {
            return -1;
        }
    }
    return cost;
}

inline uint32_t BlackCode(ColourMode mode) {
    return mode == ColourMode::TrueColour ? 0 : 16;
}

// The bytes of ESC [ n C.
inline int RelativeLength(int n) {
    return n == 1 ? 3 : n < 10 ? 4 : n < 100 ? 5 : n < 1000 ? 6 : 7;
}

// A picture row of cells as (top, bottom) codes: in 24-bit colour the colour.
inline void TrueColourCodes(const uint32_t* topRow, int width, uint32_t* codes) {
    const uint32_t* bottomRow = topRow + width;
    for (int c = 0; c < width; ++c) {
        codes[2 * c] = topRow[c] & 0xFFFFFF;
        codes[2 * c + 1] = bottomRow[c] & 0xFFFFFF;
    }
}

// In 256 colours, the palette entry (the encoder's own Colour256, which has a
// table of its own); a pixel the same as in the frame sent last has the entry
// shown.
inline void PaletteCodes(const Encoder& e, const uint32_t* topRow, int width, uint32_t* input,
                         const uint32_t* shownRow, uint32_t* codes) {
    const uint32_t* bottomRow = topRow + width;
    for (int c = 0; c < width; ++c) {
        for (int half = 0; half < 2; ++half) {
            const uint32_t pixel = (half == 0 ? topRow : bottomRow)[c];
            const int i = 2 * c + half;
            codes[i] = e.inputKnown && input[i] == pixel ? shownRow[i] : ::Colour256(pixel);
            input[i] = pixel;
        }
    }
}

inline void Redraw(Encoder& encoder) {
    encoder.redraw = true;
    encoder.row = -1;
    encoder.column = -1;
    encoder.foreground = NoColourSet;
    encoder.background = NoColourSet;
}

inline size_t Encode(Encoder& e, const uint32_t* pixels, char* out) {
    char* p = out;
    const CellLayout& layout = e.layout;
    if (e.redraw) {
        const uint32_t black = BlackCode(e.mode);
        p = Put(p, "\x1b[0m");
        e.foreground = NoColourSet;
        e.background = NoColourSet;
        p = SetColours(e, p, NoColourSet, black);
        p = Put(p, "\x1b[2J");
        const int cells = layout.width * layout.height;
        for (int i = 0; i < 2 * cells; ++i) {
            e.shown[i] = black;
        }
        e.redraw = false;
        e.inputKnown = false;
    }
    const int width = layout.width;
    uint32_t codes[2 * DownscaleMaxWidth];
    for (int r = 0; r < layout.height; ++r) {
        const uint32_t* topRow = pixels + 2 * r * width;
        uint32_t* shownRow = e.shown + 2 * r * width;
        if (e.mode == ColourMode::TrueColour) {
            TrueColourCodes(topRow, width, codes);
        } else {
            PaletteCodes(e, topRow, width, e.input + 2 * r * width, shownRow, codes);
        }
        const int row = layout.top + r;
        for (int c = 0; c < width; ++c) {
            const uint32_t top = codes[2 * c];
            const uint32_t bottom = codes[2 * c + 1];
            if (shownRow[2 * c] == top && shownRow[2 * c + 1] == bottom) {
                continue;
            }
            const int column = layout.left + c;
            if (e.row == row && e.column >= layout.left && e.column < column) {
                // Over unchanged cells of this row: resend them if that is
                // shorter than the move.
                const int from = e.column - layout.left;
                const int resend = ResendCost(e, shownRow, from, c);
                if (resend >= 0 && resend < RelativeLength(c - from)) {
                    for (int k = from; k < c; ++k) {
                        p = PutCell(e, p, shownRow[2 * k], shownRow[2 * k + 1]);
                    }
                } else {
                    p = MoveCursor(e, p, row, column);
                }
            } else if (e.row != row || e.column != column) {
                p = MoveCursor(e, p, row, column);
            }
            p = PutCell(e, p, top, bottom);
            shownRow[2 * c] = top;
            shownRow[2 * c + 1] = bottom;
        }
    }
    e.inputKnown = true;
    return static_cast<size_t>(p - out);
}

inline void Start(Encoder& encoder, ColourMode mode, const CellLayout& layout) {
    encoder.mode = mode;
    encoder.layout = layout;
    Redraw(encoder);
}

}  // namespace literal
