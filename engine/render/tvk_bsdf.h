// Scattering at a surface point, in the local shading frame (z = shading normal, the side the
// outgoing direction wo lies on is "outside" when wo.z > 0).
//
// One model serves every core material: a Lambertian base, a GGX microfacet specular layer
// whose Fresnel is dielectric (ior) or conductor-like (Schlick from a colour, metal), and a
// dielectric transmission lobe (glass), smooth or rough, or a thin sheet (air on both sides).
// Energy: the diffuse base gets what the coat does not reflect, symmetrically in wo and wi
// (f_d = albedo/pi (1 - E(wo)) (1 - E(wi)) / (1 - E_avg)), and rough conductors and dielectrics
// get back what single scattering loses by a diffuse-like multiple-scattering lobe
// (Kulla-Conty), so a white surface reflects all it receives at any roughness.
// A material with transmission t < 1 is the mix t * dielectric + (1 - t) * coated diffuse.
#pragma once
#include "math/tvk_vector.h"

struct tvkBsdf {
    tvkVectorf diffuse{0.f, 0.f, 0.f};  // Lambertian albedo
    tvkVectorf specular{0.f, 0.f, 0.f}; // tint of the specular layer
    float roughness = 0.f;              // GGX alpha = roughness^2; 0 = mirror
    // >= 0: anisotropic reflection, roughness along the frame's x (tangent) and this across it.
    float roughness_y = -1.f;
    float ior = 1.5f;                       // dielectric index (Fresnel, refraction)
    bool metal = false;                     // Fresnel: Schlick from `specular` instead of ior
    tvkVectorf transmission{0.f, 0.f, 0.f}; // dielectric transmission tint (glass)
    float transmission_roughness = -1.f;    // < 0: same as roughness
    bool thin = false;                      // thin sheet: transmission passes straight through
    // Thin two-sided surfaces: Lambertian transmission to the other side, under the same coat.
    tvkVectorf diffuse_transmission{0.f, 0.f, 0.f};
    // Conductor flakes under the coat: their colour (Schlick), share of the base and roughness.
    tvkVectorf flake{0.f, 0.f, 0.f};
    float flake_share = 0.f;
    float flake_roughness = 0.3f;
    // Cloth: a sheen lobe of this tint over the diffuse base, which gets what it leaves.
    tvkVectorf sheen{0.f, 0.f, 0.f};
    float sheen_roughness = 0.5f;
    // Thin sheets: a lossless film of this thickness (nm, index ior) reflects by interference.
    float film_thickness = 0.f;
};

struct tvkBsdf_sample {
    tvkVectorf wi;              // sampled incoming direction (local frame)
    tvkVectorf weight{0, 0, 0}; // f * |cos| / pdf
    float pdf = 0.f;            // solid-angle pdf; meaningless for delta samples
    bool delta = false;         // specular (mirror or smooth refraction) sample
    bool transmitted = false;   // wi lies on the other side of the surface
    float chance = 1.f;         // delta samples: the probability their lobe was chosen
};

// f(wo, wi) * |cos(wi)| for the non-delta lobes.
tvkVectorf tvk_bsdf_eval(const tvkBsdf& bsdf, const tvkVectorf& wo, const tvkVectorf& wi);
// Solid-angle pdf of tvk_bsdf_sample choosing wi (non-delta lobes only).
float tvk_bsdf_pdf(const tvkBsdf& bsdf, const tvkVectorf& wo, const tvkVectorf& wi);
// Both of the above at the cost of one.
tvkVectorf tvk_bsdf_eval_pdf(const tvkBsdf& bsdf, const tvkVectorf& wo, const tvkVectorf& wi, float& pdf);
// Samples wi from three uniform numbers in [0, 1). False when no direction could be made.
bool tvk_bsdf_sample(const tvkBsdf& bsdf, const tvkVectorf& wo, float u1, float u2, float u3,
                     tvkBsdf_sample& out);

// The lobes of one bsdf toward one wo, prepared once: a hit's light samples and its bounce
// evaluate and sample them without preparing them again (the functions above prepare at every
// call). Gives exactly what those functions give. The bsdf must outlive it.
class tvkBsdf_lobes
{
  public:
    // False when nothing scatters toward wo: evaluations then give zero and sample() fails.
    bool prepare(const tvkBsdf& bsdf, const tvkVectorf& wo);
    // tvk_bsdf_eval_pdf(bsdf, wo, wi, pdf).
    tvkVectorf eval_pdf(const tvkVectorf& wi, float& pdf) const;
    // tvk_bsdf_sample(bsdf, wo, u1, u2, u3, out).
    bool sample(float u1, float u2, float u3, tvkBsdf_sample& out) const;

  private:
    const tvkBsdf* bsdf_ = nullptr;
    tvkVectorf wo_; // wo as prepared (z turned to wo's side)
    bool ready_ = false;
    bool lambert_ = false;                // a plain Lambertian surface seen from the front: no lobes_ needed
    alignas(8) unsigned char lobes_[288]; // the lobes' weights and terms (tvk_bsdf.cpp)
};

// Dielectric Fresnel reflectance for cos(theta_i) > 0 and relative index eta = n_t / n_i.
float tvk_fresnel_dielectric(float cos_i, float eta);
// Index at wavelength lambda (nm) of a Cauchy glass with index n_d at 587.6 nm and Abbe number
// abbe (n_d - 1) / (n_F - n_C); abbe <= 0: no dispersion.
float tvk_cauchy_ior(float n_d, float abbe, float lambda_nm);
// Reflectance of a lossless film of index n and thickness d (nm) in air at wavelength lambda,
// unpolarised, for cos(theta_i) in air.
float tvk_thin_film_reflectance(float cos_i, float n, float thickness_nm, float lambda_nm);
// True when the BSDF has only delta lobes (no light sampling can help).
bool tvk_bsdf_is_delta(const tvkBsdf& bsdf);
// True when tvk_bsdf_sample can make a delta sample of the BSDF (a mirror or smooth
// refraction, alone or beside other lobes): the surfaces a caustic path bounces off.
bool tvk_bsdf_has_delta_lobe(const tvkBsdf& bsdf);
