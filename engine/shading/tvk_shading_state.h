// State the shading layer keeps beside the scene model: per scene (the image cache, the rest
// placements of animated items), attached to the scene, and per shader (loaded environment
// and backplate images). The scene's state is emptied when the scene is cleared and goes with
// the scene; a shader's goes as the shader ends.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "scene/tvk_scene_attachment.h"
#include "base/tvk_types.h"

class tvkImage_cache;

// Placement of an animated item before its motions, and what the motions last made of it,
// so a user's edit in between is taken as the new rest placement.
struct tvkRest_placement {
    double rest[16];
    double applied[16];
    // Cameras: position, direction, up, look-at (rest and applied) besides the matrix.
    double frame[12];
    double applied_frame[12];
    enum Kind { NONE, GROUP, OBJECT, CAMERA } kind = NONE; // cameras outlive a clear
};

struct tvkScene_shading : tvkScene_attachment {
    tvkScene_shading();
    ~tvkScene_shading() override;

    std::shared_ptr<tvkImage_cache> images;
    bool hold_released = true; // released images stay cached
    // Registered images are not files: nothing may drop them for being unreferenced.
    std::mutex registered_lock;
    std::set<std::string> registered_names;
    std::set<const tvkImage*> registered_images;
    std::set<std::string> locked_names; // names the callers locked
    std::mutex rest_lock;
    std::map<const void*, tvkRest_placement> rests; // by group, object or camera
    std::map<const void*, float> opacity;           // fades, by group or object
};

// The scene's shading state, made on first use. Never null for a scene; null for null.
tvkScene_shading* tvk_scene_shading(tvkScene* scene);

// Base of per-shader state kept by the shading layer.
class tvkShader_state
{
  public:
    virtual ~tvkShader_state();
};

// The state of shader, made with make() on first use. Released as the shader ends.
tvkShader_state* tvk_shader_state(const tvkShader* shader, std::unique_ptr<tvkShader_state> (*make)());

template <class T> T* tvk_shader_state_of(const tvkShader* shader)
{
    return static_cast<T*>(
        tvk_shader_state(shader, [] { return std::unique_ptr<tvkShader_state>(std::make_unique<T>()); }));
}
