// The engine keeps a group's and an object's matrices as 16 plain numbers; the scene tree keeps
// them as tvkMatrix. What both sides of the tree's code (building it, reading placements back)
// need to move them across.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/tvk_matrix.h"

namespace VNodeMatrix
{

inline void copy(tvkMatrix& to, const double from[16])
{
    std::memcpy(to.data(), from, sizeof(double) * 16);
}

// A world matrix the engine has not placed (a part still being received) may hold no numbers.
inline bool isFinite(const double m[16])
{
    return std::all_of(m, m + 16, [](double v) { return std::isfinite(v); });
}

} // namespace VNodeMatrix
