// Directional albedos of single-scattering GGX lobes, tabulated once per process (on first use)
// by stratified quadrature. The scattering model uses them for its energy-compensation terms:
// the light a rough lobe loses to masking comes back as a diffuse-like multiple-scattering lobe,
// and the diffuse base under a coat gets exactly what the coat does not reflect.
//
// Tables run over mu = cos(theta_o) and the roughness parameter r (GGX alpha = r^2); the
// dielectric ones also over the relative index eta (1..3 outside, 1/3..1 inside).
#pragma once

namespace tvk_microfacet_albedo
{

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
