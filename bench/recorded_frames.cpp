// The demo's frames recorded once, for benchmarks that replay a stage on them.
#include "bench/recorded_frames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/pixel_count.h"
#include "display/frame_buffer.h"
#include "display/host.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "motion/depth_order.h"
#include "motion/rotate_shape.h"
#include "render/draw_faces.h"

namespace {

[[noreturn]] void Fail(const char* reason) {
    std::fprintf(stderr, "trefoil-bench: %s\n", reason);
    std::exit(1);
}

// How many entries the stable sort shifts when it reorders `order` by this
// frame's depths: the number of pairs that stand the wrong way round.
long CountSortMoves(const int16_t* order) {
    // Works on a copy of the keys, so DrawOrder and RotatedShape stay as they are for the real
    // sort. The strict comparison lets equal depths stand without a move: keys 5, 7, 7, 9 cost 1,
    // 1 and 3 moves to become 9, 7, 7, 5, a total of 5.
    int16_t keys[MaxVertices];
    for (int i = 0; i < Vertices; ++i) {
        keys[i] = RotatedShape[order[i]].z;
    }
    long moves = 0;
    for (int i = 1; i < Vertices; ++i) {
        const int16_t key = keys[i];
        int j = i;
        for (; j > 0 && keys[j - 1] < key; --j) {
            keys[j] = keys[j - 1];
            ++moves;
        }
        keys[j] = key;
    }
    return moves;
}

const RecordedFrames* Record() {
    HeadlessReset();
    ResetSceneTables();
    if (!HostStart()) {
        Fail(HostError());
    }
    if (!Setup()) {
        Fail(SetupFailure());
    }
    DrawFrame();  // the one frame whose sort starts from the identity order

    // Only the rotation and the sort carry anything from one frame to the next.
    auto* recorded = new RecordedFrames;
    recorded->frames.resize(WindowFrames);
    long moves = 0;
    for (FrameInputs& frame : recorded->frames) {
        // Angles and order are saved before RotateShape and SortDrawOrder change them, so they are
        // this frame's inputs; the rotated shape can only be saved between the two calls.
        frame.xAngle = XAngle;
        frame.yAngle = YAngle;
        std::copy_n(DrawOrder, MaxVertices, frame.order.begin());
        RotateShape();
        std::copy_n(RotatedShape, MaxVertices, frame.rotated.begin());
        moves += CountSortMoves(frame.order.data());
        SortDrawOrder();
    }
    std::copy_n(DrawOrder, MaxVertices, recorded->endOrder.begin());
    recorded->endXAngle = XAngle;
    recorded->endYAngle = YAngle;
    recorded->sortMoves = static_cast<double>(moves) / WindowFrames;
    return recorded;
}

// CountPixelsWritten replays the projection and order that Draw2DFaces has just left in the
// globals, so it has to follow the drawing of the same frame k.
const WindowPixels* CountPixels(const RecordedFrames& recorded) {
    long written = 0;
    long covered = 0;
    for (int k = 0; k < WindowFrames; ++k) {
        RestoreDrawInput(recorded, k);
        ClearScreen();
        Draw2DFaces();
        const long frameWritten = CountPixelsWritten(Segment);
        if (frameWritten < 0) {
            Fail("the frame's triangles, replayed one by one, do not give back the frame");
        }
        written += frameWritten;
        covered += CountCoveredPixels(Segment);
    }
    return new WindowPixels{static_cast<double>(written) / WindowFrames,
                            static_cast<double>(covered) / WindowFrames};
}

}  // namespace

// The first call runs the demo's start-up and the whole window, overwriting the demo's globals;
// callers must therefore fetch the recording before they restore any state. Later calls return the
// same object.
const RecordedFrames& Recording() {
    static const RecordedFrames* recorded = Record();
    return *recorded;
}

// Only the first call looks at its argument. That call also draws the window, leaving DrawOrder,
// RotatedShape and the frame changed, so it belongs before RestoreWindowStart.
const WindowPixels& CountWindowPixels(const RecordedFrames& recorded) {
    static const WindowPixels* pixels = CountPixels(recorded);
    return *pixels;
}

// RotatedShape is not put back, because a frame rotates the shape anew before its sort reads the
// depths.
void RestoreWindowStart(const RecordedFrames& recorded) {
    const FrameInputs& first = recorded.frames.front();
    XAngle = first.xAngle;
    YAngle = first.yAngle;
    std::copy(first.order.begin(), first.order.end(), DrawOrder);
}

void RestoreSortInput(const RecordedFrames& recorded, int k) {
    const FrameInputs& frame = recorded.frames[k];
    std::copy(frame.order.begin(), frame.order.end(), DrawOrder);
    std::copy(frame.rotated.begin(), frame.rotated.end(), RotatedShape);
}

void RestoreDrawInput(const RecordedFrames& recorded, int k) {
    const FrameInputs& frame = recorded.frames[k];
    // The order frame k is drawn in is the one its sort left, which was saved as the input of
    // frame k + 1; the last frame has no successor and takes endOrder.
    const auto& sorted = k + 1 < WindowFrames ? recorded.frames[k + 1].order : recorded.endOrder;
    std::copy(sorted.begin(), sorted.end(), DrawOrder);
    std::copy(frame.rotated.begin(), frame.rotated.end(), RotatedShape);
}

bool AtWindowEnd(const RecordedFrames& recorded) {
    // The angles are compared exactly, so a rotation that drifts by even the last bit of a float
    // is reported as a different run.
    return XAngle == recorded.endXAngle && YAngle == recorded.endYAngle &&
           std::equal(recorded.endOrder.begin(), recorded.endOrder.end(), DrawOrder);
}
