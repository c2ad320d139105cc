// The bytes the terminal is sent: where the picture goes, the exact bytes of
// hand-worked frames, over many random frames that a terminal reading those
// bytes shows exactly the picture, and over the demo's frames and random ones
// that they are exactly the bytes of the encoder written the plain way
// (literal_cell_encoder.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/screen.h"
#include "display/frame_buffer.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "hosts/terminal/cell_encoder.h"
#include "hosts/terminal/cell_layout.h"
#include "picture/palette.h"
#include "picture/picture_downscale.h"
#include "scene/scene_tables.h"
#include "tests/hosts/terminal/literal_cell_encoder.h"

namespace {

struct Fit {
    int columns, rows;
    int left, top, width, height;
};

TEST(CellLayout, TheLargestFourByThreePictureInWholeCellsCentred) {
    const Fit cases[] = {
        {160, 50, 13, 0, 133, 50},    // a 133x100 picture
        {320, 100, 26, 0, 267, 100},  // the whole 320x200, 4:3
        {200, 60, 20, 0, 160, 60},
        {80, 24, 8, 0, 64, 24},
        {10, 3, 1, 0, 8, 3},
        {40, 50, 0, 17, 40, 15},           // tall: letter-boxed, 40x30 pixels
        {4, 3, 0, 1, 4, 1},                // the picture reaches the last column
        {2000, 1000, 680, 380, 640, 240},  // never more than 640x480 pixels
        {1, 1, 0, 0, 0, 0},                // too small for a whole cell row
        {0, 0, 0, 0, 0, 0},
    };
    for (const Fit& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
        const CellLayout layout = FitCells(c.columns, c.rows);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.rows, c.rows);
        EXPECT_EQ(layout.left, c.left);
        EXPECT_EQ(layout.top, c.top);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
    }
}

// The cells' real shape: the picture shows 4:3 on cells of that many pixels.
TEST(CellLayout, FourByThreeOnTheCellsRealShape) {
    struct Shaped {
        int columns, rows, cellWidth, cellHeight;
        int left, top, width, height, shapeWidth, shapeHeight;
    };
    const Shaped cases[] = {
        {160, 50, 0, 0, 13, 0, 133, 50, 1, 2},     // not known: 1:2
        {160, 50, 8, 16, 13, 0, 133, 50, 1, 2},    // 1:2 given
        {160, 50, 8, 20, 0, 1, 160, 48, 2, 5},     // 1:2.5: 1280x960 pixels
        {80, 24, 10, 25, 0, 0, 80, 24, 2, 5},      // 800x600: exactly 4:3
        {200, 60, 7, 17, 3, 0, 194, 60, 7, 17},    // 1358x1020 of 1360x1020 in 1400x1020
        {100, 100, 10, 10, 0, 12, 100, 75, 1, 1},  // square cells
        {160, 50, -1, 20, 13, 0, 133, 50, 1, 2},   // nonsense: the guess
    };
    for (const Shaped& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.columns << "x" << c.rows << " of " << c.cellWidth << "x" << c.cellHeight);
        const CellLayout layout = FitCells(c.columns, c.rows, c.cellWidth, c.cellHeight);
        EXPECT_EQ(layout.left, c.left);
        EXPECT_EQ(layout.top, c.top);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(layout.cellWidth, c.shapeWidth);
        EXPECT_EQ(layout.cellHeight, c.shapeHeight);
        // 4:3 on the screen, to within one cell.
        if (c.cellWidth > 0) {
            const double aspect =
                static_cast<double>(layout.width * c.cellWidth) / (layout.height * c.cellHeight);
            EXPECT_NEAR(aspect, 4.0 / 3.0, 4.0 / 3.0 / layout.height + 1.0 / layout.width);
        }
    }
}

