// known_vertices.h - vertices of the knot tube worked out by hand, shared by the
// tests of every way the mesh can be built.
//
// Vertex 5's y lies a hair below 25 and truncates to 24 only when the expression
// keeps the extended format; vertex 255's z is exactly -25, and comes out -24 if
// the expression is evaluated any wider. Vertex 250 sits just off 50 and -25.
#pragma once

#include "scene/scene_tables.h"

struct KnownVertex {
    int index;
    Point3D expected;
};

inline constexpr KnownVertex KnownVertices[] = {
    {0, {50, 25, 75}},   {1, {64, 21, 70}},    {2, {73, 19, 57}},     {3, {73, 19, 42}},
    {4, {64, 21, 29}},   {5, {50, 24, 25}},    {6, {35, 28, 29}},     {7, {26, 30, 42}},
    {8, {26, 30, 57}},   {9, {35, 28, 70}},    {250, {49, -24, -75}}, {255, {50, -24, -25}},
    {490, {26, 12, 63}}, {120, {-49, 7, -11}},
};
