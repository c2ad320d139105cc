// A colour index as the hosts show it: the 6-bit intensities widened, and the
// 32-bit pixel in the byte order a browser canvas takes.
#include <gtest/gtest.h>

#include <cstring>

#include "base/screen.h"
#include "picture/palette.h"

namespace {

// PaletteColour packs alpha, red, green and blue from the top byte down. On a little-endian
// machine that word lies in memory as blue, green, red, alpha, so the test copies out the bytes
// and does not compare the word's value.
TEST(Palette, RgbaBytesWordLiesInMemoryAsRedGreenBlueAlpha) {
    struct Case {
        uint8_t red, green, blue;
        uint8_t bytes[4];
    };
    // Intensities widen from 6 to 8 bits on the way: 62 becomes 251, 31 becomes 125 and 63 becomes
    // 255. The triple 1, 2, 3 has three different channels, so any swap shows.
    const Case cases[] = {
        {62, 0, 0, {251, 0, 0, 255}}, {0, 0, 31, {0, 0, 125, 255}},
        {1, 2, 3, {4, 8, 12, 255}},   {63, 63, 63, {255, 255, 255, 255}},
        {0, 0, 0, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        const uint32_t word = RgbaBytesWord(PaletteColour(c.red, c.green, c.blue));
        uint8_t bytes[4];
        std::memcpy(bytes, &word, 4);
        EXPECT_EQ(std::memcmp(bytes, c.bytes, 4), 0)
            << int(c.red) << "," << int(c.green) << "," << int(c.blue) << " gave " << int(bytes[0])
            << "," << int(bytes[1]) << "," << int(bytes[2]) << "," << int(bytes[3]);
    }
}

TEST(Palette, AFrameThroughAnRgbaPaletteIsCanvasPixelData) {
    PicturePalette palette;
    PaletteClear(palette);
    // Every entry is converted, not just the two set below, because index 0 fills the rest of the
    // frame and must come out as opaque black.
    for (uint32_t& colour : palette.colours) {
        colour = RgbaBytesWord(colour);
    }
    palette.colours[1] = RgbaBytesWord(PaletteColour(62, 0, 0));
    palette.colours[64] = RgbaBytesWord(PaletteColour(0, 0, 62));
    static uint8_t frame[ScreenBytes];
    static uint32_t pixels[ScreenBytes];
    // Static arrays keep their contents if the test is repeated in one process, so the frame is
    // zeroed each time.
    std::memset(frame, 0, sizeof frame);
    frame[0] = 1;
    frame[ScreenBytes - 1] = 64;
    FrameToPixels(frame, palette, pixels, ScreenWidth);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels);
    const uint8_t first[] = {251, 0, 0, 255}, second[] = {0, 0, 0, 255}, last[] = {0, 0, 251, 255};
    EXPECT_EQ(std::memcmp(bytes, first, 4), 0);
    EXPECT_EQ(std::memcmp(bytes + 4, second, 4), 0);
    EXPECT_EQ(std::memcmp(bytes + 4 * (ScreenBytes - 1), last, 4), 0);
}

// A whole palette of 6-bit triples: entry i from bytes 3i..3i+2, in either
// pixel order.
TEST(Palette, AWholePaletteIsTakenEntryByEntryInItsOrder) {
    uint8_t six[PaletteBytes];
    for (int i = 0; i < PaletteBytes; ++i) {
        // Since 7 and 64 share no factor, 64 successive bytes take every level once. Entry 0 gets
        // 0, 7, 14 and entry 1 gets 21, 28, 35, so a shifted or swapped triple is noticed.
        six[i] = static_cast<uint8_t>((i * 7) % 64);
    }
    for (const PixelOrder order : {PixelOrder::Argb, PixelOrder::RgbaBytes}) {
        PicturePalette palette;
        // The order is chosen before the entries are loaded, since it decides how each colour is
        // stored.
        palette.order = order;
        PaletteSetAll(palette, six);
        EXPECT_EQ(palette.order, order);
        for (int i = 0; i < PaletteEntries; ++i) {
            const uint32_t argb = PaletteColour(six[3 * i], six[3 * i + 1], six[3 * i + 2]);
            EXPECT_EQ(palette.colours[i], order == PixelOrder::Argb ? argb : RgbaBytesWord(argb))
                << "entry " << i;
        }
    }
}

}  // namespace
