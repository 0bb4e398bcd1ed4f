// The state of one run of the command processor, shared by the files that hold the
// command families' handlers.
#pragma once
#include <cstdint>
#include <mutex>

#include "render_api/tvkRT_context.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_memory.h"

// What a run planned for its end steps, and what it decided. Its guards release both locks
// however the run ends, a command that throws included.
struct tvkRT_context::Run {
    Run(tvkScene* scene, tvkRay* ray, int pass, uint8_t& paused, tvkLock& queue_lock, tvkLock& scene_lock)
        : scene(scene), ray(ray), pass(pass), paused(paused), queue(queue_lock),
          scene_guard(scene_lock, std::defer_lock)
    {
    }
    ~Run() { tvk_free(backplate_path); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    bool scene_locked() const { return scene_guard.owns_lock(); }

    tvkScene* scene;
    tvkRay* ray;
    int pass;
    uint8_t& paused;
    std::unique_lock<tvkLock> queue;       // held for the whole run but around callbacks
    std::unique_lock<tvkLock> scene_guard; // taken by the first command that needs it
    tvkShader* shader = nullptr;
    bool restart = false;
    bool geometry_changed = false;
    bool plan_lens = false;         // 1
    bool plan_shader_reset = false; // 2
    bool plan_illumination = false; // 3
    bool plan_position = false;     // 4
    bool plan_visibility = false;   // 5
    bool plan_backplate = false;    // 7
    char* backplate_path = nullptr;
    bool plan_gamma = false; // 8
    float gamma = 0.0f;
    bool plan_animation = false; // 9
    float time = 0.0f;
    bool plan_env_lighting = false; // 10
    bool plan_image_adjust = false; // 11
    bool plan_scene_update = false; // the engine compiles the scene again before the next pass
    tvkRT_command* kept = nullptr;
    bool keep = false;
    bool modified_unchanged = false; // this command changed nothing after all
};
