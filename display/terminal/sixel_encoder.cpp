// Writes the frame as a sixel image, colour register by colour register.
#include "display/terminal/sixel_encoder.h"

#include <cstring>

namespace {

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
    if (!e.registersKept) {
        SixelForgetRegisters(e);
    }
    for (int y0 = 0; y0 < height; y0 += 6) {
        const int rows = height - y0 < 6 ? height - y0 : 6;
        int usedCount = 0;
        for (int k = 0; k < rows; ++k) {
            const uint8_t* source = frame + SixelSourceRow(y0 + k, height) * ScreenWidth;
            const uint8_t bit = static_cast<uint8_t>(1 << k);
            for (int x = 0; x < ScreenWidth; ++x) {
                const uint8_t c = source[x];
                if (!e.present[c]) {
                    e.present[c] = true;
                    e.used[usedCount++] = c;
                    std::memset(e.bits[c], 0, ScreenWidth);
                }
                e.bits[c][x] |= bit;
            }
        }
        if (y0 > 0) {
            *p++ = '-';  // the next band
        }
        for (int u = 0; u < usedCount; ++u) {
            const int c = e.used[u];
            e.present[c] = false;
            const uint32_t colour = palette.colours[c] & 0xFFFFFF;
            if (!e.defined[c] || e.colours[c] != colour) {
                p = DefineRegister(p, c, colour);
                e.defined[c] = true;
                e.colours[c] = colour;
            } else {
                *p++ = '#';
                p = PutNumber(p, c);
            }
            const uint8_t* bits = e.bits[c];
            // The last column with a bit of this colour: nothing after it.
            int end = ScreenWidth;
            while (end > 0 && bits[end - 1] == 0) {
                --end;
            }
            for (int x = 0; x < end;) {
                int run = x + 1;
                while (run < end && bits[run] == bits[x]) {
                    ++run;
                }
                p = PutRun(p, (run - x) * scale, bits[x]);
                x = run;
            }
            if (u + 1 < usedCount) {
                *p++ = '$';  // back to the band's first column, for the next colour
            }
        }
    }
    return static_cast<size_t>(PutText(p, "\x1b\\") - out);
}
