// The engine's pixel filter as one-dimensional taps, for samplers that render g × g
// sub-pixels per pixel plus a border of b sub-pixels on each side of a block and filter
// them down separably (horizontal taps, then the same taps vertically).
#pragma once

class tvkScene;

// n = g + 2b taps for the sub-pixels j × g + k (k = 0 … n − 1) that make output pixel j.
// filter is "box", "triangle", "gauss" or "mitchell" (any other name: "gauss"); width is the filter's full
// width in pixels. The taps sum to 1; a width too small to reach any sub-pixel centre gives a box over the
// pixel's own g sub-pixels. false (taps untouched) for n < 1, g < 1, b < 0 or n != g + 2b.
bool tvk_pixel_filter_taps(const char* filter, float width, int g, int b, int n, float* taps);

// The scene's filter ("filter", "filter width" of the options) for n taps; g is the
// options' supersampling factor and b = (n − g) / 2 (with g = n when n − g is negative
// or odd).
void tvk_pixel_filter_eval1d(tvkScene* scene, int n, float* taps);

// Weight of the filter at x pixels from the pixel centre (not normalised; negative in the
// Mitchell filter's side lobes). width is the full width; width <= 0 means 1.
float tvk_pixel_filter_weight(const char* filter, float width, float x);
float tvk_pixel_filter_half_width(float width);
