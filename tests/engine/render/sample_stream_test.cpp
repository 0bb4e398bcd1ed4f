#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "output/tvk_pixel_filter.h"
#include "render/tvk_filter_sampler.h"
#include "base/tvk_random.h"
#include "render/tvk_sample_stream.h"

namespace
{

// Every elementary interval of area 1/n (2^a by 2^(k-a) cells) holds exactly one of the n points.
bool is_net(const std::vector<float>& u, const std::vector<float>& v, int k, std::string& why)
{
    const int n = 1 << k;
    for (int a = 0; a <= k; ++a) {
        const int cols = 1 << a, rows = 1 << (k - a);
        std::vector<int> count(size_t(n), 0);
        for (size_t i = 0; i < u.size(); ++i) {
            const int cx = int(u[i] * float(cols)), cy = int(v[i] * float(rows));
            ++count[size_t(cy * cols + cx)];
        }
        for (int c = 0; c < n; ++c)
            if (count[size_t(c)] != 1) {
                why = std::to_string(cols) + " x " + std::to_string(rows) + " cells, cell " +
                      std::to_string(c) + " holds " + std::to_string(count[size_t(c)]);
                return false;
            }
    }
    return true;
}

double correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(a.size());
    mb /= double(b.size());
    double cab = 0, caa = 0, cbb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        cab += (a[i] - ma) * (b[i] - mb);
        caa += (a[i] - ma) * (a[i] - ma);
        cbb += (b[i] - mb) * (b[i] - mb);
    }
    return cab / std::sqrt(caa * cbb);
}

// The points as their definition states them, one bit at a time: the streams compute them
// with tables, reversals by masks and vector lanes, and must give the very same bits.
uint32_t reference_mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x21f0aaadu;
    x ^= x >> 15;
    x *= 0xd35a2d97u;
    x ^= x >> 15;
    return x;
}

uint32_t reference_reverse(uint32_t x)
{
    uint32_t r = 0;
    for (int bit = 0; bit < 32; ++bit)
        r |= ((x >> bit) & 1u) << (31 - bit);
    return r;
}

uint32_t reference_scramble(uint32_t x, uint32_t seed)
{
    x ^= x * 0x3d20adeau;
    x += seed;
    x *= (seed >> 16) | 1u;
    x ^= x * 0x05526c56u;
    x ^= x * 0x53a22864u;
    return x;
}

// The second Sobol coordinate of index: the xor of the generator columns of its set bits.
uint32_t reference_sobol_second(uint32_t index)
{
    uint32_t result = 0, column = 1u << 31;
    for (int bit = 0; bit < 32; ++bit, column ^= column >> 1)
        if (index & (1u << bit))
            result ^= column;
    return result;
}

float reference_unit(uint32_t bits)
{
    return float(bits >> 8) / 16777216.0f;
}

void reference_point(uint32_t pixel_seed, uint32_t index, int pair, float& u, float& v)
{
    const uint32_t base = reference_mix(pixel_seed ^ (uint32_t(pair) * 0x9e3779b9u + 0x7f4a7c15u));
    if (pair >= tvkSample_stream::kPairBudget) {
        const uint32_t h = reference_mix(base ^ reference_mix(index));
        u = reference_unit(h);
        v = reference_unit(reference_mix(h ^ 0x68e31da4u));
        return;
    }
    // Owen scramble: reverse, scramble the low-to-high digits, reverse back.
    auto owen = [](uint32_t x, uint32_t seed) {
        return reference_reverse(reference_scramble(reference_reverse(x), seed));
    };
    // The shuffled index's Sobol point: its first coordinate is the index bit-reversed.
    const uint32_t shuffled = owen(index, base);
    u = reference_unit(owen(reference_reverse(shuffled), reference_mix(base ^ 0x63d83595u)));
    v = reference_unit(owen(reference_sobol_second(shuffled), reference_mix(base ^ 0x9c2f0b11u)));
}

} // namespace

