// The perspective matcher's solve: vanishing points from the line pairs, the horizon levelled,
// and the camera's focal length, inclination, twist and azimuth from them.
#include "VPerspectiveTool.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace
{

constexpr double kDegrees = 180.0 / std::numbers::pi;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

Point operator-(Point a, Point b)
{
    return {a.x - b.x, a.y - b.y};
}

double dot(Point a, Point b)
{
    return a.x * b.x + a.y * b.y;
}

// Twice the signed area of the triangle a b c.
double signedArea(Point a, Point b, Point c)
{
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// The line A x + B y = C through the ends of line k, x stretched by the aspect.
struct Line {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

Line lineOf(const float points[VPerspectiveTool::kPoints][2], int k, double aspect)
{
    const Point p{aspect * points[2 * k][0], points[2 * k][1]};
    const Point q{aspect * points[2 * k + 1][0], points[2 * k + 1][1]};
    Line line;
    line.a = q.y - p.y;
    line.b = p.x - q.x;
    line.c = line.b * p.y + line.a * p.x;
    return line;
}

Point intersection(const Line& i, const Line& j)
{
    const double d = i.a * j.b - j.a * i.b;
    return {(j.b * i.c - j.c * i.b) / d, (i.a * j.c - j.a * i.c) / d};
}

Point turned(Point p, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// The meeting point of the altitude through v3 (perpendicular to v1-v2) and the altitude
// through v1 (perpendicular to v2-v3): the principal point of a three-point view.
Point orthocentre(Point v1, Point v2, Point v3)
{
    const Point u = v2 - v1;
    const Point w = v3 - v2;
    // (H - v3) . u = 0 and (H - v1) . w = 0.
    const double r1 = dot(v3, u);
    const double r2 = dot(v1, w);
    const double d = u.x * w.y - u.y * w.x;
    return {(r1 * w.y - r2 * u.y) / d, (u.x * r2 - w.x * r1) / d};
}

// The direction in camera space whose vanishing point is v, weighted by the barycentric
// coordinate w of the principal point h, normalised.
void direction(Point v, Point h, double w, double f, double out[3])
{
    const double root = std::sqrt(w);
    out[0] = (v.x - h.x) * root / f;
    out[1] = (v.y - h.y) * root / f;
    out[2] = root;
    const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    for (int i = 0; i < 3; ++i)
        out[i] /= length;
}

} // namespace

VPerspectiveSolution VPerspectiveTool::solvePoints(const float points[kPoints][2], double aspect,
                                                   bool threePoint, bool rotationFree)
{
    VPerspectiveSolution out;
    Point v1 = intersection(lineOf(points, 0, aspect), lineOf(points, 1, aspect));
    Point v2 = intersection(lineOf(points, 2, aspect), lineOf(points, 3, aspect));
    Point v3 = threePoint ? intersection(lineOf(points, 4, aspect), lineOf(points, 5, aspect)) : Point{};
    // V1 is the right-hand vanishing point.
    if (v2.x > v1.x)
        std::swap(v1, v2);
    const double theta = std::atan((v1.y - v2.y) / (v1.x - v2.x));
    v1 = turned(v1, -theta);
    v2 = turned(v2, -theta);
    v3 = turned(v3, -theta);
    out.twist = -theta * kDegrees;

    double f = 0.0;
    if (!threePoint) {
        f = std::sqrt(std::fabs(dot(v1, v2)));
    } else {
        const Point h = orthocentre(v1, v2, v3);
        f = std::sqrt(std::fabs(dot(v1 - h, v2 - h)));
        if (rotationFree) {
            const double area = signedArea(v1, v2, v3);
            double d1[3];
            double d2[3];
            direction(v1, h, signedArea(h, v2, v3) / area, f, d1);
            direction(v2, h, signedArea(h, v3, v1) / area, f, d2);
            out.azimuth = -(90.0 - std::atan((d1[1] - d2[0]) / (d2[1] + d1[0])) * kDegrees);
            out.azimuthSolved = true;
        }
    }
    out.inclination = std::atan(((v1.y + v2.y) / 2.0) / f) * kDegrees;
    out.focalDistance = f;
    out.focal = f * 35.0 / aspect;
    const Point levelled[3] = {v1, v2, v3};
    for (int i = 0; i < 3; ++i) {
        out.vanishing[i][0] = levelled[i].x;
        out.vanishing[i][1] = levelled[i].y;
    }
    // Parallel lines of a pair, or no view, leave some value undefined: the camera stays.
    out.valid = std::isfinite(out.twist) && std::isfinite(out.inclination) && std::isfinite(out.focal) &&
                (!out.azimuthSolved || std::isfinite(out.azimuth));
    return out;
}
