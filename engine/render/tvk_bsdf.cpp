#include "render/tvk_bsdf.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
// Below this GGX alpha a lobe is treated as a perfect mirror or smooth refraction.
constexpr float kSmoothAlpha = 1e-3f;

float luminance(const tvkVectorf& c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }
float max_component(const tvkVectorf& c) { return std::max(c.x, std::max(c.y, c.z)); }
tvkVectorf clamp01(const tvkVectorf& c)
{
    return {std::clamp(c.x, 0.f, 1.f), std::clamp(c.y, 0.f, 1.f), std::clamp(c.z, 0.f, 1.f)};
}

float alpha_of(float roughness) { return std::clamp(roughness, 0.f, 1.f) * std::clamp(roughness, 0.f, 1.f); }

// GGX normal distribution (isotropic), h in the local frame.
float ggx_d(const tvkVectorf& h, float alpha)
{
    if (h.z <= 0.f)
        return 0.f;
    const float a2 = alpha * alpha;
    const float t = h.z * h.z * (a2 - 1.f) + 1.f;
    return a2 / (kPi * t * t);
}

float ggx_lambda(const tvkVectorf& w, float alpha)
{
    const float cos2 = w.z * w.z;
    if (cos2 <= 0.f)
        return 1e30f;
    const float tan2 = std::max(0.f, 1.f - cos2) / cos2;
    return 0.5f * (-1.f + std::sqrt(1.f + alpha * alpha * tan2));
}

float ggx_g1(const tvkVectorf& w, float alpha) { return 1.f / (1.f + ggx_lambda(w, alpha)); }
float ggx_g(const tvkVectorf& wo, const tvkVectorf& wi, float alpha)
{
    return 1.f / (1.f + ggx_lambda(wo, alpha) + ggx_lambda(wi, alpha));
}

// Samples a microfacet normal from the distribution of normals visible from wo (wo.z > 0).
tvkVectorf sample_visible_normal(const tvkVectorf& wo, float alpha, float u1, float u2)
{
    const tvkVectorf vh = tvkVectorf(alpha * wo.x, alpha * wo.y, wo.z).normalized();
    const float lensq = vh.x * vh.x + vh.y * vh.y;
    const tvkVectorf t1 = lensq > 0.f ? tvkVectorf(-vh.y, vh.x, 0.f) / std::sqrt(lensq) : tvkVectorf(1.f, 0.f, 0.f);
    const tvkVectorf t2 = cross(vh, t1);
    const float r = std::sqrt(u1);
    const float phi = 2.f * kPi * u2;
    const float p1 = r * std::cos(phi);
    float p2 = r * std::sin(phi);
    const float s = 0.5f * (1.f + vh.z);
    p2 = (1.f - s) * std::sqrt(std::max(0.f, 1.f - p1 * p1)) + s * p2;
    const tvkVectorf nh = p1 * t1 + p2 * t2 + std::sqrt(std::max(0.f, 1.f - p1 * p1 - p2 * p2)) * vh;
    return tvkVectorf(alpha * nh.x, alpha * nh.y, std::max(1e-6f, nh.z)).normalized();
}

// pdf of choosing h by sample_visible_normal.
float visible_normal_pdf(const tvkVectorf& wo, const tvkVectorf& h, float alpha)
{
    if (wo.z <= 0.f)
        return 0.f;
    return ggx_g1(wo, alpha) * std::max(0.f, dot(wo, h)) * ggx_d(h, alpha) / wo.z;
}

tvkVectorf reflect(const tvkVectorf& w, const tvkVectorf& n) { return 2.f * dot(w, n) * n - w; }

// Refracts w (pointing away from the surface, dot(w, n) > 0) through n with eta = n_t / n_i.
bool refract(const tvkVectorf& w, const tvkVectorf& n, float eta, tvkVectorf& out)
{
    const float cos_i = dot(w, n);
    const float sin2_t = std::max(0.f, 1.f - cos_i * cos_i) / (eta * eta);
    if (sin2_t >= 1.f)
        return false;
    const float cos_t = std::sqrt(1.f - sin2_t);
    out = -w / eta + (cos_i / eta - cos_t) * n;
    return true;
}

tvkVectorf schlick(const tvkVectorf& f0, float cos_theta)
{
    const float m = std::pow(std::clamp(1.f - cos_theta, 0.f, 1.f), 5.f);
    return f0 + (tvkVectorf(1.f, 1.f, 1.f) - f0) * m;
}

// Everything that depends on wo: which side we are on, the indices, the lobe weights.
struct Lobes {
    bool flipped = false;  // wo was below the surface: the frame's z was turned around
    float eta = 1.5f;      // index on the far side over index on wo's side
    float alpha_s = 0.f, alpha_t = 0.f;
    bool has_transmission = false;
    float p_spec = 0.f, p_trans = 0.f, p_diff = 0.f;
    float f_macro = 0.f;   // dielectric Fresnel at the macro normal
};

