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

constexpr uint32_t reverse_byte(uint32_t byte)
{
    return reverse_bits(byte) >> 24;
}

// The shuffle gives the index bit-reversed; both coordinates' scrambles take their input from
// it by one table by 8-bit chunks (each chunk's entries xored together):
// - the low word, reverse_bits of it: the first Sobol coordinate, bit-reversed;
// - the high word, the second Sobol coordinate (its generator is Pascal's triangle mod 2) of
//   that same index, bit-reversed (reversal is linear over xor): the scramble works on
//   reversed digits.
struct Sobol_table {
    std::array<std::array<uint64_t, 256>, 4> chunk{};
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
                    if (reverse_byte(uint32_t(byte)) & (1u << b))
                        r ^= column[(3 - c) * 8 + b];
                chunk[std::size_t(c)][std::size_t(byte)] =
                    (uint64_t(reverse_bits(r)) << 32) | (reverse_byte(uint32_t(byte)) << (24 - 8 * c));
            }
    }
};

// Made by the compiler: no guard on the hot path.
constexpr Sobol_table kSobol_table;

uint64_t sobol_of_reversed(uint32_t reversed_index)
{
    const Sobol_table& table = kSobol_table;
    return table.chunk[0][reversed_index & 0xff] ^ table.chunk[1][(reversed_index >> 8) & 0xff] ^
           table.chunk[2][(reversed_index >> 16) & 0xff] ^ table.chunk[3][reversed_index >> 24];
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

tvkSample_stream::tvkSample_stream(Pixel_seed pixel, uint32_t index)
    : pixel_seed_(pixel.value), index_(index), reversed_index_(reverse_bits(index))
{
}

tvkSample_stream::Sample_index tvkSample_stream::sample_index(uint32_t index)
{
    return {index, reverse_bits(index)};
}

tvkSample_stream::tvkSample_stream(Pixel_seed pixel, Sample_index index)
    : pixel_seed_(pixel.value), index_(index.index), reversed_index_(index.reversed)
{
}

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

// The pair's seed: its index shuffle's, from which each coordinate's scramble seed is hashed.
uint32_t pair_base(uint32_t pixel_seed, int pair)
{
    return mix(pixel_seed ^ (uint32_t(pair) * 0x9e3779b9u + 0x7f4a7c15u));
}

uint32_t u_seed(uint32_t base)
{
    return mix(base ^ 0x63d83595u);
}

uint32_t v_seed(uint32_t base)
{
    return mix(base ^ 0x9c2f0b11u);
}

// The shuffled index, bit-reversed. Shuffling the index with an Owen scramble of its reversed
// bits keeps each aligned block of 2^k indices an aligned block: the first 2^k samples stay a
// (0, k, 2)-net.
uint32_t reversed_shuffled_index(uint32_t reversed_index, uint32_t base)
{
    return scramble_low_to_high(reversed_index, base);
}

#if TVK_SAMPLE_STREAM_SIMD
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

// to_unit(reverse_bits(x)) of two words side by side.
void reversed_units(uint32_t a, uint32_t b, float& u, float& v)
{
    const __m128i bits = _mm_srli_epi32(reverse_bits4(_mm_setr_epi32(int(a), int(b), 0, 0)), 8);
    const __m128 units = _mm_mul_ps(_mm_cvtepi32_ps(bits), _mm_set1_ps(1.0f / 16777216.0f));
    u = _mm_cvtss_f32(units);
    v = _mm_cvtss_f32(_mm_shuffle_ps(units, units, 1));
}
#else
void reversed_units(uint32_t a, uint32_t b, float& u, float& v)
{
    u = to_unit(reverse_bits(a));
    v = to_unit(reverse_bits(b));
}
#endif

// point() with the sample's index already bit-reversed (a stream keeps it): Owen scrambles of
// the shuffled index's Sobol coordinates, owen(x) = reverse(scramble(reverse(x))). The seeds'
// hashes run beside the shuffle and the coordinates' scrambles beside each other, in scalar
// registers (a vector multiply's latency would lengthen the chain the path waits on); only
// the two last reversals share a vector.
inline void scrambled_point(uint32_t pixel_seed, uint32_t index, uint32_t reversed_index, int pair, float& u,
                            float& v)
{
    const uint32_t base = pair_base(pixel_seed, pair);
    if (pair >= tvkSample_stream::kPairBudget) {
        const uint32_t h = mix(base ^ mix(index));
        u = to_unit(h);
        v = to_unit(mix(h ^ 0x68e31da4u));
        return;
    }
    const uint64_t coordinates = sobol_of_reversed(reversed_shuffled_index(reversed_index, base));
    reversed_units(scramble_low_to_high(uint32_t(coordinates), u_seed(base)),
                   scramble_low_to_high(uint32_t(coordinates >> 32), v_seed(base)), u, v);
}

// The first coordinate of scrambled_point().
inline float scrambled_point1d(uint32_t pixel_seed, uint32_t index, uint32_t reversed_index, int pair)
{
    const uint32_t base = pair_base(pixel_seed, pair);
    if (pair >= tvkSample_stream::kPairBudget)
        return to_unit(mix(base ^ mix(index)));
    const uint32_t first = uint32_t(sobol_of_reversed(reversed_shuffled_index(reversed_index, base)));
    return to_unit(reverse_bits(scramble_low_to_high(first, u_seed(base))));
}

#if TVK_SAMPLE_STREAM_SIMD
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
    x = _mm_xor_si128(x, _mm_mullo_epi32(x, _mm_set1_epi32(int(0x3d20adeau))));
    x = _mm_add_epi32(x, seed);
    x = _mm_mullo_epi32(x, _mm_or_si128(_mm_srli_epi32(seed, 16), _mm_set1_epi32(1)));
    x = _mm_xor_si128(x, _mm_mullo_epi32(x, _mm_set1_epi32(int(0x05526c56u))));
    return _mm_xor_si128(x, _mm_mullo_epi32(x, _mm_set1_epi32(int(0x53a22864u))));
}

