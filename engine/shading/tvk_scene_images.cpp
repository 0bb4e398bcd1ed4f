/*
 * Gives a scene's callers its pictures through the scene's image cache, adding a size limit,
 * registered images and name locks. The path runs from the scene to its shading state to the
 * cache, whose resolver turns a name into a file path when a load needs one. Registered and locked
 * names are kept beside the cache in the shading state, under registered_lock, because releasing
 * and sweeping must consult them.
 */
#include "shading/tvk_scene_images.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "image/tvk_image.h"
#include "image/tvk_image_cache.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_messages.h"
#include "shading/tvk_shading_state.h"

namespace
{

// The cache's resolver runs on the loading thread inside load(); this tells it how the
// current load wants the name resolved.
thread_local bool t_through_search_path = true;

// An empty result means no such file. The search-path choice comes from the thread-local flag, as
// the cache passes only the name.
std::string resolve(const std::string& name)
{
    if (t_through_search_path) {
        std::vector<char> path(4096);
        if (tvk_fpath(name.c_str(), path.data(), path.size()))
            return path.data();
        return {};
    }
    // With an error code passed in, a failed file query does not throw and counts as not found.
    std::error_code error;
    return std::filesystem::exists(name, error) ? name : std::string();
}

tvkImage_cache* cache_of(tvkScene* scene)
{
    tvkScene_shading* shading = tvk_scene_shading(scene);
    if (!shading)
        return nullptr;
    // Set on each access, so a cache just made with the scene's state has its resolver before the
    // first load.
    shading->images->set_resolver(&resolve);
    return shading->images.get();
}

} // namespace

tvkImage* tvk_image_load(tvkScene* scene, const char* path, bool through_search_path)
{
    tvkImage_cache* cache = cache_of(scene);
    if (!cache || !path || !*path)
        return nullptr;
    // Saved and put back, so a load made inside another on this thread leaves the outer one's
    // choice intact.
    const bool previous = t_through_search_path;
    t_through_search_path = through_search_path;
    tvkImage* image = nullptr;
    int64_t width = 0, height = 0;
    {
        tvkImage_pixel_limit limit(tvkMAX_PICTURE_PIXELS);
        image = cache->load(path);
        // Must be asked while limit is still in scope.
        limit.refused(&width, &height);
    }
    t_through_search_path = previous;
    // An image registered or cached without the limit is held to it here.
    if (image && int64_t(image->width) * int64_t(image->height) > tvkMAX_PICTURE_PIXELS) {
        // The size is copied first because the image may not outlive the release of the reference
        // load() took.
        width = image->width;
        height = image->height;
        cache->free(image, false);
        image = nullptr;
    }
    // Width stays 0 when a load fails for other reasons, so this warns of size alone: 20000 x
    // 20000 is 400000000 pixels, over the 268435456 allowed.
    if (width > 0)
        tvk_warning("Cannot use image \"%s\": image too large (%lld x %lld pixels, at most %lld)\n", path,
                    static_cast<long long>(width), static_cast<long long>(height),
                    static_cast<long long>(tvkMAX_PICTURE_PIXELS));
    return image;
}

tvkImage* tvk_image_find(tvkScene* scene, const char* name)
{
    tvkImage_cache* cache = cache_of(scene);
    return cache && name ? cache->find(name) : nullptr;
}

void tvk_image_free(tvkScene* scene, tvkImage* image, bool drop)
{
    tvkScene_shading* shading = tvk_scene_shading(scene);
    if (!shading || !image)
        return;
    bool registered = false;
    {
        std::lock_guard<std::mutex> guard(shading->registered_lock);
        registered = shading->registered_images.count(image) > 0;
    }
    // A count of 1 is the reference being released now. With hold_released off, an unregistered
    // image at 1 is dropped; at 2 it stays unless drop is set.
    const bool last = shading->images->references(image) <= 1;
    shading->images->free(image, drop || (last && !registered && !shading->hold_released));
}

void tvk_image_free_mode(tvkScene* scene, bool hold_released, bool free_now)
{
    tvkScene_shading* shading = tvk_scene_shading(scene);
    if (!shading)
        return;
    shading->hold_released = hold_released;
    if (!free_now)
        return;
    // Registered images are held by their names only: lock them through the sweep.
    std::set<std::string> protect;
    std::set<std::string> locked;
    {
        std::lock_guard<std::mutex> guard(shading->registered_lock);
        protect = shading->registered_names;
        locked = shading->locked_names;
    }
    // Only locks taken here are undone after the sweep; a name the caller had locked stays locked.
    std::vector<std::string> locked_here;
    for (const std::string& name : protect) {
        if (shading->images->contains(name) && !locked.count(name)) {
            shading->images->lock(name);
            locked_here.push_back(name);
        }
    }
    shading->images->free_unreferenced();
    for (const std::string& name : locked_here)
        shading->images->unlock(name);
}

void tvk_image_lock(tvkScene* scene, const char* name)
{
    tvkImage_cache* cache = cache_of(scene);
    if (!cache || !name)
        return;
    tvkScene_shading* shading = tvk_scene_shading(scene);
    {
        std::lock_guard<std::mutex> guard(shading->registered_lock);
        // Recorded here as well as in the cache, so that tvk_image_free_mode can tell a caller's
        // lock from its own.
        shading->locked_names.insert(name);
    }
    cache->lock(name);
}

void tvk_image_unlock(tvkScene* scene, const char* name)
{
    tvkImage_cache* cache = cache_of(scene);
    if (!cache || !name)
        return;
    tvkScene_shading* shading = tvk_scene_shading(scene);
    {
        std::lock_guard<std::mutex> guard(shading->registered_lock);
        shading->locked_names.erase(name);
    }
    cache->unlock(name);
}

void tvk_image_db_add(tvkScene* scene, const char* name, tvkImage* image)
{
    tvkImage_cache* cache = cache_of(scene);
    if (!cache || !name || !image) {
        // Ownership passes even on failure, so the caller must not use image afterwards.
        delete image;
        return;
    }
    tvkScene_shading* shading = tvk_scene_shading(scene);
    {
        std::lock_guard<std::mutex> guard(shading->registered_lock);
        shading->registered_names.insert(name);
        shading->registered_images.insert(image);
    }
    cache->add(name, std::unique_ptr<tvkImage>(image));
}
