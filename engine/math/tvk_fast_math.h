// Single-precision functions for the tracer's hot paths where the C library's are slower than
// they need to be: accurate to a few float roundings, inline, no table.
#pragma once
#include <cmath>

// atan2(y, x) in [-pi, pi], within 3e-7 radians of the exact value; (0, 0) gives 0.
inline float tvk_fast_atan2(float y, float x)
{
    constexpr float kPi = 3.14159265f, kHalfPi = 1.57079633f, kQuarterPi = 0.785398163f;
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float large = ax > ay ? ax : ay, small = ax > ay ? ay : ax;
    if (!(large > 0.f))
        return 0.f;
    // atan on [0, 1], brought to [-tan(pi/8), tan(pi/8)] where a short odd polynomial holds
    // (atan(q) = pi/4 + atan((q - 1) / (q + 1)), one division either way).
    float a, base;
    if (small > 0.414213562f * large) {
        a = (small - large) / (small + large);
        base = kQuarterPi;
    } else {
        a = small / large;
        base = 0.f;
    }
    const float z = a * a;
    float r =
        base +
        ((((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z *
             a +
         a);
    if (ay > ax)
        r = kHalfPi - r;
    if (x < 0.f)
        r = kPi - r;
    return y < 0.f ? -r : r;
}

// floor(x) as an int, exactly, for x within int's range: without SSE4.1 std::floor is a
// dozen instructions with a range test.
inline int tvk_floor_int(double x)
{
    const int i = int(x);
    return i - int(x < double(i));
}

inline int tvk_floor_int(float x)
{
    const int i = int(x);
    return i - int(x < float(i));
}
