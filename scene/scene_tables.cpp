// The global tables through which the stages talk, and their reset for tests.
#include "scene/scene_tables.h"

#include <cstring>

#include "base/screen.h"

Point3D Shape[MaxVertices];
Point3D RotatedShape[MaxVertices];
Point2D Shape2D[MaxVertices];
Quad PolygonCoords[MaxVertices];
int16_t DrawOrder[MaxVertices];
Point2D Face2D[3];
uint8_t Colours[3];
uint8_t* VirtualScreen = nullptr;
Surface Segment = HostScreen;  // the screen until the frame phase of start-up
int16_t MaxZ = 100;
int16_t Vertices = 0;
int16_t VertexCount = 0;
int16_t ZValue = 0;
float XAngle = 0.0f;
float YAngle = 0.0f;

void ResetSceneTables() {
    std::memset(Shape, 0, sizeof Shape);
    std::memset(RotatedShape, 0, sizeof RotatedShape);
    std::memset(Shape2D, 0, sizeof Shape2D);
    std::memset(PolygonCoords, 0, sizeof PolygonCoords);
    std::memset(DrawOrder, 0, sizeof DrawOrder);
    std::memset(Face2D, 0, sizeof Face2D);
    std::memset(Colours, 0, sizeof Colours);
    VirtualScreen = nullptr;
    Segment = HostScreen;
    MaxZ = 100;
    Vertices = 0;
    VertexCount = 0;
    ZValue = 0;
    XAngle = 0.0f;
    YAngle = 0.0f;
}
