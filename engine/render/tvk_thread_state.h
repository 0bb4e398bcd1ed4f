// The per-thread state of a tracing thread slot: fields the program's samplers, caches and
// photon tracers read and write directly. Every primary ray of a slot points at its state.
#pragma once
#include <cstdint>

#include "base/tvk_random.h"
#include "base/tvk_types.h"

// A source of uniform numbers the engine draws from while tracing for this thread. The
// program may install its own (a Markov chain of the realtime GI tracer) and restore the
// previous one afterwards.
class tvkRandom_source
{
  public:
    virtual ~tvkRandom_source() = default;
    virtual float next_uniform() = 0;
    virtual void rewind() = 0;
    virtual void seed(int32_t value, int x = 0, int y = 0) = 0;
};

// The engine's own source: a PCG stream.
class tvkPcg_source : public tvkRandom_source
{
  public:
    float next_uniform() override { return random.next_uniform(); }
    void rewind() override { random.rewind(); }
    void seed(int32_t value, int x = 0, int y = 0) override { random.seed(value, x, y); }
    tvkRandom random;
};

struct tvkThread_state {
    int slot = 0;
    int x = 0, y = 0, s = 0; // pixel and sample index being traced
    // Set by a sampler that filled x, y, s for the next primary trace: that trace draws sample s
    // of pixel (x, y) from the engine's low-discrepancy points (and clears the flag); without
    // it the trace draws from the ray's random generator.
    bool pixel_sample = false;
    // The sample-stream seed of pixel (seeded_x, seeded_y), once worked out (pixel_seeded).
    bool pixel_seeded = false;
    int seeded_x = 0, seeded_y = 0;
    uint32_t seeded_pixel = 0;

    // Random sources: primary (paths, photons) and secondary; replaceable by the program.
    tvkRandom_source* primary = &own_primary;
    tvkRandom_source* secondary = &own_secondary;
    tvkPcg_source own_primary, own_secondary;
    tvkRandom generators[2]; // the two extra generators (reset / seed)

    double secondary_distance = 0.0; // left by a diffuse trace
    void* photon_maps = nullptr;
    uint32_t hit_id_global = 0, hit_id_caustic = 0, last_camera_hit = 0;
    float direct_accumulator[3] = {0, 0, 0};
    float gi_record[3] = {0, 0, 0};
    int shadow_mark = 0;
    uint32_t direct_cache_examined = 0, direct_cache_hits = 0, direct_cache_misses = 0;
    int photon_mode = 0; // 768 caustic, 3072 global and volume
    double stored_min[3] = {1e20, 1e20, 1e20};
    double stored_max[3] = {-1e20, -1e20, -1e20};
    float time = 0.f;    // time sample of motion blur
    int motion_mark = 0; // a trace hit something moving
    uint32_t item_count = 0, photon_count = 0;
    uint8_t deposit_counter = 0; // deposits of the current photon path
    int environment_flag = 0;    // the photon came from the environment
    uint32_t end_of_path = 0;
    float shading_triples[2][3] = {{0, 0, 0}, {0, 0, 0}};
    uint32_t triple_owner[2] = {0, 0};
};

// The state of a thread slot of the scene (made on first use, owned by the scene's state).
tvkThread_state* tvk_thread_state(tvkScene* scene, int slot);
