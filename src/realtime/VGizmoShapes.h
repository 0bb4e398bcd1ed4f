// Solid shapes of the move gizmo, emitted as immediate-mode OpenGL geometry with smooth
// normals (for compiling into display lists). Each is built about the z axis.
#pragma once

namespace VGizmoShapes
{

// Open tube of `radius` from z = 0 to z = length.
void cylinder(double radius, double length, int slices, int stacks);
// Open cone with its base of `radius` at z = 0 and its tip at z = height.
void cone(double radius, double height, int slices);
// Flat ring between the two radii in the plane z = 0, facing +z.
void disk(double inner, double outer, int slices);
// Cube of that edge centred at the origin.
void cube(double edge);
// Ring of tube radius `tube` about the z axis at distance `ring`.
void torus(double tube, double ring, int sides, int rings);

} // namespace VGizmoShapes