TEST(Colour256, TheNearestEntryOfTheCubeOrTheGreyRamp) {
    const std::pair<uint32_t, int> cases[] = {
        {0x000000, 16},  {0xFFFFFF, 231}, {0xFB0000, 196},
        {0x0000FB, 21},  {0x7D0000, 88},   // 125 is nearer 135 than 95
        {0x2F0000, 16},                    // 47 is nearer 0 than 95; a dark red stays red, not grey
        {0x300000, 52},  {0x808080, 244},  // grey 128 on the ramp, not the cube's 135
        {0x101010, 233}, {0x5F5F5F, 59},   // a grey of the cube, exactly
        {0x080808, 232}, {0xEEEEEE, 255}, {0x5F875F, 65},  // on the cube exactly
    };
    for (const auto& [rgb, entry] : cases) {
        EXPECT_EQ(Colour256(0xFF000000u | rgb), entry) << std::hex << rgb;
    }
}

// A picture given cell by cell: (top, bottom) colours of width x height cells.
struct Cells {
    int width, height;
    std::vector<uint32_t> pixels;  // width x 2 * height

    Cells(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * 2 * h, 0) {}
    void Set(int column, int row, uint32_t top, uint32_t bottom) {
        pixels[static_cast<size_t>(2 * row) * width + column] = 0xFF000000u | top;
        pixels[static_cast<size_t>(2 * row + 1) * width + column] = 0xFF000000u | bottom;
    }
};

constexpr uint32_t Red = 0xFB0000;
constexpr uint32_t Blue = 0x0000FB;
constexpr uint32_t Dark = 0x7D0000;

std::string Encode(CellEncoder& encoder, const Cells& cells) {
    static char out[EncodedFrameMaxBytes];
    const size_t n = EncodeFrame(encoder, cells.pixels.data(), out);
    EXPECT_LE(n, EncodedFrameLimit(encoder.layout));
    return std::string(out, n);
}

CellEncoder encoder;

// A 10x3 terminal: the picture is 8x3 cells from column 1.
struct HandWorked {
    ColourMode mode;
    std::string first, second;
};

TEST(CellEncoder, HandWorkedFramesGiveExactlyTheseBytes) {
    // Frame 1: a red cell, a red-over-blue cell, blue over black at the
    // picture's right edge, black over red at its left edge.
    Cells one(8, 3);
    one.Set(2, 0, Red, Red);
    one.Set(3, 0, Red, Blue);
    one.Set(7, 1, Blue, 0);
    one.Set(0, 2, 0, Red);
    // Frame 2: a few cells change; most stay.
    Cells two = one;
    two.Set(5, 0, Dark, Dark);
    two.Set(0, 1, Red, Blue);
    two.Set(5, 1, Blue, Blue);
    two.Set(1, 2, 0, Red);
    two.Set(3, 2, 0, Red);
    two.Set(7, 2, Red, Red);

    const HandWorked cases[] = {
        {ColourMode::TrueColour,
         // Clear to black; the cursor is not known, so every first move is
         // absolute. The red-over-blue cell goes as a lower half block, as
         // the background is red already.
         "\x1b[0m\x1b[48;2;0;0;0m\x1b[2J"
         "\x1b[1;4H\x1b[48;2;251;0;0m \x1b[38;2;0;0;251m\u2584"
         "\x1b[2;9H\x1b[48;2;0;0;0m\u2580"
         "\x1b[3;2H\x1b[38;2;251;0;0m\u2584",
         // Only the changed cells. Up a row: absolute. Over four cells that
         // would need another background: ESC [ 4 C. Over black cells on a
         // black background: resent as spaces, shorter than the move. Red on
         // red with a red foreground: a full block.
         "\x1b[1;7H\x1b[48;2;125;0;0m "
         "\x1b[2;2H\x1b[48;2;0;0;251m\u2580\x1b[4C "
         "\x1b[3;3H\x1b[48;2;0;0;0m\u2584 \u2584   \u2588"},
        {ColourMode::Palette256,
         "\x1b[0m\x1b[48;5;16m\x1b[2J"
         "\x1b[1;4H\x1b[48;5;196m \x1b[38;5;21m\u2584"
         "\x1b[2;9H\x1b[48;5;16m\u2580"
         "\x1b[3;2H\x1b[38;5;196m\u2584",
         "\x1b[1;7H\x1b[48;5;88m "
         "\x1b[2;2H\x1b[48;5;21m\u2580\x1b[4C "
         "\x1b[3;3H\x1b[48;5;16m\u2584 \u2584   \u2588"},
    };
    for (const HandWorked& c : cases) {
        SCOPED_TRACE(c.mode == ColourMode::TrueColour ? "24-bit" : "256 colours");
        EncoderStart(encoder, c.mode, FitCells(10, 3));
        EXPECT_EQ(Encode(encoder, one), c.first);
        EXPECT_EQ(Encode(encoder, two), c.second);
        EXPECT_EQ(Encode(encoder, two), "") << "nothing changed, nothing sent";
        EncoderRedraw(encoder);
        EXPECT_EQ(Encode(encoder, one), c.first) << "a redraw draws everything again";
    }
}

