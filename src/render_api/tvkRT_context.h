// The render context of one API object: the state the realtime render threads and the
// calling threads share. Callers append tvkRT_command records to the queue; the first
// realtime worker runs them between passes (process_commands).
//
// Locks: the queue lock guards the command lists and is re-entrant for its holder (a batch
// opened with tvkRT_api::lock may post through operations that lock again); the scene lock
// guards engine scene data. Always the queue lock first, then the scene lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "lighting/tvkRT_gi_tracer_host.h"

#include "VRender_parm.h"
#include "tvkRT_api.h"
#include "render_api/tvkRT_material_mapping.h"
#include "base/tvk_types.h"

class tvkIllum_api;
class tvkLock;
class tvkRT_gi_cache;
class tvkRT_illum_base;
class tvkRT_renderer;
struct tvkRT_command;
struct tvkRT_opt;

class tvkRT_context : public tvkRT_gi_host
{
  public:
    tvkRT_context(tvkRT_opt* options, tvkShader** camera_shader_slot);
    ~tvkRT_context() override;
    tvkRT_context(const tvkRT_context&) = delete;
    tvkRT_context& operator=(const tvkRT_context&) = delete;

    // ---- queue ----
    static tvkRT_command* new_command(int code = 0);
    // Appends to the pending list under the queue lock (re-entrant: a batch holding it may
    // post). Returns the previous tail.
    tvkRT_command* post_command(tvkRT_command* command);
    // Allocates a command with code and appends it; the caller holds the queue lock.
    tvkRT_command* append_command(int code);
    // Appends to the deferred list, moved behind the pending commands at the next run.
    void defer_command(tvkRT_command* command);
    // Both locks are Lockable: hold them through std::lock_guard / std::unique_lock.
    tvkLock& queue_lock() const { return *m_queue_lock; }
    tvkLock& scene_lock() const { return *m_scene_lock; }
    // The GI tracer's host interface: the scene lock (see tvkRT_gi_host).
    void lock_scene() override;
    void unlock_scene() override;
    bool queue_idle() const;
    // Copies of the pending commands in queue order (strings stay owned by the queue).
    std::vector<tvkRT_command> pending_commands();
    // Whether a render side may still drain the queue (waits end when it cannot).
    bool render_side_alive() const;
    // The pause state once the queue has run: the value of the last pause command still
    // queued, else the requested state; queued tells whether one is. The caller holds the
    // queue lock.
    bool pause_after_queue(bool* queued = nullptr) const;
    // Posts the sync marker when anything is pending; with wait, polls until it ran.
    void sync(bool wait);
    // Posts the sync marker and polls (5 ms) until the processor set it. The caller must not
    // hold the queue lock (the processor could never run).
    void wait_for_commands();
    // How often commands were queued so far; a render loop parked while paused reads it
    // before it looks at the queue and waits for it to change.
    uint64_t queued_count() const;
    // Waits up to `ms` milliseconds, less once a command is queued after queued_count()
    // answered `seen`: a parked render loop takes a change at once instead of at its next look.
    void wait_for_queued(uint64_t seen, int ms);

    // ---- render side ----
    // Runs the queued commands (worker 0 only). pass: the pass in fast-update mode, else 0.
    // paused: the caller's loop flag. Returns true when the image must start over.
    bool process_commands(tvkScene* scene, tvkRay* ray, int pass, uint8_t& paused);
    void attach_renderer(tvkRT_renderer* renderer);
    tvkRT_renderer* renderer() const { return m_renderer.load(); }
    void frame_rate_update(int frames);
    void reset_frame_rate();
    float frame_rate() const { return m_frame_rate.load(std::memory_order_relaxed); }

    // ---- scene set-up ----
    void prepare(tvkScene* scene);
    void hide_materials_on_setup(tvkScene* scene);
    void apply_scene_set(tvkScene* scene);
    void shutdown();
    void set_version_code(int major, int minor, int build);
    // End of the scene set-up: the realtime camera shader takes the options' environment
    // and backplate; realtime GI starts when focused caustics ask for it; the shader's state
    // is read back.
    void apply_camera_shader(tvkRay* ray);
    // Copies the active camera's realtime camera shader state (code 726) into the context;
    // returns the environment height, 0 without a shader.
    float read_camera_shader(tvkRay* ray);

