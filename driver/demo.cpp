#include "driver/demo.h"

#include <cstdio>

#include "display/frame_buffer.h"
#include "display/host.h"
#include "display/video_mode.h"
#include "motion/depth_order.h"
#include "motion/rotate_shape.h"
#include "render/draw_faces.h"

void DrawFrame() {
    RotateShape();
    SortDrawOrder();
    ClearDrawnRows();
    Draw2DFaces();
    Flip64000(HostScreen, Segment);
}

void Shutdown() {
    HostReadKey();
    ReleaseFrame();
    SetVideoMode(TextMode);
}

int DemoMain() {
    if (!HostStart()) {
        std::fprintf(stderr, "trefoil: %s\n", HostError());
        return 1;
    }
    if (!Setup()) {
        std::fprintf(stderr, "trefoil: %s\n", SetupFailure());
        HostStop();
        return 1;
    }
    // The key test comes before every frame, the first included, so a key that
    // is already waiting ends the run before anything is drawn.
    while (!HostKeyWaiting()) {
        DrawFrame();
    }
    Shutdown();
    HostStop();
    return 0;
}
