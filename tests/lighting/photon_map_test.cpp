// Photon maps: the octree search against brute force, the irradiance estimates against
// closed-form irradiance, the store rule, the budgets and work items of emission, and the
// photon map file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "defs/tvk_options.h"
#include "lighting_test_support.h"
#include "fuzz/tvk_fuzz_phot.h"
#include "lighting/tvkGI_parm.h"
#include "lighting/tvkPhoton.h"
#include "lighting/tvkPhoton_emission.h"
#include "lighting/tvkPhoton_map.h"
#include "lighting/tvkPhoton_maps.h"
#include "math/tvk_matrix.h"
#include "shading/tvk_environment_map.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_photon_emission.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "render/tvk_thread_state.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include <numbers>

namespace
{

// The default photon for the map tests: arriving straight down on a floor that faces up, after a
// path of 2 units (inverse length 0.5). Mode 0 estimates depend on the direction, so a test that
// wants an unusable photon flips direction[1].
tvkPhoton photon_at(float x, float y, float z, float power = 1.f)
{
    tvkPhoton p{};
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = z;
    p.power[0] = p.power[1] = p.power[2] = power;
    p.kind = 3;
    p.direction[1] = -127; // travelling down
    p.normal[1] = 127;     // onto a floor facing up
    p.direction_weight = float(1.0 / (1.0 + 0.1));
    p.inverse_length = 0.5f;
    return p;
}

// A map holding exactly these photons.
std::unique_ptr<tvkPhoton_map> map_of(const std::vector<tvkPhoton>& photons, int estimate_count = 100,
                                      float max_radius2 = 1.f, int mode = 0)
{
    // The capacity is exactly the number of photons, and the scale of 1 keeps their powers. The
    // map is returned unbuilt, with the slots in the given order; the caller has to build it
    // before searching or estimating.
    auto map = std::make_unique<tvkPhoton_map>(int(photons.size()), estimate_count, max_radius2, mode);
    std::copy(photons.begin(), photons.end(), map->slots());
    map->add_emitted(0, int(photons.size()), 1.f);
    return map;
}

// The reference for locate: squared distances in rising order, at most k of them and strictly
// below max2, so a radius of 0 finds nothing. The results are compared for exact equality, so the
// sum is formed in float; computing it in double or in another order could round differently and
// fail the comparison.
std::vector<float> brute_force_nearest(const std::vector<tvkPhoton>& photons, const float x[3], int k,
                                       float max2)
{
    std::vector<float> d;
    for (const tvkPhoton& p : photons) {
        const float dx = p.position[0] - x[0], dy = p.position[1] - x[1], dz = p.position[2] - x[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < max2)
            d.push_back(d2);
    }
    std::sort(d.begin(), d.end());
    if (int(d.size()) > k)
        d.resize(size_t(k));
    return d;
}

// Wraps the calling convention of locate: d[0] carries the squared search radius in, and the
// results start at index 1, which is why both arrays have k + 1 elements. The distances are sorted
// because the test does not rely on the order in which the search leaves them.
std::vector<float> located(const tvkPhoton_map& map, const float x[3], int k, float max2)
{
    std::vector<float> d(size_t(k) + 1);
    std::vector<const tvkPhoton*> found(size_t(k) + 1);
    d[0] = max2;
    const int n = map.locate(k, x, d.data(), found.data());
    std::vector<float> out(d.begin() + 1, d.begin() + 1 + n);
    std::sort(out.begin(), out.end());
    return out;
}

// A hit on the floor plane y = 0, with both normals facing up to match the normal of photon_at.
tvkRay floor_hit(float x, float z)
{
    tvkRay ray;
    ray.P = tvkVector(x, 0, z);
    ray.N = tvkVector(0, 1, 0);
    ray.Ng = tvkVector(0, 1, 0);
    ray.importance_weight = 1.f;
    return ray;
}

// Sets the message level to 0 before each test. A derived fixture with its own SetUp has to call
// this one as well.
class Quiet : public ::testing::Test
{
  protected:
    void SetUp() override { tvk_verbosity_set(0); }
};

} // namespace

class PhotonMap : public Quiet
{
};

TEST_F(PhotonMap, LocateEqualsBruteForceOnRandomPhotonsAndOnOneCrowdedPosition)
{
    // The fixed seed gives the same photons and the same query points on every run, so a failing
    // query number can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    std::vector<tvkPhoton> scattered;
    for (int i = 0; i < 3000; ++i)
        scattered.push_back(photon_at(unit(random), 0.2f * unit(random), unit(random)));
    auto map = map_of(scattered);
    map->build(nullptr, "global");
    ASSERT_TRUE(map->is_built());
    EXPECT_GT(map->node_count(), 0) << "3000 photons need splits";
    for (int q = 0; q < 20; ++q) {
        const float x[3] = {unit(random), 0.2f * unit(random), unit(random)};
        for (int k : {1, 10, 50}) {
            // The two radii exercise both ways a search can end. A squared radius of 4 always
            // leaves more than 50 photons in reach, so k decides; at 0.05 a query near the edge of
            // the slab can run out of photons before it has k.
            const float max2 = q % 2 ? 0.05f : 4.f;
            EXPECT_EQ(located(*map, x, k, max2), brute_force_nearest(scattered, x, k, max2))
                << q << " k " << k;
        }
    }

    // 40 photons at one position: the deepest cell holds 32, the rest stay counted behind them.
    std::vector<tvkPhoton> crowded(40, photon_at(0.5f, 0.5f, 0.5f));
    // The build moves photons between slots, and these share one position, so the power is what
    // identifies them. Sorting the powers afterwards must give 0 to 39 again, with none lost or
    // doubled.
    for (int i = 0; i < 40; ++i)
        crowded[size_t(i)].power[0] = float(i); // tells the photons apart after the reorder
    auto dense = map_of(crowded);
    dense->build(nullptr, "global");
    EXPECT_EQ(dense->count(), 40);
    std::vector<float> seen;
    for (int i = 0; i < 40; ++i)
        seen.push_back(dense->slots()[i].power[0]);
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(seen[size_t(i)], float(i)) << "every photon survives the reorder";
    const float at[3] = {0.5f, 0.5f, 0.5f};
    // All forty are at distance 0 and any ten of them are a correct answer. Comparing distances
    // instead of photons leaves that choice to the search.
    EXPECT_EQ(located(*dense, at, 10, 1.f), brute_force_nearest(crowded, at, 10, 1.f));
}

TEST_F(PhotonMap, EmptyMapsAndZeroRadiusFindNothing)
{
    // A capacity of 0 means no array at all. Building such a map must leave it unbuilt, and
    // searching it must return nothing.
    tvkPhoton_map empty(0, 100, 1.f, 0);
    EXPECT_FALSE(empty.has_array());
    empty.build(nullptr, "global");
    EXPECT_FALSE(empty.is_built());
    const float x[3] = {0, 0, 0};
    EXPECT_TRUE(located(empty, x, 10, 1.f).empty());

    // One photon lies exactly at the query point, so finding nothing at radius 0 shows that the
    // limit itself is excluded. At radius 1 both count, with squared distances of 0 and 0.01.
    auto map = map_of({photon_at(0, 0, 0), photon_at(0.1f, 0, 0)});
    map->build(nullptr, "caustics");
    EXPECT_TRUE(located(*map, x, 10, 0.f).empty()) << "radius 0";
    EXPECT_EQ(located(*map, x, 10, 1.f).size(), 2u);
}

