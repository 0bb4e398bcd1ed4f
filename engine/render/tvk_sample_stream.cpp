#include "render/tvk_sample_stream.h"

#include <array>
#include <cstddef>

#if defined(__SSE4_1__) && defined(__SSSE3__)
#include <smmintrin.h>
#define TVK_SAMPLE_STREAM_SIMD 1
#endif

#include "base/tvk_random.h"

namespace
{

uint32_t mix(uint32_t x)
{
    // A 32-bit integer hash with good avalanche (every input bit reaches every output bit).
    x ^= x >> 16;
    x *= 0x21f0aaadu;
    x ^= x >> 15;
    x *= 0xd35a2d97u;
    x ^= x >> 15;
    return x;
}

uint32_t hash2(uint32_t a, uint32_t b)
{
    return mix(a ^ mix(b + 0x9e3779b9u));
}

constexpr uint32_t reverse_bits(uint32_t x)
{
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    x = ((x >> 4) & 0x0f0f0f0fu) | ((x & 0x0f0f0f0fu) << 4);
    return __builtin_bswap32(x);
}

// A random permutation of 32-bit words in which every bit depends only on the bits below it;
// applied to bit-reversed values it is a nested uniform (Owen) scramble of their digits.
uint32_t scramble_low_to_high(uint32_t x, uint32_t seed)
{
    x ^= x * 0x3d20adeau;
    x += seed;
    x *= (seed >> 16) | 1u;
    x ^= x * 0x05526c56u;
    x ^= x * 0x53a22864u;
    return x;
}

// The second Sobol dimension (its generator is Pascal's triangle mod 2), by 8-bit chunks,
// bit-reversed (reversal is linear over xor): the scramble works on reversed digits.
struct Sobol_table {
    std::array<std::array<uint32_t, 256>, 4> chunk{};
    constexpr Sobol_table()
    {
        uint32_t column[32];
        uint32_t v = 1u << 31;
        for (int bit = 0; bit < 32; ++bit, v ^= v >> 1)
            column[bit] = v;
        for (int c = 0; c < 4; ++c)
            for (int byte = 0; byte < 256; ++byte) {
                uint32_t r = 0;
                for (int b = 0; b < 8; ++b)
                    if (byte & (1 << b))
                        r ^= column[c * 8 + b];
                chunk[std::size_t(c)][std::size_t(byte)] = reverse_bits(r);
            }
    }
};

// Made by the compiler: no guard on the hot path.
constexpr Sobol_table kSobol_table;

// reverse_bits(second Sobol coordinate of index).
uint32_t sobol_second_reversed(uint32_t index)
{
    const Sobol_table& table = kSobol_table;
    return table.chunk[0][index & 0xff] ^ table.chunk[1][(index >> 8) & 0xff] ^
           table.chunk[2][(index >> 16) & 0xff] ^ table.chunk[3][index >> 24];
}

// 24 bits, so the value never rounds up to 1.
float to_unit(uint32_t bits)
{
    return float(bits >> 8) * (1.0f / 16777216.0f);
}

} // namespace

tvkSample_stream::tvkSample_stream(int x, int y, uint32_t index, uint32_t seed)
    : pixel_seed_(pixel_seed(x, y, seed)), index_(index), reversed_index_(reverse_bits(index))
{
}

tvkSample_stream::tvkSample_stream(tvkRandom& random) : random_(&random) {}

tvkSample_stream tvkSample_stream::branch(uint32_t salt) const
{
    if (random_)
        return tvkSample_stream(*random_);
    tvkSample_stream other;
    other.pixel_seed_ = hash2(pixel_seed_, salt ^ 0x5bd1e995u);
    other.index_ = index_;
    other.reversed_index_ = reversed_index_;
    return other;
}

uint32_t tvkSample_stream::pixel_seed(int x, int y, uint32_t seed)
{
    return hash2(hash2(uint32_t(x), uint32_t(y)), seed);
}

