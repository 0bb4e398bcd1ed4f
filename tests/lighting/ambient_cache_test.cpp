// The final render's ambient cache: hemisphere samplers against closed-form irradiance, the
// record tree's insertion and lookup, concurrent use, and the file "tvkA".
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "defs/tvk_options.h"
#include "capture_sink.h"
#include "lighting_test_support.h"
#include "fuzz/tvk_fuzz_ambient.h"
#include "lighting/tvkAmbient_cache.h"
#include "lighting/tvkAmbient_sampler.h"
#include "lighting/tvkGI_parm.h"
#include "lighting/tvkHemisphere_points.h"
#include "math/tvk_matrix.h"
#include "render/tvk_path_tracer.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include <numbers>

namespace
{

// Share of the cosine-weighted hemisphere below the centre of a square of half-size a at
// height h (four corner form factors).
double covered_share(double a, double h)
{
    // With a = 50 and h = 1 each corner contributes about 0.2499, so the function returns about
    // 0.9997: the ceiling covers nearly the whole cosine-weighted hemisphere. The formula holds at
    // the centre of the square; the hit used below lies slightly off it, which hardly matters for
    // a square this large.
    const double x = a / h, y = a / h;
    const double f = (x / std::sqrt(1 + x * x) * std::atan(y / std::sqrt(1 + x * x)) +
                      y / std::sqrt(1 + y * y) * std::atan(x / std::sqrt(1 + y * y))) /
                     (2 * std::numbers::pi);
    return 4 * f;
}

class Quiet : public ::testing::Test
{
  protected:
    void SetUp() override { tvk_verbosity_set(0); }
};

// accuracy and inverse_accuracy are a reciprocal pair and must be changed together. The expected
// radii in the tests are worked from these numbers: with a hit distance of 1 the smallest radius
// is 1 * 0.1 * 2 = 0.2.
tvkGI_parm parameters(uint32_t budget, uint32_t extra)
{
    tvkGI_parm parm;
    parm.accuracy = 0.5f;
    parm.inverse_accuracy = 2.f;
    parm.footprint_factor = 0.1f;
    parm.radius_ratio = 2.f;
    parm.ray_budget = budget;
    parm.extra_budget = extra;
    parm.accuracy_threshold = 0.05f;
    parm.pixel_tangent = 0.001f;
    return parm;
}

// A floor at y = 0; optionally a ceiling at y = 1 of half-size 50 that shows radiance 1, or
// only the half of it over x < 0.
class Sky_scene : public Quiet
{
  protected:
    // Builds the meshes, then hands them to the scene's render state, and last prepares the
    // primary ray as if a camera ray had met the floor. Tests call this first, since hit is null
    // until then.
    void make(bool ceiling, bool half = false)
    {
        engine = tvk_init(0);
        scene = tvk_get_render(engine)->scene();
        auto compiled = std::make_unique<tvkRender_scene>();
        tvkRender_mesh floor;
        floor.vertices = {-5, 0, 5, 5, 0, 5, 5, 0, -5, -5, 0, -5};
        floor.triangles = {0, 1, 2, 0, 2, 3};
        tvkRender_material grey;
        grey.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
        compiled->add_instance(compiled->add_mesh(floor), tvkMatrix(), {compiled->add_material(grey)});
        if (ceiling) {
            tvkRender_mesh top;
            // The half ceiling ends at x = 0, right above the origin, so the irradiance on the
            // floor falls as x grows.
            const float right = half ? 0.f : 50.f;
            top.vertices = {-50, 1, -50, right, 1, -50, right, 1, 50, -50, 1, 50};
            top.triangles = {0, 1, 2, 0, 2, 3};
            tvkRender_material glow;
            // A constant material shows the same radiance of 1 from every direction, which is what
            // lets the tests compare with a pure form factor.
            glow.kind = tvkRender_material::kConstant;
            glow.flat_colour = {1.f, 1.f, 1.f};
            compiled->add_instance(compiled->add_mesh(top), tvkMatrix(), {compiled->add_material(glow)});
        }
        ASSERT_TRUE(compiled->build());
        tvkRender_state& state = tvk_render_state(scene);
        state.compiled = std::move(compiled);
        // The local pointer is empty after the move, so the tracer has to be built from
        // state.compiled.
        state.tracer = std::make_unique<tvkPath_tracer>(*state.compiled, state.settings);
        hit = tvk_get_primary_ray(scene, 0, tvkRAY_CAMERA);
        hit->P = tvkVector(0.3, 0, -0.2);
        hit->N = hit->Ng = tvkVector(0, 1, 0);
        hit->importance = 1.f;
        // The hit distance feeds the radius limits of computed records; the expected 0.2 and 0.6
        // below depend on it being 1.
        hit->d = 1.0;
    }
    void TearDown() override
    {
        // engine stays null when a test ends before make has started one.
        if (engine)
            tvk_exit(engine, 0);
    }
    tvkEngine* engine = nullptr;
    tvkScene* scene = nullptr;
    tvkRay* hit = nullptr;
};

} // namespace

