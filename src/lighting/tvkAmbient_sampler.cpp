/*
 * Estimates the indirect light at a hit by sending cosine-distributed rays through an nt by np
 * grid of hemisphere strata. The result is a mean colour, a harmonic mean distance and dominant
 * directions in the ambient record, plus one averaged sample per stratum for the caller. The
 * regular samplers spend a fixed number of rays on each stratum. The adaptive family makes a first
 * pass, estimates a variance per stratum, gives further rays to the noisiest strata and then
 * assembles the record. The rays of one call share a single child ray, which is set up again
 * before each use.
 */
#include "lighting/tvkAmbient_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lighting/tvkAmbient_record.h"
#include "lighting/tvkGI_parm.h"
#include "lighting/tvkPhoton.h"
#include "lighting/tvkPhoton_map.h"
#include "lighting/tvkPhoton_maps.h"
#include "lighting/tvkHemisphere_points.h"
#include "base/tvk_ray.h"
#include "render/tvk_thread_state.h"
#include "scene/tvk_material.h"
#include "shading/tvk_info_shader.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;
// Grids up to this many strata use an array on the stack; larger ones go to a vector.
constexpr int kStackStrata = 1000;

// approximate follows the same path as adaptive1 and differs only in how a sample gets its colour
// and distances.
enum class Strategy { adaptive, adaptive1, approximate, importance };

// x' = (12345 - 1043968403 x) mod 2^31 in 32-bit arithmetic, as a number in [0, 1).
class Lcg
{
  public:
    explicit Lcg(uint32_t seed) : x(seed) {}
    float next()
    {
        // Unsigned overflow wraps modulo 2^32, and the mask then leaves the correct remainder
        // modulo 2^31. Seed 0 steps to 12345, which comes out as about 0.00000575.
        x = (12345u - 1043968403u * x) & 0x7fffffffu;
        return float(double(x) * (1.0 / 2147483648.0));
    }

  private:
    uint32_t x;
};

// Prefers the generator of the thread's primary ray, so draws made at different hits below it
// advance one sequence; without a thread or primary the ray's own generator serves.
float thread_random(tvkRay* ray)
{
    tvkThread_state* thread = ray->thread;
    return thread && thread->primary ? thread->primary->next_uniform() : ray->random.next_uniform();
}

// v is the squared sine of the angle to N and u the fraction of a turn from T1 towards T2. Equal
// steps in v cover equal projected area, so a plain mean of samples is already cosine-weighted.
// For v = 0.25 the tangent part is 0.5 and the N part 0.866, which is 30 degrees off the normal.
// The clamps keep both roots real.
tvkVector cosine_direction(const tvkRay& hit, double u, double v)
{
    const double r = std::sqrt(std::max(v, 0.0));
    const double phi = 2.0 * kPi * u;
    return hit.T1 * (r * std::cos(phi)) + hit.T2 * (r * std::sin(phi)) +
           hit.N * std::sqrt(1.0 - std::min(v, 1.0));
}

// The weights add up to 1 and the function is linear, so callers may apply it to a sum of samples
// and divide by the count afterwards.
float luminance(const float rgb[3])
{
    return 0.3f * rgb[0] + 0.5f * rgb[1] + 0.2f * rgb[2];
}

// Gives the fields that a strategy may leave alone a defined value. The directions start as Ng,
// which stays in place for a channel that assemble skips and for strategies that compute no
// direction.
void fill_fixed_fields(tvkAmbient_record& record, const tvkRay& hit)
{
    const float ng[3] = {float(hit.Ng.x), float(hit.Ng.y), float(hit.Ng.z)};
    for (auto& d : record.direction)
        std::memcpy(d, ng, sizeof ng);
    std::memset(record.backside, 0, sizeof record.backside);
    record.origin_mark = 0.f;
}

