// overlay_test.cpp - each study overlay shows what it claims, on the picture and never in the
// frame.
#include "study/overlay/overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display/frame_buffer.h"
#include "render/draw_faces.h"
#include "render/gouraud_shade.h"
#include "study/frame_seek.h"
#include "study/read_frame_view.h"
#include "study/study_frame.h"
#include "tests/support/scene_fixture.h"

namespace {

// Checks the study overlays against facts worked out separately from the same drawn frame. The
// fixture seeks to one frame and draws it, which fills the global StudyView and leaves the drawing
// tables in place. Tests then paint chosen overlays into an enlarged copy of the screen through
// Picture, and compare its pixels with the screen, the projected points or the triangles that
// Draw2DFacesWithFiller hands to Collect. Because these tables and the Segment pointer are
// globals, a test that redirects one has to put it back before anything else draws.
constexpr int Scale = 2;
constexpr int Width = ScreenWidth * Scale;
constexpr int Height = ScreenHeight * Scale;

// The frame enlarged Scale times as indices, with the overlays of look painted over it.
std::vector<uint8_t> Picture(const FrameView& view, const StudyLook& look, bool blank = false) {
    std::vector<uint8_t> picture(Width * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // Integer division repeats each screen pixel as a Scale by Scale block: picture pixel
            // (5, 3) reads screen column 2, row 1. A blank picture starts at index 0, so that
            // whatever is not 0 afterwards was painted by an overlay.
            picture[y * Width + x] = blank ? 0 : HostScreen[(y / Scale) * ScreenWidth + x / Scale];
        }
    }
    const StudyCanvas canvas{picture.data(),       Width, Height, Width, PixelFormat::Index8,
                             {0, 0, Width, Height}};
    PaintStudy(canvas, view, look);
    return picture;
}

// Projects the point onto the line through a and b, then clamps to the ends so that the result is
// the distance to the segment and not to the endless line. For a (0, 0), b (4, 0) and the point
// (7, 4), t is 28 / 16 = 1.75, clamped to 1, and the distance is hypot(3, 4) = 5.
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double length = dx * dx + dy * dy;
    // The variable length holds the squared length. When both ends coincide it is 0, and t = 0
    // avoids the division and measures to that single point.
    double t = length == 0 ? 0 : ((px - ax) * dx + (py - ay) * dy) / length;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// True when picture pixel (x, y) lies on an edge of one of the triangles.
bool OnAnEdge(int x, int y, const std::vector<StudyTriangle>& triangles) {
    const StudyRect frame{0, 0, Width, Height};
    for (const StudyTriangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            // The modulo closes the triangle: the edges run 0 to 1, 1 to 2 and 2 to 0.
            const Point2D a = t.corners[k], b = t.corners[(k + 1) % 3];
            // One pixel of slack allows for the rounding of a line to whole pixels. On a level
            // edge along y = 0, a pixel at y = 1 still passes and one at y = 2 does not.
            if (DistanceToSegment(x, y, PictureXOf(frame, a.x), PictureYOf(frame, a.y),
                                  PictureXOf(frame, b.x), PictureYOf(frame, b.y)) <= 1.0) {
                return true;
            }
        }
    }
    return false;
}

// The triangles the filler is handed, in order, with the drawing-order
// position of their face: the oracle of the back-face outcome and the order.
struct Filled {
    Point2D corners[3];
    int16_t position;
};
// The filler is a plain function pointer and can carry no context, so Collect finds its vector
// through this global. It must point to a live vector before Draw2DFacesWithFiller runs, and is
// reset to null afterwards because that vector is local to the test.
std::vector<Filled>* filled = nullptr;
void Collect(const Point2D corners[3], const uint8_t[3]) {
    // VertexCount is read during the call, while it still stands at the face being drawn; once a
    // frame is finished it equals Vertices. The corners are copied, so the list does not depend on
    // the caller's array.
    filled->push_back({{corners[0], corners[1], corners[2]}, VertexCount});
}