TEST(CellEncoder, FromAFrameToTheBytes) {
    // A 15x5 terminal: 13x5 cells from column 1, a 13x10 picture, each of
    // its rows 20 frame rows. The frame: a band of red (index 1) in rows
    // 0..19 and one of blue (index 64) in rows 40..59, black elsewhere.
    PicturePalette palette;
    PaletteClear(palette);
    PaletteSetEntry(palette, 1, 62, 0, 0);   // 251, 0, 0
    PaletteSetEntry(palette, 64, 0, 0, 62);  // 0, 0, 251
    static uint8_t frame[ScreenBytes];
    std::fill(frame, frame + ScreenBytes, 0);
    std::fill(frame, frame + 20 * ScreenWidth, 1);
    std::fill(frame + 40 * ScreenWidth, frame + 60 * ScreenWidth, 64);
    const CellLayout layout = FitCells(15, 5);
    ASSERT_EQ(layout.width, 13);
    ASSERT_EQ(layout.height, 5);
    static DownscalePlan plan;
    ASSERT_TRUE(PlanDownscale(plan, layout.width, 2 * layout.height));
    Cells cells(layout.width, layout.height);
    auto encode = [&] {
        DownscaleFrame(frame, palette, plan, cells.pixels.data());
        return Encode(encoder, cells);
    };
    std::string halves;
    for (int i = 0; i < 12; ++i) {
        halves += "\u2580";
    }
    // Then the red band loses its first 100 columns: picture columns 0..3
    // turn black, and column 4 (frame columns 98.5 to 123.1) keeps 300 of its
    // 320 parts red, 235.3, shown as the level 235.
    const struct {
        ColourMode mode;
        std::string first, second;
    } cases[] = {
        {ColourMode::TrueColour,
         "\x1b[0m\x1b[48;2;0;0;0m\x1b[2J\x1b[1;2H\x1b[38;2;251;0;0m\u2580" + halves +
             "\x1b[2;2H\x1b[38;2;0;0;251m\u2580" + halves,
         "\x1b[1;2H    \x1b[38;2;235;0;0m\u2580"},
        {ColourMode::Palette256,
         "\x1b[0m\x1b[48;5;16m\x1b[2J\x1b[1;2H\x1b[38;5;196m\u2580" + halves +
             "\x1b[2;2H\x1b[38;5;21m\u2580" + halves,
         // 235 is as near 215 as 255: the lower level.
         "\x1b[1;2H    \x1b[38;5;160m\u2580"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode == ColourMode::TrueColour ? "24-bit" : "256 colours");
        std::fill(frame, frame + 20 * ScreenWidth, 1);
        EncoderStart(encoder, c.mode, layout);
        EXPECT_EQ(encode(), c.first);
        for (int y = 0; y < 20; ++y) {
            std::fill(frame + y * ScreenWidth, frame + y * ScreenWidth + 100, 0);
        }
        EXPECT_EQ(encode(), c.second);
    }
}

