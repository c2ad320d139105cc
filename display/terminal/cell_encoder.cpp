#include "display/terminal/cell_encoder.h"

#include <array>
#include <cstring>

namespace {

constexpr char Esc = '\x1b';
constexpr uint8_t CubeLevels[6] = {0, 95, 135, 175, 215, 255};

// The decimal digits of 0..255 followed by ';', to be stored four bytes at a
// time: length counts the digits only.
struct Field {
    char text[4];
    uint8_t length;
};

constexpr std::array<Field, 256> FieldTable() {
    std::array<Field, 256> table{};
    for (int v = 0; v < 256; ++v) {
        Field& f = table[v];
        const char hundreds = static_cast<char>('0' + v / 100);
        const char tens = static_cast<char>('0' + v / 10 % 10);
        const char ones = static_cast<char>('0' + v % 10);
        if (v >= 100) {
            f = {{hundreds, tens, ones, ';'}, 3};
        } else if (v >= 10) {
            f = {{tens, ones, ';', 0}, 2};
        } else {
            f = {{ones, ';', 0, 0}, 1};
        }
    }
    return table;
}

constexpr std::array<Field, 256> Fields = FieldTable();

// value and a ';'. Stores four bytes: up to two after the ';' are scratch,
// overwritten by what follows.
char* PutField(char* p, uint32_t value) {
    const Field& f = Fields[value];
    std::memcpy(p, f.text, 4);
    return p + f.length + 1;
}

int Digits(int value) {
    int n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

char* PutNumber(char* p, int value) {
    const int n = Digits(value);
    for (int i = n - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return p + n;
}

// One layer of an SGR sequence and a ';': "38;2;r;g;b;" or "38;5;n;" (layer
// '3' the foreground, '4' the background).
char* PutColour(char* p, ColourMode mode, char layer, uint32_t code) {
    p[0] = layer;
    p[1] = '8';
    p[2] = ';';
    p[4] = ';';
    if (mode == ColourMode::TrueColour) {
        p[3] = '2';
        p = PutField(p + 5, (code >> 16) & 0xFF);
        p = PutField(p, (code >> 8) & 0xFF);
        return PutField(p, code & 0xFF);
    }
    p[3] = '5';
    return PutField(p + 5, code);
}

// Sets the foreground and background that differ from those set, in one
// sequence.
char* SetColours(CellEncoder& e, char* p, uint32_t foreground, uint32_t background) {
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
        p = PutColour(p, e.mode, '4', background);
        e.background = background;
    }
    p[-1] = 'm';
    return p;
}

// The bytes of ESC [ n final: the count is left out when it is 1.
int RelativeLength(int n) {
    return n == 1 ? 3 : 3 + Digits(n);
}

char* PutRelative(char* p, int n, char final) {
    *p++ = Esc;
    *p++ = '[';
    if (n != 1) {
        p = PutNumber(p, n);
    }
    *p++ = final;
    return p;
}

// The moves this encoder uses to put the cursor at (row, column): ESC [ r ; c H
// (";c" left out for the first column), a move down and one along the row
// (ESC [ n B, then C right or D left), or a carriage return, a move down and
// one right.
enum class Move : uint8_t { Absolute, DownAlong, ReturnDownRight };

// The shortest move; on a tie, the first of the order above.
Move ShortestMove(const CellEncoder& e, int row, int column, int* length) {
    Move best = Move::Absolute;
    *length = 3 + Digits(row + 1) + (column != 0 ? 1 + Digits(column + 1) : 0);
    if (e.row >= 0 && row >= e.row) {
        const int down = row > e.row ? RelativeLength(row - e.row) : 0;
        const int along = column > e.column   ? RelativeLength(column - e.column)
                          : column < e.column ? RelativeLength(e.column - column)
                                              : 0;
        if (down + along < *length) {
            best = Move::DownAlong;
            *length = down + along;
        }
        if (row > e.row) {
            const int fromStart = 1 + down + (column > 0 ? RelativeLength(column) : 0);
            if (fromStart < *length) {
                best = Move::ReturnDownRight;
                *length = fromStart;
            }
        }
    }
    return best;
}

char* MoveCursor(CellEncoder& e, char* p, int row, int column) {
    int length = 0;
    switch (ShortestMove(e, row, column, &length)) {
        case Move::Absolute:
            *p++ = Esc;
            *p++ = '[';
            p = PutNumber(p, row + 1);
            if (column != 0) {
                *p++ = ';';
                p = PutNumber(p, column + 1);
            }
            *p++ = 'H';
            break;
        case Move::DownAlong:
            if (row > e.row) {
                p = PutRelative(p, row - e.row, 'B');
            }
            if (column > e.column) {
                p = PutRelative(p, column - e.column, 'C');
            } else if (column < e.column) {
                p = PutRelative(p, e.column - column, 'D');
            }
            break;
        case Move::ReturnDownRight:
            *p++ = '\r';
            p = PutRelative(p, row - e.row, 'B');
            if (column > 0) {
                p = PutRelative(p, column, 'C');
            }
            break;
    }
    e.row = row;
    e.column = column;
    return p;
}

// The bytes of the colour part of an SGR sequence for code.
int ColourLength(ColourMode mode, uint32_t code) {
    if (mode == ColourMode::TrueColour) {
        return 7 + Fields[(code >> 16) & 0xFF].length + Fields[(code >> 8) & 0xFF].length +
               Fields[code & 0xFF].length;
    }
    return 5 + Fields[code & 0xFF].length;
}

// Whether a two-colour cell takes fewer bytes as a lower half block (top in
// the background) than as an upper one. One colour change is always shorter
// than two, and two changes are as long either way.
bool LowerIsShorter(const CellEncoder& e, uint32_t top, uint32_t bottom) {
    const int upper = (top != e.foreground) + (bottom != e.background);
    const int lower = (bottom != e.foreground) + (top != e.background);
    if (lower != upper || lower != 1) {
        return lower < upper;
    }
    const int upperLength = ColourLength(e.mode, top != e.foreground ? top : bottom);
    const int lowerLength = ColourLength(e.mode, bottom != e.foreground ? bottom : top);
    return lowerLength < upperLength;
}

char* PutGlyph(char* p, char last) {
    p[0] = '\xE2';  // U+2580..U+2588: the block elements
    p[1] = '\x96';
    p[2] = last;
    return p + 3;
}

constexpr char UpperHalf = '\x80';  // U+2580
constexpr char LowerHalf = '\x84';  // U+2584
constexpr char FullBlock = '\x88';  // U+2588

// One cell, in the form that needs the fewest colour changes: a space on the
// background or a full block in the foreground for a cell of one colour; an
// upper half block (top in the foreground) or a lower one (top in the
// background) for a cell of two. On a tie, the space and the upper half.
char* PutCell(CellEncoder& e, char* p, uint32_t top, uint32_t bottom) {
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
int ResendCost(const CellEncoder& e, const uint32_t* top, const uint32_t* bottom, int from,
               int to) {
    int cost = 0;
    for (int c = from; c < to; ++c) {
        if (top[c] == bottom[c] && top[c] == e.background) {
            cost += 1;
        } else if ((top[c] == bottom[c] && top[c] == e.foreground) ||
                   (top[c] == e.foreground && bottom[c] == e.background) ||
                   (top[c] == e.background && bottom[c] == e.foreground)) {
            cost += 3;
        } else {
            return -1;
        }
    }
    return cost;
}

uint32_t BlackCode(ColourMode mode) {
    return mode == ColourMode::TrueColour ? 0 : 16;
}

constexpr uint32_t OpaqueBlack = 0xFF000000u;

constexpr int Square(int v) {
    return v * v;
}

// Per channel value: the nearest level of the cube, and its square error.
struct CubeChannel {
    uint8_t index;
    uint16_t error;
};

constexpr std::array<CubeChannel, 256> CubeTable() {
    std::array<CubeChannel, 256> table{};
    for (int v = 0; v < 256; ++v) {
        int best = 0;
        for (int i = 1; i < 6; ++i) {
            if (Square(CubeLevels[i] - v) < Square(CubeLevels[best] - v)) {
                best = i;
            }
        }
        table[v] = {static_cast<uint8_t>(best),
                    static_cast<uint16_t>(Square(CubeLevels[best] - v))};
    }
    return table;
}

constexpr std::array<CubeChannel, 256> Cube = CubeTable();

uint32_t Code(ColourMode mode, uint32_t pixel) {
    return mode == ColourMode::TrueColour ? pixel & 0xFFFFFF : Colour256(pixel);
}

// The first cell from c on whose top or bottom pixel is not the one sent, two
// cells at a time.
int NextChange(const uint32_t* top, const uint32_t* bottom, const uint32_t* sentTop,
               const uint32_t* sentBottom, int c, int width) {
    for (; c + 2 <= width; c += 2) {
        uint64_t t, b, st, sb;
        std::memcpy(&t, top + c, 8);
        std::memcpy(&b, bottom + c, 8);
        std::memcpy(&st, sentTop + c, 8);
        std::memcpy(&sb, sentBottom + c, 8);
        if (((t ^ st) | (b ^ sb)) != 0) {
            break;
        }
    }
    for (; c < width; ++c) {
        if (top[c] != sentTop[c] || bottom[c] != sentBottom[c]) {
            return c;
        }
    }
    return width;
}

}  // namespace

uint8_t Colour256(uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF;
    const int g = (rgb >> 8) & 0xFF;
    const int b = rgb & 0xFF;
    if (r == g && g == b) {
        // The grey ramp: 8, 18, ..., 238.
        int grey = (r - 3) / 10;
        grey = grey < 0 ? 0 : grey > 23 ? 23 : grey;
        if (Square(8 + 10 * grey - r) < Cube[r].error) {
            return static_cast<uint8_t>(232 + grey);
        }
    }
    return static_cast<uint8_t>(16 + 36 * Cube[r].index + 6 * Cube[g].index + Cube[b].index);
}

void EncoderStart(CellEncoder& encoder, ColourMode mode, const CellLayout& layout) {
    encoder.mode = mode;
    encoder.layout = layout;
    EncoderRedraw(encoder);
}

void EncoderRedraw(CellEncoder& encoder) {
    encoder.redraw = true;
    encoder.row = -1;
    encoder.column = -1;
    encoder.foreground = NoColourSet;
    encoder.background = NoColourSet;
}

size_t EncodeFrame(CellEncoder& e, const uint32_t* pixels, char* out) {
    char* p = out;
    const CellLayout& layout = e.layout;
    const int width = layout.width;
    if (e.redraw) {
        const uint32_t black = BlackCode(e.mode);
        std::memcpy(p, "\x1b[0m", 4);
        p += 4;
        e.foreground = NoColourSet;
        e.background = NoColourSet;
        p = SetColours(e, p, NoColourSet, black);
        std::memcpy(p, "\x1b[2J", 4);
        p += 4;
        // The terminal is black all over: as if every pixel sent had been
        // opaque black.
        const int pixelCount = 2 * width * layout.height;
        for (int i = 0; i < pixelCount; ++i) {
            e.shown[i] = black;
            e.sent[i] = OpaqueBlack;
        }
        e.redraw = false;
    }
    for (int r = 0; r < layout.height; ++r) {
        const uint32_t* top = pixels + 2 * r * width;
        const uint32_t* bottom = top + width;
        uint32_t* sentTop = e.sent + 2 * r * width;
        uint32_t* sentBottom = sentTop + width;
        uint32_t* shownTop = e.shown + 2 * r * width;
        uint32_t* shownBottom = shownTop + width;
        const int row = layout.top + r;
        for (int c = NextChange(top, bottom, sentTop, sentBottom, 0, width); c < width;
             c = NextChange(top, bottom, sentTop, sentBottom, c + 1, width)) {
            // A pixel as sent before shows as it did.
            const uint32_t topCode = top[c] == sentTop[c] ? shownTop[c] : Code(e.mode, top[c]);
            const uint32_t bottomCode =
                bottom[c] == sentBottom[c] ? shownBottom[c] : Code(e.mode, bottom[c]);
            sentTop[c] = top[c];
            sentBottom[c] = bottom[c];
            if (topCode == shownTop[c] && bottomCode == shownBottom[c]) {
                continue;
            }
            const int column = layout.left + c;
            if (e.row == row && e.column >= layout.left && e.column < column) {
                // Over unchanged cells of this row: resend them if that is
                // shorter than the move.
                const int from = e.column - layout.left;
                const int resend = ResendCost(e, shownTop, shownBottom, from, c);
                if (resend >= 0 && resend < RelativeLength(c - from)) {
                    for (int k = from; k < c; ++k) {
                        p = PutCell(e, p, shownTop[k], shownBottom[k]);
                    }
                } else {
                    p = MoveCursor(e, p, row, column);
                }
            } else if (e.row != row || e.column != column) {
                p = MoveCursor(e, p, row, column);
            }
            p = PutCell(e, p, topCode, bottomCode);
            shownTop[c] = topCode;
            shownBottom[c] = bottomCode;
        }
    }
    return static_cast<size_t>(p - out);
}
