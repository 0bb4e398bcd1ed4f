#include "render/tvk_toon_contour.h"

#include <algorithm>
#include <cmath>

#include "render/tvk_render_scene.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;
// A probe that ends beyond the hit's tangent plane by more than this many times its distance
// from the hit fell off the surface's edge onto something behind it (a silhouette); the
// surface curving or folding away by less (seen less steeply than 76 degrees) is not one.
constexpr double kDepthJump = 4.0;

struct Probe_ring {
    const tvkRender_scene& scene;
    const tvkRender_material& toon;
    const tvkSurface_hit& hit;
    tvkVector eye, e1, e2, front; // ray origin, ring axes across the ray, normal facing the eye

    // Whether a probe through the point `radius` from the hit at angle a finds a contour: a
    // silhouette (when the outline is on), interior and material edges when `edges`.
    bool finds_contour(double radius, double a, bool edges) const
    {
        const tvkVector target = hit.p + (e1 * std::cos(a) + e2 * std::sin(a)) * radius;
        tvkVector d = target - eye;
        const double length = d.length();
        if (!(length > 0.0))
            return false;
        d = d / length;
        tvkSurface_hit other;
        // Moving objects are where the hit's time put them, as for the ray the probe stands for.
        const bool found = scene.intersect(eye, d, 1e30, other, 0.0, hit.time);
        const tvkRender_material::Contours& c = toon.contours;
        // Past the silhouette only the outline counts (whatever lies behind is not an edge of
        // this surface).
        bool fell_past = !found;
        const double approach = dot(d, front);
        if (found && approach < -1e-9)
            fell_past = other.t > dot(hit.p - eye, front) / approach + kDepthJump * radius;
        if (fell_past)
            return c.outline;
        if (!edges)
            return false;
        if (c.material && other.material != hit.material)
            return true;
        if (c.interior) {
            const tvkVector other_front = dot(other.ng, d) > 0.0 ? -other.ng : other.ng;
            if (dot(other_front, front) < double(c.cos_angle))
                return true;
        }
        return false;
    }
};

} // namespace

bool tvk_toon_contour(const tvkRender_scene& scene, const tvkRender_material& toon, const tvkSurface_hit& hit,
                      const tvkVector& wo, double cone_width, float u_ring)
{
    const tvkRender_material::Contours& c = toon.contours;
    const double width = double(toon.wire_width) * (c.in_pixels ? cone_width : 1.0);
    if (!(width > 0.0) || !std::isfinite(width))
        return false;
    if (c.outline) {
        // A surface of curvature k shows |N.V| < sqrt(2 k x) at distance x from its silhouette.
        const double facing = std::fabs(dot(hit.ns, wo));
        const double k = std::max(0.0, double(scene.curvature_at(hit)));
        if (facing * facing < 2.0 * k * width)
            return true;
    }
    const bool edges = c.interior || c.material;
    if (!c.outline && !edges)
        return false;
    const tvkVector helper = std::fabs(wo.x) < 0.9 ? tvkVector(1, 0, 0) : tvkVector(0, 1, 0);
    const tvkVector e1 = cross(helper, wo).normalized();
    const Probe_ring ring{
        scene, toon, hit, hit.p + wo * hit.t, e1, cross(wo, e1), dot(hit.ng, wo) < 0.0 ? -hit.ng : hit.ng};
    const int probes = std::clamp(c.quality, 1, 64);
    const double turn = double(std::clamp(u_ring, 0.f, 1.f));
    // Edges between two parts of the picture are drawn from both sides: half the width each.
    // A silhouette is drawn from the surface's side only: the whole width.
    if (edges)
        for (int i = 0; i < probes; ++i)
            if (ring.finds_contour(0.5 * width, 2.0 * kPi * (turn + double(i)) / double(probes), true))
                return true;
    if (c.outline)
        for (int i = 0; i < probes; ++i)
            if (ring.finds_contour(width, 2.0 * kPi * (turn + double(i)) / double(probes), false))
                return true;
    return false;
}
