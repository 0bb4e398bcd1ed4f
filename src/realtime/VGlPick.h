// OpenGL selection-mode picking shared by the view's tools.
#pragma once
#include <QMatrix4x4>

// Narrows a projection to a window of w x h pixels about (x, y) in a view of width x height
// pixels, y counted from the bottom (OpenGL's pick matrix); multiply the projection after it.
QMatrix4x4 glPickMatrix(double x, double y, double w, double h, int width, int height);
