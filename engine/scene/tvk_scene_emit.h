// Replays a whole scene into any builder (the in-memory builder of another scene, the
// text writer): image and options blocks, modules, cameras, shared geometry, the
// hierarchy with its materials and animations. Emitting into a text writer and reading
// the text back gives the same scene.
#pragma once
#include <cstdint>

#include "base/tvk_types.h"

void tvk_scene_emit(tvkScene* scene, tvkScene_api* out);

// What a caller that writes some blocks itself takes from the replay.
struct tvkScene_emit_options {
    bool icon = true;
    bool modules = true;
    const char* skip_module = nullptr; // a module the caller writes itself
    bool image_and_options = true;
    // Cameras: the scene's chain unless camera_list is set, else these cameras in this order; a name in
    // camera_names (same length, entries may be null) replaces the camera's own, and
    // camera_without_animations (same length or null) leaves out its attached animations.
    bool camera_list = false;
    const tvkCamera* const* cameras = nullptr;
    const char* const* camera_names = nullptr;
    const bool* camera_without_animations = nullptr;
    const int32_t* camera_flags = nullptr; // same length or null; replaces each camera's flags
    // Same length or null; replaces each camera's "reflection map" (entries may be null: none).
    tvkShader* const* camera_environments = nullptr;
    // Materials carrying any of these flags are left out, and so are placed objects all of
    // whose materials carry them (a material hidden and left out of written scenes).
    int32_t skip_material_flags = 0;
    int camera_count = 0;
    // When set, writes each camera's "pixel" shader in place of the camera's own (a job
    // scene hands every camera the pixel buffer its pass outputs read).
    void (*camera_pixel)(void* data, tvkScene_api* out) = nullptr;
    void* camera_pixel_data = nullptr;
    // Hidden placed objects and instances are left out (a render of a still image).
    bool skip_hidden = false;
    // Called after each item of the hierarchy with the items done and the total.
    void (*progress)(void* data, int done, int total) = nullptr;
    void* progress_data = nullptr;
};
void tvk_scene_emit(tvkScene* scene, tvkScene_api* out, const tvkScene_emit_options& options);

// One material block as scene files hold it (shaders, version, flags, further keys, id),
// under name (its own when null), with its icon only when with_icon.
void tvk_scene_emit_material(tvkScene* scene, tvkScene_api* out, const tvkMaterial* material,
                             const char* name, bool with_icon);
