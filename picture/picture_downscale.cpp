// The frame at another size, each output pixel the mean colour of what it covers.
#include "picture/picture_downscale.h"

#include <array>
#include <cstring>

#include "base/screen.h"
#include "picture/picture_downscale_forms.h"

namespace {

// Lengths are measured in units of 1 / (source size * output size): source
// pixel i spans [i * out, (i + 1) * out) and output pixel j spans
// [j * source, (j + 1) * source), so every overlap is a whole number and the
// weights of one output pixel add up to the source size.
void PlanAxis(DownscaleAxis& axis, int source, int out) {
    axis.size = out;
    // Output j reaches from pixel j * source / out to pixel
    // ((j + 1) * source - 1) / out: at most (source - 1) / out + 2 pixels.
    int span = 1;
    for (int j = 0; j < out; ++j) {
        const int reach = ((j + 1) * source - 1) / out - j * source / out + 1;
        span = reach > span ? reach : span;
    }
    axis.span = span;
    for (int j = 0; j < out; ++j) {
        const int begin = j * source;
        const int end = begin + source;
        // Shifted back at the far end, so that every pixel taken exists.
        int first = begin / out;
        first = first + span > source ? source - span : first;
        axis.first[j] = static_cast<int16_t>(first);
        for (int k = 0; k < span; ++k) {
            const int i = first + k;
            const int from = i * out > begin ? i * out : begin;
            const int to = (i + 1) * out < end ? (i + 1) * out : end;
            axis.weights[j * span + k] = static_cast<uint16_t>(to > from ? to - from : 0);
        }
    }
}

// Three channels in one word, 21 bits apart: a row's weighted sum of up to 320
// pixels of 255 stays below 2^21, so one multiply-add does all three.
constexpr int FieldBits = 21;
constexpr uint64_t FieldMask = (uint64_t{1} << FieldBits) - 1;

uint64_t Packed(uint32_t colour) {
    return uint64_t{(colour >> 16) & 0xFF} | uint64_t{(colour >> 8) & 0xFF} << FieldBits |
           uint64_t{colour & 0xFF} << (2 * FieldBits);
}

// Every output pixel's weights add up to 320 * 200.
constexpr uint32_t TotalWeight = ScreenWidth * ScreenHeight;

uint32_t Mean(uint32_t sum) {
    return downscale::Level[(sum + TotalWeight / 2) / TotalWeight];
}

// The horizontal pass of every frame row, kept for the vertical pass, and the
// outputs [from, to) of each row that may be other than zero; outside them
// the sums are zero.
uint64_t rowSums[ScreenHeight][DownscaleMaxWidth];
int16_t rowFrom[ScreenHeight];
int16_t rowTo[ScreenHeight];
int sumsWidth = -1;

// The first and one past the last pixel of a row that is not colour 0,
// looked for eight pixels at a time.
void NonZeroSpan(const uint8_t* row, int* first, int* end) {
    constexpr int Words = ScreenWidth / 8;
    uint64_t words[Words];
    std::memcpy(words, row, ScreenWidth);
    int a = 0;
    while (a < Words && words[a] == 0) {
        ++a;
    }
    if (a == Words) {
        *first = *end = ScreenWidth;
        return;
    }
    int b = Words;
    while (words[b - 1] == 0) {
        --b;
    }
    int x = a * 8;
    while (row[x] == 0) {
        ++x;
    }
    int y = b * 8;
    while (row[y - 1] == 0) {
        --y;
    }
    *first = x;
    *end = y;
}

// The outputs whose spans reach into source pixels [first, end).
void OutputsOver(const DownscaleAxis& axis, int source, int first, int end, int* from, int* to) {
    if (first >= end) {
        *from = 0;
        *to = 0;
        return;
    }
    // Output j spans source units [j * source, (j + 1) * source); pixel i
    // spans [i * size, (i + 1) * size).
    *from = first * axis.size / source;
    *to = ((end * axis.size) + source - 1) / source;
    if (*to > axis.size) {
        *to = axis.size;
    }
}

// Outputs [from, to) of one row; Span is the axis's span, or 0 for any.
template <int Span>
void SumRow(const uint8_t* row, const uint64_t* packed, const DownscaleAxis& ax, int from, int to,
            uint64_t* sums) {
    const int span = Span > 0 ? Span : ax.span;
    for (int u = from; u < to; ++u) {
        const uint8_t* source = row + ax.first[u];
        const uint16_t* weight = ax.weights + u * span;
        uint64_t sum = 0;
        for (int k = 0; k < span; ++k) {
            sum += packed[source[k]] * weight[k];
        }
        sums[u] = sum;
    }
}

void HorizontalPass(const uint8_t* frame, const uint64_t* packed, const DownscaleAxis& ax) {
    // With colour 0 black, a run of colour 0 adds nothing.
    const bool skipZero = packed[0] == 0;
    for (int y = 0; y < ScreenHeight; ++y) {
        const uint8_t* row = frame + y * ScreenWidth;
        uint64_t* sums = rowSums[y];
        int from = 0;
        int to = ax.size;
        if (skipZero) {
            int first = 0;
            int end = 0;
            NonZeroSpan(row, &first, &end);
            OutputsOver(ax, ScreenWidth, first, end, &from, &to);
        }
        for (int u = rowFrom[y]; u < rowTo[y]; ++u) {
            sums[u] = 0;
        }
        switch (ax.span) {
            case 1:
                SumRow<1>(row, packed, ax, from, to, sums);
                break;
            case 2:
                SumRow<2>(row, packed, ax, from, to, sums);
                break;
            case 3:
                SumRow<3>(row, packed, ax, from, to, sums);
                break;
            case 4:
                SumRow<4>(row, packed, ax, from, to, sums);
                break;
            default:
                SumRow<0>(row, packed, ax, from, to, sums);
                break;
        }
        rowFrom[y] = static_cast<int16_t>(from);
        rowTo[y] = static_cast<int16_t>(to);
    }
}

// The x weights of each output in groups of four, each once per channel, as
// the AVX2 form's multiply-adds take them: for two columns of 16-bit blue,
// green, red and a zero, the first two weights interleaved with zeros past
// the red, in the low half; the next two in the high half.
void PlanTapWeights(DownscalePlan& plan) {
    const DownscaleAxis& ax = plan.x;
    plan.groups = (ax.span + 3) / 4;
    for (int j = 0; j < ax.size; ++j) {
        for (int g = 0; g < plan.groups; ++g) {
            int16_t* entry = plan.tapWeights[j * plan.groups + g];
            for (int k = 0; k < 4; ++k) {
                const int tap = 4 * g + k;
                const int16_t w =
                    tap < ax.span ? static_cast<int16_t>(ax.weights[j * ax.span + tap]) : 0;
                const int at = (k / 2) * 8 + k % 2;
                entry[at] = entry[at + 2] = entry[at + 4] = w;
                entry[at + 6] = 0;
            }
        }
    }
}

void DownscalePortable(const uint8_t* frame, const PicturePalette& palette,
                       const DownscalePlan& plan, uint32_t* pixels);

}  // namespace

