// The image sampler "bsm": renders final images tile by tile on several threads, each tile
// sampled adaptively (tvkBlock_sampler) and filtered down with the engine's pixel filter.
// One variant writes RGB for a single output; the other writes every channel the outputs
// need per pixel.
#pragma once
#include "render/tvk_image_sampler.h"

class tvkPixel_sampler;
class tvkRay;

class tvkBlock_sampling_module : public tvkImage_sampler
{
  public:
    const char* name() const override { return "bsm"; }
    // Non-zero when the render was stopped.
    int render(tvkScene* scene) override;

    // Builds each render thread's pixel sampler (tvkPixel_sampler::create); tests put a
    // fake here.
    tvkPixel_sampler* (*create_pixel_sampler)(tvkRay* ray) = default_pixel_sampler;

  private:
    static tvkPixel_sampler* default_pixel_sampler(tvkRay* ray);
};

// Makes "bsm" known to the scene (one module object serves every scene of the process).
void tvkRT_register_image_sampler(tvkScene* scene);

// Compiles the scene for a final image of width x height, with full-quality trees, unless it
// is compiled for that size already: camera rays are made for the size the scene was last
// compiled at. False when the scene cannot be rendered.
bool tvk_prepare_for_image(tvkScene* scene, int width, int height);