TEST(SampleStream, PointsAreTheBitsTheirDefinitionGives)
{
    std::mt19937 rng(23);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t seed = uint32_t(rng()), index = i < 10000 ? uint32_t(i) : uint32_t(rng());
        const int pair = int(rng() % uint32_t(tvkSample_stream::kPairBudget + 8));
        float u, v, want_u, want_v;
        tvkSample_stream::point(seed, index, pair, u, v);
        reference_point(seed, index, pair, want_u, want_v);
        ASSERT_EQ(u, want_u) << "seed " << seed << " index " << index << " pair " << pair;
        ASSERT_EQ(v, want_v) << "seed " << seed << " index " << index << " pair " << pair;
        ASSERT_EQ(tvkSample_stream::point1d(seed, index, pair), want_u);
    }
    // A stream draws the same points pair after pair, made from the pixel or from its seed
    // (and its index's bit reversal) worked out beforehand.
    const uint32_t pixel = tvkSample_stream::pixel_seed(5, 7, 0);
    for (tvkSample_stream stream :
         {tvkSample_stream(5, 7, 13), tvkSample_stream(tvkSample_stream::Pixel_seed{pixel}, 13),
          tvkSample_stream(tvkSample_stream::Pixel_seed{pixel}, tvkSample_stream::sample_index(13))})
        for (int pair = 0; pair < tvkSample_stream::kPairBudget + 4; ++pair) {
            float u, v, want_u, want_v;
            stream.get2d(u, v);
            reference_point(pixel, 13, pair, want_u, want_v);
            EXPECT_EQ(u, want_u) << "pair " << pair;
            EXPECT_EQ(v, want_v) << "pair " << pair;
        }
}

// A pixel's seed is hash2(hash2(x, y), seed) with hash2(a, b) = mix(a ^ mix(b + golden ratio)),
// worked out one pixel at a time or for a row of pixels in lanes (full and partial groups of
// four, negative coordinates too).
TEST(SampleStream, PixelSeedsAreTheirHashOfPlaceAndSeed)
{
    auto reference_hash2 = [](uint32_t a, uint32_t b) {
        return reference_mix(a ^ reference_mix(b + 0x9e3779b9u));
    };
    std::mt19937 rng(71);
    for (int round = 0; round < 300; ++round) {
        const int count = 1 + round % 13;
        const uint32_t seed = round % 3 == 0 ? 0u : uint32_t(rng());
        std::vector<int> xs, ys;
        for (int i = 0; i < count; ++i) {
            xs.push_back(int(rng() % 4001u) - 1000);
            ys.push_back(int(rng() % 4001u) - 1000);
        }
        std::vector<uint32_t> seeds(size_t(count), 0u);
        tvkSample_stream::pixel_seeds(xs.data(), ys.data(), count, seed, seeds.data());
        for (int i = 0; i < count; ++i) {
            const uint32_t want =
                reference_hash2(reference_hash2(uint32_t(xs[size_t(i)]), uint32_t(ys[size_t(i)])), seed);
            ASSERT_EQ(tvkSample_stream::pixel_seed(xs[size_t(i)], ys[size_t(i)], seed), want);
            ASSERT_EQ(seeds[size_t(i)], want) << "pixel " << i << " of " << count;
        }
    }
}

