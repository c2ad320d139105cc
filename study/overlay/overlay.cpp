// overlay.cpp - draws the study overlays and the heads-up line onto a host's or a tool's picture.
#include "study/overlay/overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "study/overlay/hud_font.h"

// Paints the chosen overlays and the text line over a finished picture of any supported pixel
// format. PaintStudy builds a Pen, which turns colour indices into pixels and clips to the canvas,
// and then runs one painter per overlay, later ones covering earlier ones. Positions in the
// 320x200 frame reach the picture through PictureXOf and PictureYOf, and picture pixels find their
// frame pixel through FrameColumnOf and FrameRowOf. The painters take the view and the look as
// arguments and do not read the two globals defined here.
StudyLook StudyShown;
FrameView StudyView;

namespace {

// The place in this list is the overlay's bit number, so reordering it changes which overlay a
// name selects.
constexpr const char* OverlayNames[StudyOverlayCount] = {"edges", "culled", "order", "rows",
                                                         "vertices"};

struct Rgb {
    uint8_t r, g, b;
};

// Looked up by index minus EdgeColour, so the entries must stay in the order of the colour
// constants.
constexpr Rgb Fixed[OrderRampFirst - EdgeColour] = {
    {255, 240, 120},  // edges
    {40, 230, 60},    // culled
    {255, 150, 0},    // rows written
    {0, 200, 255},    // rows the next clear wipes
    {255, 255, 255},  // vertices
    {235, 235, 235},  // heads-up text
    {0, 0, 0},        // heads-up background
    {0, 0, 0},        // (unused)
};
constexpr Rgb RampFar = {70, 0, 170};
constexpr Rgb RampNear = {255, 235, 0};

// On the ramp, k = 0 gives RampFar and k = OrderRampSteps - 1 gives RampNear exactly, because the
// product is formed before the division. An index outside the study colours comes back black.
Rgb ColourOf(uint8_t index) {
    if (index >= OrderRampFirst && index <= StudyColourLast) {
        const int k = index - OrderRampFirst;
        auto mix = [k](int far, int near) {
            return static_cast<uint8_t>(far + (near - far) * k / (OrderRampSteps - 1));
        };
        return {mix(RampFar.r, RampNear.r), mix(RampFar.g, RampNear.g), mix(RampFar.b, RampNear.b)};
    }
    if (index >= EdgeColour && index < OrderRampFirst) {
        return Fixed[index - EdgeColour];
    }
    return {0, 0, 0};
}

// The canvas with its colours worked out once per paint.
class Pen {
  public:
    explicit Pen(const StudyCanvas& canvas) : c_(canvas) {
        for (int i = EdgeColour; i <= StudyColourLast; ++i) {
            rgb_[i - EdgeColour] = ColourOf(static_cast<uint8_t>(i));
        }
    }
    const StudyCanvas& canvas() const { return c_; }
    void Put(int x, int y, uint8_t colour) const {
        if (x < 0 || y < 0 || x >= c_.width || y >= c_.height) {
            return;
        }
        uint8_t* row = c_.pixels + y * c_.pitch;
        // The position is clipped above but the colour is not checked: it must lie in
        // EdgeColour..StudyColourLast, whatever the format.
        const Rgb rgb = rgb_[colour - EdgeColour];
        switch (c_.format) {
            case PixelFormat::Index8:
                row[x] = colour;
                break;
            case PixelFormat::Xrgb8888: {
                // The word is built in the machine's own byte order, and memcpy stores it without
                // needing an aligned row. The edge colour 255, 240, 120 becomes 0xFFFFF078.
                const uint32_t word =
                    0xFF000000u | (uint32_t{rgb.r} << 16) | (uint32_t{rgb.g} << 8) | rgb.b;
                std::memcpy(row + 4 * x, &word, 4);
                break;
            }
            case PixelFormat::Rgba8888:
                row[4 * x] = rgb.r;
                row[4 * x + 1] = rgb.g;
                row[4 * x + 2] = rgb.b;
                row[4 * x + 3] = 255;
                break;
            case PixelFormat::Rgb24:
                row[3 * x] = rgb.r;
                row[3 * x + 1] = rgb.g;
                row[3 * x + 2] = rgb.b;
                break;
        }
    }
    void Fill(int x0, int y0, int x1, int y1, uint8_t colour) const {  // inclusive
        // Clipping the corners first keeps a mostly hidden rectangle cheap; one wholly outside
        // ends up with its start past its end and draws nothing.
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, c_.width - 1);
        y1 = std::min(y1, c_.height - 1);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                Put(x, y, colour);
            }
        }
    }

  private:
    StudyCanvas c_;
    Rgb rgb_[StudyColourLast - EdgeColour + 1];
};