// ---------------------------------------------------------------- samplers

TEST_F(Sky_scene, EveryStrategyFindsTheIrradianceUnderAGlowingCeiling)
{
    // The radiance is 1 and nothing is scaled by pi here, so the expected irradiance is the
    // covered share itself, about 0.9997.
    make(true);
    const double share = covered_share(50.0, 1.0);
    for (const char* name : {"regular", "regular2", "adaptive", "adaptive1"}) {
        const tvkGI_parm parm = parameters(600, 900);
        std::unique_ptr<tvkAmbient_sampler> sampler(tvkAmbient_sampler::create(name, parm, false));
        // The hemisphere is divided into 12 by 36 cells, and the sample array must have room for
        // all 432 of them.
        const int nt = 12, np = 36;
        std::vector<tvkHemisphere_sample> samples(size_t(nt * np));
        tvkAmbient_record record{};
        // The sampler is called directly, so the test sets up the hit's tangent frame itself
        // before sampling. The tests that go through compute_record make no such call.
        hit->compute_basis_vectors();
        sampler->sample(hit, nt, np, samples.data(), record);
        EXPECT_NEAR(record.irradiance[1], share, 0.03 * share) << name;
        // 1/d over the cosine-weighted hemisphere averages cos(theta): 2/3 at height 1.
        EXPECT_NEAR(record.scaled_radius, 1.5, 0.075) << name << ": harmonic mean distance";
    }
}

// With no ceiling every ray over the floor leaves the scene. A scaled radius of 0 then stands for
// "nothing was hit", and the mean direction of each colour channel falls back to the normal
// instead of being the result of a division by zero light.
TEST_F(Sky_scene, MissingEverythingGivesZeroAndDirectionsAlongTheNormal)
{
    make(false);
    for (const char* name : {"regular", "adaptive", "adaptive1", "approximate"}) {
        const tvkGI_parm parm = parameters(400, 600);
        std::unique_ptr<tvkAmbient_sampler> sampler(tvkAmbient_sampler::create(name, parm, false));
        std::vector<tvkHemisphere_sample> samples(8 * 24);
        tvkAmbient_record record{};
        hit->compute_basis_vectors();
        sampler->sample(hit, 8, 24, samples.data(), record);
        EXPECT_EQ(record.irradiance[0], 0.f) << name;
        EXPECT_EQ(record.scaled_radius, 0.f) << name;
        // The first index is the colour channel and the second the axis, so element 1 is the share
        // along the normal (0, 1, 0).
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(record.direction[c][1], 1.f) << name;
        for (const tvkHemisphere_sample& s : samples)
            EXPECT_EQ(s.rgb[0], 0.f) << name;
    }
}

