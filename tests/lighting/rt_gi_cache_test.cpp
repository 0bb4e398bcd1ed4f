/*
 * Checks a photon cache that estimates indirect light from stored hits. The tests share one path:
 * hits go in through store, close_pass applies per-light factors and tames outliers, build
 * arranges the entries in an octree, and lookup sums the nearest ones with a falloff weight.
 * Expected values come from an exhaustive search or from small hand-made scenes whose result can
 * be worked out. Some tests skip a step on purpose, to pin what the cache does when it is unbuilt,
 * empty, full or without memory. The thread state that store reads is a current pointer to test
 * locals, so the code that sets it also clears it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "lighting/tvkRT_gi_cache.h"
#include "lighting/tvkRT_gi_cache_thread.h"
#include "base/tvk_ray.h"
#include "render/tvk_thread_state.h"

namespace
{

// The light number indexes the factors array, so it must stay below the factor count given to
// close_pass.
struct Deposit {
    float position[3];
    float power[3];
    uint8_t light;
};

// A photon hit on an upward-facing floor, arriving from above.
tvkRay hit_at(const float p[3])
{
    tvkRay ray;
    ray.type = tvkRAY_PHOTON;
    // One bounce gets the hit past the cache's default gate, which refuses hits with zero bounces.
    ray.photon_bounces = 1;
    ray.P = {p[0], p[1], p[2]};
    // The direction opposes the normal, so the entry counts as lit from the front; a lookup made
    // with such a ray accepts entries on the same side.
    ray.direction = {0, 0, -1};
    ray.N = {0, 0, 1};
    return ray;
}

// Stores a deposit as the tracer's thread would for the given light.
void store_deposit(tvkRT_gi_cache& cache, const Deposit& d)
{
    // A fresh zeroed record for each deposit keeps its count from building up across calls.
    tvkRT_gi_deposit_record record{};
    record.light = d.light;
    tvkRT_gi_thread_state state;
    state.deposits = &record;
    tvkRT_gi_thread_state::set_current(&state);
    tvkRay ray = hit_at(d.position);
    cache.store(&ray, d.power);
    // The state and record live on this stack frame, so the current pointer must be cleared before
    // returning or later stores would follow a dangling pointer.
    tvkRT_gi_thread_state::set_current(nullptr);
}

// Scatters deposits in a thin slab, x and y within 1 and z within 0.1 of zero, and cycles them
// through lights 0, 1 and 2. Summed powers lie between 1.5 and 4.5, or 0.75 to 9 after factors of
// 0.5 to 2, far below ten times the mean, so close_pass clamps none of them.
std::vector<Deposit> synthetic_deposits(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-1.f, 1.f), pw(0.5f, 1.5f);
    std::vector<Deposit> out;
    out.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        out[size_t(i)] = {{pos(rng), pos(rng), 0.1f * pos(rng)}, {pw(rng), pw(rng), pw(rng)}, uint8_t(i % 3)};
    }
    return out;
}

// The estimate the cache must give, found by looking at every deposit.
std::vector<float> brute_force(const std::vector<Deposit>& deposits, const float* factors, const float q[3],
                               int k, float r2, float pass_scale)
{
    std::vector<std::pair<float, size_t>> near;
    for (size_t i = 0; i < deposits.size(); ++i) {
        float d2 = 0.f;
        for (int a = 0; a < 3; ++a)
            d2 += (deposits[i].position[a] - q[a]) * (deposits[i].position[a] - q[a]);
        // Strict comparison: a deposit exactly on the search radius is left out, and its weight
        // would be zero anyway.
        if (d2 < r2)
            near.push_back({d2, i});
    }
    std::sort(near.begin(), near.end());
    float radius2 = r2;
    if (int(near.size()) >= k) {
        near.resize(size_t(k));
        // With k or more candidates the radius shrinks to the k-th nearest, which then weighs
        // exactly zero itself. With fewer, the full search radius stays, so a sparse area gives a
        // dimmer result.
        radius2 = near.back().first;
    }
    std::vector<float> sum(3, 0.f);
    for (auto& [d2, i] : near) {
        const float w = (1.f - d2 / radius2) * (1.f - d2 / radius2);
        for (int c = 0; c < 3; ++c)
            sum[size_t(c)] += deposits[i].power[c] * factors[deposits[i].light] * w;
    }
    // The weight (1 - d2/r2) squared integrates to pi * r2 / 3 over a disc, so dividing by that
    // turns the summed power into a density.
    for (float& s : sum)
        s *= float(3.0 / radius2 / M_PI * pass_scale);
    return sum;
}

// The tree is built once and then queried under several limits, so changing max_found or
// fallback_radius2 must take effect without a rebuild.
TEST(RtGiCache, LookupMatchesBruteForceNearestSum)
{
    const std::vector<Deposit> deposits = synthetic_deposits(1000, 7);
    const float factors[3] = {1.f, 0.5f, 2.f};
    tvkRT_gi_cache cache(2000);
    for (const Deposit& d : deposits)
        store_deposit(cache, d);
    ASSERT_EQ(cache.stored(), 1000u);
    cache.close_pass(factors, 3);
    cache.build(nullptr);
    ASSERT_TRUE(cache.is_ready());
    EXPECT_GT(cache.node_count, 0) << "1000 entries need splits";

    struct Case {
        int max_found;
        float r2;
    };
    // The cases differ in which limit decides. At about 250 deposits per unit area, radius 0.2
    // holds some 31: too few for a limit of 200, often more than 20. Radius 0.02 mostly finds
    // nothing, and r2 of 5 always leaves the count of 50 in charge.
    for (const Case c : {Case{200, 0.04f}, Case{20, 0.04f}, Case{200, 0.0004f}, Case{50, 5.f}}) {
        cache.max_found = c.max_found;
        cache.fallback_radius2 = c.r2;
        std::mt19937 rng(11);
        // Queries reach slightly past the deposits' range of 1, so the rim of the tree is tested
        // too.
        std::uniform_real_distribution<float> pos(-1.1f, 1.1f);
        for (int i = 0; i < 10; ++i) {
            const float q[3] = {pos(rng), pos(rng), 0.f};
            tvkRay ray = hit_at(q);
            float out[3];
            const bool ok = cache.lookup(out, &ray);
            const std::vector<float> expected =
                brute_force(deposits, factors, q, std::max(c.max_found, 10), c.r2, 1.f);
            // A failed lookup is right only where the exhaustive sum is zero as well.
            if (!ok) {
                EXPECT_EQ(expected[0], 0.f) << "lookup failed where deposits lie near";
                continue;
            }
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(out[ch], expected[size_t(ch)], 1e-5f * std::max(1.f, expected[size_t(ch)]))
                    << "max_found " << c.max_found << " r2 " << c.r2 << " query " << i;
        }
    }
}

// A small cell whose centre lies just outside the search sphere can still hold an entry
// inside it: the search must look into it.
TEST(RtGiCache, NearestSearchReachesEntriesNearTheRimOfSmallCells)
{
    tvkRT_gi_entry entry{};
    entry.position[0] = 0.9995f;
    tvkRT_gi_node children[8] = {};
    tvkRT_gi_node& small = children[1];
    small.items = &entry;
    small.leaf_count = 1;
    small.subtree_count = 1;
    // The centre at 1.0005 is outside the search radius of 1, but the cell starts at 1.0005 -
    // 0.002 = 0.9985 and its entry at 0.9995 is inside. Pruning on the centre alone would lose it.
    small.center[0] = 1.0005f;
    small.radius = 0.002f;
    tvkRT_gi_node root{};
    root.children = children;
    root.center[0] = 0.5f;
    root.subtree_count = 1;
    root.radius = 4.f;

    const float query[3] = {0, 0, 0};
    // Slot 0 carries the squared search radius in and results start at slot 1, so ten results need
    // eleven slots.
    float distances[11];
    const tvkRT_gi_entry* found[11];
    distances[0] = 1.f;
    ASSERT_EQ(tvkRT_gi_locate<tvkRT_gi_entry>(query, 10, distances, found).run(&root), 1);
    EXPECT_EQ(found[1], &entry);
    EXPECT_NEAR(distances[1], 0.9995f * 0.9995f, 1e-6f);
}

TEST(RtGiCache, UnbuiltOrEmptyCacheGivesNothing)
{
    tvkRT_gi_cache cache(100);
    const float p[3] = {0, 0, 0};
    tvkRay ray = hit_at(p);
    // Nonzero start values prove that a failed lookup writes zeros instead of leaving the output
    // untouched.
    float out[3] = {7, 7, 7};
    EXPECT_FALSE(cache.lookup(out, &ray));
    EXPECT_EQ(out[0] + out[1] + out[2], 0.f);

    cache.build(nullptr); // nothing stored: stays unbuilt
    EXPECT_FALSE(cache.is_ready());
    cache.reserve(0); // changes nothing
    // The capacity is the requested 100 plus 100 spare, as it was before the call.
    EXPECT_EQ(cache.capacity, 200u);
}

// No thread state is current here, so store also has to work without a deposit record.
TEST(RtGiCache, StoreRefusesGatedFullAndNonFiniteHits)
{
    tvkRT_gi_cache cache(1);
    ASSERT_EQ(cache.capacity, 101u);
    const float p[3] = {0, 0, 0};
    const float power[3] = {1, 1, 1};
    const float nan_power[3] = {NAN, 1, 1};

    tvkRay direct = hit_at(p);
    direct.photon_bounces = 0; // first hit: direct light, already in the direct shading
    tvkRay good = hit_at(p);
    tvkRay ended = hit_at(p); // carries the engine's end-of-path marker
    tvkThread_state engine_thread;
    engine_thread.end_of_path = 7;
    ended.thread = &engine_thread;
    // The hit is refused because the ray's marker equals its thread's marker.
    ended.end_of_path = 7;
    cache.store(&direct, power);
    cache.store(&good, nan_power);
    cache.store(&ended, power);
    EXPECT_EQ(cache.stored(), 0u);

    cache.store_gate = -1; // interior mode stores first hits too
    cache.store(&direct, power);
    EXPECT_EQ(cache.stored(), 1u);
    // One entry is already stored, so with a capacity of 101 the first 100 of these fit and the
    // other 100 are dropped.
    for (int i = 0; i < 200; ++i)
        cache.store(&good, power);
    EXPECT_EQ(cache.stored(), cache.capacity) << "a full cache drops further hits";
}

TEST(RtGiCache, FailedReserveLeavesCacheEmptyAndDropsStores)
{
    tvkRT_gi_cache cache(10);
    // The test relies on this huge request failing. The earlier storage must then be gone too,
    // with capacity and pointer both reset so that store sees a full cache and not a null array.
    cache.reserve(0xffffffffu);
    EXPECT_EQ(cache.capacity, 0u);
    EXPECT_EQ(cache.entries, nullptr);
    const float p[3] = {0, 0, 0};
    const float power[3] = {1, 1, 1};
    tvkRay ray = hit_at(p);
    cache.store(&ray, power);
    EXPECT_EQ(cache.stored(), 0u);
    cache.build(nullptr);
    float out[3];
    EXPECT_FALSE(cache.lookup(out, &ray));
    cache.reserve(10);
    cache.store(&ray, power);
    EXPECT_EQ(cache.stored(), 1u) << "a later reserve makes the cache usable again";
}

// Builds again on each call, so entries or passes closed since the last build are taken in. It
// uses EXPECT because gtest's ASSERT macros need a function returning void. Red alone is enough,
// as the callers store equal channels.
float single_estimate(tvkRT_gi_cache& cache, const float q[3])
{
    cache.fallback_radius2 = 1.f;
    cache.build(nullptr);
    tvkRay ray = hit_at(q);
    float out[3];
    EXPECT_TRUE(cache.lookup(out, &ray));
    return out[0];
}

TEST(RtGiCache, BackLitEntryNeverCountsAndTwoPassesHalve)
{
    const float one = 1.f;
    const float p[3] = {0, 0, 0};
    const float power[3] = {1, 1, 1};
    tvkRT_gi_cache cache(100);
    tvkRay front = hit_at(p);
    tvkRay behind = hit_at(p);
    behind.direction = {0, 0, 1}; // arrives from under the floor
    tvkRay flipped = hit_at(p);
    flipped.N = {0, 0, -1}; // deposited on the other side of a thin wall
    cache.store(&front, power);
    cache.store(&behind, power);
    cache.store(&flipped, power);
    cache.close_pass(&one, 1);
    const float q[3] = {0.01f, 0, 0};
    const float once = single_estimate(cache, q);

    tvkRT_gi_cache only_front(100);
    only_front.store(&front, power);
    only_front.close_pass(&one, 1);
    // Equal estimates mean the two wrongly facing entries added nothing to the first cache.
    EXPECT_FLOAT_EQ(single_estimate(only_front, q), once);

    // This pass adds no photons but still raises the pass count, and the estimate is averaged over
    // passes.
    only_front.close_pass(&one, 1); // same photons, two passes
    EXPECT_FLOAT_EQ(single_estimate(only_front, q), 0.5f * once);
}

TEST(RtGiCache, ClosePassClampsOnlyAnOutlierAboveTenTimesTheMean)
{
    struct Case {
        float bright; // sum of RGB of the bright entry; 63 others have sum 3
        bool clamped;
    };
    // Mean of 64 entries: (189 + b) / 64, so b = 35 is exactly ten times the mean.
    for (const Case c : {Case{35.f, false}, Case{36.f, true}, Case{3.f, false}}) {
        tvkRT_gi_cache cache(100);
        const float p[3] = {0, 0, 0};
        tvkRay ray = hit_at(p);
        const float dim[3] = {1, 1, 1};
        // Blue is twice red, so the ratio check below shows that clamping scales the channels
        // together.
        const float bright[3] = {c.bright / 4.f, c.bright / 4.f, c.bright / 2.f};
        for (int i = 0; i < 63; ++i)
            cache.store(&ray, dim);
        cache.store(&ray, bright);
        const float one = 1.f;
        cache.close_pass(&one, 1);
        const tvkRT_gi_entry* e = cache.entry_array();
        for (int i = 0; i < 63; ++i)
            ASSERT_FLOAT_EQ(e[i].power[0], 1.f);
        const float mean = (189.f + c.bright) / 64.f;
        const float sum = e[63].power[0] + e[63].power[1] + e[63].power[2];
        EXPECT_NEAR(sum, c.clamped ? mean : c.bright, 1e-4f) << c.bright;
        EXPECT_NEAR(e[63].power[2] / e[63].power[0], 2.f, 1e-4f) << "keeps its colour";
        EXPECT_EQ(cache.passes, 1u);
        // The next pass begins after these 64 entries, so their powers are not processed twice.
        EXPECT_EQ(cache.pass_start, 64u);
    }
}

TEST(RtGiCache, FullDeepestCellDropsSurplusFromTheOctreeOnly)
{
    const float one = 1.f;
    tvkRT_gi_cache cache(100);
    const float same[3] = {0.25f, 0.25f, 0.f};
    const float elsewhere[3] = {0.9f, -0.4f, 0.f};
    const float power[3] = {1, 1, 1};
    tvkRay at_point = hit_at(same);
    tvkRay other = hit_at(elsewhere);
    // Coincident entries cannot be separated by splitting, so they end up in one deepest cell. It
    // holds 32, and the 33rd is left out of the tree.
    for (int i = 0; i < 33; ++i)
        cache.store(&at_point, power);
    cache.store(&other, power);
    cache.close_pass(&one, 1);
    cache.build(nullptr);
    EXPECT_EQ(cache.stored(), 34u) << "the dropped entry stays counted";
    EXPECT_EQ(cache.octree_count, 33u);
    EXPECT_EQ(cache.root->subtree_count, 33);

    // 32 entries at the point and the distant one are what the search can reach.
    cache.fallback_radius2 = 100.f;
    // The limit exceeds the 33 reachable entries, so the radius does not shrink and r2 stays 100
    // in the expected value.
    cache.max_found = 200;
    tvkRay ray = hit_at(elsewhere);
    float out[3];
    ASSERT_TRUE(cache.lookup(out, &ray));
    float d2 = 0.f;
    for (int a = 0; a < 3; ++a)
        d2 += (same[a] - elsewhere[a]) * (same[a] - elsewhere[a]);
    // Here d2 = 0.65² + 0.65² = 0.845 and w is about 0.983, giving roughly 0.31. A 33rd entry at
    // the point would add about 0.009, far beyond the tolerance.
    const float w = (1.f - d2 / 100.f) * (1.f - d2 / 100.f);
    EXPECT_NEAR(out[0], float((32 * w + 1) * 3.0 / 100.0 / M_PI), 1e-5f);
}

// Redeposit raises the entries named in the current thread's record, so the state must stay set
// until after that call.
TEST(RtGiCache, RedepositAddsTheThreadsRecordedPowersAgain)
{
    tvkRT_gi_cache cache(100);
    tvkRT_gi_deposit_record record{};
    record.light = 2;
    tvkRT_gi_thread_state state;
    state.deposits = &record;
    tvkRT_gi_thread_state::set_current(&state);
    const float p[3] = {0, 0, 0};
    const float power[3] = {1, 2, 3};
    tvkRay ray = hit_at(p);
    tvkThread_state engine_thread;
    ray.thread = &engine_thread;
    for (int i = 0; i < 18; ++i)
        cache.store(&ray, power);
    EXPECT_EQ(record.count, 16u) << "the record holds 16 deposits";
    EXPECT_EQ(engine_thread.deposit_counter, 18) << "the engine's per-path deposit count";
    cache.redeposit(&ray);
    tvkRT_gi_thread_state::set_current(nullptr);
    const tvkRT_gi_entry* e = cache.entry_array();
    // Entry 15 is the last one recorded: its blue power of 3 is added once more, giving 6.
    EXPECT_FLOAT_EQ(e[15].power[2], 6.f);
    EXPECT_FLOAT_EQ(e[16].power[2], 3.f) << "beyond the record: not added again";
    EXPECT_EQ(e[17].light, 2) << "every entry knows its light";
}

} // namespace
