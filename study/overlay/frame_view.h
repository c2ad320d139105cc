// frame_view.h - what the study overlays show of one frame: its triangles,
// vertices and rows, and what it cost. Filled by ReadFrameView
// (study/read_frame_view.h) after the frame is drawn; drawn by PaintStudy
// (study/overlay/overlay.h).
#pragma once

#include <cstdint>

#include "base/screen.h"
#include "scene/scene_tables.h"

struct StudyTriangle {
    Point2D corners[3];  // screen corners, from Shape2D
    int16_t face;        // the face it belongs to
    int16_t position;    // that face's position in DrawOrder: 0 is drawn first
    bool drawn;          // passed the back-face test
};

// Microseconds each stage of the frame took.
struct StageTimes {
    double rotate = 0, sort = 0, clear = 0, fill = 0, flip = 0;
};

inline constexpr int MaxStudyTriangles = 2 * MaxVertices;

struct FrameView {
    int64_t frame = -1;            // -1: nothing drawn yet
    float xAngle = 0, yAngle = 0;  // the angles the frame was rotated by
    int triangleCount = 0;
    StudyTriangle triangles[MaxStudyTriangles];  // in drawing order, both of each face
    int trianglesDrawn = 0, trianglesCulled = 0;
    int facesDrawn = 0;   // faces with at least one triangle drawn
    int facesCulled = 0;  // faces with both dropped
    int vertexCount = 0;
    Point2D vertices[MaxVertices];       // every vertex, projected
    bool rowTouched[ScreenHeight];       // some pixel of the row was written
    int clearFirst = 0, clearLast = -1;  // the rows the next clear wipes
    // The drawing-order position of the face whose triangle wrote each pixel
    // last, or -1.
    int16_t lastWriter[ScreenBytes];
    long pixelsWritten = 0;  // every store of the frame, overdraw included
    StageTimes times;        // of this frame, but flip: the frame before's
    double framesPerSecond = 0;
};

// The view the hosts and the capture tool draw from.
extern FrameView StudyView;
