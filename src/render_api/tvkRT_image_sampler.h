// The realtime image sampler "rtrt": when the engine starts image sampling for realtime
// rendering, it attaches its renderer to the render context and starts the workers.
#pragma once
#include <memory>

#include "render/tvk_image_sampler.h"
#include "base/tvk_types.h"

class tvkRT_context;
class tvkRT_renderer;

class tvkRT_image_sampler : public tvkImage_sampler
{
  public:
    tvkRT_image_sampler(tvkRT_context* context, tvkScene* scene);
    ~tvkRT_image_sampler() override;

    const char* name() const override { return "rtrt"; }
    // Attaches the renderer and starts the realtime workers; 0 on success.
    int start(tvkScene* scene) override;
    // The workers render; there is no image to make here.
    int render(tvkScene*) override { return 0; }
    tvkRT_renderer* renderer() const { return m_renderer.get(); }

  private:
    tvkRT_context* m_context;
    std::unique_ptr<tvkRT_renderer> m_renderer;
};
