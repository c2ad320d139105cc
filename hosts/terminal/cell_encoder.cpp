// The picture as terminal cells: half blocks in colour, only what changed, in few bytes.
#include "hosts/terminal/cell_encoder.h"

#include <array>
#include <bit>
#include <cstring>

#include "base/processor.h"

#ifdef TREFOIL_AVX2_FORMS
#include <immintrin.h>
#endif

namespace {

constexpr char Esc = '\x1b';
constexpr uint8_t CubeLevels[6] = {0, 95, 135, 175, 215, 255};

// ---- Writing -------------------------------------------------------------------
//
// Short sequences are stored four or eight bytes at a time, and the output
// moves on by the bytes that count; the rest are scratch that what follows
// overwrites. No store reaches more than seven bytes past the end of what has
// been written, well within EncodedFrameLimit.

// The four bytes of v at p, its low byte first, on a machine of either byte
// order: the tables below hold their text that way.
inline void PutLowBytesFirst(char* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) {
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    }
    std::memcpy(p, &v, 4);
}

// Eight bytes of text at p, the first n of which count.
char* PutWord(char* p, const char (&text)[9], int n) {
    std::memcpy(p, text, 8);
    return p + n;
}

// The decimal digits of 0..255 followed by ';' in the low four bytes, and how
// many bytes of them count in the high four.
constexpr std::array<uint64_t, 256> FieldTable() {
    std::array<uint64_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        char text[4] = {0, 0, 0, 0};
        int n = 0;
        if (v >= 100) {
            text[n++] = static_cast<char>('0' + v / 100);
        }
        if (v >= 10) {
            text[n++] = static_cast<char>('0' + v / 10 % 10);
        }
        text[n++] = static_cast<char>('0' + v % 10);
        text[n++] = ';';
        uint64_t word = static_cast<uint64_t>(n) << 32;
        for (int i = 0; i < 4; ++i) {
            word |= static_cast<uint64_t>(static_cast<uint8_t>(text[i])) << (8 * i);
        }
        table[v] = word;
    }
    return table;
}

constexpr std::array<uint64_t, 256> Fields = FieldTable();

// value (0..255) and a ';'.
char* PutField(char* p, uint32_t value) {
    const uint64_t field = Fields[value];
    PutLowBytesFirst(p, static_cast<uint32_t>(field));
    return p + (field >> 32);
}

// The digits of a number of the terminal's size: up to five (rows and columns
// are 16-bit).
int Digits(int value) {
    return 1 + (value >= 10) + (value >= 100) + (value >= 1000) + (value >= 10000);
}

