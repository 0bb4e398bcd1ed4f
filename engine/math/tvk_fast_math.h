// Single-precision functions for the tracer's hot paths where the C library's are slower than
// they need to be: accurate to a few float roundings, inline, no table.
#pragma once
#include <bit>
#include <cmath>

#if defined(__SSE4_1__)
#include <smmintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// tvk_fast_atan2 of four pairs at once, bit for bit the same values: the same operations in
// four SSE lanes, with selects where the single one branches (its branches follow the
// direction, so they are mispredicted about half the time on a tracer's random directions).
inline void tvk_fast_atan2_x4(const float y_in[4], const float x_in[4], float out[4])
{
#if defined(__SSE4_1__)
    const __m128 sign = _mm_set1_ps(-0.f), zero = _mm_setzero_ps();
    const __m128 y = _mm_loadu_ps(y_in), x = _mm_loadu_ps(x_in);
    const __m128 ax = _mm_andnot_ps(sign, x), ay = _mm_andnot_ps(sign, y);
    // large = ax > ay ? ax : ay, small = ax > ay ? ay : ax (NaN as the single one).
    const __m128 large = _mm_max_ps(ax, ay), small = _mm_min_ps(ay, ax);
    const __m128 reduce = _mm_cmpgt_ps(small, _mm_mul_ps(_mm_set1_ps(0.414213562f), large));
    const __m128 numerator = _mm_blendv_ps(small, _mm_sub_ps(small, large), reduce);
    const __m128 denominator = _mm_blendv_ps(large, _mm_add_ps(small, large), reduce);
    const __m128 a = _mm_div_ps(numerator, denominator);
    const __m128 base = _mm_and_ps(reduce, _mm_set1_ps(0.785398163f));
    const __m128 z = _mm_mul_ps(a, a);
    __m128 p = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(8.05374449538e-2f), z), _mm_set1_ps(1.38776856032e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(1.99777106478e-1f));
    p = _mm_sub_ps(_mm_mul_ps(p, z), _mm_set1_ps(3.33329491539e-1f));
    __m128 r = _mm_add_ps(base, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, z), a), a));
    r = _mm_blendv_ps(r, _mm_sub_ps(_mm_set1_ps(1.57079633f), r), _mm_cmpgt_ps(ay, ax));
    r = _mm_blendv_ps(r, _mm_sub_ps(_mm_set1_ps(3.14159265f), r), _mm_cmplt_ps(x, zero));
    r = _mm_xor_ps(r, _mm_and_ps(sign, _mm_cmplt_ps(y, zero)));
    // (0, 0) and NaN give 0.
    _mm_storeu_ps(out, _mm_and_ps(r, _mm_cmpgt_ps(large, zero)));
#else
    for (int i = 0; i < 4; ++i)
        out[i] = tvk_fast_atan2(y_in[i], x_in[i]);
#endif
}

// Two of them (the other lanes idle).
inline void tvk_fast_atan2_pair(float y0, float x0, float y1, float x1, float& out0, float& out1)
{
    const float y[4] = {y0, y1, 0.f, 0.f}, x[4] = {x0, x1, 1.f, 1.f};
    float out[4];
    tvk_fast_atan2_x4(y, x, out);
    out0 = out[0];
    out1 = out[1];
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

// sin(2 pi u) and cos(2 pi u), u in turns, for |u| < 2^20, each the exact value rounded to
// float (within half a float rounding plus 1e-11): the turn is cut into quarters exactly (no
// rounding of 2 pi u), short double polynomials hold on [-pi/4, pi/4], and the quadrant is
// applied without branches (sampled angles are random). As accurate as the C library's and
// several times cheaper.
inline void tvk_sincos_turns(float u, float& s, float& c)
{
    const float quarters = 4.f * u; // exact
    // Round to nearest by the float's own rounding (valid below 2^22 quarters): the sum's last
    // mantissa bits are then the nearest whole quarter, its quadrant (no conversion to int,
    // so a NaN goes through as one).
    const float shifted = quarters + 12582912.f;
    const float nearest = shifted - 12582912.f;
    const double x = double(quarters - nearest) * 1.5707963267948966; // exact difference, |x| <= pi/4
    const unsigned quadrant = std::bit_cast<unsigned>(shifted) & 3u;
    const double x2 = x * x;
    // Taylor series to x^11 and x^12: the next terms stay below 7e-12 on [-pi/4, pi/4].
    const float sin_x =
        float(x + x * x2 *
                      (-1.0 / 6 +
                       x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800))))));
    const float cos_x = float(
        1.0 + x2 * (-0.5 + x2 * (1.0 / 24 +
                                 x2 * (-1.0 / 720 + x2 * (1.0 / 40320 +
                                                          x2 * (-1.0 / 3628800 + x2 * (1.0 / 479001600)))))));
    // Quadrant q turns (sin, cos) of x into (sin, cos, -sin, -cos) of x and the next one along.
    const unsigned swap = 0u - (quadrant & 1u);
    const unsigned sin_bits = std::bit_cast<unsigned>(sin_x), cos_bits = std::bit_cast<unsigned>(cos_x);
    const unsigned first = (sin_bits & ~swap) | (cos_bits & swap),
                   second = (cos_bits & ~swap) | (sin_bits & swap);
    s = std::bit_cast<float>(first ^ ((quadrant & 2u) << 30));
    c = std::bit_cast<float>(second ^ (((quadrant + 1u) & 2u) << 30));
}

