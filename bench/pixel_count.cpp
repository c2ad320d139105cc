// How many pixels a frame writes, counted without touching the drawing code.
#include "bench/pixel_count.h"

#include <algorithm>
#include <cstring>

#include "base/screen.h"
#include "render/draw_faces.h"
#include "scene/scene_tables.h"

namespace {

uint8_t triangleFrame[ScreenBytes];   // one triangle at a time; zero between triangles
uint8_t compositeFrame[ScreenBytes];  // the triangles laid over each other in drawing order

// Draws one triangle into triangleFrame, counts its pixels, moves them onto
// compositeFrame and leaves triangleFrame zero again. Every pixel the filler
// writes lies within the bounding box of the triangle's screen corners.
long ReplayTriangle(int16_t a, int16_t b, int16_t c) {
    DrawFace(a, b, c);
    const Point2D& pa = Shape2D[a];
    const Point2D& pb = Shape2D[b];
    const Point2D& pc = Shape2D[c];
    const int left = std::max(0, int{std::min({pa.x, pb.x, pc.x})});
    const int right = std::min(ScreenWidth - 1, int{std::max({pa.x, pb.x, pc.x})});
    const int top = std::max(0, int{std::min({pa.y, pb.y, pc.y})});
    const int bottom = std::min(ScreenHeight - 1, int{std::max({pa.y, pb.y, pc.y})});
    long written = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            uint8_t& pixel = triangleFrame[y * ScreenWidth + x];
            if (pixel != 0) {
                ++written;
                compositeFrame[y * ScreenWidth + x] = pixel;
                pixel = 0;
            }
        }
    }
    return written;
}

}  // namespace

long CountPixelsWritten(const uint8_t* frame) {
    const Surface drawSurface = Segment;
    const int16_t walkIndex = VertexCount;
    std::memset(compositeFrame, 0, sizeof compositeFrame);
    Segment = triangleFrame;

    // The face walk of Draw2DFaces, one triangle at a time.
    long written = 0;
    for (VertexCount = 0; VertexCount < Vertices; ++VertexCount) {
        const Quad& face = PolygonCoords[DrawOrder[VertexCount]];
        written += ReplayTriangle(face[0], face[1], face[2]);
        written += ReplayTriangle(face[0], face[2], face[3]);
    }

    Segment = drawSurface;
    VertexCount = walkIndex;
    return std::memcmp(compositeFrame, frame, ScreenBytes) == 0 ? written : -1;
}

int CountCoveredPixels(const uint8_t* frame) {
    return static_cast<int>(ScreenBytes - std::count(frame, frame + ScreenBytes, uint8_t{0}));
}