// The child ray shared by every sample of one call, with the hit's child importance halved
// for the duration.
class Child_ray
{
  public:
    Child_ray(tvkRay* hit, bool adaptive_family, const tvkVector& origin) : hit(hit)
    {
        // Saved here because the hit belongs to the caller, who must find it unchanged once the
        // destructor has run.
        saved_child_importance = hit->child_importance;
        hit->child_importance = 0.5f * hit->importance;
        ray = hit->new_ray(tvkRAY_DIFFUSE);
        ray->origin = origin;
        ray->diffuse_depth = hit->diffuse_depth + 1;
        if (adaptive_family) {
            ray->importance = hit->child_importance;
            // At low importance the depth counts on from the hit's total depth, otherwise from its
            // diffuse depth. With depth 5 and diffuse depth 1, importance 0.05 gives 6 and
            // importance 0.5 gives 2.
            ray->depth = hit->importance <= 0.1f ? hit->depth + 1 : hit->diffuse_depth + 1;
        }
    }
    ~Child_ray()
    {
        hit->delete_ray(ray);
        hit->child_importance = saved_child_importance;
    }
    // Traces along direction: false on a miss. rgb, the hit length and the secondary distance
    // come back; flagged is set when the sample must not contribute.
    bool trace(const tvkVector& direction, float rgb[3], double& length, double& secondary, bool& flagged)
    {
        ray->direction = direction;
        // The ray is reused, so a flag or a shortened length left by the previous sample would
        // otherwise carry over into this one.
        ray->result_flags = 0;
        ray->max_length = 1e20;
        rgb[0] = rgb[1] = rgb[2] = 0.f;
        const bool found = ray->trace_diffuse(rgb);
        length = ray->d;
        // The thread's secondary distance is read right after the trace, before another sample can
        // replace it; without a thread the hit distance takes its place.
        secondary = ray->thread ? ray->thread->secondary_distance : ray->d;
        flagged = (ray->result_flags & 0x1) != 0;
        return found;
    }
    // "approximate": the nearest hit's diffuse colour over pi instead of a traced radiance.
    bool approximate(const tvkVector& direction, float rgb[3], double& length, double& secondary,
                     bool& flagged)
    {
        ray->direction = direction;
        ray->result_flags = 0;
        ray->max_length = 1e20;
        rgb[0] = rgb[1] = rgb[2] = 0.f;
        flagged = false;
        // On a miss the distances are left as the caller set them, so the return value must be
        // tested before they are used.
        if (!ray->intersect())
            return false;
        length = secondary = ray->d;
        float colour[3] = {0.f, 0.f, 0.f};
        tvkShader* shader = ray->hit_material ? ray->hit_material->shader() : nullptr;
        // A hit without a material or shader, or whose info call fails, stays black but still
        // returns true, so its distance counts.
        if (shader && tvk_call_info_shader(ray, shader, 0, colour))
            for (int c = 0; c < 3; ++c)
                rgb[c] = float(colour[c] / kPi);
        return true;
    }

    tvkRay* ray = nullptr;

  private:
    tvkRay* hit;
    float saved_child_importance = 0.f;
};

// ---------------------------------------------------------------- "regular", "regular2"

class Regular_sampler : public tvkAmbient_sampler
{
  public:
    Regular_sampler(const tvkGI_parm& parm, bool antithetic)
        : tvkAmbient_sampler(parm), antithetic(antithetic)
    {
    }