// Checks the record before the caller's scaling: its irradiance is still the covered share near 1,
// not pi. The gradient test below applies scale_record to reach real irradiance.
TEST_F(Sky_scene, ComputedRecordsCarryPiTimesTheIrradianceAfterTheCallerScales)
{
    make(true);
    const tvkGI_parm parm = parameters(1000, 0);
    std::unique_ptr<tvkAmbient_sampler> sampler(tvkAmbient_sampler::create("adaptive", parm, false));
    const float minimum[3] = {-10, -10, -10};
    // The cache covers a cube that starts at the minimum corner and is 20 wide, so the hit at
    // (0.3, 0, -0.2) lies well inside.
    tvkAmbient_cache cache(minimum, 20.f, false, 1.f);
    tvkAmbient_record record;
    cache.compute_record(*sampler, hit, parm, record);
    EXPECT_NEAR(record.irradiance[1], covered_share(50.0, 1.0), 0.03);
    EXPECT_EQ(record.position[0], 0.3f);
    EXPECT_EQ(record.depth, 0);
    EXPECT_EQ(record.origin_mark, 0.f);
    // Radius limits: R_min = D k / q = 1 * 0.1 * 2 = 0.2, R at most 1.5 r R_min = 0.6.
    EXPECT_NEAR(1.f / record.inverse_radius, 0.6f, 1e-4);
    // compute_record may work on the ray's normal while it samples, but the caller goes on shading
    // with the same ray and must find it unchanged.
    EXPECT_EQ(hit->N.y, 1.0) << "the hit's normal is put back";
}

// Gradients against the closed form: under a half-plane of radiance 1 at height 1 over x < 0
// the floor's irradiance is E(x) = pi/2 (1 - x / sqrt(1 + x^2)), so dE/dx = -pi/2 (1 + x^2)^-1.5
// and dE/dz = 0. The record, scaled as the final render scales it, must carry that gradient in
// the irradiance's own units.
TEST_F(Sky_scene, TranslationalGradientsMatchTheClosedFormUnderAHalfPlane)
{
    make(true, true);
    // Gradients come from differences between neighbouring samples and are noisier than the
    // irradiance, so this test spends far more rays than the others to hold its 2 and 5 percent
    // tolerances.
    tvkGI_parm parm = parameters(60000, 0);
    parm.radius_ratio = 1.f; // a radius small enough that no gradient is limited by it
    std::unique_ptr<tvkAmbient_sampler> sampler(tvkAmbient_sampler::create("adaptive", parm, false));
    const float minimum[3] = {-10, -10, -10};
    tvkAmbient_cache cache(minimum, 20.f, false, 1.f);
    // At x = 0 exactly half the light arrives: E = pi/2 = 1.571 and the slope is -1.571. At x =
    // -0.5 and 0.5 the irradiance is 2.273 and 0.868, which add up to pi, and both slopes are
    // -1.124.
    for (const double x : {-0.5, 0.0, 0.5}) {
        hit->P = tvkVector(x, 0, 0.1);
        hit->N = hit->Ng = tvkVector(0, 1, 0);
        tvkAmbient_record record;
        cache.compute_record(*sampler, hit, parm, record);
        // Scaling by pi has to reach the gradients as well as the irradiance; were only one of
        // them scaled, the slopes below would be off by a factor of pi.
        tvkAmbient_cache::scale_record(record, float(std::numbers::pi));
        const double irradiance = std::numbers::pi / 2 * (1 - x / std::sqrt(1 + x * x));
        const double slope = -std::numbers::pi / 2 / std::pow(1 + x * x, 1.5);
        EXPECT_NEAR(record.irradiance[1], irradiance, 0.02 * irradiance) << x;
        // Row 1 is the green channel; its three entries are the derivatives along x, y and z.
        const float* g = record.translational_gradient[1];
        EXPECT_NEAR(g[0], slope, 0.05 * std::fabs(slope)) << x;
        EXPECT_NEAR(g[1], 0.0, 1e-6) << x << ": the gradient lies in the floor";
        // The expected value is 0, so the tolerance is taken relative to the slope along x.
        EXPECT_NEAR(g[2], 0.0, 0.03 * std::fabs(slope)) << x << ": nothing changes along z";
    }
}

