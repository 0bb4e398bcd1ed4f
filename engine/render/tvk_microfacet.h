// GGX microfacet helpers shared by the scattering model and its precomputed albedo tables.
// All vectors are in the local shading frame (z = normal).
#pragma once
#include <algorithm>
#include <cmath>

#include "math/tvk_fast_math.h"
#include "math/tvk_vector.h"

namespace tvk_microfacet
{

constexpr float kPi = 3.14159265358979f;

// GGX normal distribution, h in the local frame; alpha_x along the frame's x (the tangent).
inline float ggx_d(const tvkVectorf& h, float ax, float ay)
{
    if (h.z <= 0.f)
        return 0.f;
    const float x = h.x / ax, y = h.y / ay;
    const float t = x * x + y * y + h.z * h.z;
    return 1.f / (kPi * ax * ay * t * t);
}
inline float ggx_d(const tvkVectorf& h, float alpha)
{
    return ggx_d(h, alpha, alpha);
}

inline float ggx_lambda(const tvkVectorf& w, float ax, float ay)
{
    const float cos2 = w.z * w.z;
    if (cos2 <= 0.f)
        return 1e30f;
    const float stretched = (ax * ax * w.x * w.x + ay * ay * w.y * w.y) / cos2;
    return 0.5f * (-1.f + std::sqrt(1.f + stretched));
}
inline float ggx_lambda(const tvkVectorf& w, float alpha)
{
    const float cos2 = w.z * w.z;
    if (cos2 <= 0.f)
        return 1e30f;
    const float tan2 = std::max(0.f, 1.f - cos2) / cos2;
    return 0.5f * (-1.f + std::sqrt(1.f + alpha * alpha * tan2));
}
inline float ggx_g1(const tvkVectorf& w, float ax, float ay)
{
    return 1.f / (1.f + ggx_lambda(w, ax, ay));
}
inline float ggx_g(const tvkVectorf& wo, const tvkVectorf& wi, float ax, float ay)
{
    return 1.f / (1.f + ggx_lambda(wo, ax, ay) + ggx_lambda(wi, ax, ay));
}

// G with wo's lambda known (it depends on wo alone): the same value as ggx_g.
inline float ggx_g_given(float lambda_o, const tvkVectorf& wi, float ax, float ay)
{
    return 1.f / (1.f + lambda_o + ggx_lambda(wi, ax, ay));
}
inline float ggx_g_given(float lambda_o, const tvkVectorf& wi, float alpha)
{
    return 1.f / (1.f + lambda_o + ggx_lambda(wi, alpha));
}

inline float ggx_g1(const tvkVectorf& w, float alpha)
{
    return 1.f / (1.f + ggx_lambda(w, alpha));
}
// Height-correlated masking-shadowing (wi may lie on either side).
inline float ggx_g(const tvkVectorf& wo, const tvkVectorf& wi, float alpha)
{
    return 1.f / (1.f + ggx_lambda(wo, alpha) + ggx_lambda(wi, alpha));
}

// Samples a microfacet normal from the distribution of normals visible from wo (wo.z > 0).
// In the lobe's stretched space (alpha 1) the visible normals are wo plus a point drawn
// uniformly on the unit sphere's cap z > -wo.z (Dupuy and Benyoub 2023): u1 picks the height,
// u2 the turn; then the normal is stretched back.
inline tvkVectorf sample_visible_normal(const tvkVectorf& wo, float ax, float ay, float u1, float u2)
{
    const tvkVectorf v = tvkVectorf(ax * wo.x, ay * wo.y, wo.z).normalized();
    const float z = (1.f - u1) * (1.f + v.z) - v.z;
    const float sin_theta = std::sqrt(std::clamp(1.f - z * z, 0.f, 1.f));
    float sin_phi, cos_phi;
    tvk_sincos_turns(u2, sin_phi, cos_phi);
    const tvkVectorf nh(sin_theta * cos_phi + v.x, sin_theta * sin_phi + v.y, z + v.z);
    return tvkVectorf(ax * nh.x, ay * nh.y, std::max(1e-6f, nh.z)).normalized();
}
inline tvkVectorf sample_visible_normal(const tvkVectorf& wo, float alpha, float u1, float u2)
{
    return sample_visible_normal(wo, alpha, alpha, u1, u2);
}

// pdf of choosing h by sample_visible_normal.
inline float visible_normal_pdf(const tvkVectorf& wo, const tvkVectorf& h, float ax, float ay)
{
    if (wo.z <= 0.f)
        return 0.f;
    return ggx_g1(wo, ax, ay) * std::max(0.f, dot(wo, h)) * ggx_d(h, ax, ay) / wo.z;
}
inline float visible_normal_pdf(const tvkVectorf& wo, const tvkVectorf& h, float alpha)
{
    return visible_normal_pdf(wo, h, alpha, alpha);
}

// The pdf above with G1(wo) (of ax, ay) and D(h) known: the same value.
inline float visible_normal_pdf_given(float g1_o, float d, const tvkVectorf& wo, const tvkVectorf& h)
{
    if (wo.z <= 0.f)
        return 0.f;
    return g1_o * std::max(0.f, dot(wo, h)) * d / wo.z;
}

// Schlick's Fresnel weight (1 - cos)^5 for cos clamped to [0, 1], by multiplications: within
// five float roundings (3e-7 relative) of std::pow.
inline float schlick_weight(float cos_theta)
{
    const float m = std::clamp(1.f - cos_theta, 0.f, 1.f);
    const float m2 = m * m;
    return m2 * m2 * m;
}

inline tvkVectorf reflect(const tvkVectorf& w, const tvkVectorf& n)
{
    return 2.f * dot(w, n) * n - w;
}

// Refracts w (pointing away from the surface, dot(w, n) > 0) through n with eta = n_t / n_i.
inline bool refract(const tvkVectorf& w, const tvkVectorf& n, float eta, tvkVectorf& out)
{
    const float cos_i = dot(w, n);
    const float sin2_t = std::max(0.f, 1.f - cos_i * cos_i) / (eta * eta);
    if (sin2_t >= 1.f)
        return false;
    const float cos_t = std::sqrt(1.f - sin2_t);
    out = -w / eta + (cos_i / eta - cos_t) * n;
    return true;
}

// Sheen of cloth: the "Charlie" distribution sin^(1/alpha) of the half vector's angle with
// the visibility 1 / (4 (cos_o + cos_i - cos_o cos_i)): f = sheen_d * sheen_v (reciprocal).
inline float sheen_value(const tvkVectorf& wo, const tvkVectorf& wi, float alpha)
{
    if (wo.z <= 0.f || wi.z <= 0.f)
        return 0.f;
    const tvkVectorf h = (wo + wi).normalized();
    const float inv = 1.f / std::max(alpha, 0.02f);
    const float sin2 = std::max(0.f, 1.f - h.z * h.z);
    const float d = (2.f + inv) * std::pow(sin2, 0.5f * inv) / (2.f * kPi);
    return d / (4.f * (wo.z + wi.z - wo.z * wi.z));
}

} // namespace tvk_microfacet