TEST(CellEncoder, AfterTheLastColumnTheNextMoveIsAbsolute) {
    // 4x3 terminal: the picture is its middle row, all four columns.
    EncoderStart(encoder, ColourMode::TrueColour, FitCells(4, 3));
    Cells one(4, 1);
    one.Set(0, 0, Red, Red);
    one.Set(3, 0, Blue, Blue);
    EXPECT_EQ(Encode(encoder, one),
              "\x1b[0m\x1b[48;2;0;0;0m\x1b[2J"
              "\x1b[2H\x1b[48;2;251;0;0m \x1b[2C\x1b[48;2;0;0;251m ");
    // The terminal may be waiting to wrap: no relative move from there.
    Cells two = one;
    two.Set(0, 0, Blue, Blue);
    EXPECT_EQ(Encode(encoder, two), "\x1b[2H ");
}

TEST(CellEncoder, AnEmptyPictureOnlyClears) {
    EncoderStart(encoder, ColourMode::TrueColour, FitCells(1, 1));
    Cells none(0, 0);
    EXPECT_EQ(Encode(encoder, none), "\x1b[0m\x1b[48;2;0;0;0m\x1b[2J");
    EXPECT_EQ(Encode(encoder, none), "");
}

// --- What a terminal shows after reading the bytes ------------------------------

// Reads exactly the sequences the encoder may send, as a terminal does, and
// fails on anything else, on a print while the terminal waits to wrap, and
// on a move off the screen.
struct Terminal {
    int columns, rows;
    std::vector<uint32_t> top, bottom;  // each cell's colours as shown
    int row = 0, column = 0;
    bool pendingWrap = false;
    uint32_t fg = NoColourSet, bg = NoColourSet;

    Terminal(int c, int r)
        : columns(c), rows(r), top(static_cast<size_t>(c) * r), bottom(top.size()) {}

    void Print(uint32_t t, uint32_t b) {
        ASSERT_FALSE(pendingWrap) << "printed while waiting to wrap";
        ASSERT_NE(t, NoColourSet);
        ASSERT_NE(b, NoColourSet);
        const size_t i = static_cast<size_t>(row) * columns + column;
        top[i] = t;
        bottom[i] = b;
        if (column == columns - 1) {
            pendingWrap = true;
        } else {
            ++column;
        }
    }

    void Move(int r, int c) {
        ASSERT_TRUE(r >= 0 && r < rows && c >= 0 && c < columns) << r << "," << c;
        row = r;
        column = c;
        pendingWrap = false;
    }

    static std::vector<int> Numbers(const std::string& text) {
        std::vector<int> numbers;
        std::string part;
        for (char ch : text + ";") {
            if (ch == ';') {
                numbers.push_back(part.empty() ? -1 : std::stoi(part));
                part.clear();
            } else {
                part += ch;
            }
        }
        return numbers;
    }

    void Colours(const std::vector<int>& n, ColourMode mode) {
        for (size_t i = 0; i < n.size();) {
            if (n[i] == 0) {
                fg = bg = NoColourSet;
                ++i;
                continue;
            }
            ASSERT_TRUE(n[i] == 38 || n[i] == 48) << n[i];
            uint32_t* layer = n[i] == 38 ? &fg : &bg;
            if (mode == ColourMode::TrueColour) {
                ASSERT_TRUE(i + 4 < n.size() && n[i + 1] == 2);
                *layer = static_cast<uint32_t>(n[i + 2] << 16 | n[i + 3] << 8 | n[i + 4]);
                i += 5;
            } else {
                ASSERT_TRUE(i + 2 < n.size() && n[i + 1] == 5);
                *layer = static_cast<uint32_t>(n[i + 2]);
                i += 3;
            }
        }
    }

