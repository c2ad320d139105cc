// frame_seek.cpp - checkpoints of the angles and the order, and the seek that replays from them.
#include "study/frame_seek.h"

#include <cstring>

#include "motion/depth_order.h"
#include "motion/rotate_shape.h"
#include "scene/scene_tables.h"

namespace {

// Holds two tables of checkpoints, the angles and the draw order, and brings the scene to the
// state before a frame by loading one and replaying rotation and sort. SeekFrame rounds the frame
// down to a checkpoint, has FindCheckpointState work out an order that is not kept, stores it
// through NoteFrameState and replays the rest. The angle table grows without gaps from frame 0,
// while the order table may have holes. The functions work on the global XAngle, YAngle and
// DrawOrder, so a seek overwrites what those held.
constexpr int AngleMarks = static_cast<int>(MaxStudyFrame / CheckpointSpacing) + 1;
constexpr int OrderMarks = static_cast<int>(KeptOrderFrames / CheckpointSpacing);
constexpr int FirstWindow = 32;

// Angles before frame k * CheckpointSpacing, for k < knownAngleMarks.
float markX[AngleMarks] = {0.0f};
float markY[AngleMarks] = {0.0f};
int knownAngleMarks = 1;

// The order before frame k * CheckpointSpacing, where orderKnown[k].
int16_t markOrder[OrderMarks][MaxVertices];
bool orderKnown[OrderMarks];
// Until StoreIdentity has run, orderKnown[0] is false and the search for a kept checkpoint has no
// valid end, so the functions that use the order table test this flag first.
bool identityStored = false;

int16_t firstTry[MaxVertices];  // the window's order from 0..499, against the one from 499..0
int64_t replayed = 0;

void StoreIdentity() {
    for (int i = 0; i < MaxVertices; ++i) {
        markOrder[0][i] = static_cast<int16_t>(i);
    }
    orderKnown[0] = true;
    identityStored = true;
}

// Frames rotated and sorted, as DrawFrame begins each of them.
void Replay(int64_t frames) {
    for (int64_t i = 0; i < frames; ++i) {
        RotateShape();
        SortDrawOrder();
    }
    replayed += frames;
}

// The angles before frame n, added up in single precision as RotateShape does.
void AnglesBefore(int64_t n, float* x, float* y) {
    const int k = static_cast<int>(n / CheckpointSpacing);
    while (knownAngleMarks <= k) {
        float ax = markX[knownAngleMarks - 1];
        float ay = markY[knownAngleMarks - 1];
        for (int i = 0; i < CheckpointSpacing; ++i) {
            // Float sums round at each step, so multiplying the step by the frame count would give
            // other bits than playing does.
            ax = AdvanceAngle(ax, XAngleStep);
            ay = AdvanceAngle(ay, YAngleStep);
        }
        markX[knownAngleMarks] = ax;
        markY[knownAngleMarks] = ay;
        ++knownAngleMarks;
    }
    float ax = markX[k];
    float ay = markY[k];
    for (int64_t i = int64_t{k} * CheckpointSpacing; i < n; ++i) {
        ax = AdvanceAngle(ax, XAngleStep);
        ay = AdvanceAngle(ay, YAngleStep);
    }
    *x = ax;
    *y = ay;
}

bool OrderKept(int64_t c) {
    // The range test comes before the look-up because orderKnown has no entry from frame 1,024,000
    // on.
    return c % CheckpointSpacing == 0 && c < KeptOrderFrames && orderKnown[c / CheckpointSpacing];
}

void LoadCheckpoint(int64_t c) {
    AnglesBefore(c, &XAngle, &YAngle);
    std::memcpy(DrawOrder, markOrder[c / CheckpointSpacing], sizeof DrawOrder);
}

// The largest kept checkpoint at or below n; frame 0's always is.
int64_t KeptCheckpointAtOrBelow(int64_t n) {
    int64_t c = n / CheckpointSpacing * CheckpointSpacing;
    if (c >= KeptOrderFrames) {
        c = KeptOrderFrames - CheckpointSpacing;
    }
    while (c > 0 && !OrderKept(c)) {
        c -= CheckpointSpacing;
    }
    return c;
}

}  // namespace

void ForgetCheckpoints() {
    std::memset(orderKnown, 0, sizeof orderKnown);
    knownAngleMarks = 1;
    StoreIdentity();
}

void FindCheckpointState(int64_t c, int firstWindow) {
    if (!identityStored) {
        StoreIdentity();
    }
    const int64_t known = KeptCheckpointAtOrBelow(c);
    const int n = Vertices;
    for (int64_t window = firstWindow < 1 ? 1 : firstWindow;; window *= 2) {
        const int64_t start = c - window;
        // With c = 20000 and only frame 0 known, the windows start at 19968, 19936 and so on; one
        // that reaches back to the known checkpoint gains nothing, so a single exact replay ends
        // the loop.
        if (start <= known) {
            LoadCheckpoint(known);
            Replay(c - known);
            return;
        }
        float x, y;
        AnglesBefore(start, &x, &y);
        XAngle = x;
        YAngle = y;
        for (int i = 0; i < n; ++i) {
            DrawOrder[i] = static_cast<int16_t>(i);
        }
        Replay(window);
        std::memcpy(firstTry, DrawOrder, sizeof firstTry);
        // The first replay advanced the angles, so both are set back for the second one to see the
        // same depths.
        XAngle = x;
        YAngle = y;
        for (int i = 0; i < n; ++i) {
            DrawOrder[i] = static_cast<int16_t>(n - 1 - i);
        }
        Replay(window);
        if (std::memcmp(firstTry, DrawOrder, sizeof(int16_t) * static_cast<size_t>(n)) == 0) {
            return;
        }
    }
}

bool SeekFrame(int64_t n) {
    if (n < 0 || n > MaxStudyFrame) {
        return false;
    }
    if (!identityStored) {
        StoreIdentity();
    }
    replayed = 0;
    const int64_t c = n / CheckpointSpacing * CheckpointSpacing;
    if (OrderKept(c)) {
        LoadCheckpoint(c);
    } else {
        FindCheckpointState(c, FirstWindow);
        NoteFrameState(c);
    }
    Replay(n - c);
    return true;
}

void NoteFrameState(int64_t n) {
    if (n < 0 || n > MaxStudyFrame || n % CheckpointSpacing != 0) {
        return;
    }
    if (!identityStored) {
        StoreIdentity();
    }
    const int k = static_cast<int>(n / CheckpointSpacing);
    // Only the next missing mark is appended, since AnglesBefore takes every mark below
    // knownAngleMarks as filled.
    if (k == knownAngleMarks) {
        markX[k] = XAngle;
        markY[k] = YAngle;
        ++knownAngleMarks;
    }
    if (n < KeptOrderFrames && !orderKnown[k]) {
        std::memcpy(markOrder[k], DrawOrder, sizeof DrawOrder);
        orderKnown[k] = true;
    }
}

int64_t LastSeekReplayedFrames() {
    return replayed;
}
