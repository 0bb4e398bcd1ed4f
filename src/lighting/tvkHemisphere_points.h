// The fixed in-stratum positions of the adaptive hemisphere sampler's refinement samples:
// 2048 points of the unit square, the first (0.5, 0.5), every prefix evenly spread (the
// additive recurrence of the plastic number, which keeps any first n points well apart).
#pragma once
#include <array>
#include <cmath>

namespace tvkHemisphere_points
{

constexpr int kCount = 2048;

inline std::array<double, 2> point(int index)
{
    constexpr double kPlastic = 1.32471795724474602596;
    constexpr double kStep[2] = {1.0 / kPlastic, 1.0 / (kPlastic * kPlastic)};
    std::array<double, 2> p;
    for (int a = 0; a < 2; ++a) {
        const double v = 0.5 + kStep[a] * index;
        p[size_t(a)] = v - std::floor(v);
    }
    return p;
}

} // namespace tvkHemisphere_points