// Pairs worked out ahead four at a time in vector lanes are the points drawn one at a time,
// whichever pairs are asked for (past the budget too, and both coordinates or the first), and
// the pairs that were not prepared still draw their own points.
TEST(SampleStream, PreparedPairsAreThePointsDrawnOneAtATime)
{
    std::mt19937 rng(41);
    for (int i = 0; i < 6000; ++i) {
        const uint32_t seed = uint32_t(rng()), index = i < 2000 ? uint32_t(i) : uint32_t(rng());
        const int first = int(rng() % uint32_t(tvkSample_stream::kPairBudget + 4));
        int offsets[4];
        for (int& offset : offsets)
            offset = int(rng() % uint32_t(tvkSample_stream::kPreparedPairs));
        const tvkSample_stream::Pair_set which =
            tvkSample_stream::pair_set(offsets[0], offsets[1], offsets[2], offsets[3]);
        tvkSample_stream stream(tvkSample_stream::Pixel_seed{seed}, index);
        stream.prepare(first, which);
        for (int pair = std::max(0, first - 2); pair < first + tvkSample_stream::kPreparedPairs + 2; ++pair) {
            float want_u, want_v;
            reference_point(seed, index, pair, want_u, want_v);
            stream.start_pair(pair);
            if ((pair + i) % 3 == 0) {
                ASSERT_EQ(stream.get1d(), want_u)
                    << "pair " << pair << " first " << first << " set " << which.mask;
                continue;
            }
            float u, v;
            stream.get2d(u, v);
            ASSERT_EQ(u, want_u) << "pair " << pair << " first " << first << " set " << which.mask;
            ASSERT_EQ(v, want_v) << "pair " << pair << " first " << first << " set " << which.mask;
        }
        // Drawn in order after a prepare: the stream goes on from pair to pair.
        stream.prepare(first, which);
        stream.start_pair(first + offsets[0]);
        for (int pair = first + offsets[0]; pair < first + offsets[0] + 3; ++pair) {
            float u, v, want_u, want_v;
            stream.get2d(u, v);
            reference_point(seed, index, pair, want_u, want_v);
            ASSERT_EQ(u, want_u) << "pair " << pair;
            ASSERT_EQ(v, want_v) << "pair " << pair;
        }
    }
}

// One pair worked out for several streams at once (pixels side by side, each its seed and
// sample index) is each stream's own point, in full and partial groups of four lanes; the
// stream's other pairs, and an independent stream among them, draw as before.
TEST(SampleStream, APairPreparedForSeveralStreamsIsEachStreamsOwnPoint)
{
    std::mt19937 rng(57);
    tvkRandom generator, same_generator;
    generator.seed(3);
    same_generator.seed(3);
    for (int round = 0; round < 400; ++round) {
        const int count = 1 + round % 11;
        const int pair = round < 200 ? tvkSample_stream::kPixelPair
                                     : int(rng() % uint32_t(tvkSample_stream::kPairBudget + 3));
        std::vector<tvkSample_stream> streams;
        std::vector<uint32_t> seeds, indices;
        const int independent = round % 5 == 0 ? int(rng() % uint32_t(count)) : -1;
        for (int i = 0; i < count; ++i) {
            seeds.push_back(uint32_t(rng()));
            indices.push_back(round % 2 ? uint32_t(rng()) : uint32_t(round));
            streams.push_back(i == independent ? tvkSample_stream(generator)
                                               : tvkSample_stream(tvkSample_stream::Pixel_seed{seeds.back()},
                                                                  indices.back()));
        }
        std::vector<tvkSample_stream*> lanes;
        for (tvkSample_stream& stream : streams)
            lanes.push_back(&stream);
        tvkSample_stream::prepare_pair(lanes.data(), count, pair);
        for (int i = 0; i < count; ++i) {
            float u, v, want_u, want_v;
            if (i == independent) {
                streams[size_t(i)].get2d(u, v);
                ASSERT_EQ(u, same_generator.next_uniform());
                ASSERT_EQ(v, same_generator.next_uniform());
                continue;
            }
            for (const int drawn : {pair, pair + 1, pair}) { // the prepared pair, the next, again
                streams[size_t(i)].start_pair(drawn);
                streams[size_t(i)].get2d(u, v);
                reference_point(seeds[size_t(i)], indices[size_t(i)], drawn, want_u, want_v);
                ASSERT_EQ(u, want_u) << "stream " << i << " of " << count << " pair " << drawn;
                ASSERT_EQ(v, want_v) << "stream " << i << " of " << count << " pair " << drawn;
            }
        }
    }
}

