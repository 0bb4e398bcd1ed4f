// Axis-aligned bounding box in doubles. Empty means min > max on some axis; a default box
// is empty, and extending an empty box by a point gives that point.
#pragma once
#include "math/tvk_vector.h"

#include <algorithm>
#include <limits>

class tvkMatrix;

class tvkBox
{
  public:
    tvkVector min{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                  std::numeric_limits<double>::max()};
    tvkVector max{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                  -std::numeric_limits<double>::max()};

    constexpr tvkBox() = default;
    constexpr tvkBox(const tvkVector& min_, const tvkVector& max_) : min(min_), max(max_) {}

    void make_empty() { *this = tvkBox(); }
    constexpr bool is_empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }

    void extend(const tvkVector& p)
    {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    // Merging an empty box changes nothing.
    void merge(const tvkBox& other)
    {
        if (other.is_empty())
            return;
        extend(other.min);
        extend(other.max);
    }

    constexpr bool contains(const tvkVector& p) const
    {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }

    // Zero for an empty box.
    tvkVector size() const { return is_empty() ? tvkVector() : max - min; }
    tvkVector center() const { return is_empty() ? tvkVector() : (min + max) * 0.5; }
    double largest_side() const
    {
        const tvkVector s = size();
        return std::max({s.x, s.y, s.z});
    }

    // The box around the eight transformed corners; an empty box stays empty.
    tvkBox transformed(const tvkMatrix& matrix) const;

    constexpr bool operator==(const tvkBox&) const = default;
};
