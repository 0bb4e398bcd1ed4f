/*
 * Shoots one child ray from a hit, in a direction made by lifting a disc point onto the hemisphere
 * around the normal. The disc point comes from the first source that applies: the probe's numbers,
 * the fixed pattern for the thread's pixel and sample index, or rejection from a random source.
 * The child's colour is scaled by π, or replaced with black when the trace fails or its result
 * flag 1 is set.
 */
#include "lighting/tvkRT_diffuse_estimate.h"

#include <array>
#include <cmath>

#include "base/tvk_ray.h"
#include "math/tvk_fast_math.h"
#include "render/tvk_thread_state.h"
#include "shading/tvk_tracer_calls.h"

namespace
{

constexpr int kDiscPoints = 256;
constexpr int kRotations = 100;

struct Disc_tables {
    std::array<float, kDiscPoints * 2> points;     // a golden-angle spiral; point 0 is the centre
    std::array<float, (kRotations + 1) * 2> turns; // cos, sin of 2πk/100

    Disc_tables()
    {
        const double golden = M_PI * (3.0 - std::sqrt(5.0));
        for (int i = 0; i < kDiscPoints; ++i) {
            // The square root gives equal areas equal numbers of points: point 64 of 256 lies at
            // radius 0.5.
            const double r = std::sqrt((i + 0.0) / kDiscPoints);
            points[size_t(2 * i)] = float(r * std::cos(i * golden));
            points[size_t(2 * i + 1)] = float(r * std::sin(i * golden));
        }
        for (int k = 0; k <= kRotations; ++k) {
            turns[size_t(2 * k)] = float(std::cos(2 * M_PI * k / kRotations));
            turns[size_t(2 * k + 1)] = float(std::sin(2 * M_PI * k / kRotations));
        }
    }
};

const Disc_tables& tables()
{
    static const Disc_tables t;
    return t;
}

float next_uniform(tvkRay* ray)
{
    return ray->thread && ray->thread->primary ? ray->thread->primary->next_uniform()
                                               : ray->random.next_uniform();
}

void random_disc_point(tvkRay* ray, float& dx, float& dy)
{
    tvkRT_rejection_disc_point([ray] { return next_uniform(ray); }, dx, dy);
}

} // namespace

void tvkRT_uniform_disc_point(float u, float v, float& dx, float& dy)
{
    const float r = std::sqrt(u);
    float sine, cosine;
    tvk_sincos_turns(v, sine, cosine);
    dx = r * cosine;
    dy = r * sine;
}

void tvkRT_diffuse_disc_point(int px, int py, int s, float& dx, float& dy)
{
    const uint32_t x = uint32_t(px), y = uint32_t(py);
    const uint32_t h = (x * x * x - y) * 347u + 65537u * y * y;
    const uint32_t mixed = (12345u - h * 1043968403u) & 0x7fffffffu;
    // mixed stays below 2^31, so m runs from 0 to 99.
    const int m = int(double(mixed) / 2147483648.0 * kRotations);
    const Disc_tables& t = tables();
    // The XOR only permutes s within its group of 16, so 256 samples still use every point once;
    // with low bits 5, sample 0 takes point 5 and sample 5 takes point 0.
    const int index = (s ^ int(h & 15u)) & (kDiscPoints - 1);
    const float px0 = t.points[size_t(2 * index)], py0 = t.points[size_t(2 * index + 1)];
    const float c = t.turns[size_t(2 * m)], sn = t.turns[size_t(2 * m + 1)];
    dx = c * px0 - sn * py0;
    dy = sn * px0 + c * py0;
}

bool tvkRT_diffuse_estimate(float out[3], tvkRay* ray)
{
    out[0] = out[1] = out[2] = 0.f;
    tvkRay* child = ray->new_ray(tvkRAY_DIFFUSE);
    if (!child)
        return false;
    child->origin = ray->P;
    child->sample_tag = ray->sample_tag;
    child->context = ray->context;
    child->diffuse_depth = ray->diffuse_depth + 1;
    ray->compute_basis_vectors();

    float dx, dy;
    const tvkThread_state* thread = ray->thread;
    if (float u, v; tvk_probe_numbers(ray, tvkProbe_numbers::diffuse_direction, 0, u, v))
        tvkRT_uniform_disc_point(u, v, dx, dy); // a camera hit: its sample's own numbers
    else if (!(ray->flags & 0x28) && thread && thread->s >= 0 && thread->s < kDiscPoints)
        tvkRT_diffuse_disc_point(thread->x, thread->y, thread->s, dx, dy);
    else
        random_disc_point(ray, dx, dy);
    // fabs keeps the root real when rounding puts a rim point slightly outside the disc.
    const double up = std::sqrt(std::fabs(1.0 - double(dx) * dx - double(dy) * dy));
    child->direction = ray->T1 * double(dx) + ray->T2 * double(dy) + ray->N * up;

    const bool traced = child->trace_diffuse(out);
    if (!traced || (child->result_flags & 1)) {
        out[0] = out[1] = out[2] = 0.f;
    } else {
        // The density of the direction is cos/π, so dividing by it cancels the cosine and leaves a
        // factor of π.
        for (int c = 0; c < 3; ++c)
            out[c] *= float(M_PI);
    }
    ray->delete_ray(child);
    return traced;
}
