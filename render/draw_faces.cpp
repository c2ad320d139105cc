// Projection, the back-face test and each front face's two triangles, every frame.
#include "render/draw_faces.h"

#include "base/int16.h"
#include "render/face_pass.h"
#include "render/fast_gouraud.h"
#include "render/gouraud_shade.h"
#include "scene/scene_tables.h"

namespace {

constexpr int16_t EyeDistance = 550;  // added to z before the divisor is formed
constexpr int16_t CentreX = 160;
constexpr int16_t CentreY = 100;
constexpr int16_t BlueRampOffset = 63;
constexpr int16_t BlueRampBit = 2;

}  // namespace

uint8_t DepthColour(int16_t z) {
    const int16_t quotient = Div16(Mul16(Add16(z, MaxZ), 62), Mul16(2, MaxZ));
    return static_cast<uint8_t>(1 + static_cast<uint8_t>(quotient));
}

bool PassesBackFaceTest(int16_t a, int16_t b, int16_t c) {
    const Point3D& ra = RotatedShape[a];
    const Point3D& rb = RotatedShape[b];
    const Point3D& rc = RotatedShape[c];
    const int16_t p1 = Mul16(Sub16(rb.x, ra.x), Sub16(ra.y, rc.y));
    const int16_t p2 = Mul16(Sub16(rb.y, ra.y), Sub16(ra.x, rc.x));
    return p1 >= p2;
}

namespace {

template <Filler Fill>
void DrawFaceWith(int16_t a, int16_t b, int16_t c) {
    const Point3D& ra = RotatedShape[a];
    const Point3D& rb = RotatedShape[b];
    const Point3D& rc = RotatedShape[c];

    // Back-face test on the rotated model coordinates: the z component of the
    // normal must be zero or point toward the viewer.
    const int16_t p1 = Mul16(Sub16(rb.x, ra.x), Sub16(ra.y, rc.y));
    const int16_t p2 = Mul16(Sub16(rb.y, ra.y), Sub16(ra.x, rc.x));
    if (p1 < p2) {
        return;
    }

    Face2D[0] = Shape2D[a];
    Face2D[1] = Shape2D[b];
    Face2D[2] = Shape2D[c];
    Colours[0] = DepthColour(ra.z);
    Colours[1] = DepthColour(rb.z);
    Colours[2] = DepthColour(rc.z);

    const int16_t face = DrawOrder[VertexCount];
    if ((PolygonCoords[face][0] & BlueRampBit) != 0) {
        for (uint8_t& colour : Colours) {
            colour = static_cast<uint8_t>(colour + BlueRampOffset);
        }
    }
    Fill(Face2D, Colours);
}

template <Filler Fill>
void Draw2DFacesWith() {
    for (VertexCount = 0; VertexCount < Vertices; ++VertexCount) {
        const Point3D& r = RotatedShape[VertexCount];
        ZValue = Sar16(Add16(r.z, EyeDistance), 2);
        Shape2D[VertexCount].x = Add16(CentreX, Div16(Shl16(r.x, 7), ZValue));
        Shape2D[VertexCount].y = Add16(CentreY, Div16(Shl16(r.y, 7), ZValue));
    }
    for (VertexCount = 0; VertexCount < Vertices; ++VertexCount) {
        const Quad& face = PolygonCoords[DrawOrder[VertexCount]];
        DrawFaceWith<Fill>(face[0], face[1], face[2]);
        DrawFaceWith<Fill>(face[0], face[2], face[3]);
    }
}

}  // namespace

void DrawFace(int16_t a, int16_t b, int16_t c) {
    DrawFaceWith<FastGouraudShade>(a, b, c);
}