    // Sends one ray through the middle part of each stratum, or two mirrored rays with antithetic
    // set. samples must have room for nt * np entries, stored row by row, with i stepping away
    // from the normal and j around it.
    void sample(tvkRay* hit, int nt, int np, tvkHemisphere_sample* samples,
                tvkAmbient_record& record) const override
    {
        fill_fixed_fields(record, *hit);
        Child_ray child(hit, false, hit->P);
        double sum[3] = {0, 0, 0}, distance_sum = 0.0;
        int hits = 0;
        for (int i = 0; i < nt; ++i)
            for (int j = 0; j < np; ++j) {
                tvkHemisphere_sample& entry = samples[i * np + j];
                // Cleared because the caller's array may hold old values and the loop below adds
                // to the entry.
                entry = {};
                // Drawn once per stratum and shared by both rays of an antithetic pair, which is
                // what makes them mirror images.
                const float r1 = thread_random(hit), r2 = thread_random(hit);
                const int count = antithetic ? 2 : 1;
                int stratum_hits = 0;
                for (int k = 0; k < count; ++k) {
                    double u, v;
                    if (!antithetic) {
                        // Keeps the sample in the middle half of the stratum. With np = 4 and j =
                        // 1, u lies between 0.3125 and 0.4375 of the full range 0.25 to 0.5.
                        u = (j + 0.25 + 0.5 * r2) / np;
                        v = (i + 0.25 + 0.5 * r1) / nt;
                    } else if (k == 0) {
                        u = (j + r2) / np;
                        v = (i + r1) / nt;
                    } else {
                        // The mirror of the first ray about the stratum's centre: r2 = 0.2 puts
                        // the pair at 0.2 and 0.8 of the cell.
                        u = (j + 1.0 - r2) / np;
                        v = (i + 1.0 - r1) / nt;
                    }
                    float rgb[3];
                    double d = 0, s = 0;
                    bool flagged = false;
                    if (!child.trace(cosine_direction(*hit, u, v), rgb, d, s, flagged))
                        continue;
                    // A flagged sample adds no light but still counts as a hit, and its distances
                    // enter the sums below.
                    if (flagged)
                        rgb[0] = rgb[1] = rgb[2] = 0.f;
                    ++stratum_hits;
                    ++hits;
                    for (int c = 0; c < 3; ++c) {
                        entry.rgb[c] += rgb[c];
                        sum[c] += rgb[c];
                    }
                    // Distances up to 0.001 count as 1000, which avoids a division by zero. The
                    // entry is built from the secondary distance, while the record's radius uses
                    // the hit distance d.
                    entry.inverse_distance += s <= 0.001 ? 1000.f : float(1.0 / s);
                    distance_sum += d <= 0.001 ? 1000.0 : 1.0 / d;
                }
                // A single hit is its own mean, and a stratum without hits stays zero.
                if (stratum_hits > 1)
                    for (float* v : {&entry.rgb[0], &entry.rgb[1], &entry.rgb[2], &entry.inverse_distance})
                        *v /= float(stratum_hits);
            }
        // Plain sampling divides by the number of strata, so misses count as black; antithetic
        // sampling averages over the hits alone.
        const double divisor = antithetic ? double(hits) : double(nt) * np;
        for (int c = 0; c < 3; ++c)
            record.irradiance[c] = divisor > 0 ? float(sum[c] / divisor) : 0.f;
        // The harmonic mean of the hit distances: two hits at 1 and 3 give 2 / (1 + 1/3) = 1.5.
        // Near surfaces therefore dominate, and no hits give 0.
        const double count = antithetic ? double(hits) : double(nt) * np;
        record.scaled_radius = distance_sum > 0.0 ? float(count / distance_sum) : 0.f;
    }

  private:
    bool antithetic;
};

// ---------------------------------------------------------------- the adaptive family

struct Stratum {
    float sum[3] = {0, 0, 0};
    // Estimated squared error of the stratum's mean luminance; refine uses it to choose where the
    // next ray goes.
    float variance = 0.f;
    float inverse_hit = 0.f;       // sum of 1/(d + 0.001)
    float inverse_secondary = 0.f; // sum of 1/(s + 0.001)
    // Samples tried, including misses and flagged ones. These add nothing to the sums, so dividing
    // by count treats them as black.
    int count = 0;
    int row = 0, column = 0;
    float v0 = 0.5f, u0 = 0.5f; // in-stratum position of the first sample
};

class Adaptive_sampler : public tvkAmbient_sampler
{
  public:
    Adaptive_sampler(const tvkGI_parm& parm, Strategy strategy) : tvkAmbient_sampler(parm), strategy(strategy)
    {
    }

