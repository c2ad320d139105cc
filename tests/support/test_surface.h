// test_surface.h - a 320x200 draw surface with guard bytes on both sides, for
// tests that must see exactly which pixels a drawing call wrote.
//
//   TestSurface surface;
//   PixelMap written = surface.Capture([&] { GouraudShade(corners, colours); });
//   // written[y * 320 + x] is the colour stored there, or NotWritten
//
// Segment designates the test surface while the call runs and is given back
// its previous value afterwards. Capture runs the call twice, once over a surface filled with 0x00
// and once over one filled with 0xFF. A pixel counts as written when both runs leave the same value
// in it, so every colour, the fill bytes included, is told apart from "untouched". A changed guard
// byte fails the running test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/screen.h"
#include "scene/scene_tables.h"

inline constexpr int NotWritten = -1;

// One entry per pixel, row by row: the colour written, or NotWritten.
typedef std::vector<int> PixelMap;

inline PixelMap EmptyPixelMap() {
    return PixelMap(ScreenBytes, NotWritten);
}

inline int PixelIndex(int x, int y) {
    return y * ScreenWidth + x;
}

inline int CountWritten(const PixelMap& map) {
    int n = 0;
    for (int v : map) {
        n += v != NotWritten;
    }
    return n;
}

// "(x, y) = c" lines for the first few pixels where two maps differ.
inline std::string DescribeDifferences(const PixelMap& actual, const PixelMap& expected) {
    std::string out;
    int shown = 0;
    for (int i = 0; i < ScreenBytes && shown < 12; ++i) {
        if (actual[i] != expected[i]) {
            out += "  (" + std::to_string(i % ScreenWidth) + ", " +
                   std::to_string(i / ScreenWidth) + "): got " + std::to_string(actual[i]) +
                   ", want " + std::to_string(expected[i]) + "\n";
            ++shown;
        }
    }
    return out;
}

class TestSurface {
  public:
    static constexpr int Guard = 4096;

    TestSurface() : bytes_(Guard + ScreenBytes + Guard) {}
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;

    template <class Draw>
    PixelMap Capture(Draw&& draw) {
        Run(draw, 0x00);
        const std::vector<uint8_t> first(bytes_);
        Run(draw, 0xFF);
        PixelMap map = EmptyPixelMap();
        for (int i = 0; i < ScreenBytes; ++i) {
            if (first[Guard + i] == bytes_[Guard + i]) {
                map[i] = bytes_[Guard + i];
            }
        }
        return map;
    }

  private:
    template <class Draw>
    void Run(Draw& draw, uint8_t fill) {
        std::memset(bytes_.data(), fill, bytes_.size());
        const Surface saved = Segment;
        Segment = bytes_.data() + Guard;
        draw();
        Segment = saved;
        int changed = 0;
        for (int i = 0; i < Guard; ++i) {
            changed += bytes_[i] != fill;
            changed += bytes_[Guard + ScreenBytes + i] != fill;
        }
        EXPECT_EQ(changed, 0) << "bytes written outside the 320x200 surface";
    }

    std::vector<uint8_t> bytes_;
};
