// Writes the frame as a sixel image, colour register by colour register.
#include "hosts/terminal/sixel_encoder.h"

#include <algorithm>
#include <cstring>

#include "picture/index_scaler.h"

namespace {

// A colour's gap of at least this many frame columns splits it in two
// stretches, between which other colours' stretches may go in the same pass.
constexpr int GapColumns = 4;

char* PutNumber(char* p, int value) {
    char digits[12];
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

char* PutText(char* p, const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
}

// A run of count sixels of the six bits given: repeated, or "! count" before
// it where that is shorter.
char* PutRun(char* p, int count, uint8_t bits) {
    const char sixel = static_cast<char>(63 + bits);
    if (count > 3) {
        *p++ = '!';
        p = PutNumber(p, count);
        *p++ = sixel;
        return p;
    }
    for (int i = 0; i < count; ++i) {
        *p++ = sixel;
    }
    return p;
}

char* DefineRegister(char* p, int index, uint32_t colour) {
    *p++ = '#';
    p = PutNumber(p, index);
    p = PutText(p, ";2;");
    p = PutNumber(p, SixelPercent(static_cast<uint8_t>(colour >> 16)));
    *p++ = ';';
    p = PutNumber(p, SixelPercent(static_cast<uint8_t>(colour >> 8)));
    *p++ = ';';
    return PutNumber(p, SixelPercent(static_cast<uint8_t>(colour)));
}

}  // namespace

void SixelStart(SixelEncoder& encoder, int scale, bool registersKept) {
    encoder.scale = scale < 1 ? 1 : scale > MaxSixelScale ? MaxSixelScale : scale;
    encoder.registersKept = registersKept;
    SixelForgetRegisters(encoder);
    std::memset(encoder.present, 0, sizeof encoder.present);
    std::memset(encoder.bits, 0, sizeof encoder.bits);
}

void SixelForgetRegisters(SixelEncoder& encoder) {
    std::memset(encoder.defined, 0, sizeof encoder.defined);
}

size_t EncodeSixel(SixelEncoder& e, const uint8_t* frame, const PicturePalette& palette,
                   char* out) {
    const int scale = e.scale;
    const int width = SixelWidth(scale);
    const int height = SixelHeight(scale);
    char* p = out;
    // DCS q with pixels left as they are where no bit is set (P2 = 1), then
    // the raster attributes: square pixels, the image's size.
    p = PutText(p, "\x1bP0;1;0q\"1;1;");
    p = PutNumber(p, width);
    *p++ = ';';
    p = PutNumber(p, height);
    e.selected = -1;
    if (!e.registersKept) {
        SixelForgetRegisters(e);
    }
    for (int y0 = 0; y0 < height; y0 += 6) {
        const int rows = height - y0 < 6 ? height - y0 : 6;
        int usedCount = 0;
        // Rows of the band that show the same frame row (most, at a scale of
        // 2 or more) are taken together, a run of one colour at a time.
        for (int k = 0; k < rows;) {
            const int row = SourceRow(y0 + k, height);
            uint8_t bit = 0;
            for (; k < rows && SourceRow(y0 + k, height) == row; ++k) {
                bit = static_cast<uint8_t>(bit | 1 << k);
            }
            const uint8_t* source = frame + row * ScreenWidth;
            for (int x = 0; x < ScreenWidth;) {
                const uint8_t c = source[x];
                int end = x + 1;
                while (end < ScreenWidth && source[end] == c) {
                    ++end;
                }
                if (!e.present[c]) {
                    e.present[c] = true;
                    e.used[usedCount++] = c;
                    e.first[c] = static_cast<int16_t>(x);
                    e.last[c] = static_cast<int16_t>(end - 1);
                } else {
                    e.first[c] = std::min(e.first[c], static_cast<int16_t>(x));
                    e.last[c] = std::max(e.last[c], static_cast<int16_t>(end - 1));
                }
                uint8_t* bits = e.bits[c];
                for (int i = x; i < end; ++i) {
                    bits[i] |= bit;
                }
                x = end;
            }
        }
        if (y0 > 0) {
            *p++ = '-';  // the next band
        }
        // Each colour's stretches of columns, split where it leaves a gap of
        // at least GapColumns, in the order of their first column.
        int spanCount = 0;
        for (int u = 0; u < usedCount; ++u) {
            const int c = e.used[u];
            e.present[c] = false;
            const uint8_t* bits = e.bits[c];
            const int end = e.last[c] + 1;
            for (int x = e.first[c]; x < end;) {
                if (bits[x] == 0) {
                    ++x;
                    continue;
                }
                int last = x;
                for (int k = x + 1; k < end && k - last <= GapColumns; ++k) {
                    if (bits[k] != 0) {
                        last = k;
                    }
                }
                e.spans[spanCount++] = {static_cast<int16_t>(x), static_cast<int16_t>(last + 1),
                                        static_cast<uint8_t>(c), false};
                x = last + 1;
            }
        }
        std::sort(e.spans, e.spans + spanCount,
                  [](const SixelSpan& a, const SixelSpan& b) { return a.from < b.from; });
        // Passes over the band from its first column: each takes, left to
        // right, the first stretch not yet sent that begins at or after where
        // the pass is, skipping the columns between (no bits: left as they
        // are); back to the first column for the next pass.
        int left = spanCount;
        while (left > 0) {
            int x = 0;
            for (int i = 0; i < spanCount; ++i) {
                SixelSpan& span = e.spans[i];
                if (span.sent || span.from < x) {
                    continue;
                }
                if (span.from > x) {
                    p = PutRun(p, (span.from - x) * scale, 0);
                }
                const int c = span.colour;
                const uint32_t colour = palette.colours[c] & 0xFFFFFF;
                if (!e.defined[c] || e.colours[c] != colour) {
                    p = DefineRegister(p, c, colour);
                    e.defined[c] = true;
                    e.colours[c] = colour;
                    e.selected = c;
                } else if (e.selected != c) {
                    *p++ = '#';
                    p = PutNumber(p, c);
                    e.selected = c;
                }
                const uint8_t* bits = e.bits[c];
                for (int k = span.from; k < span.to;) {
                    int run = k + 1;
                    while (run < span.to && bits[run] == bits[k]) {
                        ++run;
                    }
                    p = PutRun(p, (run - k) * scale, bits[k]);
                    k = run;
                }
                x = span.to;
                span.sent = true;
                --left;
            }
            if (left > 0) {
                *p++ = '$';  // back to the band's first column
            }
        }
        // The band's bits cleared where it had them, for the next band.
        for (int u = 0; u < usedCount; ++u) {
            const int c = e.used[u];
            std::memset(e.bits[c] + e.first[c], 0, static_cast<size_t>(e.last[c] - e.first[c] + 1));
        }
    }
    return static_cast<size_t>(PutText(p, "\x1b\\") - out);
}
