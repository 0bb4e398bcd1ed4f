/*
 * Computes the vertices and normals of simple solids and sends them straight to the current OpenGL
 * context. The round shapes step an angle in equal slices and repeat the first direction at the
 * end to close the surface. No colour or matrix is set, so the caller's apply; each function opens
 * its own glBegin, so none may be called inside another.
 */
#include "VGizmoShapes.h"

#include <GL/gl.h>

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace VGizmoShapes
{

namespace
{

constexpr double kTwoPi = 2.0 * std::numbers::pi;

} // namespace

void cylinder(double radius, double length, int slices, int stacks)
{
    for (int stack = 0; stack < stacks; ++stack) {
        // Both ends use the same formula, so neighbouring bands meet: with length 1.2 and 10
        // stacks, band 3 runs from 0.36 to 0.48.
        const double z0 = length * stack / stacks;
        const double z1 = length * (stack + 1) / stacks;
        glBegin(GL_QUAD_STRIP);
        for (int slice = 0; slice <= slices; ++slice) {
            const double a = kTwoPi * slice / slices;
            const double c = std::cos(a), s = std::sin(a);
            glNormal3d(c, s, 0.0);
            glVertex3d(radius * c, radius * s, z0);
            glVertex3d(radius * c, radius * s, z1);
        }
        glEnd();
    }
}

void cone(double radius, double height, int slices)
{
    // The side normal is perpendicular to the line from rim to tip: radius 3 and height 4 give a
    // slant of 5, so nr is 0.8 and nz is 0.6.
    const double slant = std::sqrt(radius * radius + height * height);
    const double nz = radius / slant, nr = height / slant;
    glBegin(GL_TRIANGLE_FAN);
    glNormal3d(0.0, 0.0, 1.0);
    glVertex3d(0.0, 0.0, height);
    for (int slice = 0; slice <= slices; ++slice) {
        const double a = kTwoPi * slice / slices;
        const double c = std::cos(a), s = std::sin(a);
        glNormal3d(nr * c, nr * s, nz);
        glVertex3d(radius * c, radius * s, 0.0);
    }
    glEnd();
}

void disk(double inner, double outer, int slices)
{
    glNormal3d(0.0, 0.0, 1.0);
    glBegin(GL_QUAD_STRIP);
    for (int slice = 0; slice <= slices; ++slice) {
        const double a = kTwoPi * slice / slices;
        const double c = std::cos(a), s = std::sin(a);
        glVertex3d(outer * c, outer * s, 0.0);
        glVertex3d(inner * c, inner * s, 0.0);
    }
    glEnd();
}

void cube(double edge)
{
    const double h = edge / 2.0;
    // Each face: its normal axis and sign; corners walk counter-clockwise seen from outside.
    static const int faces[6][4][3] = {
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
        {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
        {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
    };
    // Row order must match the faces table, as one index reads both.
    static const double normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    glBegin(GL_QUADS);
    for (int face = 0; face < 6; ++face) {
        glNormal3dv(normals[face]);
        for (const auto& corner : faces[face])
            glVertex3d(h * corner[0], h * corner[1], h * corner[2]);
    }
    glEnd();
}

void torus(double tube, double ring, int sides, int rings)
{
    for (int i = 0; i < rings; ++i) {
        const double a0 = kTwoPi * i / rings, a1 = kTwoPi * (i + 1) / rings;
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= sides; ++j) {
            const double b = kTwoPi * j / sides;
            const double cb = std::cos(b), sb = std::sin(b);
            for (double a : {a0, a1}) {
                const double ca = std::cos(a), sa = std::sin(a);
                glNormal3d(ca * cb, sa * cb, sb);
                // The distance from the z axis swings between ring - tube and ring + tube: 1.47 to
                // 1.53 for tube 0.03 and ring 1.5.
                glVertex3d(ca * (ring + tube * cb), sa * (ring + tube * cb), tube * sb);
            }
        }
        glEnd();
    }
}

} // namespace VGizmoShapes