// The second Sobol coordinate, bit-reversed, of indices given as they are (the first coordinate
// bit-reversed) in each lane. Its generator is Pascal's triangle mod 2: by Lucas' theorem digit m
// of the result is the xor of the index bits k whose set bits include m's, a transform done in
// five butterfly steps over the bit positions instead of a table lookup per lane.
__m128i pascal_transform4(__m128i x)
{
    x = _mm_xor_si128(x, _mm_and_si128(_mm_srli_epi32(x, 1), _mm_set1_epi32(0x55555555)));
    x = _mm_xor_si128(x, _mm_and_si128(_mm_srli_epi32(x, 2), _mm_set1_epi32(0x33333333)));
    x = _mm_xor_si128(x, _mm_and_si128(_mm_srli_epi32(x, 4), _mm_set1_epi32(0x0f0f0f0f)));
    x = _mm_xor_si128(x, _mm_and_si128(_mm_srli_epi32(x, 8), _mm_set1_epi32(0x00ff00ff)));
    return _mm_xor_si128(x, _mm_srli_epi32(x, 16));
}

__m128 units4(__m128i reversed)
{
    const __m128i bits = _mm_srli_epi32(reverse_bits4(reversed), 8);
    return _mm_mul_ps(_mm_cvtepi32_ps(bits), _mm_set1_ps(1.0f / 16777216.0f));
}

// scrambled_point() lane by lane: each lane its pixel seed, bit-reversed index and pair (all
// pairs within the budget).
[[gnu::always_inline]] inline void scrambled_lanes4(__m128i pixel_seeds, __m128i reversed_indices,
                                                    __m128i pairs, float u[4], float v[4])
{
    const __m128i salted = _mm_add_epi32(_mm_mullo_epi32(pairs, _mm_set1_epi32(int(0x9e3779b9u))),
                                         _mm_set1_epi32(int(0x7f4a7c15u)));
    const __m128i base = mix4(_mm_xor_si128(pixel_seeds, salted));
    const __m128i first_coordinates = reverse_bits4(scramble_low_to_high4(reversed_indices, base));
    const __m128i second_coordinates = pascal_transform4(first_coordinates);
    const __m128i u_seeds = mix4(_mm_xor_si128(base, _mm_set1_epi32(int(0x63d83595u))));
    const __m128i v_seeds = mix4(_mm_xor_si128(base, _mm_set1_epi32(int(0x9c2f0b11u))));
    _mm_storeu_ps(u, units4(scramble_low_to_high4(first_coordinates, u_seeds)));
    _mm_storeu_ps(v, units4(scramble_low_to_high4(second_coordinates, v_seeds)));
}

// scrambled_point() of the four pairs first + offsets (all within the budget) of one sample,
// lane by lane.
void scrambled_points4(uint32_t pixel_seed, uint32_t reversed_index, int first, const int offsets[4],
                       float u[4], float v[4])
{
    const __m128i pairs =
        _mm_add_epi32(_mm_set1_epi32(first), _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets)));
    scrambled_lanes4(_mm_set1_epi32(int(pixel_seed)), _mm_set1_epi32(int(reversed_index)), pairs, u, v);
}

