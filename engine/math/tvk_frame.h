// An orthonormal frame around a unit normal, for turning directions between world space and
// a local space where the normal is +z.
#pragma once
#include <cmath>

#include "math/tvk_vector.h"

// frame[0], frame[1]: tangents, frame[2] = n (unit). Right-handed (frame[0] x frame[1] = n)
// and without a singular direction (Duff et al., "Building an Orthonormal Basis, Revisited",
// 2017); the tangents flip where n crosses the z = 0 plane.
inline void tvk_make_frame(const tvkVector& n, tvkVector frame[3])
{
    const double sign = std::copysign(1.0, n.z);
    const double a = -1.0 / (sign + n.z);
    const double b = n.x * n.y * a;
    frame[0] = {1.0 + sign * n.x * n.x * a, sign * b, -sign * n.x};
    frame[1] = {b, sign + n.y * n.y * a, -n.y};
    frame[2] = n;
}