// One pixel up to a frame width of 1279, 2 at 1280, 3 at 1920.
int LineWidth(const StudyRect& frame) {
    return std::max(1, frame.width / 640);
}

// A line between the centres of two frame pixels, Bresenham's, thickness
// pixels square at every step.
void Line(const Pen& pen, Point2D a, Point2D b, uint8_t colour) {
    const StudyRect& f = pen.canvas().frame;
    int x0 = PictureXOf(f, a.x), y0 = PictureYOf(f, a.y);
    const int x1 = PictureXOf(f, b.x), y1 = PictureYOf(f, b.y);
    const int t = LineWidth(f);
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        // The square is centred as nearly as whole pixels allow: t = 3 covers x0 - 1 to x0 + 1,
        // and t = 2 covers x0 - 1 to x0.
        pen.Fill(x0 - t / 2, y0 - t / 2, x0 + (t - 1) / 2, y0 + (t - 1) / 2, colour);
        if (x0 == x1 && y0 == y1) {
            break;
        }
        // Both tests use this one value, so a step can move in x and y together. From (0,0) to
        // (3,1) the error starts at 2 and the walk visits (1,0), (2,1) and (3,1).
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void Outline(const Pen& pen, const StudyTriangle& t, uint8_t colour) {
    Line(pen, t.corners[0], t.corners[1], colour);
    Line(pen, t.corners[1], t.corners[2], colour);
    Line(pen, t.corners[2], t.corners[0], colour);
}

// The frame column of every picture column, made once per paint.
constexpr int MaxColumns = 8192;
// Static scratch space that PaintOrder refills before reading, so two paints must not run at once.
int16_t columnOf[MaxColumns];

void PaintOrder(const Pen& pen, const FrameView& view) {
    const StudyCanvas& c = pen.canvas();
    const int faces = std::max(1, view.vertexCount);
    uint8_t tint[MaxVertices];
    // Working out the tints up front spares a division per pixel; the table covers every position
    // that the range test below lets through.
    for (int p = 0; p < MaxVertices; ++p) {
        tint[p] = OrderTint(p, faces);
    }
    const int left = std::max(0, c.frame.x);
    const int right = std::min({c.width, c.frame.x + c.frame.width, MaxColumns});
    for (int x = left; x < right; ++x) {
        columnOf[x] = static_cast<int16_t>(FrameColumnOf(c.frame, x));
    }
    for (int y = std::max(0, c.frame.y); y < std::min(c.height, c.frame.y + c.frame.height); ++y) {
        const int16_t* writers = view.lastWriter + FrameRowOf(c.frame, y) * ScreenWidth;
        for (int x = left; x < right; ++x) {
            const int16_t position = writers[columnOf[x]];
            if (position >= 0 && position < MaxVertices) {
                pen.Put(x, y, tint[position]);
            }
        }
    }
}

// A bar six frame pixels wide at the left edge on each row written, and at the
// right edge on each row the next clear wipes.
void PaintRows(const Pen& pen, const FrameView& view) {
    const StudyRect& f = pen.canvas().frame;
    constexpr int Bar = 6;
    // At a frame width of 1280 the left bar covers columns 0 to 23 and the right one starts at
    // 1256, both counted from the frame's left edge.
    const int leftEnd = f.x + (Bar * f.width) / ScreenWidth - 1;
    const int rightStart = f.x + ((ScreenWidth - Bar) * f.width) / ScreenWidth;
    for (int y = std::max(0, f.y); y < f.y + f.height; ++y) {
        const int fy = FrameRowOf(f, y);
        if (view.rowTouched[fy]) {
            pen.Fill(f.x, y, leftEnd, y, RowsColour);
        }
        if (fy >= view.clearFirst && fy <= view.clearLast) {
            pen.Fill(rightStart, y, f.x + f.width - 1, y, ClearColour);
        }
    }
}

void PaintVertices(const Pen& pen, const FrameView& view) {
    const StudyRect& f = pen.canvas().frame;
    const int side = std::max(2, f.width / ScreenWidth);
    for (int i = 0; i < view.vertexCount; ++i) {
        const int x = PictureXOf(f, view.vertices[i].x) - side / 2;
        const int y = PictureYOf(f, view.vertices[i].y) - side / 2;
        pen.Fill(x, y, x + side - 1, y + side - 1, VertexColour);
    }
}

int GlyphScale(const StudyCanvas& canvas) {
    return std::max(1, canvas.height / 480);
}

// Breaks the heads-up text into lines at its double spaces, as many words to a
// line as fit; returns the number of lines and their starts and ends.
int HudLines(const StudyCanvas& canvas, const char* text, int starts[], int ends[], int most) {
    // One column is given up for the half-cell margin that PaintHud leaves at the left: a width of
    // 320 at scale 1 gives 53 - 1 = 52 characters.
    const int perLine = std::max(1, canvas.width / (GlyphCellWidth * GlyphScale(canvas)) - 1);
    const int length = static_cast<int>(std::strlen(text));
    int lines = 0;
    int start = 0;
    while (start < length && lines < most) {
        int end = std::min(length, start + perLine);
        if (end < length) {
            // Back to the last group boundary ("  ") that fits, if there is one.
            int cut = end;
            // With ten characters to a line, "ab 12  cd 345" is first cut at 10; the search goes
            // back to 6, the second of the two spaces, and the line ends at 5, before both. If no
            // double space is found, the line is split at full width.
            while (cut > start &&
                   !(text[cut] == ' ' && cut + 1 <= length && text[cut - 1] == ' ')) {
                --cut;
            }
            if (cut > start) {
                end = cut - 1;
            }
        }
        starts[lines] = start;
        ends[lines] = end;
        ++lines;
        start = end;
        // Skipping the spaces keeps the next line flush left.
        while (start < length && text[start] == ' ') {
            ++start;
        }
    }
    return lines;
}

void PaintHud(const Pen& pen, const FrameView& view, const StudyLook& look) {
    const StudyCanvas& c = pen.canvas();
    char text[520];
    StudyHudText(view, look.paused, text, sizeof text);
    if (look.note != nullptr && look.note[0] != '\0') {
        // The note is joined with two spaces so that HudLines can break the line in front of it.
        const size_t used = std::strlen(text);
        std::snprintf(text + used, sizeof text - used, "  %s", look.note);
    }
    int starts[8], ends[8];
    const int lines = HudLines(c, text, starts, ends, 8);
    const int k = GlyphScale(c);
    pen.Fill(0, 0, c.width - 1, lines * GlyphCellHeight * k + k - 1, HudBackColour);
    for (int line = 0; line < lines; ++line) {
        const int top = line * GlyphCellHeight * k + k;
        for (int i = starts[line]; i < ends[line]; ++i) {
            const int left = (i - starts[line]) * GlyphCellWidth * k + GlyphCellWidth * k / 2;
            for (int r = 0; r < GlyphHeight; ++r) {
                const uint8_t bits = GlyphRow(text[i], r);
                for (int b = 0; b < GlyphWidth; ++b) {
                    if ((bits >> (GlyphWidth - 1 - b)) & 1) {
                        pen.Fill(left + b * k, top + r * k, left + b * k + k - 1,
                                 top + r * k + k - 1, HudTextColour);
                    }
                }
            }
        }
    }
}

}  // namespace