    void sample(tvkRay* hit, int nt, int np, tvkHemisphere_sample* samples,
                tvkAmbient_record& record) const override;

  private:
    // The working state of one sample call. It is handed from pass to pass so that the const
    // sampler object holds nothing that belongs to a particular hit.
    struct Call {
        tvkRay* hit;
        Child_ray* child;
        // first supplies the positions in v and second those in u, so the two coordinates come
        // from separate sequences.
        Lcg first, second;
        // Points at storage owned by sample, either its stack array or its vector.
        Stratum* strata;
        int nt, np;
    };
    bool take_sample(Call& call, Stratum& s, double u, double v, float& sample_luminance) const;
    void first_pass(Call& call) const;
    void importance_pass(Call& call) const;
    void initial_variance(Call& call, float& mean_luminance) const;
    void refine(Call& call, float mean_luminance) const;
    void assemble(Call& call, tvkHemisphere_sample* samples, tvkAmbient_record& record) const;

    Strategy strategy;
};

// Derives the seed from pixel and depth, so hits that agree in both start with the same sequence.
// The arithmetic is unsigned and may wrap. For x = 1, y = 0 and depth 0 the default formula gives
// 17 + 1023 = 1040.
uint32_t seed_of(Strategy strategy, const tvkRay& hit)
{
    const uint32_t x = uint32_t(hit.thread ? hit.thread->x : 0), y = uint32_t(hit.thread ? hit.thread->y : 0);
    const uint32_t k = uint32_t(hit.depth);
    switch (strategy) {
    case Strategy::adaptive:
        return (1023u * x + y * (17u * x + 61u * y + 239177u) + 137u * k) & 0x7fffffffu;
    case Strategy::importance:
        return 9173u * y + 19793u * x + 137u * k;
    default:
        return 17u * x * x + 1023u * x + 61u * y * y + 239177u * y + 137u * k;
    }
}

// Takes one sample at hemisphere position (u, v) and adds it to the stratum's sums. Returns false
// with zero luminance when nothing was added. Neither count nor variance is touched here; each
// caller updates them, on failure as well.
bool Adaptive_sampler::take_sample(Call& call, Stratum& s, double u, double v, float& sample_luminance) const
{
    const tvkVector direction = cosine_direction(*call.hit, u, v);
    float rgb[3];
    double d = 0, sec = 0;
    bool flagged = false;
    const bool found = strategy == Strategy::approximate
                           ? call.child->approximate(direction, rgb, d, sec, flagged)
                           : call.child->trace(direction, rgb, d, sec, flagged);
    sample_luminance = 0.f;
    if (!found || flagged)
        return false;
    for (int c = 0; c < 3; ++c)
        s.sum[c] += rgb[c];
    // The default strategy counts distances only in front of the surface.
    if (strategy != Strategy::adaptive || dot(direction, call.hit->Ng) > 0.0) {
        // The added 0.001 keeps the inverse finite, at most 1000 for a distance of 0.
        s.inverse_hit += float(1.0 / (d + 0.001));
        s.inverse_secondary += float(1.0 / (sec + 0.001));
    }
    sample_luminance = luminance(rgb);
    return true;
}

// Gives each stratum exactly one sample and records its grid position and in-cell offset, which
// refine needs later. count becomes 1 even when the ray misses.
void Adaptive_sampler::first_pass(Call& call) const
{
    const float rho = call.second.next();
    float ignored = 0.f;
    for (int i = 0; i < call.nt; ++i)
        for (int j = 0; j < call.np; ++j) {
            Stratum& s = call.strata[i * call.np + j];
            s.row = i;
            s.column = j;
            s.count = 1;
            if (strategy == Strategy::adaptive) {
                // One shared offset places the samples of a row at the same spot in their cells,
                // and neighbouring rows lie half a cell apart. With rho = 0.6, even rows get 1.35,
                // wrapped to 0.35, and odd rows 0.85.
                float offset = rho + ((i & 1) ? 0.25f : 0.75f);
                if (offset > 1.f)
                    offset -= 1.f;
                s.u0 = offset;
                s.v0 = 0.25f + 0.5f * call.first.next();
            } else {
                s.u0 = call.second.next();
                s.v0 = call.first.next();
            }
            take_sample(call, s, (j + s.u0) / call.np, (i + s.v0) / call.nt, ignored);
        }
}