TEST(HemispherePoints, FirstIsTheCentreAndEveryPrefixIsSpread)
{
    EXPECT_EQ(tvkHemisphere_points::point(0)[0], 0.5);
    EXPECT_EQ(tvkHemisphere_points::point(0)[1], 0.5);
    // Any first n points leave no quarter of the square empty once n >= 8, and no 1/16
    // cell empty once n >= 64.
    for (int cells : {2, 4}) {
        // That is two points per cell on average for the 2 by 2 grid and four per cell for the 4
        // by 4 grid.
        const int n = cells == 2 ? 8 : 64;
        std::vector<int> seen(size_t(cells * cells), 0);
        for (int i = 0; i < n; ++i) {
            const auto p = tvkHemisphere_points::point(i);
            // Cells are numbered row by row: the centre point (0.5, 0.5) falls in cell 1 + 2 * 1 =
            // 3 of 4, or 2 + 4 * 2 = 10 of 16. Both coordinates must stay below 1, otherwise the
            // index would leave its row or the array.
            seen[size_t(int(p[0] * cells) + cells * int(p[1] * cells))]++;
        }
        for (int c : seen)
            EXPECT_GT(c, 0) << cells;
    }
}

// ---------------------------------------------------------------- the record tree

namespace
{

// Makes a record on the floor with an upward normal and the same irradiance in every channel. The
// value initialisation leaves depth and all gradients at 0, so a lookup returns the plain
// irradiance unless a test adds a gradient. An inverse_radius of 5 means a radius of 0.2.
tvkAmbient_record flat_record(float x, float z, float irradiance, float inverse_radius)
{
    tvkAmbient_record r{};
    r.importance = 1.f;
    r.scaled_radius = 0.2f;
    r.inverse_radius = inverse_radius;
    r.position[0] = x;
    r.position[2] = z;
    r.normal[1] = r.geometric_normal[1] = 1.f;
    for (int c = 0; c < 3; ++c) {
        r.irradiance[c] = irradiance;
        r.direction[c][1] = 1.f / 1.001f; // N·d + 0.001 = 1
    }
    return r;
}

tvkRay query_at(float x, float z)
{
    tvkRay ray;
    ray.P = tvkVector(x, 0, z);
    ray.N = ray.Ng = tvkVector(0, 1, 0);
    ray.importance = 1.f;
    ray.diffuse_depth = 0;
    ray.d = 1.0; // a camera hit without a pixel footprint: R_lo = D k = 0.1, R_hi = 0.2
    return ray;
}

class Record_tree : public Quiet
{
  protected:
    // The cache is constructed from minimum, so minimum has to stay declared before it: members
    // are initialised in the order of their declaration, not in the order written here.
    Record_tree() : cache(minimum, 10.f, false, 1.f) {}
    // The record comes from the cache's own storage and is filled in before insert, because from
    // then on lookups, also those of other threads, can reach it. The pointer is returned even
    // when insert drops the record for lying outside the bounds.
    tvkAmbient_record* add(const tvkAmbient_record& r)
    {
        tvkAmbient_record* record = cache.allocate_record();
        *record = r;
        cache.insert(record, 0.5f);
        return record;
    }
    const float minimum[3] = {-5, -5, -5};
    tvkAmbient_cache cache;
    tvkGI_parm parm = parameters(100, 0);
};

} // namespace

// The query lies 0.1 from the record, within its radius of 0.2, so only the gradient changes the
// result: green becomes 2 + 3 * 0.1 = 2.3 while red stays at 2.
TEST_F(Record_tree, OneRecordExtrapolatesAlongItsGradient)
{
    tvkAmbient_record r = flat_record(0.f, 0.f, 2.f, 5.f);
    r.scaled_radius = 0.4f;
    r.translational_gradient[1][0] = 3.f; // green rises along x
    add(r);
    tvkRay ray = query_at(0.1f, 0.f);
    float out[3];
    // The last argument is the number of records that must contribute for the lookup to succeed.
    ASSERT_TRUE(cache.lookup(out, &ray, parm, 0.5f, 1));
    EXPECT_NEAR(out[0], 2.f, 1e-5);
    EXPECT_NEAR(out[1], 2.f + 3.f * 0.1f, 1e-5);

    tvkRay far = query_at(1.f, 0.f);
    EXPECT_FALSE(cache.lookup(out, &far, parm, 0.5f, 1)) << "beyond the record's radius";
    tvkRay bright = query_at(0.1f, 0.f);
    // The lookup writes to the ray it is given, so a caller that needs the original importance has
    // to keep it.
    bright.importance = 3.f;
    cache.lookup(out, &bright, parm, 0.5f, 1);
    EXPECT_EQ(bright.importance, 1.f) << "importance above 1 is clamped in the ray";
}