char* PutNumber(char* p, int value) {
    if (value < 256) {
        return PutField(p, static_cast<uint32_t>(value)) - 1;  // without the ';'
    }
    const int n = Digits(value);
    for (int i = n - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return p + n;
}

// The glyphs as the bytes to store, the low ones first, with in the top byte
// how many of them count: a space, and U+2580, U+2584 and U+2588 of the block
// elements.
constexpr uint32_t Space = 0x01000020;
constexpr uint32_t UpperHalf = 0x038096E2;
constexpr uint32_t LowerHalf = 0x038496E2;
constexpr uint32_t FullBlock = 0x038896E2;

char* PutGlyph(char* p, uint32_t glyph) {
    PutLowBytesFirst(p, glyph);
    return p + (glyph >> 24);
}

// ---- Colours -------------------------------------------------------------------

// One layer of an SGR sequence and a ';': "38;2;r;g;b;" or "38;5;n;" (38 the
// foreground, 48 the background).
template <ColourMode Mode>
char* PutColour(char* p, bool foreground, uint32_t code) {
    if (Mode == ColourMode::TrueColour) {
        p = PutWord(p, foreground ? "38;2;   " : "48;2;   ", 5);
        p = PutField(p, (code >> 16) & 0xFF);
        p = PutField(p, (code >> 8) & 0xFF);
        return PutField(p, code & 0xFF);
    }
    p = PutWord(p, foreground ? "38;5;   " : "48;5;   ", 5);
    return PutField(p, code);
}

// Where the output is and the colours the terminal has set (NoColourSet when
// not known).
struct Pen {
    char* p;
    uint32_t foreground, background;
};

// And where its cursor is: row -1 when not known.
struct Terminal {
    Pen pen;
    int row, column;
};

// Sets the foreground and background that differ from those set, in one
// sequence.
template <ColourMode Mode>
[[gnu::always_inline]] inline void SetColours(Pen& pen, uint32_t foreground, uint32_t background) {
    const bool fg = foreground != pen.foreground;
    const bool bg = background != pen.background;
    if (!fg && !bg) {
        return;
    }
    char* p = pen.p;
    p[0] = Esc;
    p[1] = '[';
    p += 2;
    if (fg) {
        p = PutColour<Mode>(p, true, foreground);
    }
    if (bg) {
        p = PutColour<Mode>(p, false, background);
    }
    p[-1] = 'm';
    pen.p = p;
    pen.foreground = foreground;
    pen.background = background;
}

// ---- Cells ---------------------------------------------------------------------

// One cell, in the form that needs the fewest colour changes: a space on the
// background or a full block in the foreground for a cell of one colour; an
// upper half block (top in the foreground) or a lower one (top in the
// background) for a cell of two. On a tie, the space and the upper half. Of two
// forms that each change one colour, the one whose colour is shorter to write;
// one change is always shorter than two, and two are as long either way.
// One cell, in the form that needs the fewest colour changes: a space on the
// background or a full block in the foreground for a cell of one colour (the
// full block where the foreground has the colour and the background does
// not); an upper half block (top in the foreground) or a lower one (top in
// the background) for a cell of two, the upper one on a tie.
//
// (Ties need no colour lengths: where each half would change one colour,
// both change the same one. If the top is the foreground, the lower half
// needs the top as the background too, and both set the bottom; if the bottom
// is the background, the lower half needs it as the foreground too, and both
// set the top; with neither, the lower half would change two.)
template <ColourMode Mode>
[[gnu::always_inline]] inline void PutCell(Pen& pen, uint32_t top, uint32_t bottom) {
    uint32_t glyph;
    if (top == bottom) {
        if (top != pen.background && top == pen.foreground) {
            glyph = FullBlock;
        } else {
            SetColours<Mode>(pen, pen.foreground, top);
            glyph = Space;
        }
    } else if ((bottom != pen.foreground) + (top != pen.background) <
               (top != pen.foreground) + (bottom != pen.background)) {
        SetColours<Mode>(pen, bottom, top);
        glyph = LowerHalf;
    } else {
        SetColours<Mode>(pen, top, bottom);
        glyph = UpperHalf;
    }
    pen.p = PutGlyph(pen.p, glyph);
}

// ---- Moves ---------------------------------------------------------------------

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

// The moves of the cursor to (row, column) this encoder uses: ESC [ r ; c H
// (";c" left out in the first column), a move down and one along the row
// (ESC [ n B, then C right or D left), or a carriage return, a move down and
// a move right. The shortest; on a tie, the first of these.
void MoveCursor(Terminal& t, int row, int column) {
    const int absolute = 3 + Digits(row + 1) + (column != 0 ? 1 + Digits(column + 1) : 0);
    int best = absolute;
    int down = 0;
    int along = 0;
    bool downAlong = false;
    bool fromStart = false;
    if (t.row >= 0 && row >= t.row) {
        down = row > t.row ? RelativeLength(row - t.row) : 0;
        along = column > t.column   ? RelativeLength(column - t.column)
                : column < t.column ? RelativeLength(t.column - column)
                                    : 0;
        if (down + along < best) {
            best = down + along;
            downAlong = true;
        }
        if (row > t.row && 1 + down + (column > 0 ? RelativeLength(column) : 0) < best) {
            fromStart = true;
        }
    }
    char* p = t.pen.p;
    if (fromStart) {
        *p++ = '\r';
        p = PutRelative(p, row - t.row, 'B');
        if (column > 0) {
            p = PutRelative(p, column, 'C');
        }
    } else if (downAlong) {
        if (row > t.row) {
            p = PutRelative(p, row - t.row, 'B');
        }
        if (column > t.column) {
            p = PutRelative(p, column - t.column, 'C');
        } else if (column < t.column) {
            p = PutRelative(p, t.column - column, 'D');
        }
    } else {
        *p++ = Esc;
        *p++ = '[';
        p = PutNumber(p, row + 1);
        if (column != 0) {
            *p++ = ';';
            p = PutNumber(p, column + 1);
        }
        *p++ = 'H';
    }
    t.pen.p = p;
    t.row = row;
    t.column = column;
}

// ---- What the terminal shows ---------------------------------------------------

// One row of pixels as the terminal shows it: the pixels last sent, and in 256
// colours the palette entries they show as (a pixel in 24 bits shows as its
// colour).
template <ColourMode Mode>
struct ShownRow {
    uint32_t* sent;
    uint32_t* shown;

    uint32_t operator[](int i) const {
        return Mode == ColourMode::TrueColour ? sent[i] & 0xFFFFFF : shown[i];
    }
};

// The bytes that send the unchanged cells from..to-1 of a picture row again
// with the colours now set, or -1 if one of them needs another colour.
template <ColourMode Mode>
int ResendCost(const Pen& t, const ShownRow<Mode>& top, const ShownRow<Mode>& bottom, int from,
               int to) {
    int cost = 0;
    for (int c = from; c < to; ++c) {
        const uint32_t a = top[c];
        const uint32_t b = bottom[c];
        if (a == b && a == t.background) {
            cost += 1;
        } else if ((a == b && a == t.foreground) || (a == t.foreground && b == t.background) ||
                   (a == t.background && b == t.foreground)) {
            cost += 3;
        } else {
            return -1;
        }
    }
    return cost;
}

// The cursor to cell c of picture row r, which is not where it is: over
// unchanged cells of the row, those cells sent again when that is shorter than
// a move and needs no colour change; else the shortest move.
template <ColourMode Mode>
[[gnu::noinline]] void Reposition(Terminal& t, const CellLayout& layout, const ShownRow<Mode>& top,
                                  const ShownRow<Mode>& bottom, int r, int c) {
    const int row = layout.top + r;
    const int column = layout.left + c;
    if (t.row == row && t.column >= layout.left && t.column < column) {
        const int from = t.column - layout.left;
        const int resend = ResendCost(t.pen, top, bottom, from, c);
        if (resend >= 0 && resend < RelativeLength(c - from)) {
            for (int k = from; k < c; ++k) {
                PutCell<Mode>(t.pen, top[k], bottom[k]);
            }
            t.column = column;
            return;
        }
    }
    MoveCursor(t, row, column);
}

inline constexpr int RowWords = (DownscaleMaxWidth + 63) / 64;

// Bit c of changed[c / 64]: whether cell c's top or bottom pixel differs from
// the one sent, in the bits of mask.
void FindChanges(const uint32_t* top, const uint32_t* bottom, const uint32_t* sentTop,
                 const uint32_t* sentBottom, int width, uint32_t mask, uint64_t* changed) {
    for (int w = 0; w * 64 < width; ++w) {
        uint64_t bits = 0;
        for (int i = 0; i < 64 && w * 64 + i < width; ++i) {
            const int c = w * 64 + i;
            const uint32_t change = ((top[c] ^ sentTop[c]) | (bottom[c] ^ sentBottom[c])) & mask;
            bits |= static_cast<uint64_t>(change != 0) << i;
        }
        changed[w] = bits;
    }
}

#ifdef TREFOIL_AVX2_FORMS
TREFOIL_AVX2 inline __m256i LoadEight(const uint32_t* pixels) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
}

