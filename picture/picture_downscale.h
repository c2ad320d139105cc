// picture_downscale.h - the 320x200 frame at another size, each output pixel
// the average colour of the part of the frame it covers.
//
//   DownscalePlan plan;
//   PlanDownscale(plan, 133, 100);                        // once per size
//   uint32_t pixels[133 * 100];
//   DownscaleFrame(HostScreen, palette, plan, pixels);    // per frame, 0xAARRGGBB
//
// Area averaging: output pixel (u, v) of a W x H picture covers the rectangle
// [u * 320 / W, (u + 1) * 320 / W) x [v * 200 / H, (v + 1) * 200 / H) of the
// frame, and its colour is the mean of the widened palette colours under it,
// each frame pixel weighted by how much of it lies inside. Nothing is dropped,
// so a thin edge that moves by a pixel changes the picture by a little, not by
// a whole output pixel. Enlarging works the same way (an output pixel then
// covers part of one or two frame pixels).
//
// Each channel of the mean is rounded to the nearest whole 8-bit value and
// then to the nearest of the 64 levels Widen6To8 gives (ties to the darker),
// the levels a channel of the palette has. An area of one colour keeps that
// colour exactly, and a slowly changing edge changes the output less often.
//
// All storage is in the plan and in the caller's pixels; nothing is allocated.
#pragma once

#include <cstdint>

#include "picture/palette.h"

inline constexpr int DownscaleMaxWidth = 640;
inline constexpr int DownscaleMaxHeight = 480;

// The spans of one axis: output pixel j takes the span source pixels from
// first[j] on, weighted by weights[j * span ...] (zero for those it does not
// reach: every output takes the same number, which keeps the inner loop
// fixed).
struct DownscaleAxis {
    int size;
    int span;
    int16_t first[DownscaleMaxWidth];
    uint16_t weights[2 * DownscaleMaxWidth + 320];
};

struct DownscalePlan {
    DownscaleAxis x, y;
    // The x weights as the AVX2 form multiplies by them: for output j, groups
    // entries from tapWeights[j * groups], each four weights of its span
    // (zero past its end), each weight once per channel.
    int groups;
    alignas(32) int16_t tapWeights[DownscaleMaxWidth][16];
};

// width 1..DownscaleMaxWidth, height 1..DownscaleMaxHeight; false (and the
// plan unchanged) for any other size.
bool PlanDownscale(DownscalePlan& plan, int width, int height);

// Writes plan's width x height pixels, row by row, 0xAARRGGBB with alpha FF.
void DownscaleFrame(const uint8_t* frame, const PicturePalette& palette, const DownscalePlan& plan,
                    uint32_t* pixels);

// The ways DownscaleFrame works, which give exactly the same pixels: with
// AVX2, which it takes where the processor has it, for pictures at least 8
// pixels wide and of an even height (every picture a terminal shows); and
// portably, for every picture. DownscaleFrameWith uses the portable way
// where the one asked for is not available or does not take the plan.
enum class DownscaleForm : uint8_t { Avx2, Portable };

bool DownscaleFormAvailable(DownscaleForm form);
void DownscaleFrameWith(DownscaleForm form, const uint8_t* frame, const PicturePalette& palette,
                        const DownscalePlan& plan, uint32_t* pixels);

// The level a channel's mean, rounded to 0..255, is shown at.
uint8_t NearestPaletteLevel(uint8_t value);
