// The sixel image of a frame, read back by a small sixel decoder: every pixel
// drawn, each the frame pixel it stands for at the scale and 4:3, in its own
// colour register; registers defined once where the terminal keeps them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/screen.h"
#include "hosts/terminal/sixel_encoder.h"
#include "picture/palette.h"

namespace {

// What a terminal draws from a sixel image: each pixel's register (-1 for
// none), and the registers' colours in percent.
struct Decoded {
    int width = 0, height = 0;
    std::vector<int> pixels;
    // Has no initialiser of its own, but assigning Decoded{} sets it to zero. The tests do so
    // before each image, and the colour check takes a sum of 0 as nothing to compare.
    int defined[PaletteEntries][3];
    int definitions = 0;
    bool ended = false;
};

int ReadNumber(const std::string& s, size_t& i) {
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i++] - '0');
    }
    return v;
}

// Returns nothing because the ASSERT macros need a void function. A failed one leaves only this
// function, with d partly filled, and the caller runs on unless it checks for the failure.
void Decode(const std::string& s, Decoded& d) {
    ASSERT_EQ(s.compare(0, 2, "\x1bP"), 0);
    size_t i = s.find('q');
    ASSERT_NE(i, std::string::npos);
    ASSERT_EQ(s.substr(2, i - 2), "0;1;0") << "pixels with no bit set stay as they are";
    ++i;
    ASSERT_EQ(s[i], '"');
    ++i;
    ASSERT_EQ(ReadNumber(s, i), 1);
    ASSERT_EQ(s[i++], ';');
    ASSERT_EQ(ReadNumber(s, i), 1) << "square pixels";
    ASSERT_EQ(s[i++], ';');
    d.width = ReadNumber(s, i);
    ASSERT_EQ(s[i++], ';');
    d.height = ReadNumber(s, i);
    d.pixels.assign(static_cast<size_t>(d.width) * d.height, -1);
    // x counts image pixels and band counts strips of six rows. Colour starts at -1 so that pixel
    // data sent before any register is selected fails.
    int x = 0, band = 0, colour = -1;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\x1b') {
            ASSERT_EQ(s.substr(i), "\x1b\\");
            d.ended = true;
            return;
        }
        ++i;
        int repeat = 1;
        if (c == '#') {
            colour = ReadNumber(s, i);
            ASSERT_LT(colour, PaletteEntries);
            if (i < s.size() && s[i] == ';') {
                ++i;
                ASSERT_EQ(ReadNumber(s, i), 2) << "RGB";
                for (int k = 0; k < 3; ++k) {
                    ASSERT_EQ(s[i++], ';');
                    d.defined[colour][k] = ReadNumber(s, i);
                    ASSERT_LE(d.defined[colour][k], 100);
                }
                ++d.definitions;
            }
            continue;
        }
        // Goes back to the left edge of the same band, so that another colour can fill pixels the
        // earlier ones left out.
        if (c == '$') {
            x = 0;
            continue;
        }
        if (c == '-') {
            x = 0;
            ++band;
            continue;
        }
        char sixel = c;
        if (c == '!') {
            repeat = ReadNumber(s, i);
            sixel = s[i++];
        }
        ASSERT_TRUE(sixel >= '?' && sixel <= '~') << "at byte " << i;
        ASSERT_GE(colour, 0);
        for (int r = 0; r < repeat; ++r, ++x) {
            ASSERT_LT(x, d.width);
            for (int k = 0; k < 6; ++k) {
                // The character less '?' is a six-bit column with the lowest bit at the top: '@'
                // gives 1, the top pixel alone, and '~' gives 63, all six.
                if ((sixel - '?') >> k & 1) {
                    const int y = band * 6 + k;
                    ASSERT_LT(y, d.height);
                    int& p = d.pixels[static_cast<size_t>(y) * d.width + x];
                    ASSERT_EQ(p, -1) << "one colour a pixel";
                    p = colour;
                }
            }
        }
    }
}

PicturePalette DemoLikePalette() {
    PicturePalette palette;
    PaletteClear(palette);
    for (int j = 1; j <= 63; ++j) {
        // Entries 1 to 63 fall from red 62 to 0 and entries 64 to 126 do the same in blue, so 63
        // and 126 are both black.
        PaletteSetEntry(palette, static_cast<uint8_t>(j), static_cast<uint8_t>(63 - j), 0, 0);
        PaletteSetEntry(palette, static_cast<uint8_t>(j + 63), 0, 0, static_cast<uint8_t>(63 - j));
    }
    return palette;
}

// Shared by all the tests here, and it remembers which registers it has defined. Each test
// therefore calls SixelStart before its first image.
SixelEncoder encoder;
std::string buffer(SixelMaxBytes, '\0');

std::string Encode(const uint8_t* frame, const PicturePalette& palette) {
    const size_t n = EncodeSixel(encoder, frame, palette, buffer.data());
    EXPECT_LE(n, SixelLimit(encoder.scale));
    return buffer.substr(0, n);
}

