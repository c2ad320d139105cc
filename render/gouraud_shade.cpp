// The literal Gouraud filler: a triangle's rows from its edges, colours walked along each span.
#include "render/gouraud_shade.h"

#include "base/int16.h"
#include "base/screen.h"
#include "display/frame_buffer.h"

namespace {

// One edge being walked from its start corner down to its end corner.
struct EdgeWalker {
    int start, end;             // corner indices, 0..2
    int16_t xDifference;        // end x - start x
    int16_t divisor;            // end y - start y, or 1 when that is 0
    int16_t colourDifference;   // end colour - start colour, as unsigned bytes
    int32_t xAccumulator;       // rows walked so far times xDifference
    int32_t colourAccumulator;  // rows walked so far times colourDifference
};

void BeginEdge(EdgeWalker& edge, int start, int end, const Point2D corners[3],
               const uint8_t colours[3]) {
    edge.start = start;
    edge.end = end;
    edge.xDifference = Sub16(corners[end].x, corners[start].x);
    const int16_t dy = Sub16(corners[end].y, corners[start].y);
    edge.divisor = dy == 0 ? int16_t{1} : dy;
    edge.colourDifference = static_cast<int16_t>(static_cast<int16_t>(colours[end]) -
                                                 static_cast<int16_t>(colours[start]));
}

// Moves a walker onto the edge from its end corner to newEnd. The row just
// drawn is the new edge's first row, so the accumulators already hold one step.
void SwitchEdge(EdgeWalker& edge, int newEnd, const Point2D corners[3], const uint8_t colours[3]) {
    BeginEdge(edge, edge.end, newEnd, corners, colours);
    edge.xAccumulator = edge.xDifference;
    edge.colourAccumulator = edge.colourDifference;
}

// x and colour of the walker on the current row; then one row further.
inline void Step(EdgeWalker& edge, const Point2D corners[3], const uint8_t colours[3], int16_t& x,
                 uint8_t& colour) {
    x = Add16(corners[edge.start].x, Wrap16(edge.xAccumulator / edge.divisor));
    edge.xAccumulator += edge.xDifference;
    colour = static_cast<uint8_t>(colours[edge.start] +
                                  static_cast<uint8_t>(edge.colourAccumulator / edge.divisor));
    edge.colourAccumulator += edge.colourDifference;
}

inline bool InsideFrame(const Point2D& p) {
    return p.x >= 0 && p.x < ScreenWidth && p.y >= 0 && p.y < ScreenHeight;
}

}  // namespace

void GouraudShade(const Point2D corners[3], const uint8_t colours[3]) {
    if (!InsideFrame(corners[0]) || !InsideFrame(corners[1]) || !InsideFrame(corners[2])) {
        return;
    }

    // Corner roles: the first corner with the smallest y is the top, the first
    // with the largest y the bottom.
    int top = 0;
    int bottom = 0;
    for (int i = 1; i < 3; ++i) {
        if (corners[i].y < corners[top].y) {
            top = i;
        } else if (corners[i].y > corners[bottom].y) {
            bottom = i;
        }
    }
    const int next = top + 1 >= 3 ? top + 1 - 3 : top + 1;
    const int previous = top + 2 >= 3 ? top + 2 - 3 : top + 2;

    EdgeWalker left{};
    EdgeWalker right{};
    BeginEdge(left, top, next, corners, colours);
    BeginEdge(right, top, previous, corners, colours);
    left.xAccumulator = left.colourAccumulator = 0;
    right.xAccumulator = right.colourAccumulator = 0;

    for (int16_t y = corners[top].y; y <= corners[bottom].y; ++y) {
        int16_t xL, xR;
        uint8_t cL, cR;
        Step(right, corners, colours, xR, cR);
        Step(left, corners, colours, xL, cL);

        // Across the span the colour moves from cL toward cR one index at a
        // time, driven by an error term, as a line is drawn with Bresenham's walk.
        const uint8_t step = cR > cL ? 1 : 0xFF;  // +1 or -1 modulo 256
        const int16_t distance = static_cast<int16_t>(cL > cR ? cL - cR : cR - cL);
        const int16_t width = Sub16(xR, xL);
        int16_t error = Sub16(distance, Sar16(width, 1));
        uint8_t colour = cL;
        for (int16_t x = xL; x < xR; ++x) {
            PutPixel(x, y, colour);
            while (error >= 0) {
                colour = static_cast<uint8_t>(colour + step);
                error = Sub16(error, width);
            }
            error = Add16(error, distance);
        }

        if (corners[right.end].y == y) {
            SwitchEdge(right, left.end, corners, colours);
        }
        if (corners[left.end].y == y) {
            SwitchEdge(left, right.end, corners, colours);
        }
    }
}