bool prepare(const tvkBsdf& b, tvkVectorf& wo, Lobes& l)
{
    l.has_transmission = !b.metal && max_component(b.transmission) > 0.f;
    if (wo.z == 0.f)
        return false;
    if (wo.z < 0.f) {
        if (!l.has_transmission)
            return false;
        l.flipped = true;
        wo.z = -wo.z;
    }
    const float ior = b.ior > 0.f ? b.ior : 1.5f;
    l.eta = l.flipped ? 1.f / ior : ior;
    l.alpha_s = alpha_of(b.roughness);
    l.alpha_t = alpha_of(b.transmission_roughness < 0.f ? b.roughness : b.transmission_roughness);

    const bool coated = max_component(b.specular) > 0.f;
    l.f_macro = coated || l.has_transmission ? tvk_fresnel_dielectric(wo.z, l.eta) : 0.f;
    float w_spec = 0.f, w_trans = 0.f, w_diff = 0.f;
    if (b.metal) {
        w_spec = luminance(schlick(clamp01(b.specular), wo.z));
    } else {
        // Glass without a tint of its own reflects white, as spec_tint() does.
        const float coat_tint =
            l.has_transmission && max_component(b.specular) <= 0.f ? 1.f : luminance(b.specular);
        w_spec = l.f_macro * coat_tint;
        w_trans = (1.f - l.f_macro) * luminance(b.transmission);
        if (!l.flipped)
            w_diff = (1.f - l.f_macro) * luminance(b.diffuse) * (1.f - std::min(1.f, max_component(b.transmission)));
    }
    const float total = w_spec + w_trans + w_diff;
    if (!(total > 0.f))
        return false;
    l.p_spec = w_spec / total;
    l.p_trans = w_trans / total;
    l.p_diff = w_diff / total;
    return true;
}

tvkVectorf spec_tint(const tvkBsdf& b, const Lobes& l, float cos_oh)
{
    if (b.metal)
        return schlick(clamp01(b.specular), cos_oh);
    const tvkVectorf tint = l.has_transmission && max_component(b.specular) <= 0.f ? tvkVectorf(1, 1, 1) : b.specular;
    return tint * tvk_fresnel_dielectric(cos_oh, l.eta);
}

tvkVectorf diffuse_weight(const tvkBsdf& b, const Lobes& l)
{
    return b.diffuse * ((1.f - l.f_macro) * (1.f - std::min(1.f, max_component(b.transmission))));
}

// Half vector of a rough refraction, oriented to wo's side; false for impossible pairs.
bool refraction_half_vector(const tvkVectorf& wo, const tvkVectorf& wi, float eta, tvkVectorf& h)
{
    h = -(wo + eta * wi);
    if (h.length_squared() <= 0.f)
        return false;
    h.normalize();
    if (h.z < 0.f)
        h = -h;
    return dot(wo, h) > 0.f && dot(wi, h) < 0.f;
}

// Non-delta value and pdf, in the flipped frame (wo.z > 0).
void eval_lobes(const tvkBsdf& b, const Lobes& l, const tvkVectorf& wo, const tvkVectorf& wi, tvkVectorf& value,
                float& pdf)
{
    value = {0.f, 0.f, 0.f};
    pdf = 0.f;
    if (wi.z > 0.f) {
        if (l.p_spec > 0.f && l.alpha_s >= kSmoothAlpha) {
            const tvkVectorf h = (wo + wi).normalized();
            const float d = ggx_d(h, l.alpha_s);
            value += spec_tint(b, l, dot(wo, h)) * (d * ggx_g(wo, wi, l.alpha_s) / (4.f * wo.z));
            pdf += l.p_spec * visible_normal_pdf(wo, h, l.alpha_s) / (4.f * dot(wo, h));
        }
        if (l.p_diff > 0.f) {
            value += diffuse_weight(b, l) * (wi.z / kPi);
            pdf += l.p_diff * wi.z / kPi;
        }
    } else if (wi.z < 0.f && l.p_trans > 0.f && !b.thin && l.alpha_t >= kSmoothAlpha) {
        tvkVectorf h;
        if (!refraction_half_vector(wo, wi, l.eta, h))
            return;
        const float oh = dot(wo, h), ih = dot(wi, h);
        const float denom = oh + l.eta * ih;
        const float jacobian = l.eta * l.eta * std::fabs(ih) / (denom * denom);
        const float d = ggx_d(h, l.alpha_t);
        const float fresnel = tvk_fresnel_dielectric(oh, l.eta);
        value += b.transmission *
                 ((1.f - fresnel) * d * ggx_g(wo, tvkVectorf(wi.x, wi.y, -wi.z), l.alpha_t) * oh * jacobian / wo.z);
        pdf += l.p_trans * visible_normal_pdf(wo, h, l.alpha_t) * jacobian;
    }
}

