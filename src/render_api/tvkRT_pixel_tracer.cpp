/*
 * Compiles a scene into a private render scene, builds a path tracer over it and turns an image
 * position into one radiance sample. build() replaces both objects and the pixel width that
 * trace() reads, so the two must not overlap.
 */
#include "render_api/tvkRT_pixel_tracer.h"

#include <algorithm>

#include "render/tvk_path_tracer.h"
#include "render/tvk_random.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_scene_compiler.h"

tvkRT_pixel_tracer::tvkRT_pixel_tracer() = default;
tvkRT_pixel_tracer::~tvkRT_pixel_tracer() = default;

bool tvkRT_pixel_tracer::build(tvkScene* scene, int width, int height, int max_depth)
{
    // The tracer is built over *m_scene, so it goes first; a failed build then leaves ready()
    // false and trace() black.
    m_tracer.reset();
    auto compiled = std::make_unique<tvkRender_scene>();
    tvkCompile_settings settings;
    settings.width = std::max(1, width);
    settings.height = std::max(1, height);
    if (!scene || !tvk_compile_scene(scene, settings, *compiled)) {
        m_scene.reset();
        return false;
    }
    m_scene = std::move(compiled);
    tvkPath_settings path;
    path.max_depth = std::clamp(max_depth, 1, 64);
    m_tracer = std::make_unique<tvkPath_tracer>(*m_scene, path);
    tvkVector o, left, right;
    // Two rays one pixel apart at the image centre, through the same lens sample, differ by one
    // pixel's width at unit distance.
    m_scene->camera().generate(0.5 * width, 0.5 * height, 0.5f, 0.5f, o, left);
    m_scene->camera().generate(0.5 * width + 1.0, 0.5 * height, 0.5f, 0.5f, o, right);
    m_pixel_width = (right + left * -1.0).length();
    return true;
}

void tvkRT_pixel_tracer::trace(double x, double y, double eye_shift, tvkRandom& random, float rgb[3]) const
{
    if (!m_tracer) {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
        return;
    }
    const tvkCamera_rays& camera = m_scene->camera();
    tvkVector origin, direction;
    camera.generate(x, y, random.next_uniform(), random.next_uniform(), origin, direction);
    if (eye_shift != 0.0)
        origin = origin + camera.right() * (eye_shift * m_pixel_width);
    const tvkVectorf radiance = m_tracer->radiance(origin, direction, random);
    rgb[0] = radiance.x;
    rgb[1] = radiance.y;
    rgb[2] = radiance.z;
}
