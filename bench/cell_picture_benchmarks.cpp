// How close the terminal's cell picture is to the frame, and what it costs: the
// area mean that the terminal host shows, beside three pictures made only of
// colours the frame has, each scored against the frame pixels its half cells
// cover and encoded as the host sends it, in 24-bit colour and in 256 colours.
//
// The pictures (one pixel per half cell, 133x100 at 160x50 cells of 1:2):
//   AreaMean      every pixel the mean colour of what it covers (DownscaleFrame,
//                 what the terminal host shows);
//   DominantRamp  of the red and the blue ramp, the one covering more of the
//                 pixel's area; the mean of what it covers with the other
//                 ramp's pixels left out (black kept), so the same as AreaMean
//                 wherever the area holds one ramp only;
//   MostFrequent  the colour covering most of the area;
//   Centre        the frame pixel under the area's centre.
//
// Counters, over the half cells that are not black on black: MeanError and
// RmsError (the per-channel error, 0..255, against each frame pixel covered,
// weighted by how much of it is covered: the mean of its absolute values and
// the root of the mean of its squares), WorstError (per half cell the largest
// per-channel error against a pixel it covers, mean over half cells),
// DeltaE (the same mean as MeanError as the CIELAB distance), Foreign (percent
// of half cells showing a colour none of the scene's palette entries 0..126
// has), Ssim (structural similarity of the red and the blue channel of the
// picture as the terminal shows it, each half cell a block of frame pixels,
// against the frame; Gaussian window of sigma 1.5, over the pixels within 5 of
// the tube, every 20th frame), and Bytes24 and Bytes256 (what the terminal is
// sent per frame). The mean favours the area mean by its nature, and so do the
// root mean square and the worst error; the mean absolute error and DeltaE
// favour a colour that most of the area has. Ssim is neither's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

#include "base/screen.h"
#include "bench/recorded_frames.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "hosts/terminal/cell_encoder.h"
#include "hosts/terminal/cell_layout.h"
#include "picture/palette.h"
#include "picture/picture_downscale.h"

