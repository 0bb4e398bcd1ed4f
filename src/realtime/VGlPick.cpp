/*
 * Clip coordinates are scaled first and then shifted, so that the pick window fills the whole
 * viewport.
 */
#include "VGlPick.h"

QMatrix4x4 glPickMatrix(double x, double y, double w, double h, int width, int height)
{
    QMatrix4x4 m;
    m.translate(float((width - 2.0 * x) / w), float((height - 2.0 * y) / h), 0.0f);
    m.scale(float(width / w), float(height / h), 1.0f);
    return m;
}