// The same, eight cells at a time.
TREFOIL_AVX2 void FindChangesAvx2(const uint32_t* top, const uint32_t* bottom,
                                  const uint32_t* sentTop, const uint32_t* sentBottom, int width,
                                  uint32_t mask, uint64_t* changed) {
    const __m256i bits = _mm256_set1_epi32(static_cast<int>(mask));
    const int whole = width & ~7;
    for (int w = 0; w * 64 < width; ++w) {
        uint64_t word = 0;
        for (int i = 0; i < 64 && w * 64 + i < whole; i += 8) {
            const int c = w * 64 + i;
            const __m256i change = _mm256_and_si256(
                _mm256_or_si256(_mm256_xor_si256(LoadEight(top + c), LoadEight(sentTop + c)),
                                _mm256_xor_si256(LoadEight(bottom + c), LoadEight(sentBottom + c))),
                bits);
            const __m256i same = _mm256_cmpeq_epi32(change, _mm256_setzero_si256());
            const uint32_t kept =
                static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(same)));
            word |= static_cast<uint64_t>(~kept & 0xFF) << i;
        }
        changed[w] = word;
    }
    _mm256_zeroupper();
    for (int c = whole; c < width; ++c) {
        const uint32_t change = ((top[c] ^ sentTop[c]) | (bottom[c] ^ sentBottom[c])) & mask;
        changed[c / 64] |= static_cast<uint64_t>(change != 0) << (c % 64);
    }
}
#endif

uint32_t BlackCode(ColourMode mode) {
    return mode == ColourMode::TrueColour ? 0 : 16;
}

constexpr uint32_t OpaqueBlack = 0xFF000000u;