// The nearer record counts twice as much, which gives (8 + 16) / 12 = 2, where a plain mean would
// give 2.5.
TEST_F(Record_tree, TwoRecordsBlendByTheirErrorWeights)
{
    add(flat_record(-0.05f, 0.f, 1.f, 5.f));
    add(flat_record(0.1f, 0.f, 4.f, 5.f));
    tvkRay ray = query_at(0.f, 0.f);
    float out[3];
    ASSERT_TRUE(cache.lookup(out, &ray, parm, 0.5f, 2));
    // rho = 0.2 for both: errors 0.5 * 0.05 / 0.2 and 0.5 * 0.1 / 0.2, weights 8 and 4.
    EXPECT_NEAR(out[0], (8.f * 1.f + 4.f * 4.f) / 12.f, 1e-4);
    EXPECT_FALSE(cache.lookup(out, &ray, parm, 0.5f, 3)) << "fewer records than asked";
}

TEST_F(Record_tree, ExtentsDepthsAndTheEmptyBounds)
{
    // The extent of the tree cell follows the record's radius: a radius of 0.2 at accuracy 0.5
    // gives 0.4. A tiny radius is held at the minimum extent and a radius of 1000 at a sixteenth
    // of the edge, so extreme records cannot push the tree too deep or all gather at its root.
    EXPECT_FLOAT_EQ(cache.insertion_extent(1e9f, 0.5f), cache.minimum_extent());
    EXPECT_FLOAT_EQ(cache.insertion_extent(0.001f, 0.5f), cache.edge() / 16.f);
    EXPECT_FLOAT_EQ(cache.insertion_extent(5.f, 0.5f), 0.4f);

    tvkAmbient_record deep = flat_record(0.f, 0.f, 1.f, 5.f);
    deep.depth = 3;
    add(deep);
    EXPECT_GT(cache.records_in_lists(2), 0) << "depth 3 lives in the depth-2 lists";
    EXPECT_EQ(cache.records_in_lists(0), 0);
    tvkRay ray = query_at(0.f, 0.f);
    // Depths 3 and 4 differ but share the deepest lists, so the record still answers this query.
    ray.diffuse_depth = 4;
    float out[3];
    EXPECT_TRUE(cache.lookup(out, &ray, parm, 0.5f, 1)) << "and is found by deep lookups";

    tvkAmbient_record outside = flat_record(7.f, 0.f, 1.f, 5.f);
    add(outside);
    // The count of 1 is the deep record inserted earlier; the one at x = 7 adds nothing because
    // the bounds run from -5 to 5.
    EXPECT_EQ(cache.inserted(), 1) << "outside the bounds: dropped";

    // The third argument marks the bounds as empty. Records can still be allocated from such a
    // cache, but insert drops them and lookups fail.
    tvkAmbient_cache none(minimum, 10.f, true, 1.f);
    tvkAmbient_record* r = none.allocate_record();
    *r = flat_record(0.f, 0.f, 1.f, 5.f);
    none.insert(r, 0.5f);
    EXPECT_EQ(none.inserted(), 0);
    EXPECT_FALSE(none.lookup(out, &ray, parm, 0.5f, 1));
}

