// The frame as 32-bit pixels of the final picture, scaled on the CPU as a GPU would.
#include "picture/pixel_scaler.h"

#include <algorithm>
#include <cstring>

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

uint64_t Word(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The source pixels of row r that differ from the last frame drawn, as
// [from, to); from = ScreenWidth, to = 0 when none do.
void FindChangedSpan(PictureScaler& scaler, const uint8_t* frame, int r) {
    const uint8_t* now = frame + r * ScreenWidth;
    const uint8_t* before = scaler.lastFrame + r * ScreenWidth;
    int from = 0;
    while (from < ScreenWidth && Word(now + from) == Word(before + from)) {
        from += 8;
    }
    if (from == ScreenWidth) {
        scaler.changedFrom[r] = ScreenWidth;
        scaler.changedTo[r] = 0;
        return;
    }
    while (now[from] == before[from]) {
        ++from;
    }
    int to = ScreenWidth;
    while (Word(now + to - 8) == Word(before + to - 8)) {
        to -= 8;
    }
    while (now[to - 1] == before[to - 1]) {
        --to;
    }
    scaler.changedFrom[r] = static_cast<int16_t>(from);
    scaler.changedTo[r] = static_cast<int16_t>(to);
}

// Fills the changed spans of every source row, and keeps this frame and
// palette as the last drawn.
void FindChanges(PictureScaler& scaler, const uint8_t* frame, const PicturePalette& palette) {
    bool all = !scaler.drawn || std::memcmp(&palette, &scaler.lastPalette, sizeof palette) != 0;
    for (int r = 0; r < ScreenHeight; ++r) {
        if (all) {
            scaler.changedFrom[r] = 0;
            scaler.changedTo[r] = ScreenWidth;
        } else {
            FindChangedSpan(scaler, frame, r);
        }
    }
    std::memcpy(scaler.lastFrame, frame, ScreenBytes);
    scaler.lastPalette = palette;
    scaler.drawn = true;
}

// The source pixels [from, to) of row r and of the rows either side, the
// most any output row made from row r needs redrawn.
void NeededSpan(const PictureScaler& scaler, int r, int& from, int& to) {
    from = scaler.changedFrom[r];
    to = scaler.changedTo[r];
    for (int n : {r - 1, r + 1}) {
        if (n >= 0 && n < ScreenHeight) {
            from = std::min(from, int{scaler.changedFrom[n]});
            to = std::max(to, int{scaler.changedTo[n]});
        }
    }
}

// Source row r through the palette, widened over the picture's columns that
// the output rows made from it need this frame, in the row buffer that holds
// it; each source row is widened at most once a frame.
const uint32_t* Widened(PictureScaler& scaler, const uint8_t* frame, const PicturePalette& palette,
                        int r) {
    int slot = r & 1;
    uint32_t* row = scaler.widened[slot];
    if (scaler.widenedRow[slot] == r) {
        return row;
    }
    scaler.widenedRow[slot] = r;
    int from = 0;
    int to = 0;
    NeededSpan(scaler, r, from, to);
    from = std::max(from - 1, 0);  // a blend with the pixel before reads it
    const uint8_t* source = frame + r * ScreenWidth;
    const uint32_t* colours = palette.colours;
    // Each source pixel over its run of unblended columns, then the blended
    // columns between runs.
    if (scaler.longestRun <= ShortRun) {
        // Runs this short are written whole, ShortRun pixels each; what
        // spills over is written again by the runs and blends that follow,
        // or lies beyond the columns needed.
        for (int x = from; x < to; ++x) {
            uint32_t colour = colours[source[x]];
            uint32_t* run = row + scaler.runStart[x];
            for (int k = 0; k < ShortRun; ++k) {
                run[k] = colour;
            }
        }
    } else {
        for (int x = from; x < to; ++x) {
            uint32_t colour = colours[source[x]];
            uint32_t* run = row + scaler.runStart[x];
            for (int k = 0; k < scaler.runLength[x]; ++k) {
                run[k] = colour;
            }
        }
    }
    const ScalerAxis& columns = scaler.columns;
    for (int k = scaler.firstBlended[from]; k < scaler.firstBlended[to]; ++k) {
        int i = scaler.blendedColumn[k];
        int s = columns.source[i];
        row[i] = MixPixels(colours[source[s]], colours[source[s + 1]], columns.weight[i]);
    }
    return row;
}

// MixPixels over a run of pixels, written channel by channel in 16-bit
// arithmetic (no sum exceeds 255 * 256 + 128), which compilers turn into
// vector code.
void MixRows(const uint32_t* a, const uint32_t* b, uint32_t* out, int count, uint32_t weight) {
    const uint8_t* from = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* to = reinterpret_cast<const uint8_t*>(b);
    uint8_t* mixed = reinterpret_cast<uint8_t*>(out);
    const uint16_t keep = static_cast<uint16_t>(256 - weight);
    const uint16_t take = static_cast<uint16_t>(weight);
    for (int i = 0; i < 4 * count; ++i) {
        mixed[i] =
            static_cast<uint8_t>(static_cast<uint16_t>(from[i] * keep + to[i] * take + 128) >> 8);
    }
}

void FillBlack(uint32_t* pixels, int pitch, int x, int y, int width, int height) {
    for (int row = y; row < y + height; ++row) {
        std::fill_n(pixels + static_cast<int64_t>(row) * pitch + x, width, PaletteColour(0, 0, 0));
    }
}

// The column tables by source pixel, from the per-column table.
void MakeColumnRuns(PictureScaler& scaler) {
    const int width = scaler.geometry.width;
    const ScalerAxis& columns = scaler.columns;
    scaler.blendedColumns = 0;
    for (int x = 0; x < ScreenWidth; ++x) {
        scaler.runLength[x] = 0;
    }
    for (int i = 0; i < width; ++i) {
        int x = columns.source[i];
        if (columns.weight[i] != 0) {
            scaler.blendedColumn[scaler.blendedColumns++] = static_cast<uint16_t>(i);
        } else if (scaler.runLength[x]++ == 0) {
            scaler.runStart[x] = static_cast<uint16_t>(i);
        }
    }
    // The table never goes back, so the columns of each source pixel are
    // side by side. One with no column of its own starts where the next run
    // does, so that whatever it writes is written again.
    int next = width;
    scaler.longestRun = 0;
    for (int x = ScreenWidth - 1; x >= 0; --x) {
        if (scaler.runLength[x] == 0) {
            scaler.runStart[x] = static_cast<uint16_t>(next);
        }
        next = scaler.runStart[x];
        scaler.longestRun = std::max(scaler.longestRun, int{scaler.runLength[x]});
    }
    int i = 0;
    int k = 0;
    for (int x = 0; x <= ScreenWidth; ++x) {
        while (i < width && columns.source[i] < x) {
            ++i;
        }
        while (k < scaler.blendedColumns && columns.source[scaler.blendedColumn[k]] < x) {
            ++k;
        }
        scaler.firstColumn[x] = static_cast<uint16_t>(i);
        scaler.firstBlended[x] = static_cast<uint16_t>(k);
    }
}

}  // namespace

