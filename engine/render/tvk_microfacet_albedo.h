// Directional albedos of single-scattering GGX lobes, tabulated by stratified quadrature (the
// tables are built into the program: tvk_microfacet_albedo_tables.h). The scattering model uses
// them for its energy-compensation terms: the light a rough lobe loses to masking comes back as
// a diffuse-like multiple-scattering lobe, and the diffuse base under a coat gets exactly what
// the coat does not reflect.
//
// Tables run over mu = cos(theta_o) and the roughness parameter r (GGX alpha = r^2); the
// dielectric ones also over the relative index eta (1..3 outside, 1/3..1 inside).
#pragma once

// One lobe's E(mu) at one roughness (and index), found in its table once for the many mu of a
// hit: at() and `average` are the values of the functions below to the bit.
struct tvkAlbedo_curve {
    float at(float mu) const;

    float average = 1.f;
    const float* row = nullptr; // E at (eta node k, roughness node j); j + 1 and k + 1 by strides
    float fj = 0.f, fk = 0.f;   // positions between the roughness and the eta nodes
    bool across_eta = false;    // the table has slices over eta
    bool fresnel = false;       // without a row: a smooth coat, E = F(mu, eta), else E = 1
    float eta = 1.f;
};

namespace tvk_microfacet_albedo
{

// The curves of the functions below: conductor(mu, roughness), coat(mu, roughness, eta),
// dielectric(mu, roughness, eta), with their averages.
tvkAlbedo_curve conductor_curve(float roughness);
tvkAlbedo_curve coat_curve(float roughness, float eta);
tvkAlbedo_curve dielectric_curve(float roughness, float eta);

// GGX reflection with Fresnel = 1 (a white conductor): E(mu) and its cosine-weighted mean.
float conductor(float mu, float roughness);
float conductor_average(float roughness);

// GGX reflection off a dielectric of relative index eta >= 1 (a coat seen from outside).
float coat(float mu, float roughness, float eta);
float coat_average(float roughness, float eta);

// Reflection + transmission of a rough dielectric interface, any eta > 0 (eta < 1: from the
// dense side).
float dielectric(float mu, float roughness, float eta);
float dielectric_average(float roughness, float eta);

// The sheen lobe (Charlie distribution, Ashikhmin visibility) of unit tint.
float sheen(float mu, float roughness);
float sheen_average(float roughness);

// Cosine-weighted hemispherical mean of the smooth Fresnel reflectance, any eta > 0.
float fresnel_average(float eta);

} // namespace tvk_microfacet_albedo
