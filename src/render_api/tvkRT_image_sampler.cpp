#include "render_api/tvkRT_image_sampler.h"

#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_renderer.h"
#include "scene/tvk_status.h"

tvkRT_image_sampler::tvkRT_image_sampler(tvkRT_context* context, tvkScene* scene)
    : m_context(context), m_renderer(std::make_unique<tvkRT_renderer>(scene))
{
}

tvkRT_image_sampler::~tvkRT_image_sampler() = default;

int tvkRT_image_sampler::start(tvkScene* scene)
{
    // A stop request left from the previous run would end the new workers at once.
    tvk_stop_request_clear(scene);
    m_context->attach_renderer(m_renderer.get());
    return m_renderer->start_threads(scene) ? 0 : -1;
}
