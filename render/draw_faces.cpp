#include "render/draw_faces.h"

#include "driver/int16.h"
#include "driver/scene_tables.h"
#include "render/fast_gouraud.h"
#include "render/gouraud_shade.h"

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

void Draw2DFaces() {
    Draw2DFacesWith<FastGouraudShade>();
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
