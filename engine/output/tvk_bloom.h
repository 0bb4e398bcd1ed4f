// The "tvk_bloom" post effect on a finished float image: light above 1.0 spreads into its
// surroundings (blurred over `radius` pixels, scaled by `intensity`), and `vignetting`
// darkens towards the corners (by that fraction at the corners).
#pragma once

struct tvkBloom_settings {
    float radius = 10.0f;
    float intensity = 0.0f;
    float vignetting = 0.0f;
};

// pixels: width × height pixels, `stride` floats each, colour in the first three floats.
// Only colour changes; nothing happens for a zero intensity and vignetting.
void tvk_bloom_apply(float* pixels, int width, int height, int stride, const tvkBloom_settings& settings);