namespace
{

// The per-pair seeds: one for the index shuffle, one per coordinate's scramble.
struct Pair_seeds {
    uint32_t shuffle, u, v;
};

Pair_seeds pair_seeds(uint32_t pixel_seed, int pair)
{
    const uint32_t base = mix(pixel_seed ^ (uint32_t(pair) * 0x9e3779b9u + 0x7f4a7c15u));
    return {base, mix(base ^ 0x63d83595u), mix(base ^ 0x9c2f0b11u)};
}

// Shuffling the index with an Owen scramble of its reversed bits keeps each aligned block of
// 2^k indices an aligned block: the first 2^k samples stay a (0, k, 2)-net.
uint32_t shuffled_index(uint32_t reversed_index, uint32_t seed)
{
    return reverse_bits(scramble_low_to_high(reversed_index, seed));
}

#if TVK_SAMPLE_STREAM_SIMD
// The same integer steps as above on four 32-bit lanes at once (the results are the same bits).
__m128i mix4(__m128i x)
{
    x = _mm_xor_si128(x, _mm_srli_epi32(x, 16));
    x = _mm_mullo_epi32(x, _mm_set1_epi32(int(0x21f0aaadu)));
    x = _mm_xor_si128(x, _mm_srli_epi32(x, 15));
    x = _mm_mullo_epi32(x, _mm_set1_epi32(int(0xd35a2d97u)));
    return _mm_xor_si128(x, _mm_srli_epi32(x, 15));
}

__m128i scramble_low_to_high4(__m128i x, __m128i seed)
{
    x = _mm_xor_si128(x, _mm_mullo_epi32(x, _mm_set1_epi32(0x3d20adea)));
    x = _mm_add_epi32(x, seed);
    x = _mm_mullo_epi32(x, _mm_or_si128(_mm_srli_epi32(seed, 16), _mm_set1_epi32(1)));
    x = _mm_xor_si128(x, _mm_mullo_epi32(x, _mm_set1_epi32(0x05526c56)));
    return _mm_xor_si128(x, _mm_mullo_epi32(x, _mm_set1_epi32(0x53a22864)));
}

__m128i reverse_bits4(__m128i x)
{
    // Each byte's nibbles reversed by table and swapped, then the bytes of each lane reversed.
    const __m128i reversed_nibbles =
        _mm_setr_epi8(0x0, 0x8, 0x4, 0xc, 0x2, 0xa, 0x6, 0xe, 0x1, 0x9, 0x5, 0xd, 0x3, 0xb, 0x7, 0xf);
    const __m128i low_nibbles = _mm_set1_epi8(0x0f);
    const __m128i low = _mm_shuffle_epi8(reversed_nibbles, _mm_and_si128(x, low_nibbles));
    const __m128i high = _mm_shuffle_epi8(reversed_nibbles, _mm_and_si128(_mm_srli_epi16(x, 4), low_nibbles));
    const __m128i bytes = _mm_or_si128(_mm_slli_epi16(low, 4), high);
    return _mm_shuffle_epi8(bytes, _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
}

// The scrambled pair: the coordinate seeds hashed side by side, then both coordinates
// scrambled and reversed side by side.
void scrambled_pair(uint32_t pixel_seed, uint32_t reversed_index, int pair, float& u, float& v)
{
    const uint32_t base = mix(pixel_seed ^ (uint32_t(pair) * 0x9e3779b9u + 0x7f4a7c15u));
    const __m128i seeds = mix4(
        _mm_xor_si128(_mm_set1_epi32(int(base)), _mm_setr_epi32(int(0x63d83595u), int(0x9c2f0b11u), 0, 0)));
    const uint32_t shuffled = shuffled_index(reversed_index, base);
    const __m128i coordinates = _mm_setr_epi32(int(shuffled), int(sobol_second_reversed(shuffled)), 0, 0);
    const __m128i bits = _mm_srli_epi32(reverse_bits4(scramble_low_to_high4(coordinates, seeds)), 8);
    alignas(16) float units[4];
    _mm_store_ps(units, _mm_mul_ps(_mm_cvtepi32_ps(bits), _mm_set1_ps(1.0f / 16777216.0f)));
    u = units[0];
    v = units[1];
}
#endif

// point() with the sample's index already bit-reversed (a stream keeps it).
void scrambled_point(uint32_t pixel_seed, uint32_t index, uint32_t reversed_index, int pair, float& u,
                     float& v)
{
#if TVK_SAMPLE_STREAM_SIMD
    if (pair < tvkSample_stream::kPairBudget) {
        scrambled_pair(pixel_seed, reversed_index, pair, u, v);
        return;
    }
#endif
    const Pair_seeds seeds = pair_seeds(pixel_seed, pair);
    if (pair >= tvkSample_stream::kPairBudget) {
        const uint32_t h = mix(seeds.shuffle ^ mix(index));
        u = to_unit(h);
        v = to_unit(mix(h ^ 0x68e31da4u));
        return;
    }
    const uint32_t shuffled = shuffled_index(reversed_index, seeds.shuffle);
    // Owen scrambles of the Sobol coordinates, owen(x) = reverse(scramble(reverse(x))); the
    // first coordinate is reverse(shuffled), so its two reversals cancel.
    u = to_unit(reverse_bits(scramble_low_to_high(shuffled, seeds.u)));
    v = to_unit(reverse_bits(scramble_low_to_high(sobol_second_reversed(shuffled), seeds.v)));
}

float scrambled_point1d(uint32_t pixel_seed, uint32_t index, uint32_t reversed_index, int pair)
{
    const uint32_t base = mix(pixel_seed ^ (uint32_t(pair) * 0x9e3779b9u + 0x7f4a7c15u));
    if (pair >= tvkSample_stream::kPairBudget)
        return to_unit(mix(base ^ mix(index)));
    // The first coordinate of scrambled_point().
    const uint32_t shuffled = shuffled_index(reversed_index, base);
    return to_unit(reverse_bits(scramble_low_to_high(shuffled, mix(base ^ 0x63d83595u))));
}

} // namespace

void tvkSample_stream::point(uint32_t pixel_seed, uint32_t index, int pair, float& u, float& v)
{
    scrambled_point(pixel_seed, index, reverse_bits(index), pair, u, v);
}

float tvkSample_stream::point1d(uint32_t pixel_seed, uint32_t index, int pair)
{
    return scrambled_point1d(pixel_seed, index, reverse_bits(index), pair);
}

float tvkSample_stream::get1d()
{
    if (random_)
        return random_->next_uniform();
    return scrambled_point1d(pixel_seed_, index_, reversed_index_, pair_++);
}

void tvkSample_stream::get2d(float& u, float& v)
{
    if (random_) {
        u = random_->next_uniform();
        v = random_->next_uniform();
        return;
    }
    scrambled_point(pixel_seed_, index_, reversed_index_, pair_++, u, v);
}
