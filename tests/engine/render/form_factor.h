// Analytic form factor for the tests: from a point on a plane (normal up) to a rectangle
// parallel to it.
#pragma once
#include <cmath>

// Share of the cosine-weighted hemisphere over a point that the rectangle [x1, x2] x [z1, z2]
// (offsets from the point) at height h above it covers, by the corner formula.
inline double rectangle_form_factor(double x1, double x2, double z1, double z2, double h)
{
    constexpr double kPi = 3.14159265358979323846;
    auto corner = [h](double x, double z) {
        const double X = x / h, Y = z / h, a = std::sqrt(1 + X * X), b = std::sqrt(1 + Y * Y);
        return (X / a * std::atan(Y / a) + Y / b * std::atan(X / b)) / (2 * kPi);
    };
    return corner(x2, z2) - corner(x1, z2) - corner(x2, z1) + corner(x1, z1);
}

// The same for a square of half-size a centred over the point.
inline double centred_square_form_factor(double a, double h)
{
    return rectangle_form_factor(-a, a, -a, a, h);
}