// Starts each test from the same drawn frame. Checkpoints are forgotten first so that no earlier
// test's seeks matter, and the seek must precede DrawStudyFrame, which draws from the angles and
// order it sets. A failed seek is fatal here, so the test body does not run on a wrong frame.
class OverlayTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ForgetCheckpoints();
        ASSERT_TRUE(SeekFrame(Frame));
        DrawStudyFrame(Frame);
    }
    static constexpr int64_t Frame = 1234;
};

TEST_F(OverlayTest, ViewHoldsTheFrameItWasReadFrom) {
    EXPECT_EQ(StudyView.frame, Frame);
    // The view keeps the angles from before the frame was drawn. Seeking to the frame again puts
    // the globals back to that state, so the two can be compared.
    ASSERT_TRUE(SeekFrame(Frame));
    EXPECT_EQ(StudyView.xAngle, XAngle);
    EXPECT_EQ(StudyView.yAngle, YAngle);
    EXPECT_EQ(StudyView.trianglesDrawn + StudyView.trianglesCulled, 1000);
    EXPECT_EQ(StudyView.facesDrawn + StudyView.facesCulled, 500);
}

TEST_F(OverlayTest, ReadingAndPaintingLeaveTheFrameAndTablesAlone) {
    const std::vector<uint8_t> screen(HostScreen, HostScreen + ScreenBytes);
    const std::vector<uint8_t> frame(Segment, Segment + ScreenBytes);
    const std::vector<int16_t> order(DrawOrder, DrawOrder + MaxVertices);
    const float x = XAngle, y = YAngle;
    Point2D face2d[3];
    uint8_t colours[3];
    std::memcpy(face2d, Face2D, sizeof face2d);
    std::memcpy(colours, Colours, sizeof colours);
    const DrawnRows rows = RowsDrawn;
    ReadFrameView(Frame, 0, 0, &StudyView);
    // 0x1f sets all five overlay bits, and the two flags add the heads-up line and the paused
    // state, so that one call exercises them together.
    Picture(StudyView, {0x1f, true, true});
    EXPECT_EQ(std::memcmp(HostScreen, screen.data(), ScreenBytes), 0);
    EXPECT_EQ(std::memcmp(Segment, frame.data(), ScreenBytes), 0);
    EXPECT_EQ(std::memcmp(DrawOrder, order.data(), sizeof DrawOrder), 0);
    EXPECT_EQ(XAngle, x);
    EXPECT_EQ(YAngle, y);
    EXPECT_EQ(std::memcmp(Face2D, face2d, sizeof face2d), 0);
    EXPECT_EQ(std::memcmp(Colours, colours, sizeof colours), 0);
    EXPECT_EQ(VertexCount, Vertices);
    EXPECT_EQ(RowsDrawn.first, rows.first);
    EXPECT_EQ(RowsDrawn.last, rows.last);
    EXPECT_EQ(RowsDrawn.surface, rows.surface);
}

TEST_F(OverlayTest, StudyFrameDrawsTheBytesDrawFrameDraws) {
    const std::vector<uint8_t> study(HostScreen, HostScreen + ScreenBytes);
    // The study picture is saved above, since DrawFrame overwrites HostScreen. The seek is needed
    // because drawing moves the angles and order on to the next frame.
    ASSERT_TRUE(SeekFrame(Frame));
    DrawFrame();
    EXPECT_EQ(std::memcmp(HostScreen, study.data(), ScreenBytes), 0);
}

TEST_F(OverlayTest, DrawnAndCulledAreExactlyTheBackFaceTestsOutcome) {
    std::vector<Filled> handed;
    filled = &handed;
    Draw2DFacesWithFiller(Collect);  // the same tables: only the fills are redone
    filled = nullptr;
    std::vector<const StudyTriangle*> drawn;
    for (int i = 0; i < StudyView.triangleCount; ++i) {
        if (StudyView.triangles[i].drawn) {
            drawn.push_back(&StudyView.triangles[i]);
        }
    }
    // Asserted because the loop below indexes both lists with the same i. Comparing them entry by
    // entry checks the order as well as the set.
    ASSERT_EQ(drawn.size(), handed.size());
    EXPECT_EQ(static_cast<int>(handed.size()), StudyView.trianglesDrawn);
    for (size_t i = 0; i < handed.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(drawn[i]->corners[k].x, handed[i].corners[k].x) << i;
            EXPECT_EQ(drawn[i]->corners[k].y, handed[i].corners[k].y) << i;
        }
        EXPECT_EQ(drawn[i]->position, handed[i].position) << i;
    }
}