namespace {

enum class CellPicture : int { AreaMean, DominantRamp, MostFrequent, Centre };

constexpr int Frames = 600;
constexpr int SsimEvery = 20;
constexpr int SceneColours = 127;  // indices 0..126: black and the two ramps

DownscalePlan plan;
CellEncoder trueColour;
CellEncoder palette256;
uint32_t pixels[DownscaleMaxWidth * DownscaleMaxHeight];
char output[EncodedFrameMaxBytes];

int Channel(uint32_t colour, int k) {
    return static_cast<int>((colour >> (16 - 8 * k)) & 0xFF);
}

PicturePalette DemoPalette() {
    PicturePalette palette;
    PaletteSetAll(palette, HeadlessPalette());
    return palette;
}

// 0 for black (index 0), 1 the red ramp (1..63), 2 the blue one (64..126).
int RampOf(int index) {
    return index == 0 ? 0 : index <= 63 ? 1 : 2;
}

// The frame indices under pixel (u, v) of the plan, each with the weight of
// how much of it is covered, and the weights' sum.
struct Covered {
    int count;
    double total;
    uint8_t index[64];
    double weight[64];
};

void Coverage(const uint8_t* frame, int u, int v, Covered& covered) {
    const DownscaleAxis& ax = plan.x;
    const DownscaleAxis& ay = plan.y;
    covered.count = 0;
    covered.total = 0;
    for (int j = 0; j < ay.span; ++j) {
        for (int i = 0; i < ax.span; ++i) {
            const double w = static_cast<double>(ay.weights[v * ay.span + j]) *
                             static_cast<double>(ax.weights[u * ax.span + i]);
            if (w <= 0) {
                continue;
            }
            const uint8_t index = frame[(ay.first[v] + j) * ScreenWidth + ax.first[u] + i];
            int k = 0;
            while (k < covered.count && covered.index[k] != index) {
                ++k;
            }
            if (k == covered.count) {
                covered.index[covered.count] = index;
                covered.weight[covered.count++] = 0;
            }
            covered.weight[k] += w;
            covered.total += w;
        }
    }
}

void MakePicture(CellPicture kind, const uint8_t* frame, const PicturePalette& palette) {
    if (kind == CellPicture::AreaMean) {
        DownscaleFrame(frame, palette, plan, pixels);
        return;
    }
    const int width = plan.x.size;
    Covered covered;
    for (int v = 0; v < plan.y.size; ++v) {
        for (int u = 0; u < width; ++u) {
            uint32_t& out = pixels[v * width + u];
            if (kind == CellPicture::Centre) {
                const int x = (2 * u + 1) * ScreenWidth / (2 * width);
                const int y = (2 * v + 1) * ScreenHeight / (2 * plan.y.size);
                out = palette.colours[frame[y * ScreenWidth + x]];
                continue;
            }
            Coverage(frame, u, v, covered);
            if (kind == CellPicture::MostFrequent) {
                // The lowest index of those that cover the most.
                int best = 0;
                for (int k = 1; k < covered.count; ++k) {
                    const bool more = covered.weight[k] > covered.weight[best];
                    const bool tie = covered.weight[k] == covered.weight[best] &&
                                     covered.index[k] < covered.index[best];
                    best = more || tie ? k : best;
                }
                out = palette.colours[covered.index[best]];
                continue;
            }
            double ramps[3] = {0, 0, 0};
            for (int k = 0; k < covered.count; ++k) {
                ramps[RampOf(covered.index[k])] += covered.weight[k];
            }
            const int ramp = ramps[1] >= ramps[2] ? 1 : 2;
            double sum[3] = {0, 0, 0};
            double total = 0;
            for (int k = 0; k < covered.count; ++k) {
                const int r = RampOf(covered.index[k]);
                if (r == ramp || r == 0) {
                    total += covered.weight[k];
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += covered.weight[k] * Channel(palette.colours[covered.index[k]], c);
                    }
                }
            }
            out = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const auto mean = static_cast<uint8_t>(std::lround(sum[c] / total));
                out |= uint32_t{NearestPaletteLevel(mean)} << (16 - 8 * c);
            }
        }
    }
}

// ---- Closeness -------------------------------------------------------------------

struct Lab {
    double l, a, b;
};

// sRGB's channel value as linear light.
double Linear(int channel) {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            t[v] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table[channel];
}

double LabCurve(double t) {
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116;
}

