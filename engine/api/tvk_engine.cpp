/*
 * Creates and destroys the engine, which owns a scene and a render object that refer to each
 * other. tvk_init registers the new scene as live, and tvk_exit takes it off that list before
 * deleting the engine. The lookups return null for a null argument.
 */
#include "api/tvk_engine.h"

#include "api/tvk_render.h"
#include "render/tvk_accel.h"
#include "render/tvk_render_calls.h"
#include "scene/tvk_live_scenes.h"
#include "scene/tvk_scene.h"

tvkEngine::tvkEngine()
    : m_scene(std::make_unique<tvkScene>(this)), m_render(std::make_unique<tvkRender>(this))
{
    tvk_render_install_calls();
    m_scene->set_render(m_render.get(), m_render->thread_count());
}

tvkEngine::~tvkEngine()
{
    // Detaches the render object from the scene first, so the scene never holds a pointer to a
    // destroyed one.
    m_scene->set_render(nullptr, 1);
    m_render.reset(); // the render object refers to the scene
    m_scene.reset();
}

tvkEngine* tvk_init(int)
{
    // The Embree device exists before any build starts TBB's threads (see tvkAccel_device).
    tvkAccel_device::create();
    auto* engine = new tvkEngine;
    tvk_live_scene_add(engine->scene());
    return engine;
}

void tvk_exit(tvkEngine* engine, int)
{
    if (!engine)
        return;
    tvk_live_scene_remove(engine->scene());
    delete engine;
}

tvkRender* tvk_get_render(tvkEngine* engine)
{
    return engine ? engine->render() : nullptr;
}

void tvk_free_render(tvkRender* render)
{
    if (render)
        render->release_builder();
}

tvkRender* tvk_get_scene_render(tvkScene* scene)
{
    return scene ? scene->render() : nullptr;
}