void ScalerMakeAxis(ScalerAxis& axis, int size, int source, int factor) {
    const int64_t texels = int64_t{source} * factor;
    const int64_t denominator = 2 * int64_t{size};
    for (int i = 0; i < size; ++i) {
        // The centre of output pixel i, in texels of the blow-up, less half a
        // texel: (i + 1/2) * texels / size - 1/2 = numerator / denominator.
        int64_t numerator = (2 * int64_t{i} + 1) * texels - size;
        int64_t texel = FloorDiv(numerator, denominator);
        int64_t remainder = numerator - texel * denominator;
        int s = 0;
        int weight = 0;
        if (texel < 0) {
            s = 0;  // before the first texel's centre: clamped to it
        } else if (texel >= texels - 1) {
            s = source - 1;  // past the last texel's centre
        } else {
            s = static_cast<int>(texel / factor);
            // Texels texel and texel + 1 show two source pixels only across
            // an edge between them; the weight of the second, rounded.
            if ((texel + 1) / factor != s) {
                weight = static_cast<int>((remainder * 512 + denominator) / (2 * denominator));
                if (weight == 256) {
                    s += 1;
                    weight = 0;
                }
            }
        }
        axis.source[i] = static_cast<uint16_t>(s);
        axis.weight[i] = static_cast<uint8_t>(weight);
    }
}