Lab ToLab(uint32_t colour) {
    const double r = Linear(Channel(colour, 0));
    const double g = Linear(Channel(colour, 1));
    const double b = Linear(Channel(colour, 2));
    const double x = LabCurve((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
    const double y = LabCurve(0.2126 * r + 0.7152 * g + 0.0722 * b);
    const double z = LabCurve((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
    return {116 * y - 16, 500 * (x - y), 200 * (y - z)};
}

double Distance(const Lab& p, const Lab& q) {
    return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) +
                     (p.b - q.b) * (p.b - q.b));
}

struct Scores {
    double cells = 0, mean = 0, squares = 0, worst = 0, deltaE = 0, foreign = 0;
    double ssim = 0, ssimFrames = 0;
};

void ScoreCells(const uint8_t* frame, const PicturePalette& palette, Scores& s) {
    std::array<uint32_t, SceneColours> sceneColours;
    for (int k = 0; k < SceneColours; ++k) {
        sceneColours[k] = palette.colours[k] & 0xFFFFFF;
    }
    std::sort(sceneColours.begin(), sceneColours.end());
    std::array<Lab, PaletteEntries> labs;
    for (int k = 0; k < PaletteEntries; ++k) {
        labs[k] = ToLab(palette.colours[k]);
    }
    Covered covered;
    const int width = plan.x.size;
    for (int v = 0; v < plan.y.size; ++v) {
        for (int u = 0; u < width; ++u) {
            const uint32_t shown = pixels[v * width + u] & 0xFFFFFF;
            Coverage(frame, u, v, covered);
            const double total = covered.total;
            if (shown == 0 && covered.count == 1 && covered.index[0] == 0) {
                continue;  // black on black
            }
            const Lab shownLab = ToLab(shown);
            double absolute = 0, squares = 0, worst = 0, deltaE = 0;
            const bool foreign =
                !std::binary_search(sceneColours.begin(), sceneColours.end(), shown);
            for (int k = 0; k < covered.count; ++k) {
                const uint32_t colour = palette.colours[covered.index[k]];
                const double w = covered.weight[k];
                for (int c = 0; c < 3; ++c) {
                    const double d = std::abs(Channel(shown, c) - Channel(colour, c));
                    absolute += w * d;
                    squares += w * d * d;
                    worst = d > worst ? d : worst;
                }
                deltaE += w * Distance(shownLab, labs[covered.index[k]]);
            }
            s.cells += 1;
            s.mean += absolute / total / 3;
            s.squares += squares / total / 3;
            s.worst += worst;
            s.deltaE += deltaE / total;
            s.foreign += foreign ? 1 : 0;
        }
    }
}

// One channel of the frame and of the picture as the terminal shows it.
float frameChannel[ScreenBytes];
float shownChannel[ScreenBytes];
bool nearTube[ScreenBytes];

// Gaussian of sigma 1.5 over 11 pixels, the frame's edges left out.
void Blur(const float* in, float* out) {
    static float across[ScreenBytes];
    static const std::array<float, 11> taps = [] {
        std::array<float, 11> t{};
        float sum = 0;
        for (int i = 0; i < 11; ++i) {
            t[i] = std::exp(-static_cast<float>((i - 5) * (i - 5)) / (2 * 1.5f * 1.5f));
            sum += t[i];
        }
        for (float& w : t) {
            w /= sum;
        }
        return t;
    }();
    for (int pass = 0; pass < 2; ++pass) {
        const float* from = pass == 0 ? in : across;
        float* to = pass == 0 ? across : out;
        for (int y = 0; y < ScreenHeight; ++y) {
            for (int x = 0; x < ScreenWidth; ++x) {
                float sum = 0, weights = 0;
                for (int k = -5; k <= 5; ++k) {
                    const int xx = pass == 0 ? x + k : x;
                    const int yy = pass == 0 ? y : y + k;
                    if (xx >= 0 && xx < ScreenWidth && yy >= 0 && yy < ScreenHeight) {
                        sum += taps[k + 5] * from[yy * ScreenWidth + xx];
                        weights += taps[k + 5];
                    }
                }
                to[y * ScreenWidth + x] = sum / weights;
            }
        }
    }
}

double Ssim() {
    static float mx[ScreenBytes], my[ScreenBytes], xx[ScreenBytes], yy[ScreenBytes],
        xy[ScreenBytes], product[ScreenBytes];
    Blur(frameChannel, mx);
    Blur(shownChannel, my);
    for (int i = 0; i < ScreenBytes; ++i) {
        product[i] = frameChannel[i] * frameChannel[i];
    }
    Blur(product, xx);
    for (int i = 0; i < ScreenBytes; ++i) {
        product[i] = shownChannel[i] * shownChannel[i];
    }
    Blur(product, yy);
    for (int i = 0; i < ScreenBytes; ++i) {
        product[i] = frameChannel[i] * shownChannel[i];
    }
    Blur(product, xy);
    const double c1 = (0.01 * 255) * (0.01 * 255);
    const double c2 = (0.03 * 255) * (0.03 * 255);
    double sum = 0;
    int count = 0;
    for (int i = 0; i < ScreenBytes; ++i) {
        if (!nearTube[i]) {
            continue;
        }
        const double vx = xx[i] - mx[i] * mx[i];
        const double vy = yy[i] - my[i] * my[i];
        const double cov = xy[i] - mx[i] * my[i];
        sum += (2 * mx[i] * my[i] + c1) * (2 * cov + c2) /
               ((mx[i] * mx[i] + my[i] * my[i] + c1) * (vx + vy + c2));
        ++count;
    }
    return count > 0 ? sum / count : 1;
}

void ScoreStructure(const uint8_t* frame, const PicturePalette& palette, Scores& s) {
    // Within 5 pixels of a pixel that is not black: along the rows, then the columns.
    static bool alongRow[ScreenBytes];
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            bool near = false;
            for (int i = std::max(x - 5, 0); i <= std::min(x + 5, ScreenWidth - 1) && !near; ++i) {
                near = frame[y * ScreenWidth + i] != 0;
            }
            alongRow[y * ScreenWidth + x] = near;
        }
    }
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            bool near = false;
            for (int j = std::max(y - 5, 0); j <= std::min(y + 5, ScreenHeight - 1) && !near; ++j) {
                near = alongRow[j * ScreenWidth + x];
            }
            nearTube[y * ScreenWidth + x] = near;
        }
    }
    const int width = plan.x.size;
    const int height = plan.y.size;
    for (int channel : {0, 2}) {
        for (int y = 0; y < ScreenHeight; ++y) {
            for (int x = 0; x < ScreenWidth; ++x) {
                // The half cell whose area holds the pixel's centre.
                const int u = (2 * x + 1) * width / (2 * ScreenWidth);
                const int v = (2 * y + 1) * height / (2 * ScreenHeight);
                const int i = y * ScreenWidth + x;
                frameChannel[i] = static_cast<float>(Channel(palette.colours[frame[i]], channel));
                shownChannel[i] = static_cast<float>(Channel(pixels[v * width + u], channel));
            }
        }
        s.ssim += Ssim();
    }
    s.ssimFrames += 2;
}