TEST_F(OverlayTest, EdgesLieOnTheFilledTrianglesAndCulledOnTheDroppedOnes) {
    std::vector<StudyTriangle> drawn, culled;
    for (int i = 0; i < StudyView.triangleCount; ++i) {
        (StudyView.triangles[i].drawn ? drawn : culled).push_back(StudyView.triangles[i]);
    }
    // Makes sure that the pass over culled triangles has plenty to check and cannot succeed on a
    // nearly empty list.
    ASSERT_GT(culled.size(), 400u);
    for (unsigned overlay : {unsigned{OverlayEdges}, unsigned{OverlayCulled}}) {
        const std::vector<uint8_t> picture = Picture(StudyView, {overlay, false, false}, true);
        const uint8_t colour = overlay == OverlayEdges ? EdgeColour : CulledColour;
        const std::vector<StudyTriangle>& mine = overlay == OverlayEdges ? drawn : culled;
        long painted = 0;
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const uint8_t p = picture[y * Width + x];
                if (p == 0) {
                    continue;
                }
                ASSERT_EQ(p, colour);
                ASSERT_TRUE(OnAnEdge(x, y, mine)) << x << "," << y;
                ++painted;
            }
        }
        // The loop above checks only pixels that were painted, so an overlay that painted nothing
        // would pass it without this count.
        EXPECT_GT(painted, 1000);
        // Every corner of its own triangles is painted.
        const StudyRect frame{0, 0, Width, Height};
        for (const StudyTriangle& t : mine) {
            for (const Point2D& c : t.corners) {
                EXPECT_EQ(picture[PictureYOf(frame, c.y) * Width + PictureXOf(frame, c.x)], colour);
            }
        }
    }
}

TEST_F(OverlayTest, OrderTintsFollowTheSortPixelByPixel) {
    // The oracle: each triangle the filler is handed, filled by the literal
    // filler alone into a zeroed surface; the last to write a pixel owns it.
    std::vector<Filled> handed;
    filled = &handed;
    Draw2DFacesWithFiller(Collect);
    filled = nullptr;
    // -1 marks a pixel that no triangle covers, since 0 is a valid drawing position.
    std::vector<int16_t> owner(ScreenBytes, -1);
    std::vector<uint8_t> surface(ScreenBytes, 0);
    // The filler writes through Segment, so it is pointed at a private surface for the replay and
    // restored before the pictures are compared.
    const Surface drawSurface = Segment;
    Segment = surface.data();
    const uint8_t flat[3] = {1, 1, 1};
    int16_t lastPosition = -1;
    for (const Filled& t : handed) {
        EXPECT_GE(t.position, lastPosition);  // the sort's order, far to near
        lastPosition = t.position;
        GouraudShade(t.corners, flat);
        // The surface is zeroed again after each triangle, so a non-zero pixel always belongs to
        // the current one. A later triangle overwrites the owner: a pixel covered at positions 3
        // and then 8 ends with 8.
        for (int i = 0; i < ScreenBytes; ++i) {
            if (surface[i] != 0) {
                owner[i] = t.position;
                surface[i] = 0;
            }
        }
    }
    Segment = drawSurface;
    for (int i = 0; i < ScreenBytes; ++i) {
        ASSERT_EQ(StudyView.lastWriter[i], owner[i]) << i;
        ASSERT_EQ(owner[i] >= 0, HostScreen[i] != 0) << i;
    }
    const std::vector<uint8_t> picture = Picture(StudyView, {OverlayOrder, false, false});
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const int i = (y / Scale) * ScreenWidth + x / Scale;
            // The tint depends on the position among 500 faces; pixels without an owner must keep
            // their screen value.
            const uint8_t expected = owner[i] >= 0 ? OrderTint(owner[i], 500) : HostScreen[i];
            ASSERT_EQ(picture[y * Width + x], expected) << x << "," << y;
        }
    }
    EXPECT_LT(OrderTint(0, 500), OrderTint(499, 500));
    EXPECT_EQ(OrderTint(0, 500), OrderRampFirst);
    EXPECT_EQ(OrderTint(499, 500), OrderRampFirst + OrderRampSteps - 1);
}