// "importance": strata get samples in proportion to the photon power arriving from their
// part of the hemisphere (24 bins: 3 bands by height, 8 sectors around the normal).
void Adaptive_sampler::importance_pass(Call& call) const
{
    tvkRay& hit = *call.hit;
    double bins[24] = {};
    double total = 0.0;
    const auto* maps = hit.thread ? static_cast<const tvkPhoton_maps*>(hit.thread->photon_maps) : nullptr;
    if (maps && maps->global && maps->global->is_built()) {
        constexpr int kMost = 500;
        // The search uses slots from 1 upwards; slot 0 of distances carries the squared search
        // radius in, hence the extra element.
        std::vector<float> distances(kMost + 1);
        std::vector<const tvkPhoton*> found(kMost + 1);
        distances[0] = maps->global->max_search_radius2();
        const float at[3] = {float(hit.P.x), float(hit.P.y), float(hit.P.z)};
        const int n = maps->global->locate(kMost, at, distances.data(), found.data());
        for (int k = 1; k <= n; ++k) {
            const tvkPhoton& p = *found[k];
            // Negated to point back to where the photon came from, and divided by 127 to bring the
            // stored components to about unit length.
            const tvkVector w = tvkVector(-p.direction[0], -p.direction[1], -p.direction[2]) * (1.0 / 127.0);
            const double wn = dot(w, hit.N);
            // 1 - wn * wn is the squared sine, the same measure as v in cosine_direction, so the
            // bands line up with the rows of strata. wn = 0.9 gives 0.57, band 0; wn = 0.5 gives
            // 2.25, band 2. A direction exactly in the surface plane gives 3 and is skipped.
            const int band = int(std::floor(3.0 * (1.0 - wn * wn)));
            if (band >= 3 || band < 0)
                continue;
            // In units of pi the angle runs from -1 to 1, and adding 2 to negative values makes it
            // 0 to 2, or eight sectors of a quarter each. A photon from -T2 gives -0.5, then 1.5,
            // which is sector 6.
            double phi = std::atan2(dot(w, hit.T2), dot(w, hit.T1)) / kPi;
            if (phi < 0.0)
                phi += 2.0;
            const int sector = std::clamp(int(std::floor(4.0 * phi)), 0, 7);
            const double power = double(p.power[0]) + p.power[1] + p.power[2];
            bins[band + 3 * sector] += power;
            total += power;
        }
    }
    // No photon above the surface: every stratum takes one sample, as "adaptive1".
    const double scale = total > 0.0 ? double(call.nt) * call.np / total : 0.0;
    for (int i = 0; i < call.nt; ++i)
        for (int j = 0; j < call.np; ++j) {
            Stratum& s = call.strata[i * call.np + j];
            s.row = i;
            s.column = j;
            // Integer division maps the stratum to its bin, in the same layout as above. With nt =
            // 6 and np = 16, row 4 and column 9 give band 2 and sector 4, so bin 14.
            const int bin = (3 * i / call.nt) + 3 * (8 * j / call.np);
            // The added 1 keeps a bin without photons sampled. With 96 strata and power spread
            // evenly over the 24 bins, each stratum takes 4 + 1 = 5 samples.
            const int samples = int(std::floor(bins[bin] * scale)) + 1;
            for (int k = 0; k < samples; ++k) {
                const float u = call.second.next(), v = call.first.next();
                const int before = s.count;
                const float mean_before = before > 0 ? luminance(s.sum) / float(before) : 0.f;
                float l = 0.f;
                const bool found = take_sample(call, s, (j + u) / call.np, (i + v) / call.nt, l);
                if (before > 0) {
                    const double c = before, next = c + 1.0, delta = found ? double(l) - mean_before : 0.0;
                    // Updates the running error from the old mean, which is why mean_before is
                    // taken before the sample. An old mean of 2 from one sample and a new
                    // luminance of 4 give (0 + 4) / 4 = 1. The first sample has no mean to compare
                    // with and leaves the variance at 0.
                    s.variance = float((c * c * s.variance + (found ? delta * delta : 0.0)) / (next * next));
                }
                s.count = before + 1;
            }
        }
}

