// picture_downscale_forms.h - what the ways of picture/picture_downscale.h
// share: the 64 levels a mean is shown at, and the AVX2 way. Not an API: only
// display/picture_downscale.cpp and display/picture_downscale_avx2.cpp include it.
#pragma once

#include <array>
#include <cstdint>

#include "base/processor.h"
#include "picture/palette.h"
#include "picture/picture_downscale.h"

namespace downscale {

// Level[v]: the nearest of the 64 levels Widen6To8 gives to v, the darker on
// a tie.
constexpr std::array<uint8_t, 256> LevelTable() {
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        int best = 0;
        for (int level = 1; level < 64; ++level) {
            const int here = Widen6To8(static_cast<uint8_t>(level));
            const int kept = Widen6To8(static_cast<uint8_t>(best));
            const int d = here > v ? here - v : v - here;
            const int dKept = kept > v ? kept - v : v - kept;
            if (d < dKept) {
                best = level;
            }
        }
        table[v] = Widen6To8(static_cast<uint8_t>(best));
    }
    return table;
}

inline constexpr std::array<uint8_t, 256> Level = LevelTable();

#ifdef TREFOIL_AVX2_FORMS
// DownscaleFrame with AVX2, where ProcessorHasAvx2(): false, and nothing
// written, for a plan it does not take (less than 8 pixels wide, or of an odd
// height).
bool FrameAvx2(const uint8_t* frame, const PicturePalette& palette, const DownscalePlan& plan,
               uint32_t* pixels);
#endif

}  // namespace downscale
