/*
 * Keeps one process-wide list of scene pointers behind one mutex. Adding appends, so the front is
 * the oldest scene still listed.
 */
#include "scene/tvk_live_scenes.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{

std::mutex& scenes_lock()
{
    // Built on first use, so a call made during static initialisation finds it ready.
    static std::mutex lock;
    return lock;
}

std::vector<tvkScene*>& scenes()
{
    static std::vector<tvkScene*> list;
    return list;
}

} // namespace

void tvk_live_scene_add(tvkScene* scene)
{
    if (!scene)
        return;
    std::lock_guard<std::mutex> guard(scenes_lock());
    scenes().push_back(scene);
}

void tvk_live_scene_remove(const tvkScene* scene)
{
    std::lock_guard<std::mutex> guard(scenes_lock());
    auto& list = scenes();
    list.erase(std::remove(list.begin(), list.end(), scene), list.end());
}

tvkScene* tvk_engine_first_scene()
{
    std::lock_guard<std::mutex> guard(scenes_lock());
    return scenes().empty() ? nullptr : scenes().front();
}

bool tvk_engine_scene_alive(const tvkScene* scene)
{
    // Only the pointer value is compared, so a scene already removed can be asked about.
    if (!scene)
        return false;
    std::lock_guard<std::mutex> guard(scenes_lock());
    return std::find(scenes().begin(), scenes().end(), scene) != scenes().end();
}
