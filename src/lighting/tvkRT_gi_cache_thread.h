// The deposit record of the thread that traces realtime GI photons. The record lives in the
// slot's engine thread-local storage (264 bytes reserved by the tracer); the tracer points
// the calling thread at it, so the cache's store finds it for each reported hit without a
// look-up. The rest of the per-path state (random sources, deposit counter, environment flag)
// is the engine's thread state, reached through the hit ray.
#pragma once
#include <cstdint>

// The deposits of the path being traced, so a rejected mutation can count the accepted path
// again.
struct tvkRT_gi_deposit_record {
    struct Slot {
        int32_t entry;
        float power[3];
    };
    uint32_t count; // at most 16
    uint32_t light; // its low byte goes into stored entries
    Slot slots[16];
};
static_assert(sizeof(tvkRT_gi_deposit_record) == 264, "deposit record size is part of the TLS layout");

struct tvkRT_gi_thread_state {
    tvkRT_gi_deposit_record* deposits = nullptr;

    // The calling thread's state, or null outside photon tracing.
    static tvkRT_gi_thread_state* current();
    static void set_current(tvkRT_gi_thread_state* state);
};
