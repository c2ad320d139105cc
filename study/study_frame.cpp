// study_frame.cpp - the study's frame: DrawFrame's stages timed one by one, and the overlays' view.
#include "study/study_frame.h"

#include <chrono>

#include "display/frame_buffer.h"
#include "motion/depth_order.h"
#include "motion/rotate_shape.h"
#include "render/draw_faces.h"
#include "study/frame_seek.h"
#include "study/read_frame_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// The copy is timed only after StudyView has been filled, so each view carries the copy time of
// the frame before it, and 0 on the first.
double lastFlip = 0;
Clock::time_point lastFrame;
bool rateRunning = false;
double rate = 0;

}  // namespace

void RestartStudyRate() {
    // With no running interval, the next frame only records its start time and shows a rate of 0,
    // so the length of a pause never enters the average.
    rateRunning = false;
    rate = 0;
}

void DrawStudyFrame(int64_t n) {
    NoteFrameState(n);
    // The angles are read before any stage runs, so the view gets those in force at the frame's
    // start.
    const float x = XAngle;
    const float y = YAngle;
    const Clock::time_point t0 = Clock::now();
    RotateShape();
    const Clock::time_point t1 = Clock::now();
    SortDrawOrder();
    const Clock::time_point t2 = Clock::now();
    ClearDrawnRows();
    const Clock::time_point t3 = Clock::now();
    Draw2DFaces();
    const Clock::time_point t4 = Clock::now();

    // Reading the view fills the triangles again, so it waits until t4 is taken and stays out of
    // the stage times.
    ReadFrameView(n, x, y, &StudyView);
    StudyView.times = {Microseconds(t0, t1), Microseconds(t1, t2), Microseconds(t2, t3),
                       Microseconds(t3, t4), lastFlip};
    if (rateRunning) {
        const double seconds = std::chrono::duration<double>(t0 - lastFrame).count();
        if (seconds > 0) {
            // The first interval sets the rate outright; later ones weigh a tenth. At 60, a frame
            // of 0.05 s gives 0.9 * 60 + 0.1 / 0.05 = 56.
            rate = rate == 0 ? 1 / seconds : 0.9 * rate + 0.1 / seconds;
        }
    }
    lastFrame = t0;
    rateRunning = true;
    StudyView.framesPerSecond = rate;

    const Clock::time_point t5 = Clock::now();
    Flip64000(HostScreen, Segment);
    lastFlip = Microseconds(t5, Clock::now());
}

void ShowStudyFrameAgain() {
    Flip64000(HostScreen, Segment);
}
