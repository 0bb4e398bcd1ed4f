// Hemisphere samplers of the final render's ambient cache: each estimates the indirect diffuse
// light arriving at one hit by cosine-distributed secondary rays in a grid of strata, fills
// the per-stratum samples and the irradiance part of one ambient record. One sampler object
// serves every render thread; all per-call state is local.
#pragma once
#include <cstdint>

class tvkRay;
struct tvkAmbient_record;
struct tvkGI_parm;

struct tvkHemisphere_sample {
    float rgb[3];           // mean radiance of the stratum's samples
    float inverse_distance; // mean inverse secondary distance
};

class tvkAmbient_sampler
{
  public:
    explicit tvkAmbient_sampler(const tvkGI_parm& parm);
    virtual ~tvkAmbient_sampler() = default;

    // ntheta >= 4 and nphi >= 8, both even; samples has ntheta * nphi entries, row-major by
    // theta row. Writes the record's irradiance (mean radiance), its harmonic mean distance
    // (into scaled_radius, which the record computation then replaces) and, per strategy,
    // directions, backside radiance and origin mark.
    virtual void sample(tvkRay* hit, int ntheta, int nphi, tvkHemisphere_sample* samples,
                        tvkAmbient_record& record) const = 0;

    // "adaptive" (also for unknown names, and for "importance" without photon mapping),
    // "adaptive1", "approximate", "regular", "regular2", "importance".
    static tvkAmbient_sampler* create(const char* name, const tvkGI_parm& parm, bool photon_mapping);

    uint32_t budget = 0;
    uint32_t extra_budget = 0;

  protected:
    float accuracy_threshold = 0.f; // t of the refinement threshold
    float pixel_spread = 0.f;       // tangent of one pixel's angle
    float camera_position[3] = {0.f, 0.f, 0.f};
};
