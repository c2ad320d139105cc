// scene_tables.h - the global tables through which the stages talk.
//
// Every stage reads the tables that the stage before it wrote and overwrites
// its own; nothing is passed by argument except DrawOrder (to the sort) and
// Face2D / Colours (to the triangle filler). All tables are statically sized
// and live for the whole run.
//
// Element r * RingPoints + p of Shape is point p of ring r. The mesh has one
// face per vertex, so Vertices counts both, and the first corner of face f in
// PolygonCoords is vertex f.
#pragma once

#include <cstdint>

struct Point3D {
    int16_t x, y, z;  // model units; larger rotated z is farther from the viewer
};

struct Point2D {
    int16_t x, y;  // pixels, origin top-left, y growing downwards
};

// The four corner vertex indices of a face, c0..c3, in drawing order.
typedef int16_t Quad[4];

inline constexpr int RingCount = 50;
inline constexpr int RingPoints = 10;
inline constexpr int MaxVertices = RingCount * RingPoints;  // capacity of every per-vertex table

// A surface designation: the first byte of a 64,000-byte surface.
typedef uint8_t* Surface;

extern Point3D Shape[MaxVertices];         // model vertices, built once at start-up
extern Point3D RotatedShape[MaxVertices];  // this frame's rotated vertices
extern Point2D Shape2D[MaxVertices];       // this frame's projected vertices
extern Quad PolygonCoords[MaxVertices];    // faces, built once at start-up
extern int16_t DrawOrder[MaxVertices];     // face indices, far to near
extern Point2D Face2D[3];                  // screen corners of the triangle being drawn
extern uint8_t Colours[3];                 // colour indices of those corners
extern uint8_t* VirtualScreen;             // the frame as the heap returned it; only for release
extern Surface Segment;                    // the draw surface: the screen, then the frame
extern int16_t MaxZ;                       // depth half-range of the colour scale; never written
extern int16_t Vertices;                   // vertex count, and face count (500 after start-up)
extern int16_t VertexCount;  // loop index shared by RotateShape, Draw2DFaces, DrawFace
extern int16_t ZValue;       // perspective divisor of the vertex being projected
extern float XAngle;         // rotation about x, radians, never reduced
extern float YAngle;         // rotation about y, radians, never reduced

// Puts every table back to its value at program start. The program itself never
// needs this (static initialisation does it once); tests and tools that run the
// demo more than once in one process do.
void ResetSceneTables();
