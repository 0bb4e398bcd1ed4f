#include "render/tvk_environment_dome.h"

#include <algorithm>
#include <cmath>

void tvkEnvironment_dome::set(double radius, double height, double floor, bool flatten)
{
    radius_ = std::isfinite(radius) && radius > 0.0 ? radius : 0.0;
    // At height 0 every floor point would look along the horizon: keep the centre a little up.
    const double share = std::isfinite(height) ? std::clamp(height, 0.01, 1.0) : 0.01;
    floor_ = std::isfinite(floor) ? floor : 0.0;
    centre_ = {0.0, floor_ + share * radius_, 0.0};
    flatten_ = flatten;
}

tvkVector tvkEnvironment_dome::lookup_direction(const tvkVector& origin, const tvkVector& direction) const
{
    if (!enabled())
        return direction;
    const tvkVector from_centre = origin - centre_;
    const double c = dot(from_centre, from_centre) - radius_ * radius_;
    if (c >= 0.0 || (flatten_ && origin.y < floor_))
        return direction; // outside the dome: it is as far as the environment at infinity
    // Leaving the sphere: the positive root of |o + t d - centre|^2 = r^2 (d unit, c < 0).
    const double b = dot(from_centre, direction);
    double t = -b + std::sqrt(b * b - c);
    if (flatten_ && direction.y < 0.0)
        t = std::min(t, (floor_ - origin.y) / direction.y);
    const tvkVector seen = from_centre + direction * t;
    return seen.length_squared() > 0.0 ? seen : direction;
}