    // ---- realtime GI ----
    // The six realtime illuminations, lit by the camera's environment shader. The view's own
    // (fast, gi, diffuse, interior) wrap view_inner, the engine's default; the final render's
    // (sharp, advanced) wrap final_inner, "globillum", whose photon maps and caches they
    // forward. Made once per realtime set-up.
    void create_illuminations(tvkIllum_api* view_inner, tvkIllum_api* final_inner, tvkShader* environment);
    enum class Illumination { fast, gi, diffuse, interior, sharp, advanced };
    tvkRT_illum_base* illumination(Illumination which) const;
    // Installs one of them as the scene's illumination; it becomes the current one.
    void install_illumination(tvkScene* scene, Illumination which);
    // Sets the depth the realtime illuminations light down to (call under the scene lock).
    static void apply_illumination_depth(tvkScene* scene);
    tvkRT_illum_base* current_illumination() const { return m_current_illumination; }
    // The realtime choice by the options' GI switch: "rtrt_gi" or "rtrt_fast".
    Illumination realtime_illumination() const;
    bool gi_tracing() const;
    // Unless it already runs, starts GI tracing with its own thread.
    void start_gi(tvkScene* scene);
    // Asks the tracing thread to end and waits for it; the caches keep what they hold.
    void stop_gi();

    bool gi_enabled() const override;
    // The final render's GI quality sizes the tracing a final render starts with.
    float gi_quality() const override { return render_parm.gi_quality; }
    bool final_rendering() const override { return final_render_active.load() != 0; }
    bool saving_or_exporting() const override { return scene_operation.load() != 0; }
    bool paused() const override { return paused_state.load() != 0; }
    void queue_swap_caches() override;
    void queue_sync(std::atomic<int32_t>* flag) override;

    tvkRT_opt* options() const { return m_options; }
    // First name of a material slot → the material now filling it (switch inside).
    tvkRT_material_mapping material_mapping;
    tvkShader* camera_shader(tvkScene* scene) const;

    // ---- shared state (plain values polled across threads where noted) ----
    tvkRT_api* api = nullptr;
    tvkShader** camera_shader_slot;
    std::string locator_path, fallback_home;
    std::string product_text = "Vistrel 4";
    int version_code = 0;

    std::atomic<const unsigned char*> published_frame{nullptr};
    std::atomic<uint8_t> frame_ready{0};
    std::atomic<uint8_t> drop_next_frame{0};
    // Counts the changes that started the image over; a published frame keeps the count it was
    // rendered under, so a sync can tell a frame of the old image from one of the new.
    std::atomic<uint32_t> image_generation{0};
    std::atomic<uint32_t> published_generation{0};
    std::atomic<int> frames_consumed{0};

    float idle_limit = 0.0f;
    double idle_deadline = 1e10;
    // Passes after which the image stops refining until the next change (0: no limit).
    std::atomic<int> pass_limit{0};
    bool pass_limit_reached(int pass) const
    {
        const int limit = pass_limit.load();
        return limit > 0 && pass >= limit;
    }

    float image_brightness = 1.0f, image_gamma = 2.2f;
    // The engine's gain and gamma of final renders, kept when the API starts: the realtime
    // brightness and gamma above never reach a final image, nor a job scene's.
    float final_gain = 1.0f, final_gamma = 1.0f;
    int change_bits = 0; // bit 0: brightness or gamma changed

    float environment_height = 0.1f;
    float background_color[3] = {1.0f, 1.0f, 1.0f};
    float shadow_color[3] = {0.0f, 0.0f, 0.0f};
    int shader_edit_countdown = 0;

