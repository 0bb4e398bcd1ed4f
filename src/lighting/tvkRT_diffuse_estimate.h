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