// The cells whose pixels changed since they were sent, row by row.
//
// In 24 bits a pixel shows as its colour: the cells to send are those whose
// colours differ from the pixels sent, and each row's pixels are then sent
// pixels. In 256 colours the cells whose pixels differ are looked at one by
// one, and only those that show as other entries are sent.
template <ColourMode Mode>
void EncodeCells(CellEncoder& e, const uint32_t* pixels, Terminal& t) {
    const CellLayout& layout = e.layout;
    const int width = layout.width;
    const uint32_t mask = Mode == ColourMode::TrueColour ? 0xFFFFFF : 0xFFFFFFFF;
#ifdef TREFOIL_AVX2_FORMS
    const bool avx2 = ProcessorHasAvx2();
#endif
    // The cursor as one number, row * 65536 + column (rows and columns are
    // 16-bit), or Nowhere; while a row is written it lives here, the pen in
    // registers.
    using Cursor = int64_t;
    constexpr Cursor Nowhere = -1;
    const auto cursorOf = [](int row, int column) {
        return row < 0 ? Nowhere : Cursor{row} * 65536 + column;
    };
    for (int r = 0; r < layout.height; ++r) {
        const uint32_t* top = pixels + 2 * r * width;
        const uint32_t* bottom = top + width;
        const ShownRow<Mode> shownTop{e.sent + 2 * r * width, e.shown + 2 * r * width};
        const ShownRow<Mode> shownBottom{shownTop.sent + width, shownTop.shown + width};
        uint64_t changed[RowWords];
#ifdef TREFOIL_AVX2_FORMS
        if (avx2) {
            FindChangesAvx2(top, bottom, shownTop.sent, shownBottom.sent, width, mask, changed);
        } else
#endif
        {
            FindChanges(top, bottom, shownTop.sent, shownBottom.sent, width, mask, changed);
        }
        if (Mode == ColourMode::TrueColour) {
            std::memcpy(shownTop.sent, top, 2 * width * sizeof(uint32_t));
        }
        const int row = layout.top + r;
        const Cursor rowStart = cursorOf(row, layout.left);
        const Cursor wrapsAt = cursorOf(row, layout.columns);  // past the last column
        Pen pen = t.pen;
        Cursor cursor = cursorOf(t.row, t.column);
        for (int w = 0; w * 64 < width; ++w) {
            for (uint64_t bits = changed[w]; bits != 0; bits &= bits - 1) {
                const int c = 64 * w + __builtin_ctzll(bits);
                uint32_t topCode = top[c] & mask;
                uint32_t bottomCode = bottom[c] & mask;
                if (Mode == ColourMode::Palette256) {
                    // A pixel as sent before shows as it did.
                    topCode = top[c] == shownTop.sent[c] ? shownTop[c] : Colour256(top[c]);
                    bottomCode =
                        bottom[c] == shownBottom.sent[c] ? shownBottom[c] : Colour256(bottom[c]);
                    shownTop.sent[c] = top[c];
                    shownBottom.sent[c] = bottom[c];
                    if (topCode == shownTop[c] && bottomCode == shownBottom[c]) {
                        continue;
                    }
                }
                if (cursor != rowStart + c) {
                    t.pen = pen;
                    t.row = cursor == Nowhere ? -1 : static_cast<int>(cursor >> 16);
                    t.column = cursor == Nowhere ? -1 : static_cast<int>(cursor & 0xFFFF);
                    Reposition(t, layout, shownTop, shownBottom, r, c);
                    pen = t.pen;
                }
                PutCell<Mode>(pen, topCode, bottomCode);
                cursor = rowStart + c + 1;
                if (cursor == wrapsAt) {
                    cursor = Nowhere;  // possibly waiting to wrap
                }
                if (Mode == ColourMode::Palette256) {
                    shownTop.shown[c] = topCode;
                    shownBottom.shown[c] = bottomCode;
                }
            }
        }
        t.pen = pen;
        t.row = cursor == Nowhere ? -1 : static_cast<int>(cursor >> 16);
        t.column = cursor == Nowhere ? -1 : static_cast<int>(cursor & 0xFFFF);
    }
}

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
    Terminal t{{out, e.foreground, e.background}, e.row, e.column};
    const bool trueColour = e.mode == ColourMode::TrueColour;
    if (e.redraw) {
        const uint32_t black = BlackCode(e.mode);
        t.pen.p = PutWord(t.pen.p, "\x1b[0m    ", 4);
        t.pen.foreground = NoColourSet;
        t.pen.background = NoColourSet;
        if (trueColour) {
            SetColours<ColourMode::TrueColour>(t.pen, NoColourSet, black);
        } else {
            SetColours<ColourMode::Palette256>(t.pen, NoColourSet, black);
        }
        t.pen.p = PutWord(t.pen.p, "\x1b[2J    ", 4);
        // The terminal is black all over: as if every pixel sent had been
        // opaque black.
        const int pixelCount = 2 * e.layout.width * e.layout.height;
        for (int i = 0; i < pixelCount; ++i) {
            e.shown[i] = black;
            e.sent[i] = OpaqueBlack;
        }
        e.redraw = false;
    }
    if (trueColour) {
        EncodeCells<ColourMode::TrueColour>(e, pixels, t);
    } else {
        EncodeCells<ColourMode::Palette256>(e, pixels, t);
    }
    e.row = t.row;
    e.column = t.column;
    e.foreground = t.pen.foreground;
    e.background = t.pen.background;
    return static_cast<size_t>(t.pen.p - out);
}
