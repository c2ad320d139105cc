// The demo's loop: one frame, the key test before each, and the way out.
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

bool DemoStart() {
    if (!HostStart()) {
        std::fprintf(stderr, "trefoil: %s\n", HostError());
        return false;
    }
    if (!Setup()) {
        std::fprintf(stderr, "trefoil: %s\n", SetupFailure());
        HostStop();
        return false;
    }
    return true;
}

// The key test comes before every frame, the first included, so a key that is
// already waiting ends the run before anything is drawn.
bool DemoPass() {
    if (HostKeyWaiting()) {
        return false;
    }
    DrawFrame();
    return true;
}

void DemoEnd() {
    Shutdown();
    HostStop();
}

int DemoMain() {
    if (!DemoStart()) {
        return 1;
    }
    while (DemoPass()) {
    }
    DemoEnd();
    return 0;
}