bool ScalerResize(PictureScaler& scaler, int outputWidth, int outputHeight) {
    outputWidth = std::max(outputWidth, 0);
    outputHeight = std::max(outputHeight, 0);
    if (scaler.made && scaler.outputWidth == outputWidth && scaler.outputHeight == outputHeight) {
        return false;
    }
    scaler.made = true;
    scaler.outputWidth = outputWidth;
    scaler.outputHeight = outputHeight;
    int fitWidth = std::min(outputWidth, MaxPictureSide);
    int fitHeight = std::min(outputHeight, MaxPictureSide);
    PictureGeometry g = FitPicture(fitWidth, fitHeight, 0, 0);
    g.x += (outputWidth - fitWidth) / 2;
    g.y += (outputHeight - fitHeight) / 2;
    scaler.geometry = g;
    ScalerMakeAxis(scaler.columns, g.width, ScreenWidth, g.scaleX);
    ScalerMakeAxis(scaler.rows, g.height, ScreenHeight, g.scaleY);
    MakeColumnRuns(scaler);
    scaler.drawn = false;
    return true;
}

void ScalerClearBoxing(const PictureScaler& scaler, uint32_t* pixels, int pitch) {
    const PictureGeometry& g = scaler.geometry;
    const int w = scaler.outputWidth;
    const int h = scaler.outputHeight;
    FillBlack(pixels, pitch, 0, 0, w, g.y);
    FillBlack(pixels, pitch, 0, g.y + g.height, w, h - g.y - g.height);
    FillBlack(pixels, pitch, 0, g.y, g.x, g.height);
    FillBlack(pixels, pitch, g.x + g.width, g.y, w - g.x - g.width, g.height);
}

void ScalerRedrawAll(PictureScaler& scaler) {
    scaler.drawn = false;
}

PictureRect ScalePicture(PictureScaler& scaler, const uint8_t* frame, const PicturePalette& palette,
                         uint32_t* pixels, int pitch) {
    const PictureGeometry& g = scaler.geometry;
    if (g.width <= 0 || g.height <= 0) {
        return PictureRect{};
    }
    FindChanges(scaler, frame, palette);
    scaler.widenedRow[0] = scaler.widenedRow[1] = -1;
    int left = g.width;
    int right = 0;
    int top = g.height;
    int bottom = 0;
    uint32_t* out = pixels + static_cast<int64_t>(g.y) * pitch + g.x;
    for (int y = 0; y < g.height; ++y, out += pitch) {
        int r = scaler.rows.source[y];
        uint32_t w = scaler.rows.weight[y];
        int from = scaler.changedFrom[r];
        int to = scaler.changedTo[r];
        if (w != 0) {
            from = std::min(from, int{scaler.changedFrom[r + 1]});
            to = std::max(to, int{scaler.changedTo[r + 1]});
        }
        if (from >= to) {
            continue;
        }
        // The columns that read a changed source pixel: from the blend
        // before the first one to the last column of the last one.
        int c0 = scaler.firstColumn[std::max(from - 1, 0)];
        int c1 = scaler.firstColumn[to];
        if (c0 >= c1) {
            continue;
        }
        const uint32_t* a = Widened(scaler, frame, palette, r);
        if (w == 0) {
            std::memcpy(out + c0, a + c0, sizeof(uint32_t) * (c1 - c0));
        } else {
            const uint32_t* b = Widened(scaler, frame, palette, r + 1);
            MixRows(a + c0, b + c0, out + c0, c1 - c0, w);
        }
        left = std::min(left, c0);
        right = std::max(right, c1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (left >= right) {
        return PictureRect{};
    }
    return PictureRect{g.x + left, g.y + top, right - left, bottom - top};
}