const char* StudyOverlayName(int bit) {
    return bit >= 0 && bit < StudyOverlayCount ? OverlayNames[bit] : "";
}

bool StudyOverlayFromName(const char* name, size_t length, unsigned* overlay) {
    for (int bit = 0; bit < StudyOverlayCount; ++bit) {
        // The lengths are compared first because name need not end in a zero, and so that "edge"
        // does not match "edges". On failure the output is left alone.
        if (std::strlen(OverlayNames[bit]) == length &&
            std::strncmp(OverlayNames[bit], name, length) == 0) {
            *overlay = 1u << bit;
            return true;
        }
    }
    return false;
}

void StudyColourRgb(uint8_t index, uint8_t rgb[3]) {
    const Rgb c = ColourOf(index);
    rgb[0] = c.r;
    rgb[1] = c.g;
    rgb[2] = c.b;
}

// Writes three bytes at 3 * i, so the palette must reach entry StudyColourLast; entries below
// EdgeColour keep their colours.
void AddStudyColours(uint8_t* palette8) {
    for (int i = EdgeColour; i <= StudyColourLast; ++i) {
        StudyColourRgb(static_cast<uint8_t>(i), palette8 + 3 * i);
    }
}

uint8_t OrderTint(int position, int faces) {
    const int step = faces > 0 ? position * OrderRampSteps / faces : 0;
    // The clamp matters when the mesh has fewer faces than MaxVertices, as PaintOrder also asks
    // for positions past the last face.
    return static_cast<uint8_t>(OrderRampFirst + std::clamp(step, 0, OrderRampSteps - 1));
}