    void Read(const std::string& bytes, ColourMode mode) {
        for (size_t i = 0; i < bytes.size() && !testing::Test::HasFatalFailure();) {
            const char ch = bytes[i];
            if (ch == ' ') {
                Print(bg, bg);
                ++i;
            } else if (ch == '\r') {
                Move(row, 0);
                ++i;
            } else if (bytes.compare(i, 2, "\xE2\x96") == 0 && i + 2 < bytes.size()) {
                const char last = bytes[i + 2];
                ASSERT_TRUE(last == '\x80' || last == '\x84' || last == '\x88');
                if (last == '\x80') {
                    Print(fg, bg);
                } else if (last == '\x84') {
                    Print(bg, fg);
                } else {
                    Print(fg, fg);
                }
                i += 3;
            } else {
                ASSERT_EQ(bytes.compare(i, 2, "\x1b["), 0) << "at byte " << i;
                size_t end = i + 2;
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) {
                    ++end;
                }
                ASSERT_LT(end, bytes.size());
                const std::string parameters = bytes.substr(i + 2, end - i - 2);
                const std::vector<int> n = Numbers(parameters);
                const int count = n[0] < 1 ? 1 : n[0];
                switch (bytes[end]) {
                    case 'H':
                        Move((n[0] < 1 ? 1 : n[0]) - 1, (n.size() < 2 || n[1] < 1 ? 1 : n[1]) - 1);
                        break;
                    case 'B':
                        Move(row + count, column);
                        break;
                    case 'C':
                        Move(row, column + count);
                        break;
                    case 'D':
                        Move(row, column - count);
                        break;
                    case 'J':
                        ASSERT_EQ(parameters, "2");
                        std::fill(top.begin(), top.end(), bg);
                        std::fill(bottom.begin(), bottom.end(), bg);
                        break;
                    case 'm':
                        Colours(n, mode);
                        break;
                    default:
                        FAIL() << "unexpected sequence ending in " << bytes[end];
                }
                i = end + 1;
            }
        }
    }
};

uint32_t Code(ColourMode mode, uint32_t pixel) {
    return mode == ColourMode::TrueColour ? pixel & 0xFFFFFF : Colour256(pixel);
}