TEST_F(PhotonMap, BothEstimatesMatchAnEvenIrradiance)
{
    // Photons of power P spread evenly over a 4 x 4 floor: irradiance E = n P / 16.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(-2.f, 2.f);
    const int n = 40000;
    const float power = 0.01f;
    std::vector<tvkPhoton> photons;
    for (int i = 0; i < n; ++i)
        photons.push_back(photon_at(across(random), 0.f, across(random), power));
    // 40000 x 0.01 / 16 = 25, so the tolerance of 6 % allows 1.5 either way.
    const double expected = n * power / 16.0;
    for (int mode : {0, 1}) {
        // At 2500 photons per square unit, the 400 asked for fill a disc of radius 0.23. That is
        // inside the limit of 0.5 and clear of the floor's edge, so no empty area dilutes the
        // estimate. A plain count of 400 random photons scatters by about 5 %, so another seed or
        // a smaller count may need a wider tolerance.
        auto map = map_of(photons, 400, 0.25f, mode);
        map->build(nullptr, "global");
        float e[3];
        const tvkRay hit = floor_hit(0.1f, -0.2f);
        ASSERT_TRUE(map->irradiance_estimate(&hit, e)) << "mode " << mode;
        EXPECT_NEAR(e[1], expected, 0.06 * expected) << "mode " << mode;
    }
}

TEST_F(PhotonMap, SurfaceEstimateNeedsEightUsablePhotons)
{
    // Twelve photons near the point, but only seven arrive from the front of the surface.
    std::vector<tvkPhoton> photons;
    // The photons lie between x = 0 and 0.11, all well within the search radius of 1. Five of the
    // twelve are turned round, which leaves seven usable, one short of the eight that mode 0
    // needs.
    for (int i = 0; i < 12; ++i) {
        tvkPhoton p = photon_at(0.01f * float(i), 0.f, 0.f);
        if (i >= 7)
            p.direction[1] = 127; // leaving the floor: from behind
        photons.push_back(p);
    }
    auto map = map_of(photons, 100, 1.f, 0);
    map->build(nullptr, "global");
    float e[3];
    const tvkRay hit = floor_hit(0.f, 0.f);
    EXPECT_FALSE(map->irradiance_estimate(&hit, e));
    // The same photons with only the mode changed: mode 1 does not ask from which side they came,
    // so it has twelve to work with.
    auto radial = map_of(photons, 100, 1.f, 1);
    radial->build(nullptr, "global");
    EXPECT_TRUE(radial->irradiance_estimate(&hit, e)) << "the radial estimate counts every photon";
}

TEST_F(PhotonMap, AddEmittedScalesOnlyItsRange)
{
    // Four photons of power 2. The first call halves slots 0 and 1 to 1.0, the second quarters
    // slots 2 and 3 to 0.5, and the count grows by two with each call. Slots 1 and 2 are checked
    // because they sit on either side of the boundary.
    std::vector<tvkPhoton> photons(4, photon_at(0, 0, 0, 2.f));
    tvkPhoton_map map(4, 100, 1.f, 0);
    std::copy(photons.begin(), photons.end(), map.slots());
    map.add_emitted(0, 2, 0.5f);
    map.add_emitted(2, 2, 0.25f);
    EXPECT_EQ(map.count(), 4);
    EXPECT_FLOAT_EQ(map.slots()[1].power[0], 1.f);
    EXPECT_FLOAT_EQ(map.slots()[2].power[0], 0.5f);
}

// ---------------------------------------------------------------- store rule

class PhotonStore : public Quiet
{
  protected:
    void SetUp() override
    {
        Quiet::SetUp();
        engine = tvk_init(0);
        scene = tvk_get_render(engine)->scene();
        options = static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS));
        hit.scene = scene;
        hit.thread = &thread;
        hit.P = tvkVector(1, 2, 3);
        hit.direction = tvkVector(0, -1, 0);
        hit.Ng = tvkVector(0, 1, 0);
        hit.d = 4.0;
        object = std::make_unique<tvkObject>(scene);
        hit.hit_object = object.get();
        // The fixture plays the part of one emission work item: the store rule writes at the
        // cursor, counts down the remaining slots and counts up the stored ones.
        parm.store_cursor = slots;
        parm.store_remaining = 4;
        // store takes no parameter block as an argument but finds it through set_current. TearDown
        // has to clear the pointer again, because parm dies with the fixture.
        tvkGI_parm::set_current(&parm);
    }
    void TearDown() override
    {
        tvkGI_parm::set_current(nullptr);
        // The object was made for the scene, so it goes before the engine the scene belongs to.
        object.reset();
        tvk_exit(engine, 0);
    }
    // Offers one photon to the store rule and returns how many were kept, 1 or 0. The cursor, the
    // room and the counter are reset first, so a case does not inherit anything from the one
    // before. The powers differ per channel so that a mixed-up channel would show in the record.
    int stored_after(uint32_t flags, int bounces)
    {
        parm.store_cursor = slots;
        parm.store_remaining = 4;
        parm.stored_in_item = 0;
        hit.flags = flags;
        hit.photon_bounces = bounces;
        const float power[3] = {1, 2, 3};
        tvkPhoton_maps::store(power, &hit);
        return parm.stored_in_item;
    }
    tvkEngine* engine = nullptr;
    tvkScene* scene = nullptr;
    tvkOptions* options = nullptr;
    tvkThread_state thread;
    std::unique_ptr<tvkObject> object;
    tvkRay hit;
    tvkGI_parm parm;
    tvkPhoton slots[4] = {};
};

