/*
 * Passes four render-layer functions to setters as callbacks, all within one static's initialiser.
 */
#include "render/tvk_render_calls.h"

#include "render/tvk_light_illumination.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_texture_placement.h"
#include "scene/tvk_light.h"
#include "shading/tvk_tracer_calls.h"

void tvk_render_install_calls()
{
    // A local static initialises once even under concurrent first calls: other threads wait here
    // until all four setters have run.
    static const bool installed = [] {
        tvk_set_light_illuminator(tvk_light_illuminate);
        tvk_set_shadow_call(tvk_evaluate_shadows);
        tvk_set_texture_uv_call(tvk_texture_uv_at);
        tvk_set_probe_numbers_call(tvkPath_tracer::probe_numbers);
        return true;
    }();
    (void)installed;
}
