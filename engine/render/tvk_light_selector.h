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
    // found_share (0 to 1]: how much the surface's light samples should go to lights its
    // scattering samples can also find (emitters, the environment) against point lights,
    // which only light samples find: 1 for diffuse surfaces; near-mirror surfaces, whose
    // scattering finds the former far better, pass less.
    int pick(const tvkVector& p, const tvkVector* normal, float& u, float& pdf,
             float found_share = 1.f) const;
    // Probability that pick chose `light` at p.
    float probability(const tvkVector& p, const tvkVector* normal, int light, float found_share = 1.f) const;

  private:
    float importance(const Light& light, const tvkVector& p, const tvkVector* normal) const;
    // Fills weights (count entries) and returns their sum.
    double weigh(const tvkVector& p, const tvkVector* normal, float found_share, float* weights) const;
    // The weights at p, kept per thread: a path asks again at the same point for the pdf of
    // its next bounce, so the second call costs nothing.
    const float* weights_at(const tvkVector& p, const tvkVector* normal, float found_share,
                            double& sum) const;

    std::vector<Light> lights_;
    std::shared_ptr<const tvkEnvironment_map> environment_;
    bool local_ = true;
    tvkDistribution1D global_;
    uint64_t generation_ = 0; // new for every build: weights kept for older lights never match
};
