// One Markov chain of the realtime GI tracer: a xorshift128 generator, the 16 sample numbers
// of the path being tried (candidate) and of the last accepted path (state), and two adaptive
// mutation controllers, one for the light's numbers (0-1) and one for the bounces' (2-15).
#pragma once
#include <cstdint>

#include "render/tvk_thread_state.h"

// Installed as a tracing thread's primary random source, so the engine's photon draws its
// numbers from the chain: the candidate's 16 first, then the generator's.
class tvkRT_gi_chain : public tvkRandom_source
{
  public:
    struct Controller {
        float ratio = 0.25f; // accepted / attempts
        float step = 0.2f;   // mutation size, steered toward an acceptance of 0.234
        int32_t attempts = 0;
        int32_t accepted = 1;
    };

    // The random-source operations: candidate numbers first, then the generator.
    float next_uniform() override;
    void rewind() override { read_index = 0; }
    void seed(int32_t v, int x = 0, int y = 0) override;

    float next_number(); // the generator's next number in [0, 1)
    void fill_uniform(); // fresh candidate numbers
    // Moves candidate[lo..hi] a random step away from state, reflecting at 0 and 1.
    void mutate(Controller& controller, int lo, int hi);

    uint32_t x = 0, y = 0, z = 0, w = 0;
    Controller path;
    Controller light;
    int32_t found = 0;
    int32_t frozen = 1;
    int32_t read_index = 0;
    float candidate[16] = {};
    float state[16] = {};
};