// scrambled_point() of one pair (within the budget) of four samples, each its pixel seed and
// bit-reversed index.
void scrambled_samples4(const uint32_t pixel_seeds[4], const uint32_t reversed_indices[4], int pair,
                        float u[4], float v[4])
{
    scrambled_lanes4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel_seeds)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(reversed_indices)),
                     _mm_set1_epi32(pair), u, v);
}
#else
void scrambled_points4(uint32_t pixel_seed, uint32_t reversed_index, int first, const int offsets[4],
                       float u[4], float v[4])
{
    for (int lane = 0; lane < 4; ++lane)
        scrambled_point(pixel_seed, reverse_bits(reversed_index), reversed_index, first + offsets[lane],
                        u[lane], v[lane]);
}

void scrambled_samples4(const uint32_t pixel_seeds[4], const uint32_t reversed_indices[4], int pair,
                        float u[4], float v[4])
{
    for (int lane = 0; lane < 4; ++lane)
        scrambled_point(pixel_seeds[lane], reverse_bits(reversed_indices[lane]), reversed_indices[lane], pair,
                        u[lane], v[lane]);
}
#endif

} // namespace

void tvkSample_stream::prepare(int first, const Pair_set& set)
{
    prepared_ = 0;
    if (random_ || first < 0 || first + kPreparedPairs > kPairBudget)
        return;
    prepared_first_ = first;
    float u[4], v[4];
    scrambled_points4(pixel_seed_, reversed_index_, first, set.offsets, u, v);
    for (int lane = 0; lane < 4; ++lane) {
        prepared_u_[set.offsets[lane]] = u[lane];
        prepared_v_[set.offsets[lane]] = v[lane];
    }
    prepared_ = set.mask;
}

void tvkSample_stream::prepare_pair(tvkSample_stream* const streams[], int count, int pair)
{
    if (pair < 0 || pair >= kPairBudget)
        return;
    for (int first = 0; first < count; first += 4) {
        // A short last group repeats its first stream in the lanes it does not fill.
        uint32_t seeds[4], reversed[4];
        for (int lane = 0; lane < 4; ++lane) {
            const tvkSample_stream& stream = *streams[first + (first + lane < count ? lane : 0)];
            seeds[lane] = stream.pixel_seed_;
            reversed[lane] = stream.reversed_index_;
        }
        float u[4], v[4];
        scrambled_samples4(seeds, reversed, pair, u, v);
        for (int lane = 0; lane < 4 && first + lane < count; ++lane) {
            tvkSample_stream& stream = *streams[first + lane];
            if (stream.random_)
                continue;
            stream.prepared_first_ = pair;
            stream.prepared_u_[0] = u[lane];
            stream.prepared_v_[0] = v[lane];
            stream.prepared_ = 1u;
        }
    }
}

void tvkSample_stream::point(uint32_t pixel_seed, uint32_t index, int pair, float& u, float& v)
{
    scrambled_point(pixel_seed, index, reverse_bits(index), pair, u, v);
}

float tvkSample_stream::point1d(uint32_t pixel_seed, uint32_t index, int pair)
{
    return scrambled_point1d(pixel_seed, index, reverse_bits(index), pair);
}

float tvkSample_stream::draw1d()
{
    if (random_)
        return random_->next_uniform();
    return scrambled_point1d(pixel_seed_, index_, reversed_index_, pair_++);
}

void tvkSample_stream::draw2d(float& u, float& v)
{
    if (random_) {
        u = random_->next_uniform();
        v = random_->next_uniform();
        return;
    }
    scrambled_point(pixel_seed_, index_, reversed_index_, pair_++, u, v);
}

void tvkSample_stream::pixel_seeds(const int xs[], const int ys[], int count, uint32_t seed, uint32_t seeds[])
{
    int first = 0;
#if TVK_SAMPLE_STREAM_SIMD
    // hash2(hash2(x, y), seed) lane by lane; the seed's own hash is the same in every lane.
    const __m128i golden = _mm_set1_epi32(int(0x9e3779b9u));
    const __m128i seed_hash = _mm_set1_epi32(int(mix(seed + 0x9e3779b9u)));
    for (; first + 4 <= count; first += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(xs + first));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ys + first));
        const __m128i place = mix4(_mm_xor_si128(x, mix4(_mm_add_epi32(y, golden))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(seeds + first), mix4(_mm_xor_si128(place, seed_hash)));
    }
#endif
    for (; first < count; ++first)
        seeds[first] = pixel_seed(xs[first], ys[first], seed);
}
