// An engine scene compiled by hand for realtime GI tests: a grey floor (y = 0), a grey wall
// (x = 0, facing +x) and a uniform white environment, plus the environment shader the
// wrappers and the tracer talk to. Optionally a ceiling at y = 1 that shows radiance 1,
// so a diffuse ray from the floor sees exactly that.
#pragma once
#include <atomic>

#include "lighting/tvkRT_gi_tracer_host.h"
#include "base/tvk_types.h"

class Rt_gi_scene
{
  public:
    explicit Rt_gi_scene(bool ceiling = false);
    ~Rt_gi_scene();
    tvkScene* scene = nullptr;
    tvkShader* environment = nullptr; // answers 702/703 with the background colour
    tvkEngine* engine = nullptr;
};

// Render context stand-in: caches owned here, commands run at once.
class Fake_gi_host : public tvkRT_gi_host
{
  public:
    explicit Fake_gi_host(uint32_t cache_size = 100000);
    ~Fake_gi_host() override;
    bool gi_enabled() const override { return gi; }
    float gi_quality() const override { return quality; }
    void lock_scene() override { ++locks; }
    void unlock_scene() override { --locks; }
    bool paused() const override { return pause.load(); }
    void queue_swap_caches() override;
    void queue_sync(std::atomic<int32_t>* flag) override;

    bool gi = true;
    float quality = 1.f;
    int locks = 0;
    std::atomic<bool> pause{false};
    std::atomic<int> swaps{0};
    std::atomic<int> syncs{0};
    // Called at each sync (the render thread's turn); tests use it to pause or stop.
    std::atomic<void (*)(Fake_gi_host&)> on_sync{nullptr};
};