namespace {

// ---- Draw2DFaces at speed ------------------------------------------------------
//
// The same projection, the same triangles in the same order and the same corner
// colours as the walk above, in three passes: the projection, which also gives
// every vertex its depth colour once (instead of once per triangle corner); the
// face walk, which queues each triangle that passes the back-face test without a
// branch on the test's outcome; and the filling of the queue in order.

// Perspective quotients n / ZValue, truncated toward zero, by multiplication:
// ProjectionReciprocal[d] = ceil(2^25 / d) gives floor(|n| / d) exactly for
// |n| <= 2^15 and d <= 1023, as |n| d <= 2^25 (see the quotients of
// render/fill_internal.h). Other divisors, which the scene never has, divide.
constexpr int ProjectionShift = 25;
constexpr int MaxProjectionDivisor = 1023;

struct ProjectionTable {
    uint32_t reciprocal[MaxProjectionDivisor + 1];
};
ProjectionTable MakeProjectionTable() {
    ProjectionTable t{};
    for (uint32_t d = 1; d <= MaxProjectionDivisor; ++d) {
        t.reciprocal[d] = ((uint32_t{1} << ProjectionShift) + d - 1) / d;
    }
    return t;
}
// Made when first needed, not stored in the program (see the filler's tables).
ProjectionTable Projection;

inline int16_t ProjectionQuotient(int16_t n, uint64_t reciprocal) {
    const uint64_t magnitude = static_cast<uint64_t>(n < 0 ? -int32_t{n} : int32_t{n});
    const int32_t q = static_cast<int32_t>((magnitude * reciprocal) >> ProjectionShift);
    return Wrap16(n < 0 ? -q : q);
}

uint8_t vertexColour[MaxVertices + 8];  // DepthColour of each vertex, this frame
FillTriangle queued[2 * MaxVertices];   // this frame's drawn triangles, in order

template <int16_t Divisor>
void ProjectVertices() {
    static const bool made = [] {
        Projection = MakeProjectionTable();
        return true;
    }();
    (void)made;
    int16_t zValue = ZValue;
    const int n = Vertices;
    for (int i = 0; i < n; ++i) {
        const Point3D r = RotatedShape[i];
        zValue = Sar16(Add16(r.z, EyeDistance), 2);
        int16_t qx, qy;
        if (zValue >= 1 && zValue <= MaxProjectionDivisor) {
            const uint64_t reciprocal = Projection.reciprocal[zValue];
            qx = ProjectionQuotient(Shl16(r.x, 7), reciprocal);
            qy = ProjectionQuotient(Shl16(r.y, 7), reciprocal);
        } else {
            qx = Div16(Shl16(r.x, 7), zValue);
            qy = Div16(Shl16(r.y, 7), zValue);
        }
        Shape2D[i].x = Add16(CentreX, qx);
        Shape2D[i].y = Add16(CentreY, qy);
        // DepthColour, with the divisor 2 MaxZ known when it is the usual 200.
        const int16_t divisor = Divisor != 0 ? Divisor : Mul16(2, MaxZ);
        const int16_t quotient = Div16(Mul16(Add16(r.z, MaxZ), 62), divisor);
        vertexColour[i] = static_cast<uint8_t>(1 + static_cast<uint8_t>(quotient));
    }
    ZValue = zValue;
}

// Queues the triangle (a, b, c) at queued[count] and returns the new count: one
// more when it passes the back-face test, the same when it does not (its entry
// is then overwritten by the next).
inline int Queue(int count, int16_t a, int16_t b, int16_t c, uint8_t ramp) {
    const Point3D& ra = RotatedShape[a];
    const Point3D& rb = RotatedShape[b];
    const Point3D& rc = RotatedShape[c];
    const int16_t p1 = Mul16(Sub16(rb.x, ra.x), Sub16(ra.y, rc.y));
    const int16_t p2 = Mul16(Sub16(rb.y, ra.y), Sub16(ra.x, rc.x));
    FillTriangle& t = queued[count];
    t.corners[0] = Shape2D[a];
    t.corners[1] = Shape2D[b];
    t.corners[2] = Shape2D[c];
    t.colours[0] = static_cast<uint8_t>(vertexColour[a] + ramp);
    t.colours[1] = static_cast<uint8_t>(vertexColour[b] + ramp);
    t.colours[2] = static_cast<uint8_t>(vertexColour[c] + ramp);
    return count + (p1 >= p2 ? 1 : 0);
}

// Fills the count triangles queued and leaves what the triangle walk leaves
// behind: the last triangle drawn, and the loop index at its end.
void FillQueued(int count) {
    FastGouraudShadeList(queued, count);
    if (count > 0) {
        for (int k = 0; k < 3; ++k) {
            Face2D[k] = queued[count - 1].corners[k];
            Colours[k] = queued[count - 1].colours[k];
        }
    }
    VertexCount = Vertices > 0 ? Vertices : int16_t{0};
}

}  // namespace

void Draw2DFaces() {
    // Sixteen vertices and faces at a time where the processor has AVX-512;
    // else eight at a time where it has AVX2, the faces that remain, and
    // everything elsewhere, one at a time.
    const int sixteens = ProjectVerticesAvx512(vertexColour) ? QueueAllFacesAvx512(queued) : -1;
    if (sixteens >= 0) {
        FillQueued(sixteens);
        return;
    }
    const bool eights = ProjectVerticesAvx2(vertexColour);
    const bool fours = !eights && ProjectVerticesSimd128(vertexColour);
    if (!eights && !fours && Mul16(2, MaxZ) == 200) {
        ProjectVertices<200>();
    } else if (!eights && !fours) {
        ProjectVertices<0>();
    }
    const int faces = Vertices;
    int n = 0;
    int count = 0;
    if (eights && faces >= 8) {
        count = QueueFacesAvx2(vertexColour, queued, 0, faces / 8);
        n = faces / 8 * 8;
    } else if (fours && faces >= 4) {
        count = QueueFacesSimd128(vertexColour, queued, 0, faces / 4);
        n = faces / 4 * 4;
    }
    for (; n < faces; ++n) {
        const Quad& face = PolygonCoords[DrawOrder[n]];
        const uint8_t ramp = (face[0] & BlueRampBit) != 0 ? BlueRampOffset : 0;
        count = Queue(count, face[0], face[1], face[2], ramp);
        count = Queue(count, face[0], face[2], face[3], ramp);
    }
    FillQueued(count);
}

void Draw2DFacesWithLiteralFiller() {
    Draw2DFacesWith<GouraudShade>();
}

namespace {
Filler* chosenFiller = nullptr;
void ChosenFiller(const Point2D corners[3], const uint8_t colours[3]) {
    chosenFiller(corners, colours);
}
}  // namespace

void Draw2DFacesWithFiller(Filler* fill) {
    chosenFiller = fill;
    Draw2DFacesWith<ChosenFiller>();
    chosenFiller = nullptr;
}