// Each thread fills its own row in z. Rows are 1 apart and radii are 0.2, so rows do not answer
// for each other, but records within a row are only 0.027 apart and do. The exact inserted count
// is therefore what shows that no record was lost; the lookups afterwards show that the tree
// stayed usable.
TEST_F(Record_tree, ThreadsInsertAndLookUpTogether)
{
    constexpr int kThreads = 8, kEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                const float x = -4.f + 8.f * float(i) / kEach, z = -4.f + float(t);
                add(flat_record(x, z, 1.f, 5.f));
                // Every lookup gets a ray of its own, since lookup may change the ray's
                // importance.
                tvkRay ray = query_at(x, z);
                float out[3];
                // The result is left unchecked here; the call is made to have lookups walk the
                // tree while other threads insert.
                cache.lookup(out, &ray, parm, 0.5f, 1);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(cache.inserted(), kThreads * kEach);
    int found = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            tvkRay ray = query_at(-4.f + 8.f * float(i) / kEach, -4.f + float(t));
            float out[3];
            found += cache.lookup(out, &ray, parm, 0.5f, 1) ? 1 : 0;
        }
    EXPECT_EQ(found, kThreads * kEach);
}

// ---------------------------------------------------------------- the file "tvkA"

namespace
{

class Ambient_file : public Quiet
{
  protected:
    void SetUp() override
    {
        // This override hides the base version, so the verbosity has to be set through an explicit
        // call.
        Quiet::SetUp();
        options.ambient_file = path;
    }
    std::unique_ptr<tvkAmbient_cache> fresh()
    {
        const float minimum[3] = {-5, -5, -5};
        return std::make_unique<tvkAmbient_cache>(minimum, 10.f, false, 1.f);
    }
    // A cache with one record at x (its frame's mark), saved in mode 'a' at the frame.
    void append_frame(int frame, float x)
    {
        // A new cache for each call means that each block holds exactly one record: 12 bytes of
        // block header and 188 of record. The first call also creates the file with its 8-byte
        // header, so the file grows to 208 bytes, then 408.
        auto cache = fresh();
        tvkAmbient_record* r = cache->allocate_record();
        *r = flat_record(x, 0.f, 1.f, 5.f);
        cache->insert(r, 0.5f);
        // The mode stays set in the shared options, so tests choose their own mode again after
        // calling this.
        options.ambient_file_mode = 'a';
        cache->save(options, frame);
    }
    std::vector<unsigned char> bytes()
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write(const std::vector<unsigned char>& b)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // Which of the given x positions the cache holds a record at.
    std::vector<bool> holds(tvkAmbient_cache& cache, const std::vector<float>& xs)
    {
        std::vector<bool> result;
        const tvkGI_parm parm = parameters(100, 0);
        // The positions used by the tests are at least 1 apart and the radius is 0.2, so a hit at
        // x can only come from the record stored there.
        for (float x : xs) {
            tvkRay ray = query_at(x, 0.f);
            float out[3];
            result.push_back(cache.lookup(out, &ray, parm, 0.5f, 1));
        }
        return result;
    }
    ScratchFolder folder{"vistrel_tvka"};
    // path is built from folder and must stay declared after it.
    std::string path = folder.file("scene.amb");
    tvkOptions options;
};

} // namespace

TEST_F(Ambient_file, HeaderOnlyLoadsWithNoRecords)
{
    // The header is eight bytes: the four letters, then version 1 with its lowest byte first. Load
    // succeeds on a valid header alone, even when no block follows.
    write({'t', 'v', 'k', 'A', 1, 0, 0, 0});
    options.ambient_file_mode = 'r';
    auto cache = fresh();
    EXPECT_TRUE(cache->load(options, 0, 0.5f));
    EXPECT_EQ(cache->inserted(), 0);
}

TEST_F(Ambient_file, LoadChoosesTheBaseAndTheNearestFramesAround)
{
    append_frame(0, -3.f);
    append_frame(5, -1.f);
    append_frame(9, 1.f);
    // Frame 7 is written after frame 9, so the choice has to go by frame numbers and not by the
    // order in the file.
    append_frame(7, 3.f);
    append_frame(0, 4.f); // a second frame-0 block is never the base
    const std::vector<float> xs = {-3.f, -1.f, 1.f, 3.f, 4.f};
    options.ambient_file_mode = 'r';
    auto at7 = fresh();
    ASSERT_TRUE(at7->load(options, 7, 0.5f));
    // For frame 7 the base at -3 is joined by frame 5 below and frame 9 above. Frame 7's own block
    // at 3 is not loaded.
    EXPECT_EQ(holds(*at7, xs), (std::vector<bool>{true, true, true, false, false}));
    auto at0 = fresh();
    ASSERT_TRUE(at0->load(options, 0, 0.5f));
    EXPECT_EQ(holds(*at0, xs), (std::vector<bool>{true, true, false, false, false}))
        << "frame 0: the first frame-0 block and the nearest block above (frame 5)";
}