// tvk_sincos_turns of two turns at once, bit for bit the same values: the same float and double
// operations in two SSE lanes (an environment sample's two angles).
inline void tvk_sincos_turns_pair(float u0, float u1, float& s0, float& c0, float& s1, float& c1)
{
#if defined(__SSE2__)
    const __m128 quarters = _mm_mul_ps(_mm_set1_ps(4.f), _mm_setr_ps(u0, u1, 0.f, 0.f));
    const __m128 shifted = _mm_add_ps(quarters, _mm_set1_ps(12582912.f));
    const __m128 nearest = _mm_sub_ps(shifted, _mm_set1_ps(12582912.f));
    const __m128d x =
        _mm_mul_pd(_mm_cvtps_pd(_mm_sub_ps(quarters, nearest)), _mm_set1_pd(1.5707963267948966));
    const __m128i quadrant = _mm_and_si128(_mm_castps_si128(shifted), _mm_set1_epi32(3));
    const __m128d x2 = _mm_mul_pd(x, x);
    const auto times_plus = [x2](__m128d p, double c) {
        return _mm_add_pd(_mm_mul_pd(x2, p), _mm_set1_pd(c));
    };
    __m128d sp = times_plus(_mm_set1_pd(-1.0 / 39916800), 1.0 / 362880);
    sp = times_plus(sp, -1.0 / 5040);
    sp = times_plus(sp, 1.0 / 120);
    sp = times_plus(sp, -1.0 / 6);
    const __m128 sin_x = _mm_cvtpd_ps(_mm_add_pd(x, _mm_mul_pd(_mm_mul_pd(x, x2), sp)));
    __m128d cp = times_plus(_mm_set1_pd(1.0 / 479001600), -1.0 / 3628800);
    cp = times_plus(cp, 1.0 / 40320);
    cp = times_plus(cp, -1.0 / 720);
    cp = times_plus(cp, 1.0 / 24);
    cp = times_plus(cp, -0.5);
    const __m128 cos_x = _mm_cvtpd_ps(times_plus(cp, 1.0));
    const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2);
    const __m128i swap = _mm_sub_epi32(_mm_setzero_si128(), _mm_and_si128(quadrant, one));
    const __m128i sin_bits = _mm_castps_si128(sin_x), cos_bits = _mm_castps_si128(cos_x);
    const __m128i first = _mm_or_si128(_mm_andnot_si128(swap, sin_bits), _mm_and_si128(swap, cos_bits));
    const __m128i second = _mm_or_si128(_mm_andnot_si128(swap, cos_bits), _mm_and_si128(swap, sin_bits));
    alignas(16) float sines[4], cosines[4];
    _mm_store_ps(sines,
                 _mm_castsi128_ps(_mm_xor_si128(first, _mm_slli_epi32(_mm_and_si128(quadrant, two), 30))));
    _mm_store_ps(cosines, _mm_castsi128_ps(_mm_xor_si128(
                              second, _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(quadrant, one), two), 30))));
    s0 = sines[0];
    s1 = sines[1];
    c0 = cosines[0];
    c1 = cosines[1];
#else
    tvk_sincos_turns(u0, s0, c0);
    tvk_sincos_turns(u1, s1, c1);
#endif
}