// One sample per stratum has no spread of its own, so the squared differences to neighbouring
// strata stand in for it. This relies on count being 1, since the sums are read as means.
void Adaptive_sampler::initial_variance(Call& call, float& mean_luminance) const
{
    const int nt = call.nt, np = call.np;
    // Columns go around the normal and wrap, so column -1 is the last one; rows do not wrap, hence
    // the tests on i below.
    auto lum = [&](int i, int j) { return luminance(call.strata[i * np + ((j + np) % np)].sum); };
    double mean = 0.0;
    for (int i = 0; i < nt; ++i)
        for (int j = 0; j < np; ++j) {
            const float here = lum(i, j);
            mean += here;
            float sum = 0.f;
            if (i > 0)
                sum += (here - lum(i - 1, j)) * (here - lum(i - 1, j));
            if (i + 1 < nt)
                sum += (here - lum(i + 1, j)) * (here - lum(i + 1, j));
            sum += (here - lum(i, j - 1)) * (here - lum(i, j - 1));
            sum += (here - lum(i, j + 1)) * (here - lum(i, j + 1));
            const bool edge_row = i == 0 || i == nt - 1;
            call.strata[i * np + j].variance = sum * (edge_row ? 0.25f : 1.f / 3.f);
        }
    mean_luminance = float(mean / (double(nt) * np));
}

// Spends the extra rays one at a time on whichever stratum has the largest variance. The variances
// must be set beforehand, by initial_variance or by importance_pass.
void Adaptive_sampler::refine(Call& call, float mean_luminance) const
{
    tvkRay& hit = *call.hit;
    if (extra_budget < budget)
        return;
    const int depth = std::clamp(hit.diffuse_depth, 0, 31);
    // The extra rays halve with each diffuse bounce and shrink with importance: a surplus of 200
    // at depth 1 and importance 0.5 leaves 50. The clamp above keeps the shift between 0 and 31.
    int n = int(std::floor(double((extra_budget - budget) >> depth) * hit.importance));
    if (n < 2)
        return;
    const int total = call.nt * call.np;
    // The heap orders pointers, so the strata themselves stay in grid order for assemble.
    std::vector<Stratum*> heap(static_cast<size_t>(total), nullptr);
    for (int k = 0; k < total; ++k)
        heap[size_t(k)] = &call.strata[k];
    auto less = [](const Stratum* a, const Stratum* b) { return a->variance < b->variance; };
    std::make_heap(heap.begin(), heap.end(), less);
    const float t = accuracy_threshold;
    // The tolerated variance is the squared mean times f. With t = 0.1, importance 1 and a mean of
    // 2 it is 0.04; lower importance tolerates more.
    const float f = t > 0.f ? t * t / std::max(hit.importance, 1e-6f) : 1e20f;
    // Bounds the rays taken beyond n while the noise stays too high. With n = 50 and the limit
    // exceeded from the start, the loop ends after 101 samples.
    int allowance = 2 * n;
    bool go_on = false;
    const bool table = strategy == Strategy::adaptive;
    while (n > 0 || go_on) {
        // Moves the noisiest stratum to the back, outside the heap order, so its variance can
        // change there before push_heap puts it back in place.
        std::pop_heap(heap.begin(), heap.end(), less);
        Stratum& s = *heap.back();
        const int c = s.count;
        double a, b;
        if (table) {
            // count is at least 1 after first_pass, so table entry 0 is not used; past the table's
            // end random positions take over.
            if (c < tvkHemisphere_points::kCount) {
                a = tvkHemisphere_points::point(c)[0];
                b = tvkHemisphere_points::point(c)[1];
            } else {
                a = thread_random(&hit);
                b = thread_random(&hit);
            }
            // Shifts the table point by the first sample's offset from the cell centre, then wraps
            // it back into the cell: a = 0.9 with v0 = 0.7 gives 1.1, then 0.1.
            a += s.v0 - 0.5;
            b += s.u0 - 0.5;
            a = a < 0.0 ? a + 1.0 : a > 1.0 ? a - 1.0 : a;
            b = b < 0.0 ? b + 1.0 : b > 1.0 ? b - 1.0 : b;
        } else {
            b = call.second.next();
            a = call.first.next();
        }
        const float before = luminance(s.sum) / float(std::max(c, 1));
        float l = 0.f;
        const double cc = double(c), next = cc + 1.0;
        if (take_sample(call, s, (s.column + b) / call.np, (s.row + a) / call.nt, l)) {
            const double delta = double(l) - before;
            s.variance = float((cc * cc * s.variance + delta * delta) / (next * next));
        } else {
            // A failed sample brings no difference, so the variance just shrinks, to a quarter
            // when c is 1.
            s.variance = float(cc * cc * s.variance / (next * next));
        }
        s.count = c + 1;
        if (table && s.count > 16)
            s.variance = 0.f; // enough samples: this stratum no longer attracts any
        std::push_heap(heap.begin(), heap.end(), less);
        --n;
        if (mean_luminance * mean_luminance * f < heap.front()->variance) {
            go_on = allowance >= 1;
            --allowance;
        } else {
            go_on = false;
        }
    }
}