void ExpectShown(const Terminal& t, const CellLayout& layout, const Cells& cells, ColourMode mode) {
    const uint32_t black = Code(mode, 0);
    int wrong = 0;
    for (int r = 0; r < layout.rows; ++r) {
        for (int c = 0; c < layout.columns; ++c) {
            const int pr = r - layout.top;
            const int pc = c - layout.left;
            uint32_t wantTop = black;
            uint32_t wantBottom = black;
            if (pr >= 0 && pr < layout.height && pc >= 0 && pc < layout.width) {
                wantTop = Code(mode, cells.pixels[static_cast<size_t>(2 * pr) * cells.width + pc]);
                wantBottom =
                    Code(mode, cells.pixels[static_cast<size_t>(2 * pr + 1) * cells.width + pc]);
            }
            const size_t i = static_cast<size_t>(r) * layout.columns + c;
            if (t.top[i] != wantTop || t.bottom[i] != wantBottom) {
                if (wrong++ < 5) {
                    ADD_FAILURE() << "cell " << r << "," << c;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(CellEncoder, ATerminalReadingTheBytesShowsEveryFrameExactly) {
    std::mt19937 random(15);
    // (20, 40) and (4, 3): the picture reaches the last column.
    const int sizes[][2] = {{10, 3}, {4, 3}, {20, 40}, {37, 11}, {160, 50}, {81, 7}, {3, 40}};
    for (ColourMode mode : {ColourMode::TrueColour, ColourMode::Palette256}) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message()
                         << size[0] << "x" << size[1] << " mode " << static_cast<int>(mode));
            const CellLayout layout = FitCells(size[0], size[1]);
            EncoderStart(encoder, mode, layout);
            Terminal terminal(layout.columns, layout.rows);
            Cells cells(layout.width, layout.height);
            // A few colours, so that neighbours often share one, and now and
            // then any colour at all.
            const uint32_t palette[] = {0, Red, Blue, Dark, 0x3F3F3F, 0x000040};
            auto colour = [&] {
                return random() % 8 == 0 ? random() & 0xFFFFFF : palette[random() % 6];
            };
            for (uint32_t& p : cells.pixels) {
                p = 0xFF000000u | colour();
            }
            for (int frame = 0; frame < 60; ++frame) {
                if (frame == 30) {
                    EncoderRedraw(encoder);
                }
                terminal.Read(Encode(encoder, cells), mode);
                ASSERT_FALSE(HasFatalFailure()) << "frame " << frame;
                ExpectShown(terminal, layout, cells, mode);
                // Next frame: a few pixels or a whole run change.
                const int changes = static_cast<int>(random() % 40);
                for (int k = 0; k < changes && !cells.pixels.empty(); ++k) {
                    const size_t at = random() % cells.pixels.size();
                    const size_t run = 1 + random() % 12;
                    const uint32_t c = 0xFF000000u | colour();
                    for (size_t i = at; i < at + run && i < cells.pixels.size(); ++i) {
                        cells.pixels[i] = c;
                    }
                }
            }
        }
    }
}

TEST(CellEncoder, TheLargestFrameStaysWithinTheLimit) {
    // Every pixel another 24-bit colour, at the largest picture: the most
    // bytes a frame can take.
    const CellLayout layout = FitCells(2000, 1000);
    ASSERT_EQ(layout.width * layout.height, MaxPictureCells);
    EXPECT_EQ(EncodedFrameLimit(layout), EncodedFrameMaxBytes);
    std::vector<uint32_t> pixels(static_cast<size_t>(2 * MaxPictureCells));
    static char out[EncodedFrameMaxBytes];
    std::mt19937 random(1);
    EncoderStart(encoder, ColourMode::TrueColour, layout);
    for (int frame = 0; frame < 2; ++frame) {
        for (uint32_t& p : pixels) {
            p = 0xFF000000u | (random() & 0xFFFFFF) | 0x646464;  // three digits each
        }
        const size_t n = EncodeFrame(encoder, pixels.data(), out);
        EXPECT_GT(n, static_cast<size_t>(MaxPictureCells) * 30);
        EXPECT_LE(n, EncodedFrameMaxBytes);
    }
}

// --- The same bytes as the plain encoder -----------------------------------------

literal::Encoder literalEncoder;

// Both encoders from the same start through the same frames, redrawn every
// redrawEvery frames; every frame's bytes compared.
struct Lockstep {
    ColourMode mode;
    CellLayout layout;
    int frames = 0;

    Lockstep(ColourMode m, const CellLayout& l) : mode(m), layout(l) {
        EncoderStart(encoder, mode, layout);
        literal::Start(literalEncoder, mode, layout);
    }

    void Frame(const uint32_t* pixels, bool redraw) {
        static char fast[EncodedFrameMaxBytes];
        static char plain[EncodedFrameMaxBytes];
        if (redraw) {
            EncoderRedraw(encoder);
            literal::Redraw(literalEncoder);
        }
        const size_t n = EncodeFrame(encoder, pixels, fast);
        const size_t m = literal::Encode(literalEncoder, pixels, plain);
        ASSERT_EQ(std::string(fast, n), std::string(plain, m)) << "frame " << frames;
        ++frames;
    }
};

const char* ModeName(ColourMode mode) {
    return mode == ColourMode::TrueColour ? "24-bit" : "256 colours";
}

TEST(CellEncoder, TheDemosFramesGiveThePlainEncodersBytes) {
    ResetSceneTables();
    HeadlessReset();
    ASSERT_TRUE(::Setup()) << SetupFailure();
    PicturePalette palette;
    PaletteSetAll(palette, HeadlessPalette());
    // The frames, kept: every size and mode encodes the same ones.
    constexpr int Frames = 240;
    static std::vector<uint8_t> frames(static_cast<size_t>(Frames) * ScreenBytes);
    for (int f = 0; f < Frames; ++f) {
        DrawFrame();
        std::copy(HostScreen, HostScreen + ScreenBytes, frames.begin() + f * ScreenBytes);
    }
    ReleaseFrame();
    ResetSceneTables();
    static DownscalePlan plan;
    static std::vector<uint32_t> pixels(static_cast<size_t>(DownscaleMaxWidth) *
                                        DownscaleMaxHeight);
    const int sizes[][2] = {{160, 50}, {320, 100}, {200, 60}, {80, 24}, {37, 11}, {2000, 1000}};
    for (ColourMode mode : {ColourMode::TrueColour, ColourMode::Palette256}) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " " << ModeName(mode));
            const CellLayout layout = FitCells(size[0], size[1]);
            ASSERT_TRUE(PlanDownscale(plan, layout.width, 2 * layout.height));
            Lockstep both(mode, layout);
            for (int f = 0; f < Frames; ++f) {
                DownscaleFrame(frames.data() + f * ScreenBytes, palette, plan, pixels.data());
                both.Frame(pixels.data(), f % 80 == 79);
                ASSERT_FALSE(HasFatalFailure());
            }
        }
    }
}