// The first 2^k samples of a pair, and any later aligned block of 2^k, are stratified in every
// elementary interval, for any pixel and pair within the budget.
TEST(SampleStream, EveryPairIsStratifiedInEveryElementaryInterval)
{
    struct Case {
        int x, y, pair, k;
        uint32_t first;
    };
    const Case cases[] = {{0, 0, 0, 4, 0},    {17, 3, 1, 6, 0}, {5, 900, 7, 8, 0},
                          {2, 2, 40, 8, 256}, {1, 1, 3, 10, 0}, {640, 480, 12, 6, 64 * 5}};
    for (const Case& c : cases) {
        const uint32_t seed = tvkSample_stream::pixel_seed(c.x, c.y, 0);
        std::vector<float> u, v;
        for (uint32_t i = 0; i < (1u << c.k); ++i) {
            float a, b;
            tvkSample_stream::point(seed, c.first + i, c.pair, a, b);
            ASSERT_EQ(tvkSample_stream::point1d(seed, c.first + i, c.pair),
                      a); // the 1D draw is the same point
            ASSERT_GE(a, 0.f);
            ASSERT_LT(a, 1.f);
            ASSERT_GE(b, 0.f);
            ASSERT_LT(b, 1.f);
            u.push_back(a);
            v.push_back(b);
        }
        std::string why;
        EXPECT_TRUE(is_net(u, v, c.k, why)) << "pixel " << c.x << "," << c.y << " pair " << c.pair
                                            << " samples " << c.first << "+" << (1 << c.k) << ": " << why;
    }
}

// Different pairs, and the same pair of neighbouring pixels, draw unrelated points: pooled over
// 32 pixels of 1024 samples, their correlation stays near 0 and their joint distribution fills
// an 8 x 8 grid evenly. (One pixel's
// 1024 samples pair up block by block, so its own grid varies more than independent points
// would; pooling pixels with their independent seeds averages that out.)
TEST(SampleStream, PairsAndPixelsAreDecorrelated)
{
    const int n = 1024;
    auto series = [&](int x, int y, int pair) {
        std::vector<float> u;
        const uint32_t seed = tvkSample_stream::pixel_seed(x, y, 0);
        for (int i = 0; i < n; ++i)
            u.push_back(tvkSample_stream::point1d(seed, uint32_t(i), pair));
        return u;
    };
    struct Other {
        int dx, dy, pair;
    } others[] = {{0, 0, 4}, {0, 0, 9}, {1, 0, 3}, {0, 1, 3}, {0, 0, 200}};
    for (const Other& o : others) {
        std::vector<int> cells(64, 0);
        std::vector<float> pooled_base, pooled_other;
        for (int pixel = 0; pixel < 32; ++pixel) {
            const int x = 4 + pixel % 8, y = 4 + pixel / 8;
            const std::vector<float> base = series(x, y, 3), other = series(x + o.dx, y + o.dy, o.pair);
            for (int i = 0; i < n; ++i)
                ++cells[size_t(int(base[size_t(i)] * 8) * 8 + int(other[size_t(i)] * 8))];
            pooled_base.insert(pooled_base.end(), base.begin(), base.end());
            pooled_other.insert(pooled_other.end(), other.begin(), other.end());
        }
        // Chance alone gives about 0.006 for 32 768 independent pairs.
        EXPECT_LT(std::fabs(correlation(pooled_base, pooled_other)), 0.03)
            << o.dx << "," << o.dy << " pair " << o.pair;
        const double expected = 32.0 * n / 64.0;
        double chi2 = 0;
        for (int c : cells)
            chi2 += (c - expected) * (c - expected) / expected;
        // 63 degrees of freedom: 110 is far in the tail for independent points.
        EXPECT_LT(chi2, 110.0) << o.dx << "," << o.dy << " pair " << o.pair;
    }
}