TEST_F(PhotonStore, RuleByMapGenerationIdentifierAndMarkedObjects)
{
    // One row sets the ray, the thread's two identifiers, the options and the object flags, so a
    // row can be read on its own. The flags select the map: 0x1100 for global, 0x10100 for
    // caustic, 0x4100 for volume.
    struct Case {
        const char* what;
        uint32_t flags;
        int bounces;
        uint32_t ray_id, thread_global_id, thread_caustic_id;
        bool keep_global_marked, keep_caustic_marked;
        int object_flags;
        int expected;
    };
    // The rows pin three less obvious rules. A caustic photon needs at least one bounce, a global
    // one does not. Equal identifiers block storing only when they are not 0, as the first rows
    // store with 0 on both sides. And the mark is separate for each map: 0x800 admits global
    // photons and 0x200 caustic ones, so the wrong mark counts as none.
    const Case cases[] = {
        {"global direct", 0x1100, 0, 0, 0, 0, false, false, 0, 1},
        {"global bounced", 0x1100, 2, 0, 0, 0, false, false, 0, 1},
        {"caustic direct", 0x10100, 0, 0, 0, 0, false, false, 0, 0},
        {"caustic bounced", 0x10100, 1, 0, 0, 0, false, false, 0, 1},
        {"volume", 0x4100, 1, 0, 0, 0, false, false, 0, 0},
        {"global same id", 0x1100, 1, 7, 7, 0, false, false, 0, 0},
        {"global other id", 0x1100, 1, 7, 8, 0, false, false, 0, 1},
        {"caustic same id", 0x10100, 1, 9, 0, 9, false, false, 0, 0},
        {"global marked only, unmarked", 0x1100, 1, 0, 0, 0, true, false, 0x200, 0},
        {"global marked only, marked", 0x1100, 1, 0, 0, 0, true, false, 0x800, 1},
        {"caustic marked only, unmarked", 0x10100, 1, 0, 0, 0, false, true, 0x800, 0},
        {"caustic marked only, marked", 0x10100, 1, 0, 0, 0, false, true, 0x200, 1},
        {"caustic ignores the global option", 0x10100, 1, 0, 0, 0, true, false, 0, 1},
    };
    // Every input of the rule is set again in each round, because the hit, thread, options and
    // object are shared by all rows.
    for (const Case& c : cases) {
        hit.hit_id = c.ray_id;
        thread.hit_id_global = c.thread_global_id;
        thread.hit_id_caustic = c.thread_caustic_id;
        options->keep_global_to_marked = c.keep_global_marked;
        options->keep_caustic_to_marked = c.keep_caustic_marked;
        object->flags = c.object_flags;
        EXPECT_EQ(stored_after(c.flags, c.bounces), c.expected) << c.what;
    }
}

TEST_F(PhotonStore, RecordHoldsTheHitAndStopsWhenTheItemIsFull)
{
    // A slanted unit direction makes the conversion to bytes visible. The component 0.8 x 127 =
    // 101.6 becomes 101, and -76.2 becomes -76, so values are cut towards zero rather than
    // rounded. The cosine to the normal is 0.6, which gives the weight 1 / 0.7, and the ray length
    // of 4 from SetUp gives the inverse length 0.25.
    hit.direction = tvkVector(0, -0.6, 0.8);
    ASSERT_EQ(stored_after(0x1100, 1), 1);
    const tvkPhoton& p = slots[0];
    EXPECT_EQ(p.position[2], 3.f);
    EXPECT_EQ(p.power[2], 3.f);
    EXPECT_EQ(p.kind, 3);
    EXPECT_EQ(p.direction[1], -76); // -0.6 * 127 = -76.2, truncated
    EXPECT_EQ(p.direction[2], 101);
    EXPECT_EQ(p.normal[1], 127);
    EXPECT_FLOAT_EQ(p.direction_weight, float(1.0 / (0.6 + 0.1)));
    EXPECT_FLOAT_EQ(p.inverse_length, 0.25f);

    parm.store_cursor = slots;
    // The array still has four slots, so the second photon is refused because of the remaining
    // count and not for lack of memory. The cursor must have advanced by exactly one.
    parm.store_remaining = 1;
    parm.stored_in_item = 0;
    const float power[3] = {1, 1, 1};
    tvkPhoton_maps::store(power, &hit);
    tvkPhoton_maps::store(power, &hit);
    EXPECT_EQ(parm.stored_in_item, 1) << "nothing beyond the item's remaining count";
    EXPECT_EQ(parm.store_cursor, slots + 1);
}

TEST_F(PhotonStore, LocatePhotonsReadsTheThreadsMapsBySelector)
{
    tvkPhoton_maps maps;
    // The counts are given in the order caustic, global, volume. The caustic map has room for two
    // but gets only one photon below, so the search must go by the stored count and not by the
    // capacity.
    ASSERT_TRUE(maps.create(*options, 2, 3, 0));
    // The photons lie at distances 0, 0.1 and 0.2 from the hit, so a radius of 0.15 takes in the
    // first two.
    for (int i = 0; i < 3; ++i)
        maps.global->slots()[i] = photon_at(1.f + 0.1f * float(i), 2.f, 3.f);
    maps.global->add_emitted(0, 3, 1.f);
    maps.caustic->slots()[0] = photon_at(1.f, 2.f, 3.f);
    maps.caustic->add_emitted(0, 1, 1.f);
    maps.build(nullptr);
    thread.photon_maps = &maps;
    // Four photons are asked for, and index 0 is reserved for the squared search radius, hence
    // five elements.
    float distances[5];
    const tvkPhoton* found[5];
    EXPECT_EQ(tvkPhoton_maps::locate_photons(&hit, tvkPHOTONMAP_GLOBAL, 0.15f, 4, distances, found), 2);
    EXPECT_NEAR(distances[0], 0.15f * 0.15f, 1e-7) << "fewer than asked: the radius stays";
    EXPECT_EQ(tvkPhoton_maps::locate_photons(&hit, tvkPHOTONMAP_CAUSTIC, 1.f, 4, distances, found), 1);
    // The last three lookups must give 0 rather than fail: a volume map without photons, a
    // selector that names no map, and a thread without maps.
    EXPECT_EQ(tvkPhoton_maps::locate_photons(&hit, tvkPHOTONMAP_VOLUME, 1.f, 4, distances, found), 0);
    EXPECT_EQ(tvkPhoton_maps::locate_photons(&hit, 3, 1.f, 4, distances, found), 0);
    thread.photon_maps = nullptr;
    EXPECT_EQ(tvkPhoton_maps::locate_photons(&hit, tvkPHOTONMAP_GLOBAL, 1.f, 4, distances, found), 0);
}

// ---------------------------------------------------------------- budgets and items

