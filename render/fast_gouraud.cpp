// The triangle filler the demo draws with: exactly the literal filler's pixels, at machine speed.
#include "render/fast_gouraud.h"

#include "render/fill_internal.h"

namespace fill {

RowBatch Batch;

void PrepareTables() {
    static const bool made = [] {
        Reciprocal = MakeReciprocals();
        Edges = MakeEdgeTables();
        Narrow = MakeNarrowSpanTable();
        Broadcast = MakeBroadcasts();
        return true;
    }();
    (void)made;
}

namespace {

struct EdgeWalk {
    uint32_t x, colour;            // accumulators of x and colour, 2^17 per unit
    uint32_t xSlope, colourSlope;  // added once per row
};

// The walk from corner s to corner e, standing one row below s.
inline EdgeWalk BeginWalk(const int x[3], const int y[3], const int c[3], int s, int e) {
    const int dy = y[e] - y[s];
    const int divisor = dy > 0 ? dy : 1;
    EdgeWalk w;
    w.xSlope = EdgeSlope(x[e] - x[s], divisor);
    w.colourSlope = EdgeSlope(c[e] - c[s], divisor);
    w.x = EdgeStart(x[s], x[e] - x[s], divisor) + w.xSlope;
    w.colour = EdgeStart(c[s], c[e] - c[s], divisor) + w.colourSlope;
    return w;
}

// The given number of rows from row on, between the walks left and right.
inline void FillRows(uint8_t* row, int rows, EdgeWalk& left, EdgeWalk& right) {
    for (; rows > 0; --rows) {
        const int xL = EdgeValue(left.x);
        const int xR = EdgeValue(right.x);
        if (xR > xL) {
            StoreSpanBytes(row + xL, xR - xL, EdgeValue(left.colour), EdgeValue(right.colour));
        }
        left.x += left.xSlope;
        right.x += right.xSlope;
        left.colour += left.colourSlope;
        right.colour += right.colourSlope;
        row += ScreenWidth;
    }
}

}  // namespace

void FillByRows(const Roles& t) {
    const int* x = t.x;
    const int* y = t.y;
    const int* c = t.c;
    // The top row is never written. Down to the higher of next and previous the
    // left side walks top -> next and the right side top -> previous; below it,
    // the side whose corner was reached walks on to the other corner.
    const bool leftTurns = y[t.next] < y[t.previous];
    const int middle = leftTurns ? y[t.next] : y[t.previous];
    EdgeWalk sides[2] = {BeginWalk(x, y, c, t.top, t.next), BeginWalk(x, y, c, t.top, t.previous)};
    const EdgeWalk third =
        leftTurns ? BeginWalk(x, y, c, t.next, t.previous) : BeginWalk(x, y, c, t.previous, t.next);
    uint8_t* row = Segment + (y[t.top] + 1) * ScreenWidth;
    FillRows(row, middle - y[t.top], sides[0], sides[1]);
    sides[leftTurns ? 0 : 1] = third;
    FillRows(row + (middle - y[t.top]) * ScreenWidth, t.bottomY - middle, sides[0], sides[1]);
}

void FillListByRows(const FillTriangle* triangles, int count) {
    RowRange drawn;
    for (int i = 0; i < count; ++i) {
        Roles t;
        if (TakeRoles(triangles[i], t)) {
            FillByRows(t);
            drawn.Add(t.y[t.top], t.bottomY);
        }
    }
    drawn.Note();
}

}  // namespace fill

bool FillerPathAvailable(FillerPath path) {
    switch (path) {
        case FillerPath::Avx512:
#ifdef TREFOIL_FILL_AVX2
            return ProcessorHasAvx512();
#else
            return false;
#endif
        case FillerPath::Avx2:
#ifdef TREFOIL_FILL_AVX2
            return ProcessorHasAvx2();
#else
            return false;
#endif
        case FillerPath::Sse2:
#ifdef TREFOIL_FILL_SSE2
            return true;
#else
            return false;
#endif
        case FillerPath::Bytes:
            return true;
    }
    return false;
}

void FastGouraudShadeListWith(FillerPath path, const FillTriangle* triangles, int count) {
    fill::PrepareTables();
    switch (path) {
#ifdef TREFOIL_FILL_AVX2
        case FillerPath::Avx512:
            if (ProcessorHasAvx512()) {
                fill::FillListAvx512(triangles, count);
                return;
            }
            break;
        case FillerPath::Avx2:
            if (ProcessorHasAvx2()) {
                fill::FillListAvx2(triangles, count);
                return;
            }
            break;
#endif
#ifdef TREFOIL_FILL_SSE2
        case FillerPath::Sse2:
#ifdef TREFOIL_FILL_SIMD128
            fill::FillListSimd128(triangles, count);
#else
            fill::FillListSse2(triangles, count);
#endif
            return;
#endif
        default:
            break;
    }
    fill::FillListByRows(triangles, count);
}

namespace {

FillerPath FastestPath() {
    for (const FillerPath path : {FillerPath::Avx512, FillerPath::Avx2, FillerPath::Sse2}) {
        if (FillerPathAvailable(path)) {
            return path;
        }
    }
    return FillerPath::Bytes;
}

}  // namespace

void FastGouraudShadeList(const FillTriangle* triangles, int count) {
    FastGouraudShadeListWith(FastestPath(), triangles, count);
}

void FastGouraudShade(const Point2D corners[3], const uint8_t colours[3]) {
    FillTriangle t;
    for (int k = 0; k < 3; ++k) {
        t.corners[k] = corners[k];
        t.colours[k] = colours[k];
    }
    FastGouraudShadeList(&t, 1);
}

int FastEdgeValue(int start, int difference, int divisor, int k) {
    fill::PrepareTables();
    const uint32_t slope = fill::EdgeSlope(difference, divisor);
    return fill::EdgeValue(fill::EdgeStart(start, difference, divisor) +
                           static_cast<uint32_t>(k) * slope);
}
