// The numbers a path draws its decisions from. Two kinds:
// - low discrepancy: sample `index` of a pixel, from Owen-scrambled Sobol points. Every
//   decision takes one dimension pair; each pair's points are shuffled and scrambled with a
//   seed hashed from the pixel and the pair, so pairs are decorrelated from each other and
//   from neighbouring pixels, while the first 2^k samples of any one pair stay stratified in
//   every elementary interval of area 2^-k. Pairs past a fixed budget draw hashed random
//   numbers. The numbers depend only on (pixel, index, pair), never on the thread or the order
//   in which pixels are traced.
// - independent: a tvkRandom generator, drawn in order (tests, and what older callers pass).
#pragma once
#include <cstdint>

class tvkRandom;

class tvkSample_stream
{
  public:
    // Dimension pairs of a camera path: the position in the pixel (pair 0), the lens point
    // (pair 1), the time (pair 2), then kBouncePairs per scattering event.
    static constexpr int kPixelPair = 0, kLensPair = 1, kTimePair = 2, kCameraPairs = 3;
    static constexpr int kBouncePairs = 6;
    // Pairs drawn from the scrambled points; later pairs use hashed random numbers.
    static constexpr int kPairBudget = kCameraPairs + 12 * kBouncePairs;

    // Sample `index` of pixel (x, y); seed tells apart sequences that must not repeat each
    // other (e.g. two renderers sharing a pixel grid).
    tvkSample_stream(int x, int y, uint32_t index, uint32_t seed = 0);
    explicit tvkSample_stream(tvkRandom& random);
    // The same stream from the pixel's seed (pixel_seed(x, y, seed)) worked out beforehand: a
    // caller drawing many samples of one pixel hashes its coordinates once.
    struct Pixel_seed {
        uint32_t value;
    };
    tvkSample_stream(Pixel_seed pixel, uint32_t index);
    // Sample `index` with its bit reversal worked out beforehand (sample_index): pixels traced
    // side by side at the same sample share it.
    struct Sample_index {
        uint32_t index, reversed;
    };
    static Sample_index sample_index(uint32_t index);
    tvkSample_stream(Pixel_seed pixel, Sample_index index);

    // The next draws come from the first pair of a scattering event at depth (0: the camera
    // ray's hit), so every path uses the same pairs for the same decisions.
    void start_bounce(int depth) { pair_ = kCameraPairs + depth * kBouncePairs; }
    void start_pair(int pair) { pair_ = pair; }

    // Four pairs of a stream, first + offsets[k], that prepare() works out together.
    static constexpr int kPreparedPairs = 8; // offsets below this
    struct Pair_set {
        int offsets[4];
        unsigned mask; // bit k: pair first + k is among them
    };
    static constexpr Pair_set pair_set(int a, int b, int c, int d)
    {
        return {{a, b, c, d}, 1u << a | 1u << b | 1u << c | 1u << d};
    }
    // Works out at once, for the draws that follow, the points of the four pairs first +
    // set.offsets: the very values get2d and get1d give for them, side by side in vector lanes
    // instead of one at a time. Replaces what an earlier call prepared; a first pair within
    // kPreparedPairs of the budget's end prepares nothing (the draws work those out).
    void prepare(int first, const Pair_set& set);

    // Works out pair `pair` (within the budget) of count streams of the low-discrepancy kind
    // together, four at a time in vector lanes, for each stream's next draw of that pair: the
    // very values get2d and get1d give. Replaces what an earlier prepare of each stream worked
    // out. Pixels traced side by side each draw their camera pair at once.
    static void prepare_pair(tvkSample_stream* const streams[], int count, int pair);

    float get1d()
    {
        const unsigned slot = unsigned(pair_ - prepared_first_);
        if (slot < unsigned(kPreparedPairs) && (prepared_ >> slot & 1u)) {
            ++pair_;
            return prepared_u_[slot];
        }
        return draw1d();
    }
    void get2d(float& u, float& v)
    {
        const unsigned slot = unsigned(pair_ - prepared_first_);
        if (slot < unsigned(kPreparedPairs) && (prepared_ >> slot & 1u)) {
            ++pair_;
            u = prepared_u_[slot];
            v = prepared_v_[slot];
            return;
        }
        draw2d(u, v);
    }

    // A stream for a second estimate made within the same sample (an illumination's own paths
    // at a hit): the same sample index of a point set decorrelated from this one by salt, so
    // its pairs repeat none of this stream's. An independent stream hands on its generator.
    tvkSample_stream branch(uint32_t salt) const;

    bool low_discrepancy() const { return random_ == nullptr; }
    uint32_t index() const { return index_; }

    // The point of one pair without moving the stream.
    static void point(uint32_t pixel_seed, uint32_t index, int pair, float& u, float& v);
    // The first coordinate of point() alone.
    static float point1d(uint32_t pixel_seed, uint32_t index, int pair);
    static uint32_t pixel_seed(int x, int y, uint32_t seed);
    // pixel_seed(xs[i], ys[i], seed) of count pixels, four at a time in vector lanes.
    static void pixel_seeds(const int xs[], const int ys[], int count, uint32_t seed, uint32_t seeds[]);

  private:
    tvkSample_stream() = default;
    float draw1d();
    void draw2d(float& u, float& v);

    tvkRandom* random_ = nullptr;
    uint32_t pixel_seed_ = 0;
    uint32_t index_ = 0;
    uint32_t reversed_index_ = 0; // index_ bit-reversed, as every pair's shuffle takes it
    int pair_ = 0;
    // Points prepare() worked out: bit k of prepared_ marks pair prepared_first_ + k.
    unsigned prepared_ = 0;
    int prepared_first_ = 0;
    float prepared_u_[kPreparedPairs], prepared_v_[kPreparedPairs];
};
