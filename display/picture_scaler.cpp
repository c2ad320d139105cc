#include "display/picture_scaler.h"

#include <algorithm>
#include <cstring>

#include "display/host.h"

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Source row r through the palette, widened to the picture's width, in the
// row buffer that holds it; each source row is widened at most once a frame.
const uint32_t* Widened(PictureScaler& scaler, const uint8_t* frame, const PicturePalette& palette,
                        int r) {
    int slot = r & 1;
    uint32_t* row = scaler.widened[slot];
    if (scaler.widenedRow[slot] == r) {
        return row;
    }
    scaler.widenedRow[slot] = r;
    const uint8_t* source = frame + r * ScreenWidth;
    const uint32_t* colours = palette.colours;
    // Each source pixel over its run of unblended columns, then the few
    // blended columns between runs.
    if (scaler.longestRun <= ShortRun) {
        // Runs this short are written whole, ShortRun pixels each; what
        // spills over is written again by the runs that follow, or lies in
        // the row's spare pixels.
        for (int x = 0; x < ScreenWidth; ++x) {
            uint32_t colour = colours[source[x]];
            uint32_t* run = row + scaler.runStart[x];
            for (int k = 0; k < ShortRun; ++k) {
                run[k] = colour;
            }
        }
    } else {
        for (int x = 0; x < ScreenWidth; ++x) {
            uint32_t colour = colours[source[x]];
            uint32_t* run = row + scaler.runStart[x];
            for (int k = 0; k < scaler.runLength[x]; ++k) {
                run[k] = colour;
            }
        }
    }
    const ScalerAxis& columns = scaler.columns;
    for (int k = 0; k < scaler.blendedColumns; ++k) {
        int i = scaler.blendedColumn[k];
        int s = columns.source[i];
        row[i] = MixPixels(colours[source[s]], colours[source[s + 1]], columns.weight[i]);
    }
    return row;
}

// MixPixels over whole rows, written channel by channel in 16-bit
// arithmetic (no sum exceeds 255 * 256 + 128), which compilers turn into
// vector code.
void MixRows(const uint32_t* a, const uint32_t* b, uint32_t* out, int count, uint32_t weight) {
    const uint8_t* from = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* to = reinterpret_cast<const uint8_t*>(b);
    uint8_t* mixed = reinterpret_cast<uint8_t*>(out);
    const uint16_t keep = static_cast<uint16_t>(256 - weight);
    const uint16_t take = static_cast<uint16_t>(weight);
    for (int i = 0; i < 4 * count; ++i) {
        mixed[i] = static_cast<uint8_t>(static_cast<uint16_t>(from[i] * keep + to[i] * take + 128) >> 8);
    }
}

void FillBlack(uint32_t* pixels, int pitch, int x, int y, int width, int height) {
    for (int row = y; row < y + height; ++row) {
        std::fill_n(pixels + static_cast<int64_t>(row) * pitch + x, width, PaletteColour(0, 0, 0));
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
    // The unblended columns of a source pixel are side by side: the table
    // never goes back.
    scaler.blendedColumns = 0;
    for (int x = 0; x < ScreenWidth; ++x) {
        scaler.runLength[x] = 0;
    }
    for (int i = 0; i < g.width; ++i) {
        int x = scaler.columns.source[i];
        if (scaler.columns.weight[i] != 0) {
            scaler.blendedColumn[scaler.blendedColumns++] = static_cast<uint16_t>(i);
        } else if (scaler.runLength[x]++ == 0) {
            scaler.runStart[x] = static_cast<uint16_t>(i);
        }
    }
    // A source pixel with no column of its own starts where the next run
    // does, so that whatever it writes is written again.
    int next = g.width;
    scaler.longestRun = 0;
    for (int x = ScreenWidth - 1; x >= 0; --x) {
        if (scaler.runLength[x] == 0) {
            scaler.runStart[x] = static_cast<uint16_t>(next);
        }
        next = scaler.runStart[x];
        scaler.longestRun = std::max(scaler.longestRun, int{scaler.runLength[x]});
    }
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

void ScalePicture(PictureScaler& scaler, const uint8_t* frame, const PicturePalette& palette,
                  uint32_t* pixels, int pitch) {
    const PictureGeometry& g = scaler.geometry;
    scaler.widenedRow[0] = scaler.widenedRow[1] = -1;
    uint32_t* out = pixels + static_cast<int64_t>(g.y) * pitch + g.x;
    for (int y = 0; y < g.height; ++y, out += pitch) {
        int r = scaler.rows.source[y];
        uint32_t w = scaler.rows.weight[y];
        const uint32_t* a = Widened(scaler, frame, palette, r);
        if (w == 0) {
            std::memcpy(out, a, sizeof(uint32_t) * g.width);
            continue;
        }
        const uint32_t* b = Widened(scaler, frame, palette, r + 1);
        MixRows(a, b, out, g.width, w);
    }
}
