// read_frame_view.cpp - reads the frame just drawn out of the scene tables for the study overlays.
#include "study/read_frame_view.h"

#include <algorithm>
#include <cstring>

#include "display/frame_buffer.h"
#include "render/draw_faces.h"
#include "render/fast_gouraud.h"

namespace {

uint8_t triangleSurface[ScreenBytes];  // one triangle at a time; zero between them

void AddTriangle(FrameView* view, int16_t a, int16_t b, int16_t c, int16_t face, int16_t position) {
    StudyTriangle& t = view->triangles[view->triangleCount++];
    t.corners[0] = Shape2D[a];
    t.corners[1] = Shape2D[b];
    t.corners[2] = Shape2D[c];
    t.face = face;
    t.position = position;
    t.drawn = PassesBackFaceTest(a, b, c);
}

// Fills t once more, alone, into triangleSurface, and notes every pixel it
// writes. The filler writes only inside the corners' bounding box.
long Replay(const StudyTriangle& t, int16_t* lastWriter) {
    static const uint8_t flat[3] = {1, 1, 1};
    FastGouraudShade(t.corners, flat);
    const int left = std::max(0, int{std::min({t.corners[0].x, t.corners[1].x, t.corners[2].x})});
    const int right =
        std::min(ScreenWidth - 1, int{std::max({t.corners[0].x, t.corners[1].x, t.corners[2].x})});
    const int top = std::max(0, int{std::min({t.corners[0].y, t.corners[1].y, t.corners[2].y})});
    const int bottom =
        std::min(ScreenHeight - 1, int{std::max({t.corners[0].y, t.corners[1].y, t.corners[2].y})});
    long written = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            uint8_t& pixel = triangleSurface[y * ScreenWidth + x];
            if (pixel != 0) {
                ++written;
                lastWriter[y * ScreenWidth + x] = t.position;
                pixel = 0;
            }
        }
    }
    return written;
}

}  // namespace

void ReadFrameView(int64_t frame, float xAngle, float yAngle, FrameView* view) {
    view->frame = frame;
    view->xAngle = xAngle;
    view->yAngle = yAngle;
    view->triangleCount = 0;
    view->trianglesDrawn = view->trianglesCulled = 0;
    view->facesDrawn = view->facesCulled = 0;
    for (int16_t n = 0; n < Vertices; ++n) {
        const int16_t face = DrawOrder[n];
        const Quad& q = PolygonCoords[face];
        AddTriangle(view, q[0], q[1], q[2], face, n);
        AddTriangle(view, q[0], q[2], q[3], face, n);
        const bool first = view->triangles[view->triangleCount - 2].drawn;
        const bool second = view->triangles[view->triangleCount - 1].drawn;
        view->trianglesDrawn += int{first} + int{second};
        view->trianglesCulled += int{!first} + int{!second};
        ++(first || second ? view->facesDrawn : view->facesCulled);
    }
    view->vertexCount = Vertices;
    std::memcpy(view->vertices, Shape2D, sizeof(Point2D) * static_cast<size_t>(Vertices));

    // The pixels each drawn triangle writes, in drawing order, on a surface of
    // our own: Segment points there meanwhile, which the frame's row record
    // does not follow.
    const Surface drawSurface = Segment;
    Segment = triangleSurface;
    std::fill(view->lastWriter, view->lastWriter + ScreenBytes, int16_t{-1});
    view->pixelsWritten = 0;
    for (int i = 0; i < view->triangleCount; ++i) {
        if (view->triangles[i].drawn) {
            view->pixelsWritten += Replay(view->triangles[i], view->lastWriter);
        }
    }
    Segment = drawSurface;

    for (int y = 0; y < ScreenHeight; ++y) {
        const int16_t* row = view->lastWriter + y * ScreenWidth;
        view->rowTouched[y] = std::any_of(row, row + ScreenWidth, [](int16_t p) { return p >= 0; });
    }
    view->clearFirst = RowsDrawn.surface == drawSurface ? RowsDrawn.first : 0;
    view->clearLast = RowsDrawn.surface == drawSurface ? RowsDrawn.last : ScreenHeight - 1;
}
