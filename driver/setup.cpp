// Start-up: the tube, its faces, the frame, the draw order and the palette.
#include <string>

#include "display/frame_buffer.h"
#include "display/host.h"
#include "display/video_mode.h"
#include "driver/demo.h"
#include "mesh/knot_vertices.h"
#include "mesh/ring_stitching.h"
#include "motion/depth_order.h"

namespace {
// Outlives Setup, so the pointer SetupFailure gives out stays usable until the next Setup clears
// or rewrites the text.
std::string failure;
}

const char* SetupFailure() {
    return failure.c_str();
}

bool Setup() {
    failure.clear();
    BuildKnotVertices();
    StitchRings();
    if (!ObtainFrame()) {
        failure = "cannot obtain the 64000-byte frame: out of memory";
        return false;
    }
    InitDrawOrder();
    if (!LoadPalette()) {
        // The host's reason is copied before the frame is released. ObtainFrame has already
        // succeeded here, so this path must give the frame back.
        failure = std::string("cannot enter the 320x200 graphics mode: ") + HostError();
        ReleaseFrame();
        return false;
    }
    return true;
}
