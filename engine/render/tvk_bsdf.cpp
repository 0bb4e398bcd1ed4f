#include "render/tvk_bsdf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>

#include "math/tvk_colour.h"
#include "math/tvk_fast_math.h"
#include "render/tvk_microfacet.h"
#include "render/tvk_microfacet_albedo.h"

namespace albedo = tvk_microfacet_albedo;
using namespace tvk_microfacet;

namespace
{

// Below this GGX alpha a lobe is treated as a perfect mirror or smooth refraction.
constexpr float kSmoothAlpha = 1e-3f;
const tvkVectorf kWhite{1.f, 1.f, 1.f};

float max_component(const tvkVectorf& c)
{
    return std::max(c.x, std::max(c.y, c.z));
}
float clamp_roughness(float r)
{
    return std::isfinite(r) ? std::clamp(r, 0.f, 1.f) : 0.f;
}

tvkVectorf schlick(const tvkVectorf& f0, float cos_theta)
{
    return f0 + (kWhite - f0) * schlick_weight(cos_theta);
}

// Reflectance of a thin sheet with air on both sides: the front reflection plus every
// internal bounce that leaves through the front, R + T^2 R / (1 - R^2) with T = 1 - R.
float slab_reflectance(float cos_i, float ior)
{
    const float r = tvk_fresnel_dielectric(cos_i, ior);
    if (r >= 1.f)
        return 1.f;
    return r + (1.f - r) * (1.f - r) * r / (1.f - r * r);
}

// Everything that depends on wo: which side we are on, the indices, the lobe weights and the
// energy-compensation terms.
struct Lobes {
    bool flipped = false;       // wo was below the surface: the frame's z was turned around
    float eta = 1.5f;           // index on the far side over index on wo's side
    float r_s = 0.f, r_t = 0.f; // roughness of reflection and transmission
    float r_coat = 0.f;         // roughness the coat's albedo is looked up with
    float alpha_s = 0.f, alpha_t = 0.f;
    float ax = 0.f, ay = 0.f; // the reflection's alphas along and across the tangent
    bool has_transmission = false;
    float tau = 0.f;               // share of the transmissive (dielectric) part
    tvkVectorf coat_tint{0, 0, 0}; // tint of the dielectric reflection
    float f_macro = 0.f;           // Fresnel (slab reflectance for thin sheets) at the normal
    // Diffuse under the coat: (1 - k E(wo)) / (1 - k E_avg), times (1 - k E(wi)) per direction.
    float coat_k = 0.f, diffuse_scale = 0.f;
    // Multiple scattering of rough conductors and dielectrics: (1 - E(wo)) and the normalisers.
    float ms_out = 0.f, ms_norm_same = 0.f, ms_norm_other = 0.f, ms_share_reflect = 0.f;
    tvkVectorf ms_tint{0, 0, 0};      // conductor: Kulla-Conty colour of the extra bounces
    bool ms_rough_reflection = false; // smooth refraction under rough reflection: F - E_coat is lost
    bool slab = false;                // thin sheet of glass: slab (or film) reflectance
    tvkVectorf r_macro{0, 0, 0};      // its reflectance per channel at the normal
    float flake_share = 0.f;          // share of conductor flakes in the coated base
    float alpha_f = 0.f;              // their GGX alpha
    float sheen_k = 0.f, sheen_r = 0.f, sheen_scale = 1.f; // the base under the sheen, as under a coat
    float p_spec = 0.f, p_trans = 0.f, p_diff = 0.f, p_sheen = 0.f, p_dt = 0.f, p_flake = 0.f, p_ms_r = 0.f,
          p_ms_t = 0.f;
    // wo's GGX lambda (for G) and G1 (for the visible-normal pdf) of the rough lobes there:
    // reflection, transmission and flakes.
    float lambda_s = 0.f, g1_s = 0.f, lambda_t = 0.f, g1_t = 0.f, lambda_f = 0.f, g1_f = 0.f;
    // Albedo curves found once: the coat's over the base (roughness r_coat, index max(eta, 1)),
    // and the table the multiple-scattering lobe takes 1 - E from on wo's side and across.
    tvkAlbedo_curve coat_e, ms_same, ms_other;
};

// Reflectance of a thin sheet per channel: a film's interference, else the incoherent slab.
tvkVectorf sheet_reflectance(const tvkBsdf& b, float cos_i, float ior)
{
    if (b.film_thickness > 0.f) {
        // Each channel averages three wavelengths across its band.
        static constexpr float bands[3][3] = {
            {600.f, 635.f, 670.f}, {510.f, 545.f, 580.f}, {430.f, 460.f, 490.f}};
        float r[3];
        for (int c = 0; c < 3; ++c)
            r[c] = (tvk_thin_film_reflectance(cos_i, ior, b.film_thickness, bands[c][0]) +
                    tvk_thin_film_reflectance(cos_i, ior, b.film_thickness, bands[c][1]) +
                    tvk_thin_film_reflectance(cos_i, ior, b.film_thickness, bands[c][2])) /
                   3.f;
        return {r[0], r[1], r[2]};
    }
    const float r = slab_reflectance(cos_i, ior);
    return {r, r, r};
}

bool rough(float alpha)
{
    return alpha >= kSmoothAlpha;
}

void prepare_conductor(const tvkBsdf& b, const tvkVectorf& wo, Lobes& l, float& w_spec, float& w_ms)
{
    const tvkVectorf f0 = tvk_clamp01(b.specular);
    float e_o = 1.f;
    if (rough(l.alpha_s)) {
        l.ms_same = albedo::conductor_curve(l.r_s);
        e_o = l.ms_same.at(wo.z);
        const float e_avg = l.ms_same.average;
        if (e_avg < 0.999f) {
            const tvkVectorf f_avg = f0 + (kWhite - f0) * (1.f / 21.f);
            const tvkVectorf one_minus = kWhite - f_avg * (1.f - e_avg);
            l.ms_tint = tvkVectorf(f_avg.x * f_avg.x / one_minus.x, f_avg.y * f_avg.y / one_minus.y,
                                   f_avg.z * f_avg.z / one_minus.z) *
                        e_avg;
            l.ms_out = 1.f - e_o;
            l.ms_norm_same = 1.f / (kPi * (1.f - e_avg));
        }
    }
    w_spec = tvk_luminance(schlick(f0, wo.z)) * e_o;
    w_ms = tvk_luminance(l.ms_tint) * l.ms_out;
}

uint32_t bits(float x)
{
    return std::bit_cast<uint32_t>(x);
}

// A plain Lambertian surface: no coat, transmission, sheen or flakes. Every other lobe's
// colour is zero (of either sign) exactly when their bits or'd together are, sign aside.
bool plain_diffuse(const tvkBsdf& b)
{
    const uint32_t others = bits(b.specular.x) | bits(b.specular.y) | bits(b.specular.z) |
                            bits(b.transmission.x) | bits(b.transmission.y) | bits(b.transmission.z) |
                            bits(b.diffuse_transmission.x) | bits(b.diffuse_transmission.y) |
                            bits(b.diffuse_transmission.z) | bits(b.sheen.x) | bits(b.sheen.y) |
                            bits(b.sheen.z) | bits(b.flake_share);
    return !b.metal && (others << 1) == 0u;
}

// wo's terms of the rough lobes that eval_lobes weighs (wo on the outside).
void prepare_masking(const tvkVectorf& wo, Lobes& l)
{
    if (l.p_spec > 0.f && rough(l.alpha_s)) {
        l.lambda_s = ggx_lambda(wo, l.ax, l.ay);
        l.g1_s = 1.f / (1.f + l.lambda_s);
    }
    if (l.p_trans > 0.f && rough(l.alpha_t)) {
        l.lambda_t = ggx_lambda(wo, l.alpha_t);
        l.g1_t = ggx_g1(wo, l.alpha_t, l.alpha_t);
    }
    if (l.p_flake > 0.f) {
        l.lambda_f = ggx_lambda(wo, l.alpha_f);
        l.g1_f = ggx_g1(wo, l.alpha_f, l.alpha_f);
    }
}

// Everything but a plain Lambertian surface seen from the front (tvkBsdf_lobes takes that).
bool prepare(const tvkBsdf& b, tvkVectorf& wo, Lobes& l)
{
    l.has_transmission = !b.metal && max_component(b.transmission) > 0.f;
    if (wo.z == 0.f || !std::isfinite(wo.z))
        return false;
    if (wo.z < 0.f) {
        // Thin sheets and translucent surfaces are alike from both sides.
        const bool two_sided = b.thin && (l.has_transmission || max_component(b.diffuse_transmission) > 0.f);
        if (!l.has_transmission && !two_sided)
            return false;
        l.flipped = true;
        wo.z = -wo.z;
    }
    const float ior = b.ior > 0.f && std::isfinite(b.ior) ? b.ior : 1.5f;
    // A thin sheet has the same medium on both sides.
    l.eta = l.flipped && !b.thin ? 1.f / ior : ior;
    l.r_s = clamp_roughness(b.roughness);
    l.r_t = b.transmission_roughness < 0.f ? l.r_s : clamp_roughness(b.transmission_roughness);
    l.alpha_s = l.r_s * l.r_s;
    l.alpha_t = l.r_t * l.r_t;
    l.ax = l.ay = l.alpha_s;
    if (b.roughness_y >= 0.f) {
        // Anisotropic: the albedo tables use the isotropic lobe of the same mean square slope.
        const float ry = clamp_roughness(b.roughness_y);
        l.ax = std::max(l.alpha_s, kSmoothAlpha);
        l.ay = std::max(ry * ry, kSmoothAlpha);
        l.alpha_s = std::sqrt(0.5f * (l.ax * l.ax + l.ay * l.ay));
        l.r_s = std::sqrt(l.alpha_s);
        // What the coat takes from the base is bounded by its smoother direction's albedo, so
        // coat and base never give back more than they receive.
        l.r_coat = std::min(clamp_roughness(b.roughness), ry);
    } else {
        l.r_coat = l.r_s;
    }

    float w_spec = 0.f, w_trans = 0.f, w_diff = 0.f, w_sheen = 0.f, w_dt = 0.f, w_flake = 0.f, w_ms_r = 0.f,
          w_ms_t = 0.f;
    if (b.metal) {
        prepare_conductor(b, wo, l, w_spec, w_ms_r);
    } else {
        l.tau = l.has_transmission ? std::min(1.f, max_component(b.transmission)) : 0.f;
        // Glass without a tint of its own reflects white.
        l.coat_tint =
            l.has_transmission && max_component(b.specular) <= 0.f ? kWhite : tvk_clamp01(b.specular);
        const bool coated = max_component(l.coat_tint) > 0.f;
        l.slab = b.thin && l.has_transmission;
        if (l.slab) {
            l.r_macro = sheet_reflectance(b, wo.z, ior);
            l.f_macro = tvk_luminance(l.r_macro);
        } else if (coated || l.has_transmission) {
            l.f_macro = tvk_fresnel_dielectric(wo.z, l.eta);
            l.r_macro = {l.f_macro, l.f_macro, l.f_macro};
        }
        // From behind a solid surface only its transmissive part is there.
        const float side = l.flipped && !b.thin ? l.tau : 1.f;
        // Rough facets transmit even beyond the critical angle of the macro surface: keep a
        // share of the samples for transmission there.
        const float f_pick =
            l.has_transmission && !b.thin && rough(l.alpha_t) ? std::min(l.f_macro, 0.75f) : l.f_macro;
        w_spec = f_pick * tvk_luminance(l.coat_tint) * side;
        w_trans = l.slab ? tvk_luminance(mul(kWhite - l.r_macro, b.transmission))
                         : (1.f - f_pick) * tvk_luminance(b.transmission);
        const bool base = max_component(b.diffuse) > 0.f || max_component(b.diffuse_transmission) > 0.f ||
                          max_component(b.sheen) > 0.f ||
                          (b.flake_share > 0.f && max_component(b.flake) > 0.f);
        if ((!l.flipped || b.thin) && l.tau < 1.f && base) {
            // The coat's reflection, its Fresnel and its roughness, taken out of the base below
            // symmetrically in wo and wi.
            l.coat_k = coated ? max_component(l.coat_tint) : 0.f;
            if (coated || b.flake_share > 0.f)
                l.coat_e = albedo::coat_curve(l.r_coat, std::max(l.eta, 1.f));
            const float e_o = coated ? l.coat_e.at(wo.z) : 0.f;
            const float e_avg = coated ? l.coat_e.average : 0.f;
            const float denominator = 1.f - l.coat_k * e_avg;
            l.diffuse_scale = denominator > 1e-4f ? (1.f - l.coat_k * e_o) / denominator : 0.f;
            l.flake_share = std::clamp(b.flake_share, 0.f, 1.f);
            float sheen_o = 1.f;
            if (max_component(b.sheen) > 0.f && !l.flipped) {
                l.sheen_k = std::min(1.f, max_component(tvk_clamp01(b.sheen)));
                l.sheen_r = clamp_roughness(b.sheen_roughness);
                const float e_sheen = albedo::sheen(wo.z, l.sheen_r);
                const float denominator_sheen = 1.f - l.sheen_k * albedo::sheen_average(l.sheen_r);
                sheen_o = 1.f - l.sheen_k * e_sheen;
                l.sheen_scale = denominator_sheen > 1e-4f ? sheen_o / denominator_sheen : 0.f;
                w_sheen = (1.f - l.tau) * tvk_luminance(tvk_clamp01(b.sheen)) * e_sheen;
            }
            const float lambert = (1.f - l.tau) * (1.f - l.flake_share) * (1.f - l.coat_k * e_o) * sheen_o;
            w_diff = lambert * tvk_luminance(b.diffuse);
            w_dt = lambert * tvk_luminance(b.diffuse_transmission);
            if (l.flake_share > 0.f && !l.flipped) {
                const float rf = clamp_roughness(b.flake_roughness);
                l.alpha_f = std::max(rf * rf, kSmoothAlpha);
                w_flake = (1.f - l.tau) * l.flake_share * (1.f - l.coat_k * e_o) *
                          tvk_luminance(schlick(tvk_clamp01(b.flake), wo.z));
            }
        }
        if (l.has_transmission && !b.thin && !rough(l.alpha_t) && rough(l.alpha_s) && !l.flipped &&
            l.eta > 1.f) {
            // Rough reflection over smooth refraction: what the rough lobe loses of the
            // Fresnel share comes back as a reciprocal reflection lobe.
            l.ms_same = albedo::coat_curve(l.r_coat, l.eta);
            const float lost = std::max(0.f, l.f_macro - l.ms_same.at(wo.z));
            const float lost_avg = albedo::fresnel_average(l.eta) - l.ms_same.average;
            if (lost > 0.f && lost_avg > 1e-4f) {
                l.ms_rough_reflection = true;
                l.ms_out = lost;
                l.ms_norm_same = 1.f / (kPi * lost_avg);
                l.ms_share_reflect = 1.f;
                w_ms_r = l.tau * l.ms_out;
            }
        }
        if (l.has_transmission && !b.thin && rough(l.alpha_t)) {
            l.ms_same = albedo::dielectric_curve(l.r_t, l.eta);
            l.ms_other = albedo::dielectric_curve(l.r_t, 1.f / l.eta);
            const float e_o = l.ms_same.at(wo.z);
            const float avg_same = l.ms_same.average;
            const float avg_other = l.ms_other.average;
            if (avg_same < 0.999f && avg_other < 0.999f && e_o < 1.f) {
                l.ms_out = 1.f - e_o;
                l.ms_norm_same = 1.f / (kPi * (1.f - avg_same));
                l.ms_norm_other = 1.f / (kPi * (1.f - avg_other));
                l.ms_share_reflect = albedo::fresnel_average(l.eta);
                w_ms_r = l.tau * l.ms_out * l.ms_share_reflect;
                w_ms_t = l.ms_out * (1.f - l.ms_share_reflect) * tvk_luminance(b.transmission);
            }
        }
    }
    const float total = w_spec + w_trans + w_diff + w_sheen + w_dt + w_flake + w_ms_r + w_ms_t;
    if (!(total > 0.f) || !std::isfinite(total))
        return false;
    l.p_spec = w_spec / total;
    l.p_trans = w_trans / total;
    l.p_diff = w_diff / total;
    l.p_sheen = w_sheen / total;
    l.p_dt = w_dt / total;
    l.p_flake = w_flake / total;
    l.p_ms_r = w_ms_r / total;
    l.p_ms_t = w_ms_t / total;
    prepare_masking(wo, l);
    return true;
}

tvkVectorf spec_tint(const tvkBsdf& b, const Lobes& l, float cos_oh)
{
    if (b.metal)
        return schlick(tvk_clamp01(b.specular), cos_oh);
    const float side = l.flipped && !b.thin ? l.tau : 1.f;
    if (l.slab)
        return mul(l.coat_tint, sheet_reflectance(b, cos_oh, l.eta)) * side;
    return l.coat_tint * (tvk_fresnel_dielectric(cos_oh, l.eta) * side);
}

// 1 - E(wi) of the table that describes wi's side.
float ms_in(const tvkBsdf& b, const Lobes& l, const tvkVectorf& wi, bool same_side)
{
    const float mu = std::fabs(wi.z);
    if (b.metal)
        return 1.f - l.ms_same.at(mu);
    if (l.ms_rough_reflection)
        return std::max(0.f, tvk_fresnel_dielectric(mu, l.eta) - l.ms_same.at(mu));
    return 1.f - (same_side ? l.ms_same : l.ms_other).at(mu);
}

// 1 - k E(mu): what the coat lets through to the base toward mu; a base without a coat
// (k = 0) needs no albedo lookup.
float coat_passes(const Lobes& l, float mu)
{
    return l.coat_k > 0.f ? 1.f - l.coat_k * l.coat_e.at(mu) : 1.f;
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
void eval_lobes(const tvkBsdf& b, const Lobes& l, const tvkVectorf& wo, const tvkVectorf& wi,
                tvkVectorf& value, float& pdf)
{
    value = {0.f, 0.f, 0.f};
    pdf = 0.f;
    if (wi.z > 0.f) {
        if (l.p_spec > 0.f && rough(l.alpha_s)) {
            const tvkVectorf h = (wo + wi).normalized();
            const float d = ggx_d(h, l.ax, l.ay);
            value +=
                spec_tint(b, l, dot(wo, h)) * (d * ggx_g_given(l.lambda_s, wi, l.ax, l.ay) / (4.f * wo.z));
            pdf += l.p_spec * visible_normal_pdf_given(l.g1_s, d, wo, h) / (4.f * dot(wo, h));
        }
        if (l.p_diff > 0.f) {
            float coupling = l.diffuse_scale * coat_passes(l, wi.z);
            if (l.sheen_k > 0.f)
                coupling *= l.sheen_scale * (1.f - l.sheen_k * albedo::sheen(wi.z, l.sheen_r));
            value += b.diffuse * ((1.f - l.tau) * (1.f - l.flake_share) * coupling * wi.z / kPi);
            pdf += l.p_diff * wi.z / kPi;
        }
        if (l.p_sheen > 0.f) {
            value += tvk_clamp01(b.sheen) * (sheen_value(wo, wi, l.sheen_r * l.sheen_r) * wi.z);
            pdf += l.p_sheen * wi.z / kPi;
        }
        if (l.p_flake > 0.f) {
            // Flakes under the coat: what the coat lets in and out, (1 - k E(wo)) (1 - k E(wi)).
            const float e_o = l.coat_e.at(wo.z), e_i = l.coat_e.at(wi.z);
            const tvkVectorf h = (wo + wi).normalized();
            const float d = ggx_d(h, l.alpha_f);
            value += schlick(tvk_clamp01(b.flake), dot(wo, h)) *
                     ((1.f - l.tau) * l.flake_share * (1.f - l.coat_k * e_o) * (1.f - l.coat_k * e_i) * d *
                      ggx_g_given(l.lambda_f, wi, l.alpha_f) / (4.f * wo.z));
            pdf += l.p_flake * visible_normal_pdf_given(l.g1_f, d, wo, h) / (4.f * dot(wo, h));
        }
        if (l.p_ms_r > 0.f) {
            const float f = l.ms_out * ms_in(b, l, wi, true) * l.ms_norm_same * wi.z;
            value += b.metal ? l.ms_tint * f : kWhite * (f * l.tau * l.ms_share_reflect);
            pdf += l.p_ms_r * wi.z / kPi;
        }
    } else if (wi.z < 0.f) {
        if (l.p_dt > 0.f) {
            const float coupling = l.diffuse_scale * coat_passes(l, -wi.z);
            value +=
                b.diffuse_transmission * ((1.f - l.tau) * (1.f - l.flake_share) * coupling * -wi.z / kPi);
            pdf += l.p_dt * -wi.z / kPi;
        }
        if (!l.has_transmission || b.thin)
            return;
        if (l.p_trans > 0.f && rough(l.alpha_t)) {
            tvkVectorf h;
            if (refraction_half_vector(wo, wi, l.eta, h)) {
                const float oh = dot(wo, h), ih = dot(wi, h);
                const float denom = oh + l.eta * ih;
                const float jacobian = l.eta * l.eta * std::fabs(ih) / (denom * denom);
                const float d = ggx_d(h, l.alpha_t);
                const float fresnel = tvk_fresnel_dielectric(oh, l.eta);
                value += b.transmission * ((1.f - fresnel) * d *
                                           ggx_g_given(l.lambda_t, tvkVectorf(wi.x, wi.y, -wi.z), l.alpha_t) *
                                           oh * jacobian / wo.z);
                pdf += l.p_trans * visible_normal_pdf_given(l.g1_t, d, wo, h) * jacobian;
            }
        }
        if (l.p_ms_t > 0.f) {
            const float f =
                l.ms_out * ms_in(b, l, wi, false) * l.ms_norm_other * (1.f - l.ms_share_reflect) * -wi.z;
            value += b.transmission * f;
            pdf += l.p_ms_t * -wi.z / kPi;
        }
    }
}

// A cosine-weighted direction above the surface.
tvkVectorf cosine_direction(float u1, float u2)
{
    const float r = std::sqrt(u1);
    float sin_phi, cos_phi;
    tvk_sincos_turns(u2, sin_phi, cos_phi);
    return {r * cos_phi, r * sin_phi, std::sqrt(std::max(0.f, 1.f - u1))};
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

float tvk_cauchy_ior(float n_d, float abbe, float lambda_nm)
{
    if (!(abbe > 0.f) || !(n_d > 0.f) || !(lambda_nm > 0.f))
        return n_d;
    // n = A + B / lambda^2 through n_d at the d line, with (n_d - 1) / (n_F - n_C) = abbe.
    constexpr double d = 587.56, f = 486.13, c = 656.27;
    const double b = (double(n_d) - 1.0) / (double(abbe) * (1.0 / (f * f) - 1.0 / (c * c)));
    const double a = double(n_d) - b / (d * d);
    return float(a + b / (double(lambda_nm) * lambda_nm));
}

float tvk_thin_film_reflectance(float cos_i, float n, float thickness_nm, float lambda_nm)
{
    cos_i = std::clamp(cos_i, 0.f, 1.f);
    if (!(n > 0.f) || !(lambda_nm > 0.f))
        return 0.f;
    const double sin2_t = (1.0 - double(cos_i) * cos_i) / (double(n) * n);
    const double cos_t = std::sqrt(std::max(0.0, 1.0 - sin2_t));
    // Amplitude reflection at the top face; the bottom face (film to air) has the opposite sign.
    const double rs = (cos_i - n * cos_t) / (cos_i + n * cos_t);
    const double rp = (n * cos_i - cos_t) / (n * cos_i + cos_t);
    const double delta = 4.0 * 3.14159265358979323846 * n * std::max(0.f, thickness_nm) * cos_t / lambda_nm;
    auto airy = [delta](double r) {
        const double r2 = r * r, c = std::cos(delta);
        const double denominator = 1.0 + r2 * r2 - 2.0 * r2 * c;
        return denominator > 0.0 ? 2.0 * r2 * (1.0 - c) / denominator : 1.0;
    };
    return float(std::clamp(0.5 * (airy(rs) + airy(rp)), 0.0, 1.0));
}

bool tvk_bsdf_is_delta(const tvkBsdf& b)
{
    // Asked at every hit: the common answers (a diffuse base, rough reflection) come first. A
    // conductor has no diffuse lobe, whatever its diffuse colour.
    if (!b.metal && max_component(b.diffuse) > 0.f)
        return false;
    auto alpha_of = [](float r) { return clamp_roughness(r) * clamp_roughness(r); };
    const bool smooth_spec = b.roughness_y < 0.f && alpha_of(b.roughness) < kSmoothAlpha;
    if (!smooth_spec)
        return false;
    if (b.metal)
        return true;
    const bool has_diffuse = max_component(b.diffuse_transmission) > 0.f ||
                             (b.flake_share > 0.f && max_component(b.flake) > 0.f) ||
                             max_component(b.sheen) > 0.f;
    if (has_diffuse)
        return false;
    if (!(max_component(b.transmission) > 0.f))
        return true;
    const float rt = b.transmission_roughness < 0.f ? b.roughness : b.transmission_roughness;
    return b.thin || alpha_of(rt) < kSmoothAlpha;
}

bool tvk_bsdf_has_delta_lobe(const tvkBsdf& b)
{
    // The sampler's delta choices: the coat's (or a conductor's) reflection when it is smooth
    // and isotropic, and transmission through a thin sheet or smooth glass.
    if (plain_diffuse(b))
        return false;
    auto alpha_of = [](float r) { return clamp_roughness(r) * clamp_roughness(r); };
    const bool smooth_reflection = b.roughness_y < 0.f && alpha_of(b.roughness) < kSmoothAlpha;
    if (b.metal)
        return smooth_reflection;
    const bool transmits = max_component(b.transmission) > 0.f;
    if (smooth_reflection && (transmits || max_component(tvk_clamp01(b.specular)) > 0.f))
        return true;
    const float rt = b.transmission_roughness < 0.f ? b.roughness : b.transmission_roughness;
    return transmits && (b.thin || alpha_of(rt) < kSmoothAlpha);
}

tvkVectorf tvk_bsdf_eval(const tvkBsdf& bsdf, const tvkVectorf& wo_in, const tvkVectorf& wi_in)
{
    float pdf;
    return tvk_bsdf_eval_pdf(bsdf, wo_in, wi_in, pdf);
}

float tvk_bsdf_pdf(const tvkBsdf& bsdf, const tvkVectorf& wo_in, const tvkVectorf& wi_in)
{
    float pdf;
    tvk_bsdf_eval_pdf(bsdf, wo_in, wi_in, pdf);
    return pdf;
}

tvkVectorf tvk_bsdf_eval_pdf(const tvkBsdf& bsdf, const tvkVectorf& wo_in, const tvkVectorf& wi_in,
                             float& pdf)
{
    tvkBsdf_lobes lobes;
    pdf = 0.f;
    if (!lobes.prepare(bsdf, wo_in))
        return {0.f, 0.f, 0.f};
    return lobes.eval_pdf(wi_in, pdf);
}

bool tvk_bsdf_sample(const tvkBsdf& bsdf, const tvkVectorf& wo_in, float u1, float u2, float u3,
                     tvkBsdf_sample& out)
{
    tvkBsdf_lobes lobes;
    out = tvkBsdf_sample();
    return lobes.prepare(bsdf, wo_in) && lobes.sample(u1, u2, u3, out);
}

namespace
{

const Lobes& lobes_in(const unsigned char* storage)
{
    return *std::launder(reinterpret_cast<const Lobes*>(storage));
}

// eval_lobes of a plain Lambertian surface seen from the front: the same value and pdf.
tvkVectorf lambert(const tvkBsdf& b, const tvkVectorf& wi, float& pdf)
{
    if (!(wi.z > 0.f)) {
        pdf = 0.f;
        return {0.f, 0.f, 0.f};
    }
    pdf = wi.z / kPi;
    return b.diffuse * (wi.z / kPi);
}

} // namespace

bool tvkBsdf_lobes::prepare(const tvkBsdf& bsdf, const tvkVectorf& wo)
{
    static_assert(sizeof(Lobes) <= sizeof(lobes_) && alignof(Lobes) <= 8, "tvkBsdf_lobes::lobes_ too small");
    bsdf_ = &bsdf;
    wo_ = wo;
    lambert_ = wo.z > 0.f && std::isfinite(wo.z) && plain_diffuse(bsdf);
    if (lambert_) {
        // What the general weights come to for it (the diffuse lobe's share is one), without
        // their work.
        const float total = tvk_luminance(bsdf.diffuse);
        ready_ = total > 0.f && std::isfinite(total);
        return ready_;
    }
    Lobes* l = new (lobes_) Lobes();
    ready_ = ::prepare(bsdf, wo_, *l);
    return ready_;
}

tvkVectorf tvkBsdf_lobes::eval_pdf(const tvkVectorf& wi, float& pdf) const
{
    pdf = 0.f;
    if (!ready_)
        return {0.f, 0.f, 0.f};
    if (lambert_)
        return lambert(*bsdf_, wi, pdf);
    const Lobes& l = lobes_in(lobes_);
    tvkVectorf value;
    eval_lobes(*bsdf_, l, wo_, unflip(wi, l.flipped), value, pdf);
    return value;
}

bool tvkBsdf_lobes::sample(float u1, float u2, float u3, tvkBsdf_sample& out) const
{
    out = tvkBsdf_sample();
    if (!ready_)
        return false;
    const tvkBsdf& bsdf = *bsdf_;
    if (lambert_) {
        // u3 chooses the diffuse lobe: its share is the whole but for u3 = 1.
        const tvkVectorf wi = cosine_direction(u1, u2);
        if (u3 >= 1.f || wi.z == 0.f)
            return false;
        const tvkVectorf value = lambert(bsdf, wi, out.pdf);
        if (!(out.pdf > 0.f))
            return false;
        out.weight = value / out.pdf;
        out.wi = wi;
        return std::isfinite(out.weight.x) && std::isfinite(out.weight.y) && std::isfinite(out.weight.z);
    }
    const Lobes& l = lobes_in(lobes_);
    const tvkVectorf& wo = wo_;

    tvkVectorf wi;
    const float p_lobe_trans = l.p_spec + l.p_trans;
    if (u3 < l.p_spec) {
        if (!rough(l.alpha_s)) {
            wi = tvkVectorf(-wo.x, -wo.y, wo.z);
            out.delta = true;
            out.weight = spec_tint(bsdf, l, wo.z) / l.p_spec;
            out.chance = l.p_spec;
        } else {
            const tvkVectorf h = sample_visible_normal(wo, l.ax, l.ay, u1, u2);
            wi = reflect(wo, h);
            if (wi.z <= 0.f)
                return false;
        }
    } else if (u3 < p_lobe_trans) {
        if (bsdf.thin) {
            wi = -wo;
            out.delta = true;
            out.weight = mul(bsdf.transmission, kWhite - l.r_macro) / l.p_trans;
            out.chance = l.p_trans;
        } else if (!rough(l.alpha_t)) {
            if (!refract(wo, tvkVectorf(0.f, 0.f, 1.f), l.eta, wi))
                return false; // total internal reflection is carried by the specular lobe
            out.delta = true;
            out.weight = bsdf.transmission * ((1.f - l.f_macro) / l.p_trans);
            out.chance = l.p_trans;
        } else {
            const tvkVectorf h = sample_visible_normal(wo, l.alpha_t, u1, u2);
            if (!refract(wo, h, l.eta, wi) || wi.z >= 0.f)
                return false;
        }
    } else if (u3 >= p_lobe_trans + l.p_diff + l.p_sheen + l.p_dt &&
               u3 < p_lobe_trans + l.p_diff + l.p_sheen + l.p_dt + l.p_flake) {
        const tvkVectorf h = sample_visible_normal(wo, l.alpha_f, u1, u2);
        wi = reflect(wo, h);
        if (wi.z <= 0.f)
            return false;
    } else {
        // Diffuse and multiple-scattering lobes: cosine-weighted, on wo's side or across.
        wi = cosine_direction(u1, u2);
        const float diffuse_end = p_lobe_trans + l.p_diff + l.p_sheen;
        const bool across = (u3 >= diffuse_end && u3 < diffuse_end + l.p_dt) ||
                            u3 >= diffuse_end + l.p_dt + l.p_flake + l.p_ms_r;
        if (across)
            wi.z = -wi.z;
        if (wi.z == 0.f)
            return false;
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