TEST_F(Ambient_file, LoadedRecordsAreNotWrittenBackAndStillFramesKeepOnlyImportantOnes)
{
    append_frame(0, -3.f);
    options.ambient_file_mode = 'c';
    auto cache = fresh();
    options.ambient_file_mode = 'a';
    // After this the cache holds a record from the file, which save must tell apart from the one
    // added next.
    ASSERT_TRUE(cache->load(options, 0, 0.5f));
    tvkAmbient_record* r = cache->allocate_record();
    *r = flat_record(2.f, 0.f, 1.f, 5.f);
    r->importance = 0.5f; // not above 0.9: left out of a later frame's block
    cache->insert(r, 0.5f);
    options.ambient_file_mode = 'c';
    cache->save(options, 3);
    const auto file = bytes();
    // One file header, one block header and one record. Writing the loaded record too would make
    // it 396 bytes. The new record is kept despite its importance of 0.5, because the 0.9 limit
    // does not apply to a block for frame 0.
    ASSERT_EQ(file.size(), 8u + 12u + 188u) << "the loaded record is not written back";
    // The block's frame number starts at byte 12, four bytes into the block header.
    EXPECT_EQ(file[12], 0) << "'c' writes frame 0";
    options.ambient_file_mode = 'a';
    // The block is appended even though no record qualifies, so the file grows by the 12-byte
    // block header alone.
    cache->save(options, 3);
    EXPECT_EQ(bytes().size(), 8u + 12u + 188u + 12u) << "frame 3 keeps records above 0.9 only";
}

TEST_F(Ambient_file, ALockedFileIsLeftAlone)
{
    append_frame(0, -3.f);
    const auto before = bytes();
    // Saves are guarded by a separate lock file, the path with an "l" added. The lock taken here
    // belongs to its own open file, so it blocks the save even within one process, and closing the
    // descriptor releases it.
    const int fd = ::open((path + "l").c_str(), O_WRONLY | O_CREAT, 0660);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // The save gives up instead of waiting; waiting would hang the test, as the lock is released
    // only after this call returns.
    append_frame(4, 1.f);
    ::close(fd);
    EXPECT_EQ(bytes(), before);
    append_frame(4, 1.f);
    EXPECT_GT(bytes().size(), before.size()) << "unlocked again: the save goes through";
}