    uint8_t fast_updates = 0;
    uint8_t backplate_fixed = 1;
    uint8_t backplate_visible = 0;
    uint8_t environment_visible = 1;
    uint8_t ground_shadows = 1;
    uint8_t flatten_ground = 1;
    uint8_t ground_reflections = 0;
    uint8_t flag_80000 = 0;
    uint8_t sharp_shadows = 1;
    uint8_t animation_update = 1;
    uint8_t sepia = 0;
    std::atomic<uint8_t> final_render_pause_request{0};
    std::atomic<uint8_t> scene_modified{0};
    std::atomic<uint8_t> pause_requested{0};
    std::atomic<uint8_t> paused_state{0};
    std::atomic<uint8_t> automatic_pause{0};
    std::atomic<uint8_t> final_render_active{0};
    std::atomic<uint8_t> final_render_acknowledged{0};
    std::atomic<uint8_t> scene_operation{0};
    std::atomic<uint8_t> processor_running{0};
    std::atomic<uint64_t> runs_finished{0}; // runs of the command processor ended so far
    // Set while a render thread or its workers may drain the queue; waits end when it clears.
    std::atomic<uint8_t> rendering{0};
    std::atomic<uint8_t> scene_write_pending{0};
    // Whether the last scene save wrote its file.
    std::atomic<uint8_t> scene_written{0};

    int output_format = 0;
    std::string output_driver = "qtgui";
    float ground_size = 0.0f;
    VRender_parm render_parm;
    std::string output_path;
    std::string queue_folder; // where queued jobs are listed ("q.ext"); each queue command brings it

    double environment_orientation[16];
    float environment_gamma = 1.0f;
    float environment_further = 1.0f;
    float environment_brightness = 1.0f;
    float environment_size = 0.0f;
    float shadow_quality = 1.0f;
    std::string environment_image = "none";
    std::string backplate_image;
    int backplate_width = 0, backplate_height = 0;
    float frames_per_second = 25.0f;
    tvkRender* scene_render = nullptr;

  private:
    struct Run;
    struct Queue_signal;
    // Counts a queued command and wakes a parked render loop.
    void announce_queued();
    void append_to(tvkRT_command*& head, tvkRT_command*& tail, tvkRT_command* command);
    bool has_work() const;
    void wait_for_marker(tvkRT_command* marker, const std::atomic<int>& cell);
    bool entry_checks(tvkScene* scene, int pass, uint8_t& paused);
    void run_command(Run& run, tvkRT_command* command);
    void run_scene_command(Run& run, tvkRT_command* command);
    void run_shader_command(Run& run, tvkRT_command* command);
    void run_renderer_command(Run& run, tvkRT_command* command);
    void end_steps(Run& run);
    void take_scene_lock(Run& run);
    void reinit_position_data(Run& run);
    void move_node(Run& run, tvkRT_command* command);
    int materials_named(tvkScene* scene, const char* pattern, bool hide);
    void run_gi_command(Run& run, tvkRT_command* command);
    void reprepare_illumination(tvkScene* scene);

    tvkRT_opt* m_options;
    std::atomic<tvkRT_renderer*> m_renderer{nullptr}; // attached by the render thread
    const std::unique_ptr<tvkLock> m_queue_lock;
    const std::unique_ptr<tvkLock> m_scene_lock;
    tvkRT_command* m_pending_head = nullptr;
    tvkRT_command* m_pending_tail = nullptr;
    tvkRT_command* m_deferred_head = nullptr;
    tvkRT_command* m_deferred_tail = nullptr;
    const std::unique_ptr<Queue_signal> m_queued;

    std::atomic<float> m_frame_rate{0.0f}; // written by worker 0, read by the GUI
    float m_mean_frame_time = 0.0f;
    int m_frames_timed = 0;
    double m_last_frame_time = 0.0;

    // Both caches stay owned here while the tracer exchanges which one is front and back.
    std::unique_ptr<tvkRT_gi_cache> m_gi_caches[2];
    std::unique_ptr<tvkRT_gi_tracer> m_gi_tracer;
    std::unique_ptr<tvkRT_illum_base> m_illuminations[6];
    tvkRT_illum_base* m_current_illumination = nullptr;
};