TEST_F(OverlayTest, RowsAreTheRowsWrittenAndTheClearsExtent) {
    // These starting values lie outside the screen on either side, so the first written row
    // replaces both.
    int first = ScreenHeight, last = -1;
    for (int y = 0; y < ScreenHeight; ++y) {
        bool written = false;
        for (int x = 0; x < ScreenWidth; ++x) {
            written = written || HostScreen[y * ScreenWidth + x] != 0;
        }
        EXPECT_EQ(StudyView.rowTouched[y], written) << y;
        if (written) {
            first = y < first ? y : first;
            last = y;
        }
    }
    EXPECT_EQ(StudyView.clearFirst, RowsDrawn.first);
    EXPECT_EQ(StudyView.clearLast, RowsDrawn.last);
    // The clear may reach beyond the written rows but must not stop short of them, or old pixels
    // would stay in the next frame.
    EXPECT_LE(StudyView.clearFirst, first);
    EXPECT_GE(StudyView.clearLast, last);
    // The next clear wipes those rows and leaves the frame all zero.
    ClearDrawnRows();
    for (int i = 0; i < ScreenBytes; ++i) {
        ASSERT_EQ(Segment[i], 0) << i;
    }
    const std::vector<uint8_t> picture = Picture(StudyView, {OverlayRows, false, false}, true);
    for (int y = 0; y < Height; ++y) {
        EXPECT_EQ(picture[y * Width] == RowsColour, StudyView.rowTouched[y / Scale]) << y;
        EXPECT_EQ(picture[y * Width + Width - 1] == ClearColour,
                  y / Scale >= StudyView.clearFirst && y / Scale <= StudyView.clearLast)
            << y;
    }
}

TEST_F(OverlayTest, VerticesAreDotsOnTheProjectedPoints) {
    const std::vector<uint8_t> picture = Picture(StudyView, {OverlayVertices, false, false}, true);
    const StudyRect frame{0, 0, Width, Height};
    for (int i = 0; i < Vertices; ++i) {
        EXPECT_EQ(
            picture[PictureYOf(frame, Shape2D[i].y) * Width + PictureXOf(frame, Shape2D[i].x)],
            VertexColour)
            << i;
    }
    long painted = 0;
    for (uint8_t p : picture) {
        painted += p == VertexColour;
    }
    // Allows at most four pixels a vertex, the area of one enlarged screen pixel. Vertices that
    // share a spot make the total smaller, so this is an upper limit.
    EXPECT_LE(painted, 4L * Vertices);
}

