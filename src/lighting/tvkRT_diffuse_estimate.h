// One-bounce diffuse estimate for the realtime illumination: a single cosine-distributed
// ray from the hit, traced and scaled by π. The first 256 samples of a pixel take their
// directions from a fixed well-spread disc pattern, rotated per pixel, so a still image
// converges evenly; later samples are random. Pixel, sample index and random source are the
// ones the engine keeps in the ray's thread state (the ray's own generator without one). At a
// camera hit the path tracer asks about, the direction comes from that camera sample's own
// low-discrepancy numbers (tvk_probe_numbers).
#pragma once
#include <cstdint>

class tvkRay;

bool tvkRT_diffuse_estimate(float out[3], tvkRay* ray);

// The disc point the estimate uses for a pixel and sample index (s < 256). Exposed for tests.
void tvkRT_diffuse_disc_point(int px, int py, int s, float& dx, float& dy);

// The point of the unit disc at radius sqrt(u), angle v turns: uniform for uniform (u, v), and
// stratified points stay spread.
void tvkRT_uniform_disc_point(float u, float v, float& dx, float& dy);

// A uniform point of the unit disc by rejection from next() (numbers in [0, 1)): pairs are
// drawn until one falls inside, at most 64 of them. A source that never gives one (a stuck
// or broken source: constant 0, not a number) gets the point its last pair maps to by the
// polar map instead of a loop without end.
template <class Next> void tvkRT_rejection_disc_point(Next next, float& dx, float& dy)
{
    float u = 0.f, v = 0.f;
    for (int tries = 0; tries < 64; ++tries) {
        u = next();
        v = next();
        dx = 2.f * u - 1.f;
        dy = 2.f * v - 1.f;
        if (dx * dx + dy * dy <= 1.f)
            return;
    }
    auto unit = [](float x) { return x >= 0.f && x <= 1.f ? x : (x > 1.f ? 1.f : 0.f); };
    tvkRT_uniform_disc_point(unit(u), unit(v), dx, dy);
}