// args: the picture (CellPicture), columns, rows.
void ScorePicture(benchmark::State& state) {
    const RecordedFrames& recorded = Recording();
    const PicturePalette palette = DemoPalette();
    const auto kind = static_cast<CellPicture>(state.range(0));
    const CellLayout layout =
        FitCells(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    PlanDownscale(plan, layout.width, 2 * layout.height);
    EncoderStart(trueColour, ColourMode::TrueColour, layout);
    EncoderStart(palette256, ColourMode::Palette256, layout);
    RestoreWindowStart(recorded);
    DrawFrame();
    MakePicture(kind, HostScreen, palette);
    EncodeFrame(trueColour, pixels, output);
    EncodeFrame(palette256, pixels, output);

    Scores scores;
    double bytes24 = 0, bytes256 = 0;
    int frame = 0;
    for (auto _ : state) {
        DrawFrame();
        const auto start = std::chrono::steady_clock::now();
        MakePicture(kind, HostScreen, palette);
        benchmark::DoNotOptimize(pixels);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        bytes24 += static_cast<double>(EncodeFrame(trueColour, pixels, output));
        bytes256 += static_cast<double>(EncodeFrame(palette256, pixels, output));
        ScoreCells(HostScreen, palette, scores);
        if (frame++ % SsimEvery == 0) {
            ScoreStructure(HostScreen, palette, scores);
        }
    }
    const double frames = static_cast<double>(state.iterations());
    const double cells = scores.cells > 0 ? scores.cells : 1;
    state.counters["MeanError"] = scores.mean / cells;
    state.counters["RmsError"] = std::sqrt(scores.squares / cells);
    state.counters["WorstError"] = scores.worst / cells;
    state.counters["DeltaE"] = scores.deltaE / cells;
    state.counters["Foreign"] = 100 * scores.foreign / cells;
    state.counters["Ssim"] = scores.ssimFrames > 0 ? scores.ssim / scores.ssimFrames : 0;
    state.counters["Bytes24"] = bytes24 / frames;
    state.counters["Bytes256"] = bytes256 / frames;
    state.SetLabel(std::to_string(layout.width) + "x" + std::to_string(2 * layout.height) +
                   " pixels");
}

}  // namespace

BENCHMARK(ScorePicture)
    ->Name("Terminal/Picture")
    ->ArgNames({"picture", "cols", "rows"})
    ->Args({static_cast<int>(CellPicture::AreaMean), 160, 50})
    ->Args({static_cast<int>(CellPicture::DominantRamp), 160, 50})
    ->Args({static_cast<int>(CellPicture::MostFrequent), 160, 50})
    ->Args({static_cast<int>(CellPicture::Centre), 160, 50})
    ->UseManualTime()
    ->Iterations(Frames)
    ->Unit(benchmark::kMicrosecond);