TEST(CellEncoder, RandomFramesGiveThePlainEncodersBytes) {
    std::mt19937 random(1515);
    const int sizes[][2] = {{10, 3}, {4, 3}, {20, 40}, {37, 11}, {160, 50}, {81, 7}, {3, 40}};
    for (ColourMode mode : {ColourMode::TrueColour, ColourMode::Palette256}) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " " << ModeName(mode));
            const CellLayout layout = FitCells(size[0], size[1]);
            Lockstep both(mode, layout);
            std::vector<uint32_t> pixels(static_cast<size_t>(layout.width) * 2 * layout.height);
            // A few colours, so that neighbours share one and long runs of
            // unchanged cells come up; some pixels the same colour with
            // another alpha, or a colour 256 colours show as a neighbour's;
            // now and then any colour at all.
            const uint32_t palette[] = {0xFF000000, 0x00000000, 0xFFFB0000, 0xFF0000FB,
                                        0xFF7D0000, 0x7F7D0000, 0xFF7E0000, 0xFF3F3F3F};
            auto colour = [&] {
                return random() % 8 == 0 ? static_cast<uint32_t>(random()) : palette[random() % 8];
            };
            for (uint32_t& p : pixels) {
                p = random() % 3 == 0 ? colour() : 0xFF000000;
            }
            for (int frame = 0; frame < 200; ++frame) {
                both.Frame(pixels.data(), frame % 50 == 49);
                ASSERT_FALSE(HasFatalFailure());
                const int changes = static_cast<int>(random() % 60);
                for (int k = 0; k < changes && !pixels.empty(); ++k) {
                    const size_t at = random() % pixels.size();
                    const size_t run = 1 + random() % 20;
                    const uint32_t c = colour();
                    for (size_t i = at; i < at + run && i < pixels.size(); ++i) {
                        pixels[i] = c;
                    }
                }
            }
        }
    }
}

// A picture whose every cell has its two pixels alike, as the terminal host
// gives it where the terminal is not UTF-8: spaces on colours only, not one
// byte of 0x80 or more, in both encoders alike, and a terminal shows it.
TEST(CellEncoder, CellsOfOneColourEachAreSentAsSpacesAlone) {
    std::mt19937 random(55);
    const uint32_t palette[] = {0, Red, Blue, Dark, 0x3F3F3F};
    for (ColourMode mode : {ColourMode::TrueColour, ColourMode::Palette256}) {
        SCOPED_TRACE(ModeName(mode));
        const CellLayout layout = FitCells(37, 11);
        Lockstep both(mode, layout);
        Terminal terminal(layout.columns, layout.rows);
        Cells cells(layout.width, layout.height);
        for (int frame = 0; frame < 80; ++frame) {
            for (int r = 0; r < layout.height; ++r) {
                for (int c = 0; c < layout.width; ++c) {
                    if (frame == 0 || random() % 4 == 0) {
                        const uint32_t colour = palette[random() % 5];
                        cells.Set(c, r, colour, colour);
                    }
                }
            }
            static char out[EncodedFrameMaxBytes];
            static char plain[EncodedFrameMaxBytes];
            const size_t n = EncodeFrame(encoder, cells.pixels.data(), out);
            const size_t m = literal::Encode(literalEncoder, cells.pixels.data(), plain);
            const std::string bytes(out, n);
            ASSERT_EQ(bytes, std::string(plain, m)) << "frame " << frame;
            for (char ch : bytes) {
                ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << "frame " << frame;
            }
            terminal.Read(bytes, mode);
            ASSERT_FALSE(HasFatalFailure());
            ExpectShown(terminal, layout, cells, mode);
        }
    }
}

}  // namespace