TEST(PhotonBudget, PowerSharesExplicitCountsAndSwitches)
{
    tvkOptions options;
    options.caustics = 1;
    options.photon_gi = 1;
    options.caustic_photons = 1000;
    options.global_photons = 10000;
    options.volume_photons = 0;
    tvkPhoton_budget budget;
    // The powers 1 and 3 share each total as 1/4 and 3/4: 10000 global photons become 2500 and
    // 7500, and the first light gets 250 of the 1000 caustic ones. Each light has three entries in
    // a row, one per map, so index 0 is its caustic entry and 1 its global one, while 4 is the
    // global entry of the second light.
    std::vector<tvkPhoton_light_input> lights(2);
    lights[0].power = 1.f;
    lights[1].power = 3.f;
    ASSERT_TRUE(tvkPhoton_plan_budgets(lights, options, budget));
    ASSERT_EQ(budget.entries.size(), 6u);
    EXPECT_EQ(budget.entries[1].budget, 2500);
    EXPECT_EQ(budget.entries[4].budget, 7500);
    EXPECT_EQ(budget.entries[4].first, 2500) << "slots run per map in light order";
    EXPECT_EQ(budget.entries[0].budget, 250);
    EXPECT_EQ(budget.global_total, 10000);
    EXPECT_EQ(budget.caustic_total, 1000);

    // The light that is left takes the whole total, not just its earlier share of 2500.
    lights[1].global = 0; // an explicit 0: no global photons from that light
    ASSERT_TRUE(tvkPhoton_plan_budgets(lights, options, budget));
    EXPECT_EQ(budget.entries[4].budget, 0);
    EXPECT_EQ(budget.entries[1].budget, 10000);

    // The caustic count is still 1000, so the total of 0 comes from the switch alone.
    options.caustics = 0;
    ASSERT_TRUE(tvkPhoton_plan_budgets(lights, options, budget));
    EXPECT_EQ(budget.caustic_total, 0) << "caustics off";

    options.photons = 1;
    std::vector<tvkPhoton_light_input> dark(2);
    // With no power there is nothing to share the totals by. Planning then returns false and also
    // clears options.photons, so the options passed in are changed by the call.
    dark[0].power = dark[1].power = 0.f;
    EXPECT_FALSE(tvkPhoton_plan_budgets(dark, options, budget));
    EXPECT_EQ(options.photons, 0) << "no power and no counts switch photon mapping off";
}

TEST(PhotonBudget, ItemsCutEachEntryIntoTenPerThreadWithProgressMarks)
{
    tvkPhoton_budget budget;
    tvkPhoton_entry a;
    a.budget = 25;
    a.first = 0;
    tvkPhoton_entry b;
    b.budget = 1003;
    b.first = 25;
    budget.entries = {a, b};
    // Each entry is cut into 10 x threads items of equal size, rounded down, and the first item
    // takes the remainder as well. The number of items therefore depends on the thread count, but
    // the budgets still add up to the entry.
    auto items = tvkPhoton_plan_items(budget, 1);
    ASSERT_EQ(items.size(), 20u) << "ten items per entry";
    // 25 / 10 = 2 each, the first 25 - 9 * 2 = 7.
    EXPECT_EQ(items[0].budget, 7);
    EXPECT_EQ(items[1].budget, 2);
    // Each item must begin where the previous one ended: 0, 7, 9, and so on up to 23. A gap would
    // leave slots unfilled, and an overlap would let two items write the same slot.
    int sum = 0, next_first = 0;
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(items[i].first, next_first);
        next_first += items[i].budget;
        sum += items[i].budget;
    }
    EXPECT_EQ(sum, 25);

    budget.entries = {a};
    items = tvkPhoton_plan_items(budget, 3);
    ASSERT_EQ(items.size(), 1u) << "with 3 threads 25 / 30 is 0: one item holds all";
    EXPECT_EQ(items[0].budget, 25);

    // Two entries of 100000 on 2 threads make 20 items each, all of 5000. A tenth of the 200000
    // photons is 20000, or four items, so the fourth item (index 3) is the first to carry a mark
    // and the last item carries 100.
    tvkPhoton_entry big;
    big.budget = 100000;
    budget.entries = {big, big};
    items = tvkPhoton_plan_items(budget, 2);
    ASSERT_EQ(items.size(), 40u);
    // A mark of 0 means that the item reports no progress, so only the others are collected.
    std::vector<int> marks;
    for (const tvkPhoton_item& item : items)
        if (item.progress_mark)
            marks.push_back(item.progress_mark);
    EXPECT_EQ(marks, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(items[3].progress_mark, 10);
}

// ---------------------------------------------------------------- the photon map file

class PhotonFile : public Quiet
{
  protected:
    void SetUp() override
    {
        Quiet::SetUp();
        options.photon_file = path;
        options.photon_file_mode = 'x'; // read and write
    }
    void write_bytes(const std::vector<unsigned char>& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A file that does not exist reads as empty, which the tests also use to see that nothing was
    // written.
    std::vector<unsigned char> read_bytes()
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Gives each photon its own position and power, so a lost, doubled or moved record shows.
    // Different bases for the caustic and the global map make it visible when the two are mixed
    // up. The map is left unbuilt, which keeps the slots in the order filled in here.
    static void fill_map(tvkPhoton_map& map, int n, float base)
    {
        for (int i = 0; i < n; ++i)
            map.slots()[i] = photon_at(base + float(i), float(i) * 0.5f, -float(i), base + 0.25f * float(i));
        map.add_emitted(0, n, 1.f);
    }
    ScratchFolder folder{"vistrel_phot"};
    std::string path = folder.file("scene.phot");
    tvkOptions options;
};

TEST_F(PhotonFile, SaveThenLoadKeepsEveryPhotonInSlotOrder)
{
    tvkPhoton_maps maps;
    ASSERT_TRUE(maps.create(options, 5, 7, 0));
    fill_map(*maps.caustic, 5, 100.f);
    fill_map(*maps.global, 7, 0.f);
    maps.save(options);

    const std::vector<unsigned char> bytes = read_bytes();
    // 8 header bytes, three counts of 4 bytes and 12 photons of 40 bytes make 500. This also ties
    // the file format to a record size of 40 bytes.
    ASSERT_EQ(bytes.size(), 8u + 3 * 4 + 12 * 40);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "PHOT");
    EXPECT_EQ(bytes[4], 4);
    // A block stores its count plus one, so an empty block holds 1 and not 0. The blocks follow in
    // the order global, caustic, volume, which differs from the argument order of create.
    EXPECT_EQ(bytes[11], 8) << "global block first: count + 1 = 8, big-endian";
    EXPECT_EQ(bytes[8], 0);

    tvkPhoton_maps loaded;
    ASSERT_TRUE(loaded.load(options, path.c_str()));
    EXPECT_TRUE(loaded.loaded());
    ASSERT_EQ(loaded.global->count(), 7);
    ASSERT_EQ(loaded.caustic->count(), 5);
    EXPECT_EQ(loaded.volume->count(), 0);
    // The bytes are compared as a whole, so every field of the record has to survive, including
    // those this test never sets itself. The maps were not built before saving, so slot i can be
    // compared with slot i.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(std::memcmp(&loaded.global->slots()[i], &maps.global->slots()[i], sizeof(tvkPhoton)), 0)
            << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::memcmp(&loaded.caustic->slots()[i], &maps.caustic->slots()[i], sizeof(tvkPhoton)), 0)
            << i;
}

