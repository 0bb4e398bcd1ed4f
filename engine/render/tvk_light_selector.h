// Which light a shading point samples. Lights are whole emitters as the scene has them: an
// emitting object (all its emitting triangles), a point light, the environment. Each gets an
// importance at the shading point from the light it could deliver there (power over squared
// distance, bounded by the light's extent, and how far it lies above the surface), so the
// environment's share follows its brightness against the other lights and a room of a
// hundred lamps is sampled by the lamps nearby. Choice and pdf are computed from the same
// weights, so multiple importance sampling stays consistent. Beyond kMaxLocal lights the
// choice is by power alone (per-point weights would cost more than they save).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "math/tvk_vector.h"
#include "math/tvk_distribution.h"

class tvkEnvironment_map;

// How a shading point's scattering weighs the lights (all defaults: a diffuse surface, which
// weighs each by the light it delivers).
struct tvkLight_lobe {
    // How much of the light samples go to lights its scattering samples can also find
    // (emitters, the environment) against point lights, which only light samples find: 1 for
    // diffuse surfaces; near-mirror surfaces, whose scattering finds the former far better,
    // pass less.
    float found_share = 1.f;
    // Share of the surface's reflection in a glossy lobe (0: none) of GGX alpha `alpha` around
    // `axis`, the unit mirror direction of the viewer: a light inside the lobe is worth more
    // than its light alone says, one far outside it less.
    float glossy = 0.f;
    float alpha = 1.f;
    tvkVector axis;
    // The chance the first light is picked at the point this lobe belongs to, in a scene of
    // two lights (tvkLight_selector::settle); negative until worked out. A path works it out
    // once at a shading point and carries it to the next vertex, whose weights against light
    // sampling read it instead of weighing the lights again.
    float first_chance = -1.f;

    bool operator==(const tvkLight_lobe& o) const
    {
        return found_share == o.found_share && glossy == o.glossy &&
               (glossy == 0.f ||
                (alpha == o.alpha && axis.x == o.axis.x && axis.y == o.axis.y && axis.z == o.axis.z));
    }
};

class tvkLight_selector
{
  public:
    static constexpr int kMaxLocal = 256;

    enum Kind { EMITTERS, POINT, ENVIRONMENT };
    struct Light {
        Kind kind = POINT;
        tvkVector centre;         // position, or the centre of the emitters' bounds
        double radius = 0.0;      // half diagonal of the emitters' bounds
        double power = 0.0;       // flux; for the environment its mean radiance
        int first = 0, count = 0; // emitters: range of emitter indices; point: the light's index
    };

    // scene_radius: radius of the scene's bounds (the environment's flux for the choice by power).
    // environment: the ENVIRONMENT light's picture, when there is one: a surface's importance
    // for it is the irradiance it receives from the side it faces.
    void build(std::vector<Light> lights, double scene_radius,
               std::shared_ptr<const tvkEnvironment_map> environment = nullptr);
    int count() const { return int(lights_.size()); }
    const Light& light(int index) const { return lights_[size_t(index)]; }
    bool local() const { return local_; }

    // Picks a light for point p; normal (may be null): the side of an opaque surface light can
    // reach. u is consumed and handed back rescaled to [0, 1) for the next choice. pdf: the
    // probability of the choice. -1 when there is nothing to pick.
    // lobe: how the surface at p weighs the lights (see tvkLight_lobe).
    // Inline: one light (an environment alone) is the common case and needs no choice.
    int pick(const tvkVector& p, const tvkVector* normal, float& u, float& pdf,
             const tvkLight_lobe& lobe = {}) const
    {
        if (lights_.size() == 1) { // u left for the point on it
            pdf = 1.f;
            return 0;
        }
        if (lights_.size() == 2 && lobe.first_chance >= 0.f) { // settled at this point
            // The first light below its chance, the second above it.
            const float chance = lobe.first_chance;
            const bool first = u < chance;
            const double rescaled =
                first ? double(u) / double(chance) : (double(u) - chance) / (1.0 - chance);
            u = float(rescaled < 0.0 ? 0.0 : rescaled < kBelowOne ? rescaled : kBelowOne);
            pdf = first ? chance : 1.f - chance;
            return first ? 0 : 1;
        }
        return pick_among(p, normal, u, pdf, lobe);
    }
    // Probability that pick chose `light` at p.
    float probability(const tvkVector& p, const tvkVector* normal, int light,
                      const tvkLight_lobe& lobe = {}) const
    {
        if (lights_.size() == 1)
            return light == 0 ? 1.f : 0.f;
        if (lights_.size() == 2 && lobe.first_chance >= 0.f && (light == 0 || light == 1))
            return light == 0 ? lobe.first_chance : 1.f - lobe.first_chance;
        return probability_among(p, normal, light, lobe);
    }
    // Works out lobe.first_chance for point p (what pick and probability then read) when the
    // scene has two lights; leaves it alone otherwise.
    void settle(const tvkVector& p, const tvkVector* normal, tvkLight_lobe& lobe) const;
    // How much more than a diffuse surface a glossy lobe of GGX alpha receives from a direction
    // whose cosine to the lobe's axis is c (a reflected GGX lobe at normal incidence, pi times
    // its solid-angle density: 1/(4 alpha^2) on the axis, alpha^2/4 opposite it).
    static double lobe_gain(double alpha, double c);

  private:
    static constexpr double kBelowOne = 0x1.fffffep-1; // the largest float below 1
    int pick_among(const tvkVector& p, const tvkVector* normal, float& u, float& pdf,
                   const tvkLight_lobe& lobe) const;
    float probability_among(const tvkVector& p, const tvkVector* normal, int light,
                            const tvkLight_lobe& lobe) const;
    float importance(const Light& light, const tvkVector& p, const tvkVector* normal) const;
    // Fills weights (count entries) and returns their sum.
    double weigh(const tvkVector& p, const tvkVector* normal, const tvkLight_lobe& lobe,
                 float* weights) const;
    // The factor a glossy lobe puts on a light's importance.
    double lobe_factor(const Light& light, const tvkVector& p, const tvkLight_lobe& lobe) const;
    // The weights at p, kept per thread: a path asks again at the same point for the pdf of
    // its next bounce, so the second call costs nothing.
    const float* weights_at(const tvkVector& p, const tvkVector* normal, const tvkLight_lobe& lobe,
                            double& sum) const;

    std::vector<Light> lights_;
    std::shared_ptr<const tvkEnvironment_map> environment_;
    bool local_ = true;
    tvkDistribution1D global_;
    uint64_t generation_ = 0; // new for every build: weights kept for older lights never match
};