TEST_F(OverlayTest, HeadsUpLineSaysTheFrameAndAnglesAndStaysInItsBand) {
    char text[320];
    StudyHudText(StudyView, false, text, sizeof text);
    char angles[80];
    // Nine significant digits are enough to tell any two floats apart, which is why the text can
    // be parsed back to exactly the same angle below.
    std::snprintf(angles, sizeof angles, "x %.9g  y %.9g", static_cast<double>(StudyView.xAngle),
                  static_cast<double>(StudyView.yAngle));
    EXPECT_NE(std::string(text).find("frame 1234 "), std::string::npos) << text;
    EXPECT_NE(std::string(text).find(angles), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("triangles " + std::to_string(StudyView.trianglesDrawn)),
              std::string::npos);
    EXPECT_EQ(static_cast<float>(std::strtod(std::strstr(text, "x ") + 2, nullptr)),
              StudyView.xAngle);
    const std::vector<uint8_t> plain = Picture(StudyView, {0, false, false});
    const std::vector<uint8_t> hud = Picture(StudyView, {0, true, false});
    // The canvas is used only to measure the band, so it has no pixel memory.
    const StudyCanvas canvas{
        nullptr, Width, Height, Width, PixelFormat::Index8, {0, 0, Width, Height}};
    const int band = StudyHudHeight(canvas, StudyView, false);
    EXPECT_GT(band, 8);
    EXPECT_LT(band, Height / 4);
    long text_pixels = 0;
    for (int i = 0; i < Width * Height; ++i) {
        // The band covers whole rows from the top, so the first index below it is band * Width.
        // Below it the picture must match the plain one; inside it the background hides the
        // picture entirely.
        if (i >= band * Width) {
            ASSERT_EQ(hud[i], plain[i]) << i;
        } else {
            ASSERT_TRUE(hud[i] == HudTextColour || hud[i] == HudBackColour) << i;
            text_pixels += hud[i] == HudTextColour;
        }
    }
    EXPECT_GT(text_pixels, 500);
}

TEST_F(OverlayTest, EveryFormatShowsTheSameColours) {
    const StudyLook look{0x1f, true, false};
    const std::vector<uint8_t> indices = Picture(StudyView, look, true);
    std::vector<uint8_t> xrgb(Width * Height * 4, 0), rgba(Width * Height * 4, 0),
        rgb(Width * Height * 3, 0);
    // The stride is counted in bytes: Width * 4 for the 32-bit formats and Width * 3 for Rgb24,
    // where the index picture uses plain Width.
    PaintStudy(
        {xrgb.data(), Width, Height, Width * 4, PixelFormat::Xrgb8888, {0, 0, Width, Height}},
        StudyView, look);
    PaintStudy(
        {rgba.data(), Width, Height, Width * 4, PixelFormat::Rgba8888, {0, 0, Width, Height}},
        StudyView, look);
    PaintStudy({rgb.data(), Width, Height, Width * 3, PixelFormat::Rgb24, {0, 0, Width, Height}},
               StudyView, look);
    for (int i = 0; i < Width * Height; ++i) {
        uint8_t c[3] = {0, 0, 0};
        // Index 0 means nothing was painted there, so the zeroed colour buffers must still hold
        // black and no colour is looked up.
        if (indices[i] != 0) {
            StudyColourRgb(indices[i], c);
        }
        uint32_t word;
        std::memcpy(&word, &xrgb[4 * i], 4);
        // Xrgb8888 is compared as a native 32-bit word, with the unused top byte masked off: red
        // 0x12, green 0x34 and blue 0x56 give 0x123456. The other two formats are checked by byte
        // position.
        ASSERT_EQ(word & 0xffffff, (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2]) << i;
        ASSERT_EQ(rgba[4 * i], c[0]);
        ASSERT_EQ(rgba[4 * i + 2], c[2]);
        ASSERT_EQ(rgb[3 * i + 1], c[1]);
    }
}

TEST(OverlayNames, KeysOneToFiveNameTheOverlaysAndBack) {
    const char* names[] = {"edges", "culled", "order", "rows", "vertices"};
    for (int bit = 0; bit < StudyOverlayCount; ++bit) {
        EXPECT_STREQ(StudyOverlayName(bit), names[bit]);
        unsigned overlay = 0;
        ASSERT_TRUE(StudyOverlayFromName(names[bit], std::strlen(names[bit]), &overlay));
        // The place in the list is the bit number, so "order" at index 2 gives 1 << 2 = 4.
        EXPECT_EQ(overlay, 1u << bit);
    }
    unsigned overlay = 0;
    // Names must match in full: a leading part such as "edge" is refused, and so is a name of
    // length 0.
    EXPECT_FALSE(StudyOverlayFromName("edge", 4, &overlay));
    EXPECT_FALSE(StudyOverlayFromName("", 0, &overlay));
}

}  // namespace
