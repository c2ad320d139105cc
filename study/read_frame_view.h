// read_frame_view.h - reads what the study overlays show of the frame just
// drawn out of the scene tables, once it is drawn.
//
//   DrawFrame();                                      // or the study's own frame
//   ReadFrameView(frame, xAngleUsed, yAngleUsed, &StudyView);
//
// Nothing here runs inside the stages: the view is read afterwards from
// RotatedShape, Shape2D, DrawOrder and PolygonCoords as the frame left them,
// the back-face test is asked again of each triangle, and the drawn triangles
// are filled once more, one at a time, into a private surface to learn which
// pixels each one wrote. The frame, the screen and the tables are left as they
// were.
#pragma once

#include <cstdint>

#include "study/overlay/frame_view.h"

void ReadFrameView(int64_t frame, float xAngle, float yAngle, FrameView* view);