// Turns the strata's sums into per-stratum means, then into the record's irradiance, radius and
// directions. Strata weigh equally, however many samples each one took.
void Adaptive_sampler::assemble(Call& call, tvkHemisphere_sample* samples, tvkAmbient_record& record) const
{
    const tvkRay& hit = *call.hit;
    const int total = call.nt * call.np;
    double irradiance[3] = {0, 0, 0}, inverse_sum = 0.0;
    tvkVector flux[3];
    for (int k = 0; k < total; ++k) {
        const Stratum& s = call.strata[k];
        const float c = float(std::max(s.count, 1));
        tvkHemisphere_sample& entry = samples[k];
        for (int ch = 0; ch < 3; ++ch) {
            entry.rgb[ch] = s.sum[ch] / c;
            irradiance[ch] += entry.rgb[ch];
        }
        const bool importance = strategy == Strategy::importance;
        entry.inverse_distance = (importance ? s.inverse_hit : s.inverse_secondary) / c;
        inverse_sum += s.inverse_hit / c;
        const double v = (s.row + 0.5) / call.nt;
        // The tangent of the stratum centre's angle to N, so strata near the horizon pull the
        // direction harder. With nt = 2 the outer row has v = 0.75 and weight 1.73. v stays below
        // 1, so the division is defined.
        const double tan_theta = std::sqrt(v / (1.0 - v));
        const tvkVector centre = cosine_direction(hit, (s.column + 0.5) / call.np, v);
        for (int ch = 0; ch < 3; ++ch)
            flux[ch] += centre * (entry.rgb[ch] * tan_theta);
    }
    for (int ch = 0; ch < 3; ++ch)
        record.irradiance[ch] = float(irradiance[ch] / total);
    record.scaled_radius = inverse_sum > 0.0 ? float(total / inverse_sum) : 0.f;
    record.origin_mark = 0.f;
    if (strategy == Strategy::importance)
        return; // directions stay the normal's
    for (int ch = 0; ch < 3; ++ch) {
        const tvkVector& f = flux[ch];
        // A black channel has zero flux, which cannot be normalised; it keeps the Ng set by
        // fill_fixed_fields.
        if (f.x == 0.0 || f.y == 0.0 || f.z == 0.0)
            continue;
        const tvkVector d = f * (1.0 / std::sqrt(dot(f, f)));
        // Stretches the vector so that its dot product with N is close to 1 in size. The 0.001
        // limits the length to 1000 when d is at right angles to N.
        const double scale = 1.0 / (std::fabs(dot(hit.N, d)) + 0.001);
        record.direction[ch][0] = float(d.x * scale);
        record.direction[ch][1] = float(d.y * scale);
        record.direction[ch][2] = float(d.z * scale);
    }
}