void StudyHudText(const FrameView& view, bool paused, char* out, size_t size) {
    const StageTimes& t = view.times;
    // Nine significant digits identify a float exactly. The double spaces between groups are where
    // HudLines may break, so single spaces must stay inside a group.
    std::snprintf(out, size,
                  "frame %lld%s  x %.9g  y %.9g  faces %d drawn %d culled  triangles %d  "
                  "pixels %ld  %.1f fps  rotate %.1f  sort %.1f  clear %.1f  fill %.1f  "
                  "flip %.1f us",
                  static_cast<long long>(view.frame), paused ? " paused" : "",
                  static_cast<double>(view.xAngle), static_cast<double>(view.yAngle),
                  view.facesDrawn, view.facesCulled, view.trianglesDrawn, view.pixelsWritten,
                  view.framesPerSecond, t.rotate, t.sort, t.clear, t.fill, t.flip);
}

// Measures the text without a note, using the same wrapping as PaintHud and the same k pixels of
// border above the first line.
int StudyHudHeight(const StudyCanvas& canvas, const FrameView& view, bool paused) {
    char text[320];
    StudyHudText(view, paused, text, sizeof text);
    int starts[8], ends[8];
    const int k = GlyphScale(canvas);
    return HudLines(canvas, text, starts, ends, 8) * GlyphCellHeight * k + k;
}

void PaintStudy(const StudyCanvas& canvas, const FrameView& view, const StudyLook& look) {
    // The size test also protects the divisions by the frame's width and height in FrameColumnOf
    // and FrameRowOf.
    if (view.frame < 0 || canvas.frame.width <= 0 || canvas.frame.height <= 0) {
        return;
    }
    const Pen pen(canvas);
    if (look.overlays & OverlayOrder) {
        PaintOrder(pen, view);
    }
    // Culled outlines go first so that an edge shared with a drawn triangle ends up in the drawn
    // colour.
    if (look.overlays & OverlayCulled) {
        for (int i = 0; i < view.triangleCount; ++i) {
            if (!view.triangles[i].drawn) {
                Outline(pen, view.triangles[i], CulledColour);
            }
        }
    }
    if (look.overlays & OverlayEdges) {
        for (int i = 0; i < view.triangleCount; ++i) {
            if (view.triangles[i].drawn) {
                Outline(pen, view.triangles[i], EdgeColour);
            }
        }
    }
    if (look.overlays & OverlayRows) {
        PaintRows(pen, view);
    }
    if (look.overlays & OverlayVertices) {
        PaintVertices(pen, view);
    }
    if (look.hud) {
        PaintHud(pen, view, look);
    }
}

// Maps the centre of a picture pixel, hence the doubling and the + 1: at width 640, offset 5 gives
// 11 * 320 / 1280 = 2. The clamp keeps positions outside the frame usable as an index.
int FrameColumnOf(const StudyRect& frame, int x) {
    const int fx = ((2 * (x - frame.x) + 1) * ScreenWidth) / (2 * frame.width);
    return std::clamp(fx, 0, ScreenWidth - 1);
}
int FrameRowOf(const StudyRect& frame, int y) {
    const int fy = ((2 * (y - frame.y) + 1) * ScreenHeight) / (2 * frame.height);
    return std::clamp(fy, 0, ScreenHeight - 1);
}
// Goes to the centre of the enlarged frame pixel: at width 640, column 2 lands on offset 5, which
// FrameColumnOf maps back to 2. Nothing is clamped here, so the Pen has to clip.
int PictureXOf(const StudyRect& frame, int fx) {
    return frame.x + ((2 * fx + 1) * frame.width) / (2 * ScreenWidth);
}
int PictureYOf(const StudyRect& frame, int fy) {
    return frame.y + ((2 * fy + 1) * frame.height) / (2 * ScreenHeight);
}