void ExpectPicture(const Decoded& d, const uint8_t* frame, int scale) {
    ASSERT_EQ(d.width, 320 * scale);
    ASSERT_EQ(d.height, 240 * scale);
    int wrong = 0;
    for (int y = 0; y < d.height; ++y) {
        // Takes the frame row under the middle of the image row, in whole numbers. At scale 1,
        // image rows 0 to 5 show frame rows 0, 1, 2, 2, 3, 4, so every five rows become six and
        // 200 become 240.
        const int row = (2 * y + 1) * 200 / (2 * d.height);
        for (int x = 0; x < d.width; ++x) {
            const int want = frame[row * 320 + x / scale];
            if (d.pixels[static_cast<size_t>(y) * d.width + x] != want && wrong++ < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(SixelEncoder, EveryPixelIsTheFramePixelItStandsForInItsOwnRegister) {
    std::mt19937 random(27);
    static uint8_t frame[ScreenBytes];
    const PicturePalette palette = DemoLikePalette();
    for (int scale : {1, 2, 3, MaxSixelScale}) {
        SCOPED_TRACE(scale);
        // Runs of colours of every length, and now and then any index.
        for (int i = 0; i < ScreenBytes;) {
            const int run = 1 + static_cast<int>(random() % 9);
            const uint8_t c =
                static_cast<uint8_t>(random() % 5 == 0 ? random() % 256 : random() % 4);
            for (int k = 0; k < run && i < ScreenBytes; ++k) {
                frame[i++] = c;
            }
        }
        SixelStart(encoder, scale, true);
        static Decoded d;
        d = Decoded{};
        Decode(Encode(frame, palette), d);
        // Without this stop, an image that failed to decode would still be compared pixel by
        // pixel.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(d.ended);
        ExpectPicture(d, frame, scale);
        for (int c = 0; c < PaletteEntries; ++c) {
            const uint32_t rgb = palette.colours[c];
            if (d.defined[c][0] + d.defined[c][1] + d.defined[c][2] > 0) {
                EXPECT_EQ(d.defined[c][0], SixelPercent(static_cast<uint8_t>(rgb >> 16))) << c;
                EXPECT_EQ(d.defined[c][2], SixelPercent(static_cast<uint8_t>(rgb))) << c;
            }
        }
    }
}

TEST(SixelEncoder, RegistersAreDefinedOnceWhereKeptAndInEveryImageElsewhere) {
    static uint8_t frame[ScreenBytes];
    for (int i = 0; i < ScreenBytes; ++i) {
        // Each row has one index of its own from 1 to 126, with a 0 at every seventh pixel. The
        // 200 rows go through all 126, so with 0 the frame uses 127 colours, the number expected
        // below.
        frame[i] = static_cast<uint8_t>(i % 7 == 0 ? 0 : i / 320 % 126 + 1);
    }
    PicturePalette palette = DemoLikePalette();
    static Decoded d;
    SixelStart(encoder, 1, true);
    d = Decoded{};
    Decode(Encode(frame, palette), d);
    EXPECT_EQ(d.definitions, 127) << "every colour of the frame";
    d = Decoded{};
    Decode(Encode(frame, palette), d);
    EXPECT_EQ(d.definitions, 0) << "the terminal has them";
    ExpectPicture(d, frame, 1);
    // The changed entry must be one the frame shows: index 5 fills row 4 and row 130.
    PaletteSetEntry(palette, 5, 10, 20, 30);
    d = Decoded{};
    Decode(Encode(frame, palette), d);
    EXPECT_EQ(d.definitions, 1) << "only the entry that changed";
    EXPECT_EQ(d.defined[5][1], SixelPercent(Widen6To8(20)));
    SixelForgetRegisters(encoder);
    d = Decoded{};
    Decode(Encode(frame, palette), d);
    EXPECT_EQ(d.definitions, 127) << "forgotten: all again";

    SixelStart(encoder, 1, false);
    // Two images are needed, since the first after a start defines every colour in either mode.
    for (int image = 0; image < 2; ++image) {
        d = Decoded{};
        Decode(Encode(frame, palette), d);
        EXPECT_EQ(d.definitions, 127) << "a private palette per image: all, every time";
    }
}

TEST(SixelEncoder, AnAllBlackFrameIsShortAndTheLargestStaysWithinTheLimit) {
    static uint8_t frame[ScreenBytes] = {};
    const PicturePalette palette = DemoLikePalette();
    SixelStart(encoder, 2, true);
    const std::string black = Encode(frame, palette);
    // At scale 2 the image has 480 rows, or 80 bands, so the limit leaves under 19 bytes a band,
    // far too few for uncompressed pixels.
    EXPECT_LT(black.size(), 1500u) << "one run a band";
    // The most runs: every pixel another index from the one beside and below.
    for (int i = 0; i < ScreenBytes; ++i) {
        // The pixel to the right is 37 further on and the one below 75 further on, modulo 256, so
        // neither repeats the index and no run is longer than one frame pixel.
        frame[i] = static_cast<uint8_t>((i * 37 + i / 320 * 11) % 256);
    }
    // With false the colour definitions go into this image too, adding to its size; Encode checks
    // the total against the limit.
    SixelStart(encoder, MaxSixelScale, false);
    static Decoded d;
    d = Decoded{};
    Decode(Encode(frame, palette), d);
    ExpectPicture(d, frame, MaxSixelScale);
}

}  // namespace