// Saving never writes through a name another user could have put there first: the file is
// made beside the target under a unique name and renamed over it (a link at the old fixed
// name "<path>.part" leads nowhere), and mode 'a' appends only to an ambient file.
TEST_F(Ambient_file, SavesWriteOnlyTheFileNamedAndAppendOnlyToAmbientFiles)
{
    const std::string victim = folder.file("victim.txt");
    {
        std::ofstream out(victim);
        out << "keep me";
    }
    ASSERT_EQ(::symlink(victim.c_str(), (path + ".part").c_str()), 0);
    auto cache = fresh();
    tvkAmbient_record* r = cache->allocate_record();
    *r = flat_record(1.f, 0.f, 1.f, 5.f);
    cache->insert(r, 0.5f);
    options.ambient_file_mode = 'w';
    cache->save(options, 0);
    auto read_text = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read_text(victim), "keep me");
    const std::vector<unsigned char> saved = bytes();
    ASSERT_EQ(saved.size(), 8u + 12u + 188u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "tvkA");
    // The lock file scene.ambl remains after a save, and scene.amb.part is the link made above,
    // still in place.
    EXPECT_EQ(folder.entries(),
              (std::vector<std::string>{"scene.amb", "scene.amb.part", "scene.ambl", "victim.txt"}))
        << "no temporary file is left behind";

    struct Case {
        const char* name;
        std::string content; // empty: a link to the victim
        bool appended;
    };
    const Case cases[] = {{"text.amb", "not an ambient file at all", false},
                          {"link.amb", "", false},
                          {"ambient.amb", std::string("tvkA\x01\0\0\0", 8), true}};
    for (const Case& c : cases) {
        const std::string target = folder.file(c.name);
        if (c.content.empty()) {
            ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
        } else {
            std::ofstream out(target, std::ios::binary);
            out << c.content;
        }
        // Each case has its own sink, so a warning from an earlier case cannot satisfy the check
        // of a later one.
        CaptureSink sink;
        tvkOptions appending;
        appending.ambient_file = target;
        appending.ambient_file_mode = 'a';
        // The cache can be saved repeatedly, since its own record counts as new each time. Its
        // importance of 1 is above 0.9, so it also goes into the block for frame 2.
        cache->save(appending, 2);
        const std::string after = read_text(target);
        if (c.appended) {
            EXPECT_EQ(after.size(), 8u + 12u + 188u) << c.name;
        } else {
            EXPECT_EQ(after, c.content.empty() ? "keep me" : c.content) << c.name;
            EXPECT_NE(sink.texts("warning"), "") << c.name;
        }
    }
    EXPECT_EQ(read_text(victim), "keep me");
}

TEST_F(Ambient_file, DamagedFilesWarnAndKeepWhatWasRead)
{
    append_frame(0, -3.f);
    append_frame(5, -1.f);
    const auto good = bytes();
    struct Case {
        const char* what;
        std::vector<unsigned char> file;
        bool loads;
        std::vector<bool> held;
    };
    std::vector<unsigned char> cut_second = good;
    // The file has 408 bytes, so this cuts into the last record, the only one in the second block.
    cut_second.resize(cut_second.size() - 10);
    std::vector<unsigned char> huge_count = good;
    // The count takes bytes 16 to 19 of the file, lowest first. It changes from 1 to 65535
    // records, about 12 million bytes in a file of 408.
    huge_count[8 + 8] = 0xff; // the first block's count becomes huge
    huge_count[8 + 9] = 0xff;
    std::vector<unsigned char> negative = good;
    // Byte 19 is the highest byte of the count and carries its sign bit.
    negative[8 + 11] = 0x80;
    std::vector<unsigned char> junk_after = good;
    junk_after.insert(junk_after.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    const Case cases[] = {
        {"a cut record ends its block only", cut_second, true, {true, false}},
        {"a count beyond the file ends the scan there", huge_count, true, {true, false}},
        {"a negative count ends the scan and its block", negative, true, {false, false}},
        {"junk after the blocks", junk_after, true, {true, true}},
        {"not an ambient file", {'t', 'v', 'k', 'B', 1, 0, 0, 0}, false, {false, false}},
        {"version 2", {'t', 'v', 'k', 'A', 2, 0, 0, 0}, false, {false, false}},
        {"short header", {'t', 'v'}, false, {false, false}},
    };
    options.ambient_file_mode = 'r';
    for (const Case& c : cases) {
        write(c.file);
        auto cache = fresh();
        // Load reports only whether the header was accepted: damaged blocks still give true, with
        // the records that could be read. At frame 7 an intact file supplies frame 0 as the base
        // and frame 5 as the nearest below.
        EXPECT_EQ(cache->load(options, 7, 0.5f), c.loads) << c.what;
        EXPECT_EQ(holds(*cache, {-3.f, -1.f}), c.held) << c.what;
    }
}

TEST_F(Ambient_file, FuzzCorpusReplays)
{
    // Asking for at least three inputs keeps an empty or misplaced corpus folder from passing
    // unnoticed.
    EXPECT_GE(replay_corpus(std::string(VISTREL_TEST_DATA) + "/fuzz/ambient_file", tvk_fuzz::ambient_file),
              3);
}
