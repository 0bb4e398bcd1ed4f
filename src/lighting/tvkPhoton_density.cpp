/*
 * Estimates irradiance at a hit point by summing photon power over a disc and dividing by the
 * disc's area. The map supplies the photons, a plane test keeps the ones on this surface, and
 * gather sums those arriving at the front, weighted by distance. When they lie mostly to one side,
 * the sum is repeated over a smaller disc. With two or fewer photons found or kept, the result
 * stays unestimated.
 */
#include "lighting/tvkPhoton_density.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lighting/tvkPhoton.h"
#include "lighting/tvkPhoton_map.h"
#include "base/tvk_ray.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;

double dot8(const int8_t a[3], const double b[3])
{
    return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

struct Sums {
    double power[3] = {0, 0, 0};
    double offset[3] = {0, 0, 0};
    double inverse_lengths = 0.0;
};

} // namespace

tvkPhoton_density tvk_photon_density(const tvkPhoton_map& map, int count, const tvkRay& hit)
{
    tvkPhoton_density result;
    if (count <= 0)
        return result;
    // Photons sit at indices 1 to n; slot 0 carries a squared radius, the map's limit going in and
    // the one used here coming out.
    std::vector<float> distances(size_t(count) + 1);
    std::vector<const tvkPhoton*> found(size_t(count) + 1);
    distances[0] = map.max_search_radius2();
    const float at[3] = {float(hit.P.x), float(hit.P.y), float(hit.P.z)};
    const int n = map.locate(count, at, distances.data(), found.data());
    const double u = distances[0];
    if (n <= 2 || u == 0.0)
        return result;

    const double p[3] = {hit.P.x, hit.P.y, hit.P.z};
    const double ng[3] = {hit.Ng.x, hit.Ng.y, hit.Ng.z};
    const double nn[3] = {hit.N.x, hit.N.y, hit.N.z};
    std::vector<int> kept;
    for (int i = 1; i <= n; ++i) {
        const tvkPhoton& q = *found[size_t(i)];
        const double d[3] = {q.position[0] - p[0], q.position[1] - p[1], q.position[2] - p[2]};
        const double along = d[0] * ng[0] + d[1] * ng[1] + d[2] * ng[2];
        // A height over the tangent plane above half the search radius drops the photon: with u =
        // 4, a height of 1.1 gives 1.21 > 1.
        if (dot8(q.normal, ng) < 0.0 || along * along > u / 4.0 ||
            dot8(q.normal, d) / 127.0 * along / u > 1.0 / 255.0)
            continue;
        kept.push_back(i);
    }
    result.kept = int(kept.size());
    if (kept.size() <= 2)
        return result;

    auto gather = [&](double limit2, double radius2) {
        Sums s;
        for (int i : kept) {
            if (distances[size_t(i)] >= limit2)
                continue;
            const tvkPhoton& q = *found[size_t(i)];
            const double facing = dot8(q.direction, nn);
            if (facing >= 0.0)
                continue; // arrived from behind
            // The last factor falls from 2 at the point to 0 at the radius and averages 1 over the
            // disc, so evenly spread photons keep their total.
            const double weight = (std::fabs(facing) / 127.0 + 0.1) * q.direction_weight * 2.0 *
                                  (1.0 - double(distances[size_t(i)]) / radius2);
            for (int a = 0; a < 3; ++a) {
                s.power[a] += weight * q.power[a];
                s.offset[a] += q.position[a] - p[a];
            }
            s.inverse_lengths += q.inverse_length;
        }
        return s;
    };
    Sums s = gather(1e300, u);
    double radius2 = u;
    // Offsets that cancel keep f small. The squared radius shrinks to 0.7 of u at f = 20 and to
    // 0.1 from f = 50.
    const double f = (s.offset[0] * s.offset[0] + s.offset[1] * s.offset[1] + s.offset[2] * s.offset[2]) /
                     (u * double(kept.size()));
    if (f > 5.0) {
        // The photons crowd to one side: a smaller disc around the point.
        const double h = std::max(1.1 - 0.02 * f, 0.1);
        radius2 = h * u;
        s = gather(radius2, u);
    }
    for (int a = 0; a < 3; ++a)
        result.irradiance[a] = float(s.power[a] / (kPi * radius2));
    result.inverse_lengths = s.inverse_lengths;
    result.estimated = true;
    return result;
}
