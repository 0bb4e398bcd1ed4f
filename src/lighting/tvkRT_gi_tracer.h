// Fills a render context's realtime GI caches with photon hits, pass after pass: Markov
// chains spread over the scene's lights trace photon paths on half the engine's threads, each
// pass is normalised and indexed in the back cache, and the context's render thread exchanges
// back and front through queued commands. A final render runs one pass with all threads.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "runtime/tvk_threads.h"
#include "base/tvk_types.h"

class tvkRT_gi_chain;
class tvkRT_gi_host;
class tvkRay;
struct tvkRT_gi_deposit_record;
struct tvkLight_entry;
struct tvkThread_state;

class tvkRT_gi_tracer
{
  public:
    struct Light {
        tvkShader* shader = nullptr;
        tvkLight_entry* light_entry = nullptr; // engine light list entry, or null
        tvkObject* object = nullptr;           // emissive object, or null
        float power = 0.f;
        uint32_t tries = 0;
        uint32_t successes = 0;
        float weight = 1.f; // how often its photons deposit
        bool is_environment() const { return !light_entry && !object; }
    };
    struct Path {
        int32_t light = 0;
        int32_t photons = 0;
        int32_t store_limit = 0;
        uint32_t pass_tries = 0;
        uint32_t pass_successes = 0;
        tvkRT_gi_chain* chain = nullptr; // owned
    };
    // Emits one photon of a light from the thread's photon ray; returns non-zero when emitted.
    // The default asks the engine (point lights through their material, emitting surfaces and
    // the environment through their shader); tests replace it.
    using Emitter = int (*)(tvkRay* ray, const Light& light);

    explicit tvkRT_gi_tracer(tvkRT_gi_host* context);
    ~tvkRT_gi_tracer();
    tvkRT_gi_tracer(const tvkRT_gi_tracer&) = delete;
    tvkRT_gi_tracer& operator=(const tvkRT_gi_tracer&) = delete;

    void start(tvkScene* scene, bool with_thread);
    void start_for_render(tvkScene* scene);
    void reset(tvkScene* scene);
    void request_stop() { stop.store(1); }
    // Waits for the tracing thread started by start(scene, true); call after request_stop.
    void join();
    void swap_caches();
    void trace_light_range(tvkScene* scene, int first, int slot, int stride);
    void run_pass(tvkScene* scene, bool all);
    void finish_pass(tvkScene* scene);

    void collect_lights(tvkScene* scene);
    // Returns the caches' photon budget (the sum of the store limits).
    uint32_t plan_chains(tvkScene* scene, int budget, int limit);

    static void set_emitter(Emitter emitter);

    std::vector<Light> lights;
    std::vector<Path> paths;
    float total_power = 0.f;
    int32_t thread_count = 0;
    tvkRT_gi_host* context;
    tvk_thread thread{};
    int32_t photons_per_chain = 0;
    int32_t total_photons = 0;
    int32_t tls_slot = -1;
    std::atomic<int32_t> sync_flag{0};
    std::atomic<uint8_t> stop{0};
    std::atomic<uint8_t> running{0};
    uint8_t interior = 0;
    tvkScene* scene = nullptr;
    int32_t pass = 0;

  private:
    struct Worker;
    static int worker_main(void* arg);
    static int thread_entry(void* arg);
    void thread_main();
    void clear_paths();
    void give_caches_slot_and_reserve(uint32_t total);
    int emit(tvkRay* ray, const Light& light);
    void trace_path_record(tvkScene* scene, tvkRay* ray, tvkRT_gi_deposit_record& record, int r,
                           uint32_t& kept);
    bool thread_started = false;
};
