// The ray's seedable random generator: a PCG32 stream that can be rewound to its seed, so a
// pixel traced again with the same seed repeats its samples exactly.
#pragma once
#include <cstdint>

class tvkRandom
{
  public:
    tvkRandom() { seed(0); }

    // Seeds from a value; x and y (pixel) pick independent streams for neighbouring pixels.
    void seed(int32_t value, int x = 0, int y = 0)
    {
        const uint64_t stream = (uint64_t(uint32_t(x)) << 32) ^ uint64_t(uint32_t(y)) * 0x9E3779B97F4A7C15ull;
        increment_ = (stream << 1u) | 1u;
        state_ = 0;
        next();
        state_ += uint64_t(uint32_t(value)) * 0xDA3E39CB94B95BDBull + 0x853C49E6748FEA9Bull;
        next();
        start_ = state_;
    }

    // Back to the first number after the last seed.
    void rewind() { state_ = start_; }

    uint32_t next()
    {
        const uint64_t old = state_;
        state_ = old * 6364136223846793005ull + increment_;
        const uint32_t shifted = uint32_t(((old >> 18u) ^ old) >> 27u);
        const uint32_t rotation = uint32_t(old >> 59u);
        return (shifted >> rotation) | (shifted << ((32u - rotation) & 31u));
    }

    // Uniform in [0, 1): 24 random bits, so the result never rounds up to 1.
    float next_uniform() { return float(next() >> 8) * (1.0f / 16777216.0f); }

  private:
    uint64_t state_ = 0;
    uint64_t increment_ = 1;
    uint64_t start_ = 0;
};
