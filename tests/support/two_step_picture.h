// two_step_picture.h - the window's picture made literally, as a GPU makes
// it: the 320x200 frame blown up by the integer factors of picture_geometry.h
// into a texture with nearest sampling, then that texture sampled linearly at
// the centre of every output pixel, texel centres at half-integers, clamped at
// the texture's edges; blends rounded to nearest per 8-bit channel, columns
// first, then rows, with weights in 256ths rounded half up. The oracle of the
// CPU scaler (picture/pixel_scaler.h) and of what the GPU path draws.
//
//   Sample s = LiteralSample(i, n, 320, factor);     // output pixel i of n
//   std::vector<uint32_t> out = LiteralOutput(960, 720, frame, palette);
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/screen.h"
#include "picture/palette.h"
#include "picture/picture_geometry.h"

// Where output pixel i of n samples a texture of source * factor texels: the
// two texels either side of its centre (clamped to the texture), as source
// pixels, and the weight of the second in 256ths, rounded half up.
struct Sample {
    int first, second, weight;
    bool exact;  // one source pixel, with no rounding: first == second, or at its centre
};

inline Sample LiteralSample(int i, int n, int source, int factor) {
    const int64_t texels = int64_t{source} * factor;
    // The centre (i + 1/2) * texels / n, less half a texel, exactly, as a
    // fraction over 2n.
    const int64_t over = 2 * int64_t{n};
    const int64_t at = (2 * int64_t{i} + 1) * texels - n;
    int64_t texel = at / over;
    if (at < 0 && at % over != 0) {
        --texel;
    }
    const int64_t fraction = at - texel * over;  // 0 <= fraction < over
    auto clamp = [&](int64_t t) { return static_cast<int>(std::clamp<int64_t>(t, 0, texels - 1)); };
    Sample s;
    s.first = clamp(texel) / factor;  // texel t of the blow-up shows source pixel t / factor
    s.second = clamp(texel + 1) / factor;
    s.weight = static_cast<int>((512 * fraction + over) / (2 * over));
    s.exact = s.first == s.second || fraction == 0;
    return s;
}

inline uint8_t Mix(int a, int b, int weight) {
    return static_cast<uint8_t>((a * (256 - weight) + b * weight + 128) >> 8);
}

inline uint32_t MixChannels(uint32_t a, uint32_t b, int weight) {
    uint32_t mixed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        mixed |= uint32_t{Mix((a >> shift) & 0xFF, (b >> shift) & 0xFF, weight)} << shift;
    }
    return mixed;
}

// The blow-up's factor for a picture of n pixels from source pixels, as
// FitPicture chooses it with no limit from a renderer.
inline int FactorFor(int n, int source) {
    return std::clamp((n + source - 1) / source, 1, 16384 / source);
}

// The whole output, literally: black, and the picture where FitPicture puts it.
inline std::vector<uint32_t> LiteralOutput(int width, int height, const uint8_t* frame,
                                           const PicturePalette& palette) {
    std::vector<uint32_t> out(static_cast<size_t>(width) * height, PaletteColour(0, 0, 0));
    PictureGeometry g = FitPicture(width, height, 0, 0);
    std::vector<Sample> columns(g.width);
    std::vector<Sample> rows(g.height);
    for (int x = 0; x < g.width; ++x) {
        columns[x] = LiteralSample(x, g.width, ScreenWidth, FactorFor(g.width, ScreenWidth));
    }
    for (int y = 0; y < g.height; ++y) {
        rows[y] = LiteralSample(y, g.height, ScreenHeight, FactorFor(g.height, ScreenHeight));
    }
    auto colour = [&](int x, int y) { return palette.colours[frame[y * ScreenWidth + x]]; };
    for (int y = 0; y < g.height; ++y) {
        const Sample& r = rows[y];
        for (int x = 0; x < g.width; ++x) {
            const Sample& c = columns[x];
            uint32_t top =
                MixChannels(colour(c.first, r.first), colour(c.second, r.first), c.weight);
            uint32_t bottom =
                MixChannels(colour(c.first, r.second), colour(c.second, r.second), c.weight);
            out[static_cast<size_t>(g.y + y) * width + g.x + x] =
                MixChannels(top, bottom, r.weight);
        }
    }
    return out;
}
