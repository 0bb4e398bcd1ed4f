#include "shading/tvk_shading_state.h"

#include <iterator>
#include <unordered_map>

#include "image/tvk_image_cache.h"
#include "scene/tvk_scene.h"

namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<const tvkScene*, std::unique_ptr<tvkScene_shading>> scenes;
    std::unordered_map<const tvkShader*, std::unique_ptr<tvkShader_state>> shaders;
};

Registry& registry()
{
    static Registry* r = new Registry;   // outlives every static scene or shader
    return *r;
}

void on_scene_event(tvkScene* scene, int event, void* subject)
{
    Registry& r = registry();
    std::unique_ptr<tvkScene_shading> ended_scene;
    std::unique_ptr<tvkShader_state> ended_shader;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        if (event == tvkSCENE_SHADER_ENDING) {
            auto it = r.shaders.find(static_cast<const tvkShader*>(subject));
            if (it == r.shaders.end()) return;
            ended_shader = std::move(it->second);
            r.shaders.erase(it);
        } else if (event == tvkSCENE_ENDING) {
            auto it = r.scenes.find(scene);
            if (it == r.scenes.end()) return;
            ended_scene = std::move(it->second);
            r.scenes.erase(it);
        } else if (event == tvkSCENE_CLEARED) {
            auto it = r.scenes.find(scene);
            if (it == r.scenes.end()) return;
            it->second->images->clear();
            {
                std::lock_guard<std::mutex> registered_guard(it->second->registered_lock);
                it->second->registered_names.clear();
                it->second->registered_images.clear();
            }
            std::lock_guard<std::mutex> rest_guard(it->second->rest_lock);
            // The hierarchy is gone; cameras and their animations stay.
            auto& rests = it->second->rests;
            for (auto rest = rests.begin(); rest != rests.end();)
                rest = rest->second.kind == tvkRest_placement::CAMERA ? std::next(rest) : rests.erase(rest);
            it->second->opacity.clear();
        }
    }
    // Released outside the registry lock: a state may free images through its cache.
}

void observe_once()
{
    static std::once_flag once;
    std::call_once(once, [] { tvk_scene_set_observer(&on_scene_event); });
}

}  // namespace

tvkScene_shading::tvkScene_shading() : images(std::make_shared<tvkImage_cache>()) {}
tvkScene_shading::~tvkScene_shading() = default;
tvkShader_state::~tvkShader_state() = default;

tvkScene_shading* tvk_scene_shading(tvkScene* scene)
{
    if (!scene) return nullptr;
    observe_once();
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::unique_ptr<tvkScene_shading>& state = r.scenes[scene];
    if (!state) state = std::make_unique<tvkScene_shading>();
    return state.get();
}

tvkShader_state* tvk_shader_state(const tvkShader* shader,
                                  std::unique_ptr<tvkShader_state> (*make)())
{
    if (!shader) return nullptr;
    observe_once();
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::unique_ptr<tvkShader_state>& state = r.shaders[shader];
    if (!state) state = make();
    return state.get();
}
