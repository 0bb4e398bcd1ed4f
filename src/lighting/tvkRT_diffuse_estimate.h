// One-bounce diffuse estimate for the realtime illumination: a single cosine-distributed
// ray from the hit, traced and scaled by π. The first 256 samples of a pixel take their
// directions from a fixed well-spread disc pattern, rotated per pixel, so a still image
// converges evenly; later samples are random.
#pragma once
#include <cstdint>

class tvkRay;

// The pixel and sample index of the calling render thread; s < 0 (the default) means
// unknown, and the estimate draws random directions.
void tvkRT_diffuse_estimate_set_pixel(int px, int py, int s);

bool tvkRT_diffuse_estimate(float out[3], tvkRay* ray);

// The disc point the estimate uses for a pixel and sample index (s < 256). Exposed for tests.
void tvkRT_diffuse_disc_point(int px, int py, int s, float& dx, float& dy);