// Photons whose position or power is not a number or infinite, or whose position lies far
// outside any scene (finite, but its distance to another photon overflows), are left out on
// reading, the others kept in their order; the map still builds and finds its photons.
TEST_F(PhotonFile, PhotonsWithUnusableValuesAreLeftOut)
{
    tvkPhoton_maps maps;
    ASSERT_TRUE(maps.create(options, 0, 8, 0));
    fill_map(*maps.global, 8, 0.f);
    const float nan = std::nanf(""), inf = INFINITY;
    // Five of the eight photons are spoilt, each in a different way or place: 1, 3, 4, 6 and 7.
    // That leaves 0, 2 and 5, and gives the number 5 in the warning.
    maps.global->slots()[1].position[2] = nan;
    maps.global->slots()[3].power[1] = inf;
    maps.global->slots()[4].position[0] = -inf;
    maps.global->slots()[6].position[1] = 1.7e38f;
    maps.global->slots()[7].position[2] = -1.7e38f;
    maps.save(options);
    // Has to exist before the load, or the warning would not be captured.
    CaptureSink sink;
    tvkPhoton_maps loaded;
    ASSERT_TRUE(loaded.load(options, path.c_str()));
    ASSERT_EQ(loaded.global->count(), 3);
    const int kept[3] = {0, 2, 5};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(loaded.global->slots()[i].position[0], maps.global->slots()[kept[i]].position[0]) << i;
    EXPECT_NE(sink.texts("warning").find("5 global photons with unusable values were left out"),
              std::string::npos);

    loaded.global->build(nullptr, "global");
    // The position fill_map gave to photon 5: x = 5, y = 5 x 0.5, z = -5. The squared radius of
    // 0.01 reaches only 0.1 around it, and the other photons kept are several units away, so
    // exactly one can be found.
    const float at[3] = {5.f, 2.5f, -5.f}; // photon 5
    float distances[2] = {0.01f};
    const tvkPhoton* found[2];
    ASSERT_EQ(loaded.global->locate(1, at, distances, found), 1);
    EXPECT_EQ(found[1]->position[0], 5.f);
}

TEST_F(PhotonFile, HandMadeFileIsReadWithItsByteOrders)
{
    // Global block of 2 photons (header 3, big-endian), empty caustic and volume blocks.
    std::vector<unsigned char> bytes = {'P', 'H', 'O', 'T', 4, 0, 0, 0, 0, 0, 0, 3};
    for (int i = 0; i < 2; ++i) {
        unsigned char record[40] = {};
        const float x = 1.5f + float(i);
        std::memcpy(record, &x, 4); // position x, little-endian on this host
        record[25] = 3;
        bytes.insert(bytes.end(), record, record + 40);
    }
    // A count field of 1 with nothing after it is an empty block.
    for (int block = 0; block < 2; ++block)
        bytes.insert(bytes.end(), {0, 0, 0, 1});
    write_bytes(bytes);
    tvkPhoton_maps maps;
    ASSERT_TRUE(maps.load(options, path.c_str()));
    ASSERT_EQ(maps.global->count(), 2);
    EXPECT_EQ(maps.global->slots()[1].position[0], 2.5f);
    EXPECT_EQ(maps.caustic->count(), 0);
}

TEST_F(PhotonFile, BadFilesAreRefusedOrEmptyOnlyTheBrokenMap)
{
    const std::vector<unsigned char> header = {'P', 'H', 'O', 'T', 4, 0, 0, 0};
    // Makes one block: the count plus one, then records that have only their x position set. The
    // count goes into the last byte alone, so it must stay below 255.
    auto block = [](int count, float base) {
        std::vector<unsigned char> b = {0, 0, 0, static_cast<unsigned char>(count + 1)};
        for (int i = 0; i < count; ++i) {
            unsigned char record[40] = {};
            const float x = base + float(i);
            std::memcpy(record, &x, 4);
            b.insert(b.end(), record, record + 40);
        }
        return b;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool loads;
        int global, caustic;
    };
    std::vector<unsigned char> truncated_caustic = header;
    for (auto part : {block(3, 0.f), block(4, 10.f)})
        truncated_caustic.insert(truncated_caustic.end(), part.begin(), part.end());
    // Takes away half of the last caustic record, and no volume block follows. The caustic map
    // must come out empty, not with its three whole photons, while the global block before it
    // stays usable.
    truncated_caustic.resize(truncated_caustic.size() - 20);
    // A count field of 0xffffffff followed by four bytes promises far more records than the file
    // holds, so the count must be checked against the file's size before it is used.
    std::vector<unsigned char> huge_count = header;
    huge_count.insert(huge_count.end(), {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0});
    // Well-formed blocks with one photon in each of two maps: the file is refused because no map
    // has more than one photon, not because of its layout.
    std::vector<unsigned char> single = header;
    for (auto part : {block(1, 0.f), block(1, 0.f), block(0, 0.f)})
        single.insert(single.end(), part.begin(), part.end());
    const Case cases[] = {
        {"old layout", {'p', 'h', 'o', 't', 4, 0, 0, 0}, false, 0, 0},
        {"other magic", {'X', 'H', 'O', 'T', 4, 0, 0, 0}, false, 0, 0},
        {"version 3", {'P', 'H', 'O', 'T', 3, 0, 0, 0}, false, 0, 0},
        {"truncated in the caustic block", truncated_caustic, true, 3, 0},
        {"count beyond the file", huge_count, false, 0, 0},
        {"maps of at most one photon", single, false, 0, 0},
        {"empty file", {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same path, and the maps are made afresh, so no result can be
        // left over from the previous case.
        write_bytes(c.bytes);
        tvkPhoton_maps maps;
        EXPECT_EQ(maps.load(options, path.c_str()), c.loads) << c.what;
        EXPECT_EQ(maps.loaded(), c.loads) << c.what;
        if (c.loads) {
            // Looked at only after a successful load, since a refused file need not leave any maps
            // behind.
            EXPECT_EQ(maps.global->count(), c.global) << c.what;
            EXPECT_EQ(maps.caustic->count(), c.caustic) << c.what;
        }
    }
}

TEST_F(PhotonFile, ModesDecideReadingAndWriting)
{
    tvkPhoton_maps maps;
    ASSERT_TRUE(maps.create(options, 0, 3, 0));
    fill_map(*maps.global, 3, 0.f);
    // The steps build on one another. 'r' comes first, while no file exists, so an empty read
    // proves that nothing was written. The file 'w' then creates is the one the later modes
    // refuse, load or leave alone.
    options.photon_file_mode = 'r';
    maps.save(options);
    EXPECT_TRUE(read_bytes().empty()) << "'r' never writes";
    options.photon_file_mode = 'w';
    maps.save(options);
    ASSERT_FALSE(read_bytes().empty()) << "'w' writes when nothing was loaded";
    options.photon_file_mode = 'c';
    tvkPhoton_maps fresh;
    EXPECT_FALSE(fresh.load(options, path.c_str())) << "'c' computes afresh";
    options.photon_file_mode = 'w';
    ASSERT_TRUE(fresh.load(options, path.c_str()));
    const auto before = read_bytes();
    // The change would alter the file if the maps were written again, so identical bytes prove
    // that save did nothing.
    fresh.global->slots()[0].power[0] = 99.f;
    fresh.save(options);
    EXPECT_EQ(read_bytes(), before) << "'w' does not write maps it loaded";

    tvkPhoton_maps empty;
    // There is room for one photon, but none was declared stored, so the map counts as empty even
    // in mode 'x', which otherwise writes.
    ASSERT_TRUE(empty.create(options, 0, 1, 0));
    options.photon_file_mode = 'x';
    empty.save(options);
    EXPECT_EQ(read_bytes(), before) << "empty maps are not saved";
}

// The maps are written into a new file of a unique name beside the target and renamed over
// it: a link someone left at the old fixed name "<path>.part" leads nowhere.
TEST_F(PhotonFile, SavingNeverWritesThroughALinkBesideTheFile)
{
    const std::string victim = folder.write("victim.txt", "keep me");
    // Opening the link for writing would truncate the file it leads to, so the unchanged text of
    // the victim is the proof. The link itself must also survive, as the folder listing below
    // shows.
    ASSERT_EQ(::symlink(victim.c_str(), (path + ".part").c_str()), 0);
    tvkPhoton_maps maps;
    ASSERT_TRUE(maps.create(options, 0, 3, 0));
    fill_map(*maps.global, 3, 0.f);
    maps.save(options);
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep me");
    const auto written = read_bytes();
    ASSERT_GE(written.size(), 4u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "PHOT");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"scene.phot", "scene.phot.part", "victim.txt"}))
        << "no temporary file is left behind";
}