tvkVectorf unflip(tvkVectorf w, bool flipped)
{
    if (flipped)
        w.z = -w.z;
    return w;
}

} // namespace

float tvk_fresnel_dielectric(float cos_i, float eta)
{
    cos_i = std::clamp(cos_i, 0.f, 1.f);
    const float sin2_t = (1.f - cos_i * cos_i) / (eta * eta);
    if (sin2_t >= 1.f)
        return 1.f; // total internal reflection
    const float cos_t = std::sqrt(1.f - sin2_t);
    const float rs = (cos_i - eta * cos_t) / (cos_i + eta * cos_t);
    const float rp = (eta * cos_i - cos_t) / (eta * cos_i + cos_t);
    return 0.5f * (rs * rs + rp * rp);
}

bool tvk_bsdf_is_delta(const tvkBsdf& b)
{
    const bool smooth_spec = alpha_of(b.roughness) < kSmoothAlpha;
    const bool has_diffuse = !b.metal && max_component(b.diffuse) > 0.f;
    const bool has_trans = !b.metal && max_component(b.transmission) > 0.f;
    const float rt = b.transmission_roughness < 0.f ? b.roughness : b.transmission_roughness;
    const bool smooth_trans = b.thin || alpha_of(rt) < kSmoothAlpha;
    return smooth_spec && !has_diffuse && (!has_trans || smooth_trans);
}

tvkVectorf tvk_bsdf_eval(const tvkBsdf& bsdf, const tvkVectorf& wo_in, const tvkVectorf& wi_in)
{
    tvkVectorf wo = wo_in;
    Lobes l;
    if (!prepare(bsdf, wo, l))
        return {0.f, 0.f, 0.f};
    tvkVectorf value;
    float pdf;
    eval_lobes(bsdf, l, wo, unflip(wi_in, l.flipped), value, pdf);
    return value;
}

float tvk_bsdf_pdf(const tvkBsdf& bsdf, const tvkVectorf& wo_in, const tvkVectorf& wi_in)
{
    tvkVectorf wo = wo_in;
    Lobes l;
    if (!prepare(bsdf, wo, l))
        return 0.f;
    tvkVectorf value;
    float pdf;
    eval_lobes(bsdf, l, wo, unflip(wi_in, l.flipped), value, pdf);
    return pdf;
}

bool tvk_bsdf_sample(const tvkBsdf& bsdf, const tvkVectorf& wo_in, float u1, float u2, float u3, tvkBsdf_sample& out)
{
    tvkVectorf wo = wo_in;
    Lobes l;
    out = tvkBsdf_sample();
    if (!prepare(bsdf, wo, l))
        return false;

    tvkVectorf wi;
    if (u3 < l.p_spec) {
        if (l.alpha_s < kSmoothAlpha) {
            wi = tvkVectorf(-wo.x, -wo.y, wo.z);
            out.delta = true;
            out.weight = spec_tint(bsdf, l, wo.z) / l.p_spec;
        } else {
            const tvkVectorf h = sample_visible_normal(wo, l.alpha_s, u1, u2);
            wi = reflect(wo, h);
            if (wi.z <= 0.f)
                return false;
        }
    } else if (u3 < l.p_spec + l.p_trans) {
        if (bsdf.thin) {
            wi = -wo;
            out.delta = true;
            out.weight = bsdf.transmission * ((1.f - l.f_macro) / l.p_trans);
        } else if (l.alpha_t < kSmoothAlpha) {
            if (!refract(wo, tvkVectorf(0.f, 0.f, 1.f), l.eta, wi))
                return false; // total internal reflection is carried by the specular lobe
            out.delta = true;
            out.weight = bsdf.transmission * ((1.f - l.f_macro) / l.p_trans);
        } else {
            const tvkVectorf h = sample_visible_normal(wo, l.alpha_t, u1, u2);
            if (!refract(wo, h, l.eta, wi) || wi.z >= 0.f)
                return false;
        }
    } else {
        // Cosine-weighted hemisphere.
        const float r = std::sqrt(u1), phi = 2.f * kPi * u2;
        wi = tvkVectorf(r * std::cos(phi), r * std::sin(phi), std::sqrt(std::max(0.f, 1.f - u1)));
    }

    out.transmitted = wi.z < 0.f;
    if (!out.delta) {
        tvkVectorf value;
        eval_lobes(bsdf, l, wo, wi, value, out.pdf);
        if (!(out.pdf > 0.f))
            return false;
        out.weight = value / out.pdf;
    }
    out.wi = unflip(wi, l.flipped);
    return std::isfinite(out.weight.x) && std::isfinite(out.weight.y) && std::isfinite(out.weight.z);
}
