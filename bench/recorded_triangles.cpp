// The triangles the scene hands to the filler, recorded once, for timing fillers alone.
#include "bench/recorded_triangles.h"

#include "render/draw_faces.h"

namespace {

// Record's parameters leave no room for a destination, so RecordTriangles passes it here: it must
// point at the current frame before drawing starts.
SampledFrame* recording = nullptr;

void Record(const Point2D corners[3], const uint8_t colours[3]) {
    FillTriangle t;
    for (int k = 0; k < 3; ++k) {
        t.corners[k] = corners[k];
        t.colours[k] = colours[k];
    }
    recording->triangles.push_back(t);
}

const RecordedTriangles* RecordTriangles(const RecordedFrames& recorded) {
    auto* out = new RecordedTriangles;
    long triangles = 0;
    for (int k = 0; k < WindowFrames; k += TriangleSampleStep) {
        // Restoring frame k's saved inputs lets the loop jump from 0 to 10 and on to 3760 without
        // running the frames between.
        RestoreDrawInput(recorded, k);
        out->frames.emplace_back();
        // Taken anew each pass, because emplace_back may move the earlier frames.
        recording = &out->frames.back();
        Draw2DFacesWithFiller(Record);
        triangles += static_cast<long>(recording->triangles.size());
    }
    recording = nullptr;
    out->trianglesPerFrame =
        static_cast<double>(triangles) / static_cast<double>(out->frames.size());
    return out;
}

}  // namespace

const RecordedTriangles& TriangleRecording(const RecordedFrames& recorded) {
    // Only the first call records; later calls ignore their argument. The object is never deleted,
    // so the reference stays valid until exit.
    static const RecordedTriangles* triangles = RecordTriangles(recorded);
    return *triangles;
}