TEST_F(PhotonFile, FailedWriteKeepsTheOldFile)
{
    // The temporary file beside it cannot be made: its name would be longer than a name may be.
    path = folder.write(std::string(250, 'p'), "old");
    options.photon_file = path;
    tvkPhoton_maps maps;
    ASSERT_TRUE(maps.create(options, 0, 3, 0));
    fill_map(*maps.global, 3, 0.f);
    maps.save(options);
    // A failed save must leave both the old contents and the folder as they were: three bytes, one
    // entry.
    EXPECT_EQ(read_bytes(), (std::vector<unsigned char>{'o', 'l', 'd'}));
    EXPECT_EQ(folder.entries().size(), 1u);
}

// ---------------------------------------------------------------- photons from the engine

// Global photons from a point light of intensity 1 at height 2 over a floor, stored by the
// store rule into a map: the estimate under the light is the closed form E = I / h^2.
TEST_F(PhotonMap, EngineTracedPhotonsGiveTheIrradianceUnderAPointLight)
{
    Storing_illum illum;
    tvkEngine* engine = tvk_init(0);
    tvkScene* scene = tvk_get_render(engine)->scene();
    auto compiled = std::make_unique<tvkRender_scene>();
    tvkRender_mesh floor;
    floor.vertices = {-50, 0, 50, 50, 0, 50, 50, 0, -50, -50, 0, -50};
    floor.triangles = {0, 1, 2, 0, 2, 3};
    tvkRender_material grey; // photons leaving the floor meet nothing: every stored one is direct
    grey.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
    compiled->add_instance(compiled->add_mesh(floor), tvkMatrix(), {compiled->add_material(grey)});
    // The address ties the ray to the light: the point light is added with it as its tag, and the
    // ray names the same address as its light.
    int light_tag = 0;
    compiled->add_point_light({{0, 2, 0}, {1, 1, 1}, &light_tag});
    ASSERT_TRUE(compiled->build());
    tvk_render_state(scene).compiled = std::move(compiled);
    // illum is declared before the engine is created and is uninstalled before it goes out of
    // scope, so the scene is not left with a pointer to a dead object.
    tvk_install_illum_api(scene, &illum);
    tvkRay* ray = tvk_get_primary_ray(scene, 0, tvkRAY_PHOTON);
    ray->light = reinterpret_cast<tvkLight*>(&light_tag);
    // The flags of a global photon, as in the table of the store rule, under which direct hits are
    // stored too.
    ray->flags = 0x1100;

    // At most one photon is stored for each one emitted, because nothing lies in the path of a
    // photon leaving the floor. A map with as many slots as emissions therefore cannot fill up.
    const int emitted = 1000000;
    tvkPhoton_map map(emitted, 200, 0.f, 0);
    tvkGI_parm parm;
    parm.store_cursor = map.slots();
    parm.store_remaining = emitted;
    tvkGI_parm::set_current(&parm);
    for (int i = 0; i < emitted; ++i)
        tvk_call_material_shader(nullptr, 5);
    tvkGI_parm::set_current(nullptr);
    // The scale divides by the photons emitted, not by those stored. About half of them miss the
    // floor; dividing by the stored ones would make the estimate about twice too bright.
    map.add_emitted(0, parm.stored_in_item, 1.f / float(emitted));
    map.build(scene, "global");
    tvk_install_illum_api(scene, nullptr);

    // The fraction that meets the 100 x 100 floor is its solid angle from the light over 4 pi.
    const double a = 50.0, h = 2.0;
    // With a = 50 and h = 2 this is 6.06 out of 12.57, so a share of 0.482 must be stored. The
    // tolerance of 0.005 is about ten times the random scatter of a million photons.
    const double solid_angle = 4.0 * std::asin(a * a / (a * a + h * h));
    EXPECT_NEAR(double(parm.stored_in_item) / emitted, solid_angle / (4.0 * std::numbers::pi), 0.005);
    for (int mode : {0, 1}) {
        // The mode is fixed when a map is made, so each mode gets a copy. The powers were already
        // scaled above, hence the scale of 1 here. Asking for 5000 photons, more than lie within
        // the squared radius of 0.05, lets the radius and not the count end the search.
        tvkPhoton_map copy(map.count(), 5000, 0.05f, mode);
        std::copy(map.slots(), map.slots() + map.count(), copy.slots());
        copy.add_emitted(0, map.count(), 1.f);
        copy.build(scene, "global");
        const tvkRay hit = floor_hit(0.f, 0.f);
        float e[3];
        ASSERT_TRUE(copy.irradiance_estimate(&hit, e)) << mode;
        // About 3100 photons lie within r = 0.22, where the irradiance falls by under 2 %.
        EXPECT_NEAR(e[1], 0.25, 0.25 * 0.06) << "mode " << mode;
    }
    tvk_exit(engine, 0);
}

// ---------------------------------------------------------------- emission from a parsed scene

namespace
{

// A 6 x 6 floor with a lamp 2 above its centre.
const char* const kLampScene =
    "group \"Scene\" {\n"
    "  object \"Floor\" {\n    geometry \"triangles\" {\n"
    "      \"vertices\" point[] { -3 0 -3  -3 0 3  3 0 3  3 0 -3 }\n"
    "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
    "    #define material \"Floor\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }\n"
    "      id 1\n    }\n  }\n"
    "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
    "      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float 60 }\n      id 4\n    }\n"
    "    transform 1 0 0 0  0 1 0 0  0 0 1 0  0 2 0 1\n  }\n}\n";

// Sets up a small emission job on one lamp: 20000 global and 5000 caustic photons. A scene is
// parsed for each test, so a test may change the options without affecting the others. The two
// pointers lead into that parsed scene.
class PhotonEmissionScene : public Quiet
{
  protected:
    void SetUp() override
    {
        Quiet::SetUp();
        ASSERT_TRUE(lamp.ok());
        scene = lamp.scene;
        options = lamp.options;
        options->photons = 1;
        options->photon_gi = 1;
        options->caustics = 1;
        options->global_photons = 20000;
        options->caustic_photons = 5000;
        options->global_map = {400, 0.25f, 1};
        options->photon_emission_limit = 20000; // caustics: no specular surface, items give up soon
    }
    Parsed_scene lamp{kLampScene, 16, 16};
    tvkScene* scene = nullptr;
    tvkOptions* options = nullptr;
};

} // namespace

