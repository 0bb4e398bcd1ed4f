// Marsaglia's xorshift128 with its published start: the same numbers on every run and every
// worker (the progressive sampler's per-pass numbers, the realtime renderer's pass seeds).
#pragma once
#include <cstdint>

struct tvkRT_xorshift128 {
    uint32_t x = 123456789, y = 362436069, z = 521288629, w = 88675123;
    uint32_t next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};
