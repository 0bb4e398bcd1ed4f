/*
 * Creates and destroys engines, each owning one scene and one render object, and lists the live
 * ones under a mutex. The list lets calls that have no engine at hand find the oldest engine's
 * scene or ask whether a scene pointer still belongs to a live engine.
 */
#include "scene/tvk_engine.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "scene/tvk_render.h"
#include "scene/tvk_scene.h"

namespace {

// Live engines in creation order; only the scene-less status calls look at it.
std::mutex& engines_lock()
{
    static std::mutex lock;
    return lock;
}

std::vector<tvkEngine*>& engines()
{
    static std::vector<tvkEngine*> list;
    return list;
}

}  // namespace

tvkEngine::tvkEngine()
    : m_scene(std::make_unique<tvkScene>(this)), m_render(std::make_unique<tvkRender>(this))
{
}

tvkEngine::~tvkEngine()
{
    m_render.reset();   // the render object refers to the scene
    m_scene.reset();
}

tvkEngine* tvk_init(int)
{
    auto* engine = new tvkEngine;
    std::lock_guard<std::mutex> guard(engines_lock());
    engines().push_back(engine);
    return engine;
}

void tvk_exit(tvkEngine* engine, int)
{
    if (!engine) return;
    {
        // Delisted before deletion, so the status calls cannot find a half-destroyed engine. The
        // lock ends before the delete, so teardown does not run while holding it.
        std::lock_guard<std::mutex> guard(engines_lock());
        auto& list = engines();
        list.erase(std::remove(list.begin(), list.end(), engine), list.end());
    }
    delete engine;
}

tvkRender* tvk_get_render(tvkEngine* engine)
{
    return engine ? engine->render() : nullptr;
}

void tvk_free_render(tvkRender* render)
{
    // Releases the builder; the render object itself stays with its engine.
    if (render) render->release_builder();
}

tvkRender* tvk_get_scene_render(tvkScene* scene)
{
    return scene ? scene->render() : nullptr;
}

tvkScene* tvk_engine_first_scene()
{
    std::lock_guard<std::mutex> guard(engines_lock());
    return engines().empty() ? nullptr : engines().front()->scene();
}

bool tvk_engine_scene_alive(const tvkScene* scene)
{
    if (!scene) return false;
    std::lock_guard<std::mutex> guard(engines_lock());
    // Compares addresses without dereferencing scene, so a pointer to a scene already gone may be
    // asked about.
    for (const tvkEngine* engine : engines())
        if (engine->scene() == scene) return true;
    return false;
}