TEST_F(PhotonEmissionScene, UpdateEmitsTheBudgetBuildsAndReloadsFromItsFile)
{
    // Mode 'x' both reads and writes. There is no file at the first update, so it has to emit and
    // then save; the second update finds the file and loads it.
    options->photon_file = lamp.folder.file("lamp.phot");
    options->photon_file_mode = 'x';
    tvkPhoton_maps maps;
    ASSERT_TRUE(maps.update(scene));
    EXPECT_FALSE(maps.loaded());
    // Most emitted photons miss the floor, so the exact count shows that the budget limits what is
    // stored and not what is emitted.
    ASSERT_EQ(maps.global->count(), 20000) << "the budget is stored exactly";
    EXPECT_EQ(maps.caustic->count(), 0) << "a lamp over a diffuse floor makes no caustics";
    EXPECT_TRUE(maps.global->is_built());

    // Scaled photons add up to the light's power times the share of its photons that meet the
    // floor (its solid angle over 4 pi): the power the estimate below needs.
    double stored_power = 0.0;
    for (int i = 0; i < maps.global->count(); ++i)
        stored_power += maps.global->slots()[i].power[1];
    // The lamp is 2 above the centre of a floor of half-size 3, so the share is asin(9 / 13) / pi
    // = 0.243. Dividing the stored power by it gives the lamp's whole power without assuming how
    // the scene's value of 60 is converted.
    const double a = 3.0, h = 2.0;
    const double share = 4.0 * std::asin(a * a / (a * a + h * h)) / (4.0 * std::numbers::pi);
    const double light_power = stored_power / share;
    const tvkRay hit = floor_hit(0.f, 0.f);
    float e[3];
    ASSERT_TRUE(maps.global->irradiance_estimate(&hit, e));
    // About 560 photons within r = 0.5, where the irradiance falls by 3 % on average.
    EXPECT_NEAR(e[1], 0.97 * light_power / (4 * std::numbers::pi * h * h),
                0.1 * light_power / (4 * std::numbers::pi * h * h));

    tvkPhoton_maps again;
    ASSERT_TRUE(again.update(scene));
    EXPECT_TRUE(again.loaded()) << "the file saved by the first update";
    ASSERT_EQ(again.global->count(), 20000);
    // The same photons (the build orders them by cell again, not necessarily as before).
    auto bytes_of = [](const tvkPhoton_map& map) {
        // Compares the two maps as sets: each photon becomes a string of its bytes, and sorting
        // removes the influence of the slot order. Repeated photons stay in the list, so their
        // number matters too.
        std::vector<std::string> records;
        for (int i = 0; i < map.count(); ++i)
            records.emplace_back(reinterpret_cast<const char*>(&map.slots()[i]), sizeof(tvkPhoton));
        std::sort(records.begin(), records.end());
        return records;
    };
    EXPECT_TRUE(bytes_of(*again.global) == bytes_of(*maps.global))
        << "the loaded maps hold the saved photons";
}

TEST_F(PhotonEmissionScene, ZeroTotalsEmitNothingAndTheUpdateFails)
{
    // With both totals at 0 there is no budget to emit. Emission reports this by returning false,
    // and update has to pass the failure on instead of returning empty maps as a success.
    options->global_photons = 0;
    options->caustic_photons = 0;
    tvkPhoton_maps maps;
    EXPECT_FALSE(tvkPhoton_emit(maps, scene));
    EXPECT_FALSE(maps.update(scene)) << "no photons: nothing to render with";
}

namespace
{

// The photons the info line of the emission reports for a light's map ("Emitted N photons from
// \"light\" to get S map photons"): N, or -1 without such a line.
long long emitted_for(const std::string& info, const std::string& light, const std::string& map)
{
    // The light's name comes before the map's, so this text may match the line of another map from
    // the same light. The loop therefore goes on to the next match until the map fits too.
    const std::string tail = "photons from \"" + light + "\" to get ";
    for (size_t at = info.find(tail); at != std::string::npos; at = info.find(tail, at + 1)) {
        const size_t line = info.rfind('\n', at);
        // Steps back to the start of the line, since the number wanted stands before the text that
        // was found.
        const size_t begin = line == std::string::npos ? 0 : line + 1;
        // Skips the number S after the tail and stops at the blank behind it. In "to get 20000
        // global map photons" the comparison then starts at " global ", and the blanks on both
        // sides make it match a whole word.
        const size_t words = info.find(' ', info.find_first_of("0123456789", at + tail.size()));
        if (info.compare(words, map.size() + 2, " " + map + " ") != 0)
            continue;
        long long count = -1;
        if (std::sscanf(info.c_str() + begin, "Emitted %lld", &count) == 1)
            return count;
    }
    return -1;
}

} // namespace

// A lamp over a diffuse floor: no surface brings a caustic photon to the floor, and volume
// photons have nowhere to be stored, so neither map gets a photon emitted for it (each thread
// emitted up to the emission limit for each and stored nothing); the global photons are as before.
TEST_F(PhotonEmissionScene, NoPhotonIsEmittedForAMapNoSurfaceCanHold)
{
    // Replaces the low limit set by the fixture, so a missing caustic line cannot be explained by
    // items giving up early.
    options->photon_emission_limit = 0; // the default limit
    options->volume_photons = 5000;
    CaptureSink sink;
    tvkPhoton_maps maps;
    ASSERT_TRUE(maps.update(scene));
    EXPECT_EQ(maps.global->count(), 20000);
    EXPECT_EQ(maps.caustic->count(), 0);
    const std::string info = sink.texts("info");
    // Only about 24 % of the lamp's photons meet the floor, so storing 20000 takes some 82000
    // emissions. The other two maps must have no line at all, which is stricter than a line that
    // reports 0.
    EXPECT_GT(emitted_for(info, "Lamp", "global"), 20000) << info;
    EXPECT_EQ(emitted_for(info, "Lamp", "caustic"), -1) << info;
    EXPECT_EQ(emitted_for(info, "Lamp", "volume"), -1) << info;
    EXPECT_NE(info.find("No surface of the scene can hold caustic photons"), std::string::npos) << info;
    // The warning would mean that photons were emitted in vain. Here the map is ruled out
    // beforehand, so it must not appear.
    EXPECT_EQ(sink.texts("warning").find("stored none"), std::string::npos) << sink.texts("warning");
}