void Adaptive_sampler::sample(tvkRay* hit, int nt, int np, tvkHemisphere_sample* samples,
                              tvkAmbient_record& record) const
{
    fill_fixed_fields(record, *hit);
    // Off the surface by a hundredth of the pixel footprint at the hit's distance.
    const tvkVector camera(camera_position[0], camera_position[1], camera_position[2]);
    const tvkVector to_camera = hit->P - camera;
    // At a distance of 100 with a spread of 0.001 the offset is 0.001; the lower bound keeps it
    // from vanishing close to the camera.
    const double offset = std::max(0.01 * std::sqrt(dot(to_camera, to_camera)) * pixel_spread, 0.00002);
    Child_ray child(hit, true, hit->P + hit->Ng * offset);
    const uint32_t seed = seed_of(strategy, *hit);
    Call call{hit, &child, Lcg(seed), Lcg(seed + 10210212u), nullptr, nt, np};
    std::vector<Stratum> heap_strata;
    Stratum stack_strata[kStackStrata];
    call.strata = stack_strata;
    // The vector is resized before its address is taken and is not resized again, so the pointer
    // stays valid for the whole call.
    if (nt * np > kStackStrata) {
        heap_strata.resize(size_t(nt) * np);
        call.strata = heap_strata.data();
    }

    if (strategy == Strategy::adaptive) {
        float rgb[3];
        double d = 0, s = 0;
        bool flagged = false;
        // On a miss or a flagged sample the backside stays at the zeros written by
        // fill_fixed_fields.
        if (child.trace(-hit->Ng, rgb, d, s, flagged) && !flagged)
            std::memcpy(record.backside, rgb, sizeof rgb);
    }
    record.importance = hit->importance;

    float mean = 0.f;
    // importance_pass has already built the variances from several samples per stratum. Running
    // initial_variance after it would overwrite them and misread the sums as single samples, so
    // just the mean is computed here.
    if (strategy == Strategy::importance) {
        importance_pass(call);
        mean = 0.f;
        for (int k = 0; k < nt * np; ++k)
            mean += luminance(call.strata[k].sum) / float(std::max(call.strata[k].count, 1));
        mean /= float(nt * np);
    } else {
        first_pass(call);
        initial_variance(call, mean);
    }
    refine(call, mean);
    assemble(call, samples, record);
}

} // namespace

tvkAmbient_sampler::tvkAmbient_sampler(const tvkGI_parm& parm)
    : budget(parm.ray_budget), extra_budget(parm.extra_budget), accuracy_threshold(parm.accuracy_threshold),
      pixel_spread(parm.pixel_tangent)
{
    std::memcpy(camera_position, parm.camera_position, sizeof camera_position);
}

// The caller owns the returned sampler. A null or unknown name selects adaptive, and so does
// importance when photon mapping is off, as that strategy draws its sample counts from the photon
// map.
tvkAmbient_sampler* tvkAmbient_sampler::create(const char* name, const tvkGI_parm& parm, bool photon_mapping)
{
    const std::string n = name ? name : "";
    if (n == "regular")
        return new Regular_sampler(parm, false);
    if (n == "regular2")
        return new Regular_sampler(parm, true);
    if (n == "adaptive1")
        return new Adaptive_sampler(parm, Strategy::adaptive1);
    if (n == "approximate")
        return new Adaptive_sampler(parm, Strategy::approximate);
    if (n == "importance" && photon_mapping)
        return new Adaptive_sampler(parm, Strategy::importance);
    return new Adaptive_sampler(parm, Strategy::adaptive);
}