// A branch draws the same sample index from a point set of its own: each of its pairs is still
// stratified over a pixel's samples, and unrelated to the same pair of the stream it came from.
TEST(SampleStream, ABranchIsStratifiedAndDecorrelatedFromItsTrunk)
{
    constexpr int kLog = 8, kCount = 1 << kLog;
    std::vector<float> trunk_u, branch_u, branch_v, pooled_trunk, pooled_branch;
    for (int pixel = 0; pixel < 32; ++pixel) {
        trunk_u.clear();
        branch_u.clear();
        branch_v.clear();
        for (uint32_t i = 0; i < kCount; ++i) {
            tvkSample_stream trunk(3 + pixel % 8, 7 + pixel / 8, i);
            tvkSample_stream branch = trunk.branch(0x1b873593u);
            ASSERT_TRUE(branch.low_discrepancy());
            ASSERT_EQ(branch.index(), i);
            trunk.start_pair(5);
            branch.start_pair(5);
            float a, b, c, d;
            trunk.get2d(a, b);
            branch.get2d(c, d);
            trunk_u.push_back(a);
            branch_u.push_back(c);
            branch_v.push_back(d);
        }
        std::string why;
        ASSERT_TRUE(is_net(branch_u, branch_v, kLog, why)) << "pixel " << pixel << ": " << why;
        ASSERT_NE(trunk_u, branch_u);
        pooled_trunk.insert(pooled_trunk.end(), trunk_u.begin(), trunk_u.end());
        pooled_branch.insert(pooled_branch.end(), branch_u.begin(), branch_u.end());
    }
    EXPECT_LT(std::fabs(correlation(pooled_trunk, pooled_branch)), 0.03);
    // An independent stream's branch draws on from the same generator.
    tvkRandom a, b;
    a.seed(9);
    b.seed(9);
    tvkSample_stream independent(a);
    tvkSample_stream branch = independent.branch(1);
    EXPECT_FALSE(branch.low_discrepancy());
    EXPECT_EQ(branch.get1d(), b.next_uniform());
}

TEST(SampleStream, IndependentStreamDrawsTheGeneratorInOrder)
{
    tvkRandom a, b;
    a.seed(5);
    b.seed(5);
    tvkSample_stream stream(a);
    EXPECT_FALSE(stream.low_discrepancy());
    stream.start_pair(9); // has no effect on an independent stream
    float u, v;
    stream.get2d(u, v);
    EXPECT_EQ(u, b.next_uniform());
    EXPECT_EQ(v, b.next_uniform());
    EXPECT_EQ(stream.get1d(), b.next_uniform());
}

// Sampled offsets follow the filter: their mean square against the filter's own second moment
// by quadrature (box 1/12 of the width squared, triangle h^2 / 6).
TEST(FilterSampler, OffsetsFollowTheFilter)
{
    struct Case {
        const char* filter;
        float width;
    } cases[] = {{"box", 1.f},   {"box", 3.f},   {"triangle", 2.f},
                 {"gauss", 2.f}, {"gauss", 4.f}, {"mitchell", 4.f}};
    for (const Case& c : cases) {
        // Reference: the filter's normalised second moment and mean |x| by midpoint quadrature.
        const float h = tvk_pixel_filter_half_width(c.width);
        double norm = 0, second = 0, absolute = 0;
        const int steps = 200000;
        for (int i = 0; i < steps; ++i) {
            const double x = -h + (i + 0.5) * 2.0 * h / steps;
            const double w = tvk_pixel_filter_weight(c.filter, c.width, float(x));
            norm += w;
            second += w * x * x;
            absolute += w * std::fabs(x);
        }
        second /= norm;
        absolute /= norm;
        if (std::string(c.filter) == "box") {
            EXPECT_NEAR(second, c.width * c.width / 12.0, 1e-4);
        }
        if (std::string(c.filter) == "triangle") {
            EXPECT_NEAR(second, h * h / 6.0, 1e-4);
        }

        const tvkFilter_sampler sampler(c.filter, c.width);
        const uint32_t seed = tvkSample_stream::pixel_seed(1, 2, 0);
        const int n = 1 << 14;
        double s_second = 0, s_absolute = 0, s_weight = 0, s_offset = 0;
        for (int i = 0; i < n; ++i) {
            float u, v, dx, dy;
            tvkSample_stream::point(seed, uint32_t(i), 0, u, v);
            const float w = sampler.sample(u, v, dx, dy);
            ASSERT_LE(std::fabs(dx), h);
            ASSERT_LE(std::fabs(dy), h);
            // The weight of a sample averaged over the other axis is the marginal's.
            s_weight += w;
            s_second += w * dx * dx;
            s_absolute += w * std::fabs(dy);
            s_offset += w * dx;
        }
        EXPECT_NEAR(s_weight / n, 1.0, 2e-2) << c.filter;
        EXPECT_NEAR(s_second / n, second, 0.01 * h * h) << c.filter << " " << c.width;
        EXPECT_NEAR(s_absolute / n, absolute, 0.01 * h) << c.filter << " " << c.width;
        EXPECT_NEAR(s_offset / n, 0.0, 0.01 * h) << c.filter;
    }
}

