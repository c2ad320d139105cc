// overlay.h - the study overlays and the heads-up line, drawn onto the picture
// a host or the capture tool shows, at that picture's own resolution; never
// into the 320x200 frame.
//
//   StudyCanvas canvas{pixels, 960, 720, 960 * 4, PixelFormat::Xrgb8888,
//                      {0, 0, 960, 720}};          // where the frame lies in it
//   PaintStudy(canvas, StudyView, StudyShown);
//
// The overlays, each its own bit:
//   edges     the three edges of every triangle that was filled
//   culled    the outline of every triangle the back-face test dropped
//   order     each pixel tinted by its face's place in the drawing order, from
//             violet (drawn first, farthest) to yellow (last, nearest)
//   rows      a bar at the left edge on every row some pixel was written to,
//             and one at the right edge over the rows the next clear wipes
//   vertices  a dot on every projected vertex
// and the heads-up line across the top: frame, angles, faces, triangles,
// pixels, frames per second and each stage's time.
//
// The colours are palette entries the scene never uses (128 and up), so that
// an indexed picture can take them; StudyColourRgb gives each one's colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "study/overlay/frame_view.h"

enum StudyOverlay : unsigned {
    OverlayEdges = 1u << 0,
    OverlayCulled = 1u << 1,
    OverlayOrder = 1u << 2,
    OverlayRows = 1u << 3,
    OverlayVertices = 1u << 4,
};
inline constexpr int StudyOverlayCount = 5;

// What the hosts draw over the frame, and whether the run stands still.
struct StudyLook {
    unsigned overlays = 0;
    bool hud = false;
    bool paused = false;
    const char* note = nullptr;  // shown at the end of the heads-up line when not empty
};
extern StudyLook StudyShown;

// The overlay of key 1..5 (edges, culled, order, rows, vertices), by its name
// as --overlay and the page's URL write it, and back.
const char* StudyOverlayName(int bit);  // bit 0..4
bool StudyOverlayFromName(const char* name, size_t length, unsigned* overlay);

enum class PixelFormat {
    Index8,    // palette indices
    Xrgb8888,  // 32-bit words 0xFFRRGGBB (opaque, for XRGB and ARGB surfaces alike)
    Rgba8888,  // bytes R, G, B, 255
    Rgb24,     // bytes R, G, B
};

struct StudyRect {
    int x, y, width, height;
};

struct StudyCanvas {
    uint8_t* pixels;
    int width, height;
    ptrdiff_t pitch;  // bytes from one row to the next
    PixelFormat format;
    StudyRect frame;  // where the 320x200 frame lies on the picture
};

// Palette entries of the overlays.
inline constexpr uint8_t EdgeColour = 128;
inline constexpr uint8_t CulledColour = 129;
inline constexpr uint8_t RowsColour = 130;
inline constexpr uint8_t ClearColour = 131;
inline constexpr uint8_t VertexColour = 132;
inline constexpr uint8_t HudTextColour = 133;
inline constexpr uint8_t HudBackColour = 134;
inline constexpr uint8_t OrderRampFirst = 136;
inline constexpr int OrderRampSteps = 64;
inline constexpr int StudyColourLast = OrderRampFirst + OrderRampSteps - 1;

// The 8-bit red, green and blue of an overlay colour (128..StudyColourLast).
void StudyColourRgb(uint8_t index, uint8_t rgb[3]);
// Puts the overlay colours into a palette of 256 entries of 8-bit red, green, blue.
void AddStudyColours(uint8_t* palette8);

// The order tint of a face at position (0..faces - 1) of the drawing order.
uint8_t OrderTint(int position, int faces);

// The heads-up line's text, at most size - 1 characters.
void StudyHudText(const FrameView& view, bool paused, char* out, size_t size);

// Everything the look switches on, over the picture. Does nothing before the
// first frame has been read into view.
void PaintStudy(const StudyCanvas& canvas, const FrameView& view, const StudyLook& look);

// The rows of the picture the heads-up line covers, from the top.
int StudyHudHeight(const StudyCanvas& canvas, const FrameView& view, bool paused);

// Where picture pixel (x, y) falls on the frame, and where the centre of
// frame pixel (fx, fy) falls on the picture: nearest neighbour, as the
// picture's scalers lay it out.
int FrameColumnOf(const StudyRect& frame, int x);
int FrameRowOf(const StudyRect& frame, int y);
int PictureXOf(const StudyRect& frame, int fx);
int PictureYOf(const StudyRect& frame, int fy);
