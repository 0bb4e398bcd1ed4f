// Per-thread state of realtime GI photon tracing: what the engine's photon shaders and the
// GI cache's store need from the thread that traces. The tracer fills it for each of its
// threads; the cache reads it when a hit is reported on that thread.
#pragma once
#include <cstdint>

class tvkRT_gi_chain;

// The record the tracer reserves in engine thread-local storage (264 bytes): the deposits of
// the path being traced, so a rejected mutation can count the accepted path again.
struct tvkRT_gi_deposit_record {
    struct Slot {
        int32_t entry;
        float power[3];
    };
    uint32_t count;       // at most 16
    uint32_t light;       // its low byte goes into stored entries
    Slot slots[16];
};
static_assert(sizeof(tvkRT_gi_deposit_record) == 264, "deposit record size is part of the TLS layout");

struct tvkRT_gi_thread_state {
    tvkRT_gi_deposit_record* deposits = nullptr; // in the slot's engine TLS record
    tvkRT_gi_chain* primary = nullptr;           // sample numbers of the path (Markov chain)
    tvkRT_gi_chain* secondary = nullptr;         // seeded per path record
    uint8_t deposit_counter = 0;                 // hits stored for the current emission
    uint8_t environment = 0;                     // 1 while the camera's environment emits
    uint32_t end_of_path = 0;                    // non-zero: hits on rays carrying it are refused

    // The calling thread's state, or null outside photon tracing.
    static tvkRT_gi_thread_state* current();
    static void set_current(tvkRT_gi_thread_state* state);
};