// The samples' weighted histogram over the offset is the filter's own share in each interval
// (negative lobes negative), by fine quadrature of the filter: the sampler's table puts the
// samples where the filter's distribution does, and their weights carry the lobes' signs.
TEST(FilterSampler, HistogramOfOffsetsIsTheFilterIntegral)
{
    struct Case {
        const char* filter;
        float width;
    } cases[] = {{"triangle", 2.f}, {"triangle", 5.f}, {"gauss", 2.f}, {"gauss", 4.f}, {"mitchell", 4.f}};
    constexpr int kIntervals = 40;
    for (const Case& c : cases) {
        const double h = tvk_pixel_filter_half_width(c.width), interval = 2.0 * h / kIntervals;
        double want[kIntervals] = {}, total = 0.0;
        const int steps = 4000;
        for (int b = 0; b < kIntervals; ++b) {
            for (int i = 0; i < steps; ++i)
                want[b] += tvk_pixel_filter_weight(c.filter, c.width,
                                                   float(-h + (b + (i + 0.5) / steps) * interval));
            total += want[b];
        }
        const tvkFilter_sampler sampler(c.filter, c.width);
        const uint32_t seed = tvkSample_stream::pixel_seed(3, 4, 0);
        const int n = 1 << 18;
        double got[kIntervals] = {};
        for (int i = 0; i < n; ++i) {
            float u, v, dx, dy;
            tvkSample_stream::point(seed, uint32_t(i), 0, u, v);
            const float w = sampler.sample(u, v, dx, dy);
            got[std::clamp(int((dx + h) / interval), 0, kIntervals - 1)] += w;
        }
        for (int b = 0; b < kIntervals; ++b)
            EXPECT_NEAR(got[b] / n, want[b] / total, 1e-3) << c.filter << " " << c.width << " interval " << b;
    }
}

// The adaptive sampler's taps use the same filter: a triangle's taps fall off linearly.
TEST(FilterSampler, TapsAndSamplerShareTheFilterShapes)
{
    float taps[3];
    ASSERT_TRUE(tvk_pixel_filter_taps("triangle", 3.f, 1, 1, 3, taps));
    // Centres at -1, 0, 1 pixels with half width 1.5: weights 1/3, 1, 1/3 normalised.
    EXPECT_NEAR(taps[1], 1.0 / (1.0 + 2.0 / 3.0), 1e-6);
    EXPECT_NEAR(taps[0], taps[1] / 3.0, 1e-6);
    EXPECT_NEAR(tvk_pixel_filter_weight("mitchell", 4.f, 0.f), 16.0 / 18.0, 1e-6); // (6 - 2B) / 6
    EXPECT_LT(tvk_pixel_filter_weight("mitchell", 4.f, 1.5f), 0.f);                // a negative lobe
}