uint8_t NearestPaletteLevel(uint8_t value) {
    return downscale::Level[value];
}

bool PlanDownscale(DownscalePlan& plan, int width, int height) {
    if (width < 1 || width > DownscaleMaxWidth || height < 1 || height > DownscaleMaxHeight) {
        return false;
    }
    PlanAxis(plan.x, ScreenWidth, width);
    PlanAxis(plan.y, ScreenHeight, height);
    PlanTapWeights(plan);
    return true;
}

bool DownscaleFormAvailable(DownscaleForm form) {
    switch (form) {
        case DownscaleForm::Avx2:
#ifdef TREFOIL_AVX2_FORMS
            return ProcessorHasAvx2();
#else
            return false;
#endif
        case DownscaleForm::Portable:
            return true;
    }
    return false;
}

void DownscaleFrameWith(DownscaleForm form, const uint8_t* frame, const PicturePalette& palette,
                        const DownscalePlan& plan, uint32_t* pixels) {
#ifdef TREFOIL_AVX2_FORMS
    if (form == DownscaleForm::Avx2 && ProcessorHasAvx2() &&
        downscale::FrameAvx2(frame, palette, plan, pixels)) {
        return;
    }
#else
    (void)form;
#endif
    DownscalePortable(frame, palette, plan, pixels);
}

void DownscaleFrame(const uint8_t* frame, const PicturePalette& palette, const DownscalePlan& plan,
                    uint32_t* pixels) {
    DownscaleFrameWith(DownscaleForm::Avx2, frame, palette, plan, pixels);
}

namespace {

void DownscalePortable(const uint8_t* frame, const PicturePalette& palette,
                       const DownscalePlan& plan, uint32_t* pixels) {
    uint64_t packed[PaletteEntries];
    for (int i = 0; i < PaletteEntries; ++i) {
        packed[i] = Packed(palette.colours[i]);
    }
    const DownscaleAxis& ax = plan.x;
    const DownscaleAxis& ay = plan.y;
    if (ax.size != sumsWidth) {
        // Sums of another width: none of them is known to be zero.
        for (int y = 0; y < ScreenHeight; ++y) {
            rowFrom[y] = 0;
            rowTo[y] = static_cast<int16_t>(ax.size);
        }
        sumsWidth = ax.size;
    }
    HorizontalPass(frame, packed, ax);
    const uint32_t black = 0xFF000000u | Mean(0) << 16 | Mean(0) << 8 | Mean(0);
    for (int v = 0; v < ay.size; ++v) {
        const int first = ay.first[v];
        const int count = ay.span;
        const uint16_t* weight = ay.weights + v * ay.span;
        int from = ax.size;
        int to = 0;
        for (int k = 0; k < count; ++k) {
            from = rowFrom[first + k] < from ? rowFrom[first + k] : from;
            to = rowTo[first + k] > to ? rowTo[first + k] : to;
        }
        uint32_t* out = pixels + v * ax.size;
        if (from >= to) {
            from = to = 0;
        }
        for (int u = 0; u < from; ++u) {
            out[u] = black;
        }
        uint32_t red[DownscaleMaxWidth];
        uint32_t green[DownscaleMaxWidth];
        uint32_t blue[DownscaleMaxWidth];
        for (int u = from; u < to; ++u) {
            red[u] = green[u] = blue[u] = 0;
        }
        for (int k = 0; k < count; ++k) {
            const uint64_t* sums = rowSums[first + k];
            const uint32_t w = weight[k];
            for (int u = from; u < to; ++u) {
                const uint64_t sum = sums[u];
                red[u] += static_cast<uint32_t>(sum & FieldMask) * w;
                green[u] += static_cast<uint32_t>((sum >> FieldBits) & FieldMask) * w;
                blue[u] += static_cast<uint32_t>(sum >> (2 * FieldBits)) * w;
            }
        }
        for (int u = from; u < to; ++u) {
            out[u] = (red[u] | green[u] | blue[u]) == 0
                         ? black
                         : 0xFF000000u | Mean(red[u]) << 16 | Mean(green[u]) << 8 | Mean(blue[u]);
        }
        for (int u = to; u < ax.size; ++u) {
            out[u] = black;
        }
    }
}

}  // namespace