// A lamp shut in a mirror box over a diffuse floor: the scene could hold caustic and global
// photons, but none of the lamp's ever leaves the box. Once the lamp has emitted the emission
// limit over all threads, storing nothing, every thread gives up on it: it emits about the limit
// for each map, not the limit once per thread.
TEST_F(PhotonMap, ALightThatStoresNothingIsGivenUpOnceOverAllThreads)
{
    // The box spans 1 unit around the lamp at height 2 and is closed on all six sides by its
    // twelve triangles. Its metal is white and perfectly smooth, so photons are reflected on and
    // on inside. The floor is needed all the same: without a diffuse surface the maps would be
    // ruled out before any emission.
    std::string text =
        "group \"Scene\" {\n"
        "  object \"Floor\" {\n    geometry \"triangles\" {\n"
        "      \"vertices\" point[] { -3 0 -3  -3 0 3  3 0 3  3 0 -3 }\n"
        "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
        "    #define material \"Floor\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }\n"
        "      id 1\n    }\n  }\n"
        "  object \"Box\" {\n    geometry \"triangles\" {\n"
        "      \"vertices\" point[] { -0.5 1.5 -0.5  0.5 1.5 -0.5  0.5 2.5 -0.5  -0.5 2.5 -0.5\n"
        "                            -0.5 1.5 0.5  0.5 1.5 0.5  0.5 2.5 0.5  -0.5 2.5 0.5 }\n"
        "      \"triangles\" int[] { 0 2 1  0 3 2  4 5 6  4 6 7  0 1 5  0 5 4\n"
        "                          3 6 2  3 7 6  0 4 7  0 7 3  1 2 6  1 6 5 }\n    }\n"
        "    #define material \"Mirror\" {\n"
        "      shader \"tvk_metal\" { \"color\" color 1 1 1 \"roughness\" float 0 }\n"
        "      id 2\n    }\n  }\n"
        "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
        "      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float 60 }\n      id 4\n    }\n"
        "    transform 1 0 0 0  0 1 0 0  0 0 1 0  0 2 0 1\n  }\n}\n";
    Parsed_scene boxed(text, 16, 16);
    ASSERT_TRUE(boxed.ok());
    // Four threads make the two behaviours easy to tell apart: a limit shared by all stops near
    // 100000 emissions, a limit per thread near 400000.
    constexpr int kThreads = 4, kLimit = 100000;
    boxed.scene->set_render_threads(kThreads);
    boxed.options->photons = 1;
    boxed.options->photon_gi = 1;
    boxed.options->caustics = 1;
    boxed.options->global_photons = 20000;
    boxed.options->caustic_photons = 20000;
    boxed.options->photon_emission_limit = kLimit;
    CaptureSink sink;
    tvkPhoton_maps maps;
    // The result is not checked, because nothing is stored; what matters is the number of photons
    // reported as emitted.
    maps.update(boxed.scene);
    ASSERT_NE(maps.global, nullptr);
    EXPECT_EQ(maps.global->count(), 0);
    EXPECT_EQ(maps.caustic->count(), 0);
    const std::string info = sink.texts("info");
    // The limit applies to each map separately, so both lines must show a count between 100000 and
    // 100400.
    for (const char* map : {"global", "caustic"}) {
        SCOPED_TRACE(map);
        const long long emitted = emitted_for(info, "Lamp", map);
        EXPECT_GE(emitted, kLimit) << info;
        // Each thread may finish the block of 100 photons it is in.
        EXPECT_LE(emitted, kLimit + kThreads * 100) << info;
    }
}

// Every input the photon map file's fuzz target starts from or once found is read, built and
// searched without a fault.
// An object whose material emits is a light of the photon budget, as a light item is: a black
// panel of 0.2 x 0.2 at height 1, facing down with radiance 5 (a general material's emission),
// sends pi x 5 x 0.04 W, and the share of it the 6 x 6 floor below takes is the floor's form
// factor from the panel, (4 / pi) (3 / sqrt 10) atan(3 / sqrt 10) for a point 1 above its
// centre. Each stored photon is a first hit here (nothing else reflects).
TEST_F(PhotonMap, AnEmittingObjectWithoutLightItemsEmitsItsPower)
{
    // The panel's corners run round the other way than the floor's, which turns its normal from +y
    // to -y, towards the floor. Its diffuse and specular colours are black, so it sends nothing
    // back up or down apart from its emission.
    const std::string text =
        "group \"Scene\" {\n"
        "  object \"Floor\" {\n    geometry \"triangles\" {\n"
        "      \"vertices\" point[] { -3 0 -3  -3 0 3  3 0 3  3 0 -3 }\n"
        "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
        "    #define material \"Floor\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }\n"
        "      id 1\n    }\n  }\n"
        "  object \"Panel\" {\n    geometry \"triangles\" {\n"
        "      \"vertices\" point[] { -0.1 1 -0.1  0.1 1 -0.1  0.1 1 0.1  -0.1 1 0.1 }\n"
        "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
        "    #define material \"Panel\" {\n      shader \"tvk_general\" { \"diffuse\" color 0 0 0 "
        "\"specular\" color 0 0 0 \"emission\" color 1 1 1 \"emission_intensity\" float 5 }\n"
        "      id 2\n    }\n  }\n}\n";
    Parsed_scene lit(text, 16, 16);
    ASSERT_TRUE(lit.ok());
    lit.options->photons = 1;
    lit.options->photon_gi = 1;
    lit.options->global_photons = 40000;
    lit.options->caustic_photons = 0;
    // The scene has no light item, so the answer can only come from the material's emission.
    EXPECT_TRUE(tvkPhoton_lights_emit(lit.scene));
    CaptureSink sink;
    tvkPhoton_maps maps;
    ASSERT_TRUE(maps.update(lit.scene));
    ASSERT_EQ(maps.global->count(), 40000);
    // The report names the object as the source, as it would name a light.
    EXPECT_NE(sink.texts("info").find("photons from \"Panel\""), std::string::npos) << sink.texts("info");
    double stored_power = 0.0;
    for (int i = 0; i < maps.global->count(); ++i)
        stored_power += maps.global->slots()[i].power[1];
    // 0.04 is the panel's area of 0.2 x 0.2, so the flux is 0.628. With k = 0.949 the floor's
    // share is 0.917, and the stored power has to come to 0.576 within 2 %. Photons that miss the
    // floor are emitted but not stored, which is why the whole flux is not reached.
    const double flux = std::numbers::pi * 5.0 * 0.04, k = 3.0 / std::sqrt(10.0);
    const double share = 4.0 / std::numbers::pi * k * std::atan(k);
    EXPECT_NEAR(stored_power, flux * share, 0.02 * flux * share);
}

TEST_F(PhotonFile, FuzzCorpusReplays)
{
    // The lower bound makes the test fail when the corpus folder is missing or nearly empty,
    // instead of passing without having replayed anything.
    EXPECT_GE(replay_corpus(std::string(VISTREL_TEST_DATA) + "/fuzz/photon_map", tvk_fuzz::photon_map_file),
              4);
}
