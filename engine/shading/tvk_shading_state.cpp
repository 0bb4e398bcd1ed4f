#include "shading/tvk_shading_state.h"

#include <atomic>
#include <cstdint>
#include <iterator>
#include <unordered_map>

#include "image/tvk_image_cache.h"
#include "scene/tvk_scene.h"

namespace
{

struct Registry {
    std::mutex lock;
    // Bumped whenever a shader's state goes, so per-thread look-ups know to ask again.
    std::atomic<uint64_t> generation{0};
    std::unordered_map<const tvkShader*, std::unique_ptr<tvkShader_state>> shaders;
};

Registry& registry()
{
    static Registry* r = new Registry; // outlives every static scene or shader
    return *r;
}

// Empties the scene's shading state after a clear: the hierarchy is gone; cameras and their
// animations stay.
void forget_hierarchy(tvkScene_shading& shading)
{
    shading.images->clear();
    {
        std::lock_guard<std::mutex> registered_guard(shading.registered_lock);
        shading.registered_names.clear();
        shading.registered_images.clear();
    }
    std::lock_guard<std::mutex> rest_guard(shading.rest_lock);
    auto& rests = shading.rests;
    for (auto rest = rests.begin(); rest != rests.end();)
        rest = rest->second.kind == tvkRest_placement::CAMERA ? std::next(rest) : rests.erase(rest);
    shading.opacity.clear();
}

void on_scene_event(tvkScene* scene, int event, void* subject)
{
    if (event == tvkSCENE_CLEARED && scene) {
        if (tvkScene_shading* shading = scene->attachment<tvkScene_shading>())
            forget_hierarchy(*shading);
        return;
    }
    if (event != tvkSCENE_SHADER_ENDING)
        return;
    Registry& r = registry();
    std::unique_ptr<tvkShader_state> ended_shader;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.shaders.find(static_cast<const tvkShader*>(subject));
        if (it == r.shaders.end())
            return;
        ended_shader = std::move(it->second);
        r.shaders.erase(it);
        r.generation.fetch_add(1, std::memory_order_acq_rel);
    }
    // Released outside the registry lock: a state may free images through its cache.
}

void observe_once()
{
    static std::once_flag once;
    std::call_once(once, [] { tvk_scene_add_observer(&on_scene_event); });
}

} // namespace

tvkScene_shading::tvkScene_shading() : images(std::make_shared<tvkImage_cache>()) {}
tvkScene_shading::~tvkScene_shading() = default;
tvkShader_state::~tvkShader_state() = default;

tvkScene_shading* tvk_scene_shading(tvkScene* scene)
{
    if (!scene)
        return nullptr;
    observe_once();
    return &scene->attach_once<tvkScene_shading>(
        [](tvkScene*) { return std::make_unique<tvkScene_shading>(); });
}

tvkShader_state* tvk_shader_state(const tvkShader* shader, std::unique_ptr<tvkShader_state> (*make)())
{
    if (!shader)
        return nullptr;
    // Render threads ask for the same shader's state once per ray: remember the last answer
    // while no state has gone since.
    struct Last {
        const tvkShader* shader = nullptr;
        tvkShader_state* state = nullptr;
        uint64_t generation = 0;
    };
    thread_local Last last;
    Registry& r = registry();
    if (last.shader == shader && last.generation == r.generation.load(std::memory_order_acquire))
        return last.state;
    observe_once();
    std::lock_guard<std::mutex> guard(r.lock);
    std::unique_ptr<tvkShader_state>& state = r.shaders[shader];
    if (!state)
        state = make();
    last = {shader, state.get(), r.generation.load(std::memory_order_acquire)};
    return state.get();
}
