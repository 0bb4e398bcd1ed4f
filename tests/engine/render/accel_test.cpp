#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "render/tvk_accel.h"

namespace
{

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Mesh {
    std::vector<float> vertices;
    std::vector<uint32_t> triangles;
};

Mesh random_soup(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<float> pos(-1.f, 1.f);
    Mesh mesh;
    for (int i = 0; i < count; ++i) {
        const float cx = pos(rng), cy = pos(rng), cz = pos(rng);
        for (int v = 0; v < 3; ++v) {
            mesh.vertices.push_back(cx + 0.3f * pos(rng));
            mesh.vertices.push_back(cy + 0.3f * pos(rng));
            mesh.vertices.push_back(cz + 0.3f * pos(rng));
            mesh.triangles.push_back(uint32_t(i * 3 + v));
        }
    }
    return mesh;
}

// Moller-Trumbore in double precision on world-space vertices.
bool brute_force(const Mesh& mesh, const double m[16], const double o[3], const double d[3], double& best)
{
    auto world = [&](uint32_t index, double out[3]) {
        const float* p = &mesh.vertices[index * 3];
        for (int a = 0; a < 3; ++a)
            out[a] = p[0] * m[0 * 4 + a] + p[1] * m[1 * 4 + a] + p[2] * m[2 * 4 + a] + m[3 * 4 + a];
    };
    bool found = false;
    for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
        double a[3], b[3], c[3];
        world(mesh.triangles[t], a);
        world(mesh.triangles[t + 1], b);
        world(mesh.triangles[t + 2], c);
        const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                             d[0] * e2[1] - d[1] * e2[0]};
        const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        if (std::fabs(det) < 1e-12)
            continue;
        const double s[3] = {o[0] - a[0], o[1] - a[1], o[2] - a[2]};
        const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
        const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                             s[0] * e1[1] - s[1] * e1[0]};
        const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
        const double t_hit = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        if (u < 0 || v < 0 || u + v > 1 || t_hit <= 0)
            continue;
        if (!found || t_hit < best) {
            best = t_hit;
            found = true;
        }
    }
    return found;
}

} // namespace

TEST(Accel, NearestHitAgreesWithBruteForceThroughAnInstanceTransform)
{
    std::mt19937 rng(7);
    const Mesh mesh = random_soup(rng, 200);
    // Scale, rotate about z by 90 degrees, translate: a row-vector matrix (p' = p * M).
    const double m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 5, -1, 3, 1};

    tvkAccel accel;
    const int index = accel.add_mesh(mesh.vertices.data(), int(mesh.vertices.size() / 3),
                                     mesh.triangles.data(), int(mesh.triangles.size() / 3));
    ASSERT_GE(index, 0);
    ASSERT_EQ(accel.add_instance(index, m), 0);
    ASSERT_TRUE(accel.commit());

    std::uniform_real_distribution<double> pos(-4.0, 4.0);
    int hits = 0, rays = 1000, mismatches = 0;
    for (int i = 0; i < rays; ++i) {
        const double o[3] = {5 + pos(rng), -1 + pos(rng), -10.0};
        double target[3] = {5 + pos(rng) * 0.5, -1 + pos(rng) * 0.5, 3 + pos(rng) * 0.5};
        // Axis-parallel rays now and then.
        if (i % 10 == 0) {
            target[0] = o[0];
            target[1] = o[1];
        }
        const double d[3] = {target[0] - o[0], target[1] - o[1], target[2] - o[2]};
        double expected = 0;
        const bool want = brute_force(mesh, m, o, d, expected);
        tvkAccel_hit hit;
        const bool got = accel.intersect(o, d, 0.0, 1e20, hit);
        if (want != got || (want && std::fabs(hit.t - expected) > 1e-3 * expected)) {
            ++mismatches; // grazing hits on shared edges may differ in float precision
            continue;
        }
        hits += got ? 1 : 0;
        if (got) {
            EXPECT_TRUE(accel.occluded(o, d, 0.0, 1e20));
            EXPECT_FALSE(accel.occluded(o, d, 0.0, expected * 0.5)); // nothing before the nearest hit
        }
    }
    EXPECT_LE(mismatches, 2);
    EXPECT_GT(hits, 50);
}

TEST(Accel, WorldNormalFollowsTheInstanceIncludingMirrors)
{
    // One triangle in the xy plane facing +z (counter-clockwise seen from +z).
    const float vertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint32_t triangles[] = {0, 1, 2};
    struct Case {
        double m[16];
        double expected_z_sign;
    } cases[] = {
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1.0},
        {{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, -1.0}, // mirrored in x flips the winding
        // Mirroring along the triangle's own normal leaves its world vertices as they were.
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -3, 0, 0, 0, 0, 1}, 1.0},
        {{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}, 0.0}, // y and z swapped: faces +y
    };
    for (const Case& c : cases) {
        tvkAccel one;
        const int m = one.add_mesh(vertices, 3, triangles, 1);
        one.add_instance(m, c.m);
        ASSERT_TRUE(one.commit());
        tvkAccel_hit hit;
        if (c.expected_z_sign == 0.0) {
            // The triangle now lies in the xz plane: hit it from above.
            const double o[3] = {0.2, 5, 0.2}, d[3] = {0, -1, 0};
            ASSERT_TRUE(one.intersect(o, d, 0, 1e20, hit));
            EXPECT_LT(hit.ng[1], 0.0); // the swap turns the winding: faces -y
            continue;
        }
        const double x = c.m[0] > 0 ? 0.2 : -0.2;
        const double o[3] = {x, 0.2, 5}, d[3] = {0, 0, -1};
        ASSERT_TRUE(one.intersect(o, d, 0, 1e20, hit));
        EXPECT_GT(hit.ng[2] * c.expected_z_sign, 0.0);
        EXPECT_NEAR(hit.t, 5.0, 1e-5);
    }
}

TEST(Accel, MovedAndHiddenInstancesAreSeenAfterCommit)
{
    const float vertices[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    const uint32_t triangles[] = {0, 1, 2};
    tvkAccel accel;
    const int mesh = accel.add_mesh(vertices, 3, triangles, 1);
    const int inst = accel.add_instance(mesh, kIdentity);
    ASSERT_TRUE(accel.commit());

    const double o[3] = {0, 0, 10}, d[3] = {0, 0, -1};
    tvkAccel_hit hit;
    ASSERT_TRUE(accel.intersect(o, d, 0, 1e20, hit));
    EXPECT_NEAR(hit.t, 10.0, 1e-5);
    EXPECT_EQ(hit.instance, inst);
    EXPECT_EQ(hit.primitive, 0);

    double moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 4, 1};
    accel.set_instance_transform(inst, moved);
    ASSERT_TRUE(accel.commit());
    ASSERT_TRUE(accel.intersect(o, d, 0, 1e20, hit));
    EXPECT_NEAR(hit.t, 6.0, 1e-5);

    double min[3], max[3];
    ASSERT_TRUE(accel.bounds(min, max));
    EXPECT_DOUBLE_EQ(min[2], 4.0);
    EXPECT_DOUBLE_EQ(max[0], 1.0);

    accel.set_instance_visible(inst, false);
    ASSERT_TRUE(accel.commit());
    EXPECT_FALSE(accel.intersect(o, d, 0, 1e20, hit));
    EXPECT_FALSE(accel.bounds(min, max));
}

TEST(Accel, BoundsCoverTheVerticesTheTrianglesUseAndNoOthers)
{
    std::mt19937 rng(29);
    Mesh mesh = random_soup(rng, 200);
    // Unused vertices far out on every side: a box over the whole array would reach them.
    const float far[] = {-50, 0, 0, 50, 0, 0, 0, -50, 0, 0, 50, 0, 0, 0, -50, 0, 0, 50};
    mesh.vertices.insert(mesh.vertices.begin(), far, far + 18);
    for (uint32_t& index : mesh.triangles)
        index += 6;
    double expected_min[3] = {1e30, 1e30, 1e30}, expected_max[3] = {-1e30, -1e30, -1e30};
    for (uint32_t index : mesh.triangles)
        for (int a = 0; a < 3; ++a) {
            expected_min[a] = std::min(expected_min[a], double(mesh.vertices[index * 3 + a]));
            expected_max[a] = std::max(expected_max[a], double(mesh.vertices[index * 3 + a]));
        }
    for (int quick_from : {0, 1}) { // full build, quick first build
        tvkAccel accel;
        accel.set_quick_builds(quick_from);
        const int id = accel.add_mesh(mesh.vertices.data(), int(mesh.vertices.size() / 3),
                                      mesh.triangles.data(), int(mesh.triangles.size() / 3));
        ASSERT_GE(accel.add_instance(id, kIdentity), 0);
        double min[3], max[3];
        ASSERT_TRUE(accel.bounds(min, max));
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(min[a], expected_min[a]) << a << " quick " << quick_from;
            EXPECT_EQ(max[a], expected_max[a]) << a << " quick " << quick_from;
        }
    }
}

TEST(Accel, UnusableMeshesAreRefused)
{
    const float vertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float inf = std::numeric_limits<float>::infinity();
    const float bad_vertices[][9] = {{0, 0, 0, NAN, 0, 0, 0, 1, 0},
                                     {0, 0, 0, 1, 0, 0, 0, 1, -inf},
                                     {inf, 0, 0, 1, 0, 0, 0, 1, 0},
                                     {0, 0, 0, 1, 0, 0, 0, -NAN, 0}};
    const uint32_t out_of_range[] = {0, 1, 3};
    const uint32_t good[] = {0, 1, 2};
    tvkAccel accel;
    EXPECT_EQ(accel.add_mesh(vertices, 3, out_of_range, 1), -1);
    for (const float* bad : bad_vertices)
        EXPECT_EQ(accel.add_mesh(bad, 3, good, 1), -1);
    // The largest finite values and denormals are usable.
    const float extremes[] = {
        -std::numeric_limits<float>::max(),       0, 0, std::numeric_limits<float>::max(), 0, 0, 0,
        std::numeric_limits<float>::denorm_min(), 0};
    EXPECT_GE(accel.add_mesh(extremes, 3, good, 1), 0);
    EXPECT_EQ(accel.add_mesh(vertices, -1, good, 1), -1);
    EXPECT_EQ(accel.add_instance(5, kIdentity), -1);
    // An empty mesh is legal and never hit.
    const int empty = accel.add_mesh(nullptr, 0, nullptr, 0);
    ASSERT_GE(empty, 0);
    accel.add_instance(empty, kIdentity);
    ASSERT_TRUE(accel.commit());
    const double o[3] = {0, 0, 1}, d[3] = {0, 0, -1};
    tvkAccel_hit hit;
    EXPECT_FALSE(accel.intersect(o, d, 0, 1e20, hit));
}

TEST(Accel, MovesAndHidesRebuildOnlyTheTopLevel)
{
    std::mt19937 rng(3);
    const Mesh shared = random_soup(rng, 300), single = random_soup(rng, 200);
    auto device = tvkAccel_device::create();
    const uint64_t devices = tvkAccel_device::created_count();
    tvkAccel accel(device), other(device);
    EXPECT_EQ(tvkAccel_device::created_count(), devices); // both use the one device

    std::vector<float> padded = shared.vertices; // shared arrays need one float of room at the end
    padded.push_back(0.f);
    const int a = accel.add_shared_mesh(padded.data(), int(shared.vertices.size() / 3),
                                        shared.triangles.data(), int(shared.triangles.size() / 3));
    const int b = accel.add_mesh(single.vertices.data(), int(single.vertices.size() / 3),
                                 single.triangles.data(), int(single.triangles.size() / 3));
    const double left[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -4, 0, 0, 1};
    const double right[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1};
    const int i0 = accel.add_instance(a, left), i1 = accel.add_instance(a, right);
    const int i2 = accel.add_instance(b, kIdentity);
    ASSERT_TRUE(accel.commit());
    const tvkAccel_counters start = accel.counters();
    EXPECT_EQ(start.mesh_builds, 2u); // one BVH per mesh, however often it is placed
    // The shared mesh is Embree's buffer as it stands; only add_mesh copied.
    EXPECT_EQ(start.copied_bytes, (single.vertices.size() + 1 + single.triangles.size() + 1) * 4);

    // Move and hide instances: nothing but the top level is built.
    const double moved[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -4, 2, 1, 1};
    accel.set_instance_transform(i0, moved);
    accel.set_instance_visible(i1, false);
    accel.set_instance_transform(i2, left);
    ASSERT_TRUE(accel.commit());
    EXPECT_EQ(accel.counters().mesh_builds, 2u);
    EXPECT_EQ(accel.counters().top_commits, start.top_commits + 1);
    EXPECT_EQ(accel.counters().copied_bytes, start.copied_bytes);

    // What the rays find is where the instances now are.
    std::uniform_real_distribution<double> pos(-1.5, 1.5);
    int mismatches = 0, hits = 0;
    for (int i = 0; i < 400; ++i) {
        const double o[3] = {-4 + pos(rng), pos(rng), -10.0}, d[3] = {0.01 * pos(rng), 0.01 * pos(rng), 1.0};
        double t_moved = 0, t_single = 0;
        const bool want_moved = brute_force(shared, moved, o, d, t_moved);
        const bool want_single = brute_force(single, left, o, d, t_single);
        double expected = want_moved ? t_moved : t_single;
        if (want_moved && want_single)
            expected = std::min(t_moved, t_single);
        tvkAccel_hit hit;
        const bool got = accel.intersect(o, d, 0.0, 1e20, hit);
        if (got != (want_moved || want_single) || (got && std::fabs(hit.t - expected) > 1e-3 * expected))
            ++mismatches;
        hits += got;
    }
    EXPECT_LE(mismatches, 2);
    EXPECT_GT(hits, 50);
    (void)other;
}

TEST(Accel, OneVisibleInstanceGivesTheHitsOfTheInstanceLevel)
{
    // One instance at the identity is traced through its mesh's tree alone; with a second
    // instance far away (never hit) or a moved one, through the instance level. Every ray must
    // find the same hit either way, reported for the visible instance.
    std::mt19937 rng(7);
    const Mesh soup = random_soup(rng, 300);
    const double far_away[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1000, 0, 0, 1};
    struct Case {
        const char* name;
        bool second_visible;
    };
    for (const Case& c : {Case{"second instance shown", true}, Case{"second instance hidden", false}}) {
        SCOPED_TRACE(c.name);
        tvkAccel alone, levelled;
        const int mesh_alone = alone.add_mesh(soup.vertices.data(), int(soup.vertices.size() / 3),
                                              soup.triangles.data(), int(soup.triangles.size() / 3));
        const int mesh_levelled = levelled.add_mesh(soup.vertices.data(), int(soup.vertices.size() / 3),
                                                    soup.triangles.data(), int(soup.triangles.size() / 3));
        // The visible instance comes second in `alone`, so its index is not 0 there.
        const int hidden = alone.add_instance(mesh_alone, far_away);
        const int placed = alone.add_instance(mesh_alone, kIdentity);
        alone.set_instance_visible(hidden, false);
        levelled.add_instance(mesh_levelled, kIdentity);
        const int second = levelled.add_instance(mesh_levelled, far_away);
        levelled.set_instance_visible(second, c.second_visible);
        ASSERT_TRUE(alone.commit());
        ASSERT_TRUE(levelled.commit());
        std::uniform_real_distribution<double> pos(-2.0, 2.0);
        int hits = 0;
        for (int i = 0; i < 2000; ++i) {
            const double o[3] = {pos(rng), pos(rng), pos(rng) + 5.0},
                         target[3] = {pos(rng), pos(rng), pos(rng)};
            const double d[3] = {target[0] - o[0], target[1] - o[1], target[2] - o[2]};
            tvkAccel_hit a, b;
            const bool found = alone.intersect(o, d, 0.0, 1e20, a);
            ASSERT_EQ(found, levelled.intersect(o, d, 0.0, 1e20, b));
            ASSERT_EQ(alone.occluded(o, d, 0.0, 1e20), levelled.occluded(o, d, 0.0, 1e20));
            if (!found)
                continue;
            ++hits;
            EXPECT_EQ(a.t, b.t);
            EXPECT_EQ(a.u, b.u);
            EXPECT_EQ(a.v, b.v);
            EXPECT_EQ(a.primitive, b.primitive);
            EXPECT_EQ(a.instance, placed);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(a.ng[k], b.ng[k]);
        }
        EXPECT_GT(hits, 500);
    }
}

// The same scene in two accelerators, one flattened: meshes placed once at the identity and
// elsewhere (turned and mirrored), a mesh placed twice and a moving instance, which stay
// instances.
struct Flatten_scene {
    Mesh identity, turned, twice, moving;
    const double turn[16] = {0, 0, -1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0.5, 0.25, -0.5, 1}; // a mirror
    const double left[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1.5, 0, 0, 1};
    const double right[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5, 0, 0, 1};
    const double up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1.5, 0, 1};
    explicit Flatten_scene(std::mt19937& rng)
        : identity(random_soup(rng, 150)), turned(random_soup(rng, 150)), twice(random_soup(rng, 100)),
          moving(random_soup(rng, 100))
    {
    }
    // Instances in this order: identity, turned, twice (left), twice (right), moving.
    void place(tvkAccel& accel) const
    {
        auto add = [&](const Mesh& m) {
            return accel.add_mesh(m.vertices.data(), int(m.vertices.size() / 3), m.triangles.data(),
                                  int(m.triangles.size() / 3));
        };
        accel.add_instance(add(identity), kIdentity);
        accel.add_instance(add(turned), turn);
        const int shared = add(twice);
        accel.add_instance(shared, left);
        accel.add_instance(shared, right);
        const int moved = accel.add_instance(add(moving), kIdentity);
        accel.set_instance_motion(moved, kIdentity, up);
    }
};

TEST(Accel, AFlattenedSceneGivesTheHitsOfTheInstanceLevel)
{
    std::mt19937 rng(11);
    const Flatten_scene scene(rng);
    tvkAccel levelled, flat;
    flat.set_flatten(true);
    scene.place(levelled);
    scene.place(flat);
    ASSERT_TRUE(levelled.commit());
    ASSERT_TRUE(flat.commit());
    // Only the meshes placed twice or moving got trees of their own; the two others lie in the
    // one flat tree.
    EXPECT_EQ(levelled.counters().mesh_builds, 4u);
    EXPECT_EQ(flat.counters().mesh_builds, 2u);
    EXPECT_EQ(flat.counters().flat_builds, 1u);
    double low[2][3], high[2][3];
    ASSERT_TRUE(levelled.bounds(low[0], high[0]));
    ASSERT_TRUE(flat.bounds(low[1], high[1]));
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(low[0][axis], low[1][axis]);
        EXPECT_EQ(high[0][axis], high[1][axis]);
    }

    std::uniform_real_distribution<double> pos(-2.5, 2.5);
    int hits[5] = {0, 0, 0, 0, 0}, near_misses = 0;
    for (int i = 0; i < 4000; ++i) {
        const double o[3] = {pos(rng), pos(rng), pos(rng) + 6.0}, target[3] = {pos(rng), pos(rng), pos(rng)};
        const double d[3] = {target[0] - o[0], target[1] - o[1], target[2] - o[2]};
        const float time = float(i % 5) * 0.25f;
        tvkAccel_hit a, b;
        const bool found = levelled.intersect(o, d, 0.0, 1e20, a, time);
        ASSERT_EQ(found, flat.intersect(o, d, 0.0, 1e20, b, time));
        ASSERT_EQ(levelled.occluded(o, d, 0.0, 1e20, time), flat.occluded(o, d, 0.0, 1e20, time));
        if (!found)
            continue;
        ASSERT_EQ(a.instance, b.instance);
        ASSERT_EQ(a.primitive, b.primitive);
        ++hits[a.instance];
        EXPECT_EQ(a.moving, b.moving);
        if (a.instance != 1) {
            // At the identity (and for instances) the very same arithmetic.
            EXPECT_EQ(a.t, b.t);
            EXPECT_EQ(a.u, b.u);
            EXPECT_EQ(a.v, b.v);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(a.ng[k], b.ng[k]);
            continue;
        }
        // The turned mesh's world-space copy rounds otherwise than the ray's transform.
        near_misses +=
            std::fabs(a.t - b.t) > 1e-5 * a.t || std::fabs(a.u - b.u) > 1e-4f || std::fabs(a.v - b.v) > 1e-4f;
        const double la =
            std::sqrt(double(a.ng[0]) * a.ng[0] + double(a.ng[1]) * a.ng[1] + double(a.ng[2]) * a.ng[2]);
        const double lb =
            std::sqrt(double(b.ng[0]) * b.ng[0] + double(b.ng[1]) * b.ng[1] + double(b.ng[2]) * b.ng[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(a.ng[k] / la, b.ng[k] / lb, 1e-5);
    }
    EXPECT_EQ(near_misses, 0);
    for (int instance = 0; instance < 5; ++instance)
        EXPECT_GT(hits[instance], 50) << instance;
    // Nothing is hit past the far end of the ray, in either tree.
    const double o[3] = {0, 0, 6}, d[3] = {0, 0, -1};
    tvkAccel_hit hit;
    EXPECT_FALSE(flat.intersect(o, d, 0.0, 2.0, hit));
    EXPECT_FALSE(flat.occluded(o, d, 0.0, 2.0));
}

TEST(Accel, CoherentBatchesGiveTheHitsOfSingleRays)
{
    // A camera's bundle of rays (more than one of the batch's chunks, each ray at a time of its
    // own) traced together must find what each finds alone: through the instance level, the
    // flat scene with instances beside it, the flat scene alone and one mesh's tree alone.
    std::mt19937 rng(3);
    const Flatten_scene scene(rng);
    struct Case {
        const char* name;
        bool flatten;
        bool only_identity; // one mesh at the identity, nothing else
    };
    for (const Case& c : {Case{"instance level", false, false}, Case{"flat scene and instances", true, false},
                          Case{"flat scene alone", true, true}, Case{"one mesh's tree", false, true}}) {
        SCOPED_TRACE(c.name);
        tvkAccel accel;
        accel.set_flatten(c.flatten);
        if (c.only_identity)
            accel.add_instance(
                accel.add_mesh(scene.identity.vertices.data(), int(scene.identity.vertices.size() / 3),
                               scene.identity.triangles.data(), int(scene.identity.triangles.size() / 3)),
                kIdentity);
        else
            scene.place(accel);
        ASSERT_TRUE(accel.commit());
        constexpr int kRays = 150;
        std::vector<tvkAccel_ray> rays(kRays);
        for (int i = 0; i < kRays; ++i) {
            tvkAccel_ray& ray = rays[size_t(i)];
            const double target[3] = {-2.5 + 5.0 * (i % 15) / 14.0, -2.5 + 5.0 * (i / 15) / 9.0, 0.0};
            ray.org[0] = 0.1, ray.org[1] = 0.2, ray.org[2] = 6.0;
            for (int k = 0; k < 3; ++k)
                ray.dir[k] = target[k] - ray.org[k];
            ray.tnear = 0.0;
            ray.tfar = i % 7 == 0 ? 5.0 : 1e20; // some end before the scene's far side
            ray.time = float(i % 5) * 0.25f;
        }
        std::vector<tvkAccel_hit> hits(kRays);
        bool found[kRays];
        accel.intersect_coherent(rays.data(), kRays, hits.data(), found);
        int hit_count = 0;
        for (int i = 0; i < kRays; ++i) {
            const tvkAccel_ray& r = rays[size_t(i)];
            tvkAccel_hit alone;
            ASSERT_EQ(found[i], accel.intersect(r.org, r.dir, r.tnear, r.tfar, alone, r.time)) << i;
            if (!found[i])
                continue;
            ++hit_count;
            const tvkAccel_hit& batch = hits[size_t(i)];
            EXPECT_EQ(batch.instance, alone.instance) << i;
            EXPECT_EQ(batch.primitive, alone.primitive) << i;
            EXPECT_EQ(batch.moving, alone.moving) << i;
            // Packet tests may round otherwise than the single ray's.
            EXPECT_NEAR(batch.t, alone.t, 1e-6 * alone.t) << i;
            EXPECT_NEAR(batch.u, alone.u, 1e-5f) << i;
            EXPECT_NEAR(batch.v, alone.v, 1e-5f) << i;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(batch.ng[k], alone.ng[k], 1e-5f * (std::fabs(alone.ng[k]) + 1e-3f)) << i;
        }
        EXPECT_GT(hit_count, 10);
        EXPECT_LT(hit_count, kRays); // the bundle is wider than the scene: some rays miss
    }
    // Before a commit nothing is traced.
    tvkAccel empty;
    tvkAccel_ray ray;
    ray.dir[2] = -1.0;
    ray.tfar = 1e20;
    tvkAccel_hit hit;
    bool found = true;
    empty.intersect_coherent(&ray, 1, &hit, &found);
    EXPECT_FALSE(found);
}

TEST(Accel, AFlattenedInstanceThatChangesBecomesAnInstanceOnce)
{
    std::mt19937 rng(5);
    const Mesh first = random_soup(rng, 200), second = random_soup(rng, 200);
    const double away[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    const double moved[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -5, 1, 0, 1};
    tvkAccel accel;
    accel.set_flatten(true);
    const int a = accel.add_mesh(first.vertices.data(), int(first.vertices.size() / 3),
                                 first.triangles.data(), int(first.triangles.size() / 3));
    const int b = accel.add_mesh(second.vertices.data(), int(second.vertices.size() / 3),
                                 second.triangles.data(), int(second.triangles.size() / 3));
    const int ia = accel.add_instance(a, kIdentity), ib = accel.add_instance(b, away);
    ASSERT_TRUE(accel.commit());
    EXPECT_EQ(accel.counters().mesh_builds, 0u);
    EXPECT_EQ(accel.counters().flat_builds, 1u);

    // Where the rays find each mesh, against brute force, on rays toward either placement.
    auto check = [&](const double* place_a, const double* place_b, const char* what) {
        SCOPED_TRACE(what);
        std::uniform_real_distribution<double> pos(-1.5, 1.5);
        int mismatches = 0, hits = 0;
        for (int i = 0; i < 600; ++i) {
            const double cx = (i % 3 == 0) ? 0.0 : (i % 3 == 1) ? 5.0 : -5.0;
            const double o[3] = {cx + pos(rng), pos(rng) + 0.5, -10.0},
                         d[3] = {0.01 * pos(rng), 0.01 * pos(rng), 1.0};
            double ta = 0, tb = 0;
            const bool want_a = place_a && brute_force(first, place_a, o, d, ta);
            const bool want_b = place_b && brute_force(second, place_b, o, d, tb);
            const double expected = want_a && want_b ? std::min(ta, tb) : want_a ? ta : tb;
            tvkAccel_hit hit;
            const bool got = accel.intersect(o, d, 0.0, 1e20, hit);
            tvkAccel_ray batch;
            std::copy(o, o + 3, batch.org);
            std::copy(d, d + 3, batch.dir);
            batch.tfar = 1e20;
            tvkAccel_hit batchHit;
            bool batchFound = false;
            accel.intersect_coherent(&batch, 1, &batchHit, &batchFound);
            if (got != (want_a || want_b) || (got && std::fabs(hit.t - expected) > 1e-3 * expected) ||
                got != accel.occluded(o, d, 0.0, 1e20) || batchFound != got ||
                (got && std::fabs(batchHit.t - expected) > 1e-3 * expected))
                ++mismatches;
            hits += got;
        }
        EXPECT_LE(mismatches, 2);
        EXPECT_GT(hits, 60);
    };
    check(kIdentity, away, "flattened");

    // The first move takes the mesh out of the flat tree: its own tree is built, once.
    ASSERT_TRUE(accel.set_instance_transform(ia, moved));
    ASSERT_TRUE(accel.commit());
    EXPECT_EQ(accel.counters().mesh_builds, 1u);
    EXPECT_EQ(accel.counters().flat_builds, 2u);
    check(moved, away, "first moved");
    ASSERT_TRUE(accel.set_instance_transform(ia, kIdentity));
    ASSERT_TRUE(accel.commit());
    check(kIdentity, away, "moved back");
    ASSERT_TRUE(accel.set_instance_transform(ia, moved));
    ASSERT_TRUE(accel.commit());
    EXPECT_EQ(accel.counters().mesh_builds, 1u); // moves of an instance build nothing
    EXPECT_EQ(accel.counters().flat_builds, 2u);
    check(moved, away, "moved again");

    // Hiding the other takes it out too; showing it again builds nothing more.
    ASSERT_TRUE(accel.set_instance_visible(ib, false));
    ASSERT_TRUE(accel.commit());
    EXPECT_EQ(accel.counters().mesh_builds, 2u);
    EXPECT_EQ(accel.counters().flat_builds, 2u); // nothing is left to flatten
    check(moved, nullptr, "other hidden");
    ASSERT_TRUE(accel.set_instance_visible(ib, true));
    ASSERT_TRUE(accel.commit());
    EXPECT_EQ(accel.counters().mesh_builds, 2u);
    check(moved, away, "other shown");

    // A flattened mesh placed a second time gets its tree and both instances are found.
    tvkAccel again;
    again.set_flatten(true);
    const int c = again.add_mesh(first.vertices.data(), int(first.vertices.size() / 3),
                                 first.triangles.data(), int(first.triangles.size() / 3));
    again.add_instance(c, kIdentity);
    ASSERT_TRUE(again.commit());
    EXPECT_EQ(again.counters().mesh_builds, 0u);
    again.add_instance(c, away);
    ASSERT_TRUE(again.commit());
    EXPECT_EQ(again.counters().mesh_builds, 1u);
    int found[2] = {0, 0};
    std::uniform_real_distribution<double> pos(-1.0, 1.0);
    for (int i = 0; i < 400; ++i) {
        const double o[3] = {(i % 2) * 5.0 + pos(rng), pos(rng), -10.0}, d[3] = {0, 0, 1};
        tvkAccel_hit hit;
        if (again.intersect(o, d, 0.0, 1e20, hit))
            ++found[hit.instance];
    }
    EXPECT_GT(found[0], 50);
    EXPECT_GT(found[1], 50);
}

TEST(Accel, RaysAimedAtSharedEdgesAndVerticesOfAMeshAreNotLost)
{
    // A tilted grid far from the origin; rays aimed exactly at its inner vertices and at the
    // middles of its inner edges must hit. Without robust traversal about one in six slips
    // through the cracks between neighbouring triangles; with it, well under one in a hundred.
    constexpr int n = 64;
    std::vector<float> vertices;
    std::vector<uint32_t> triangles;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const float x = i * 0.37f + float(i % 3) * 0.001f, z = j * 0.29f;
            vertices.insert(vertices.end(), {x * 0.8f + z * 0.1f + 1000.f, 0.3f * x + 0.7f * z,
                                             z * 0.9f - x * 0.2f + 2000.f});
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const uint32_t a = uint32_t(i * (n + 1) + j), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
            triangles.insert(triangles.end(), {a, b, d, a, d, c});
        }
    tvkAccel accel;
    accel.add_instance(accel.add_mesh(vertices.data(), int(vertices.size() / 3), triangles.data(),
                                      int(triangles.size() / 3)),
                       kIdentity);
    ASSERT_TRUE(accel.commit());
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    int misses = 0, rays = 0;
    std::vector<tvkAccel_ray> batch;
    for (int i = 1; i < n; ++i)
        for (int j = 1; j < n; ++j)
            for (int k = 0; k < 4; ++k) {
                const uint32_t a = uint32_t(i * (n + 1) + j);
                float p[3] = {vertices[a * 3], vertices[a * 3 + 1], vertices[a * 3 + 2]};
                if (k >= 2) { // the middle of the edge to the next vertex along a row or a column
                    const uint32_t b = a + 1 + (k == 3 ? uint32_t(n) : 0u);
                    for (int c = 0; c < 3; ++c)
                        p[c] = 0.5f * (p[c] + vertices[b * 3 + uint32_t(c)]);
                }
                const float o[3] = {p[0] + jitter(rng) * 50, p[1] + 100.f + jitter(rng) * 10,
                                    p[2] + jitter(rng) * 50};
                const double origin[3] = {o[0], o[1], o[2]};
                const double direction[3] = {double(p[0] - o[0]), double(p[1] - o[1]), double(p[2] - o[2])};
                tvkAccel_hit hit;
                ++rays;
                misses += accel.intersect(origin, direction, 0.0, 1e20, hit) ? 0 : 1;
                tvkAccel_ray batched;
                std::copy(origin, origin + 3, batched.org);
                std::copy(direction, direction + 3, batched.dir);
                batched.tfar = 1e20;
                batch.push_back(batched);
            }
    EXPECT_LT(misses, rays / 50);
    // The same rays traced as coherent batches (packets) are as watertight.
    std::vector<tvkAccel_hit> hits(batch.size());
    std::unique_ptr<bool[]> found(new bool[batch.size()]);
    accel.intersect_coherent(batch.data(), int(batch.size()), hits.data(), found.get());
    EXPECT_LT(std::count(found.get(), found.get() + batch.size(), false), rays / 50);
    // And each finds the triangle the ray alone finds, to the bit: on an edge both neighbours
    // lie at the same distance, and a packet, meeting them in another order, must not take the
    // other one.
    int compared = 0;
    for (size_t i = 0; i < batch.size(); ++i) {
        const tvkAccel_ray& r = batch[i];
        tvkAccel_hit alone;
        if (!found[i] || !accel.intersect(r.org, r.dir, r.tnear, r.tfar, alone))
            continue;
        ++compared;
        EXPECT_EQ(hits[i].primitive, alone.primitive) << i;
        EXPECT_EQ(hits[i].t, alone.t) << i;
        EXPECT_EQ(hits[i].u, alone.u) << i;
        EXPECT_EQ(hits[i].v, alone.v) << i;
    }
    EXPECT_GT(compared, rays - rays / 25);
}

namespace
{

// A unit square in the z = 0 plane, x and y in [0, 1].
Mesh unit_square()
{
    return {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}};
}

void translation(double x, double y, double z, double m[16])
{
    std::copy(kIdentity, kIdentity + 16, m);
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

} // namespace

TEST(Accel, AMovingSquareCoversAPointForItsAnalyticShareOfTheShutter)
{
    // The square slides along x from offset -1.5 at shutter open to 0.5 at close, so it covers
    // the line x = px while -1.5 + 2t lies in [px - 1, px].
    struct Case {
        double px;
        double share;
    };
    // Flattened, a static square far below lies in the flat tree: rays through the moving
    // square's sweep still find it, past the flat tree, and the others are not sent to it.
    const Case cases[] = {{0.3, 0.5}, {-1.2, 0.15}, {1.2, 0.15}, {-0.5, 0.5},
                          {3.0, 0.0}, {-2.5, 0.0},  {1.5, 0.0}};
    const Mesh square = unit_square();
    for (const bool flatten : {false, true}) {
        SCOPED_TRACE(flatten ? "flattened" : "instances");
        tvkAccel accel;
        accel.set_flatten(flatten);
        const int mesh = accel.add_mesh(square.vertices.data(), 4, square.triangles.data(), 2);
        double open[16], close[16], below[16];
        translation(-1.5, 0, 0, open);
        translation(0.5, 0, 0, close);
        translation(-50, -50, -20, below);
        const int moving = accel.add_instance(mesh, kIdentity);
        ASSERT_TRUE(accel.set_instance_motion(moving, open, close));
        const int ground = accel.add_mesh(square.vertices.data(), 4, square.triangles.data(), 2);
        accel.add_instance(ground, below);
        ASSERT_TRUE(accel.commit());

        const int times = 2000;
        for (const Case& c : cases) {
            const double o[3] = {c.px, 0.5, 5}, d[3] = {0, 0, -1};
            int hits = 0;
            for (int i = 0; i < times; ++i) {
                const float time = (float(i) + 0.5f) / float(times);
                tvkAccel_hit hit;
                if (accel.intersect(o, d, 0, 100, hit, time)) {
                    ++hits;
                    EXPECT_TRUE(hit.moving);
                    EXPECT_EQ(hit.instance, moving);
                }
                EXPECT_EQ(accel.occluded(o, d, 0, 100, time), hit.instance == moving);
            }
            EXPECT_NEAR(double(hits) / times, c.share, 2.0 / times) << "x = " << c.px;
        }
    }
}

TEST(Accel, TheHitFollowsTheMoveAndStaticInstancesAreNeverMoving)
{
    const Mesh square = unit_square();
    tvkAccel accel;
    const int mesh = accel.add_mesh(square.vertices.data(), 4, square.triangles.data(), 2);
    // One square rises from z = 0 to z = 2 over the shutter; a still one sits at z = -1 beside it.
    double open[16], close[16], beside[16];
    translation(0, 0, 0, open);
    translation(0, 0, 2, close);
    translation(2, 0, -1, beside);
    const int rising = accel.add_instance(mesh, kIdentity);
    const int still = accel.add_instance(mesh, beside);
    ASSERT_TRUE(accel.set_instance_motion(rising, open, close));
    ASSERT_TRUE(accel.commit());

    // Times outside the shutter see its nearest end.
    const float times[] = {-1.f, 0.f, 0.25f, 0.5f, 0.9f, 1.f, 3.f};
    for (float time : times) {
        const double expected_z = 2.0 * std::clamp(double(time), 0.0, 1.0);
        const double o[3] = {0.5, 0.5, 10}, d[3] = {0, 0, -1};
        tvkAccel_hit hit;
        ASSERT_TRUE(accel.intersect(o, d, 0, 100, hit, time));
        EXPECT_EQ(hit.instance, rising);
        EXPECT_TRUE(hit.moving);
        EXPECT_NEAR(hit.t, 10.0 - expected_z, 1e-4) << "time " << time;
        EXPECT_GT(hit.ng[2], 0.f);

        const double o2[3] = {2.5, 0.5, 10};
        ASSERT_TRUE(accel.intersect(o2, d, 0, 100, hit, time));
        EXPECT_EQ(hit.instance, still);
        EXPECT_FALSE(hit.moving);
        EXPECT_NEAR(hit.t, 11.0, 1e-4);
    }

    // The bounds hold both ends of the move.
    double min[3], max[3];
    ASSERT_TRUE(accel.bounds(min, max));
    EXPECT_DOUBLE_EQ(min[2], -1.0);
    EXPECT_DOUBLE_EQ(max[2], 2.0);

    // A static placement ends the motion: every time sees it.
    ASSERT_TRUE(accel.set_instance_transform(rising, close));
    ASSERT_TRUE(accel.commit());
    const double o[3] = {0.5, 0.5, 10}, d[3] = {0, 0, -1};
    tvkAccel_hit hit;
    ASSERT_TRUE(accel.intersect(o, d, 0, 100, hit, 0.f));
    EXPECT_FALSE(hit.moving);
    EXPECT_NEAR(hit.t, 8.0, 1e-4);
}

namespace
{

// A bumpy grid of n x n quads: many triangles share each vertex, so rays aimed at vertices
// meet ties that only the tree's order settles.
Mesh bumpy_grid(int n)
{
    Mesh mesh;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const float x = float(i) / float(n), y = float(j) / float(n);
            mesh.vertices.insert(mesh.vertices.end(), {x, y, 0.05f * std::sin(9.f * x) * std::cos(7.f * y)});
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const uint32_t a = uint32_t(i * (n + 1) + j), b = a + 1, c = a + uint32_t(n) + 1, d = c + 1;
            mesh.triangles.insert(mesh.triangles.end(), {a, b, c, b, d, c});
        }
    return mesh;
}

struct Probe {
    double org[3], dir[3];
};

// Rays from above toward random points of the grid, every other one exactly at a vertex.
std::vector<Probe> probes_of(const Mesh& mesh, int count)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<size_t> vertex(0, mesh.vertices.size() / 3 - 1);
    std::vector<Probe> probes;
    for (int k = 0; k < count; ++k) {
        double target[3] = {unit(rng), unit(rng), 0.0};
        if (k % 2 == 0) {
            const float* p = &mesh.vertices[vertex(rng) * 3];
            target[0] = p[0], target[1] = p[1], target[2] = p[2];
        }
        Probe probe{{unit(rng) * 2 - 0.5, unit(rng) * 2 - 0.5, 2.0}, {}};
        for (int a = 0; a < 3; ++a)
            probe.dir[a] = target[a] - probe.org[a];
        probes.push_back(probe);
    }
    return probes;
}

} // namespace

// A quick first build finds the same surface; once its full build is adopted, every hit (ties
// included) is the one of an accelerator that built the full tree at once, for the instances
// placed before and after the quick build alike.
TEST(Accel, QuickFirstBuildsGiveWayToTheFullBuildsTheyStandFor)
{
    const Mesh mesh = bumpy_grid(150);
    const int vertex_count = int(mesh.vertices.size() / 3), triangle_count = int(mesh.triangles.size() / 3);
    const double shifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -3, 1};
    auto place = [&](tvkAccel& accel) {
        const int m =
            accel.add_mesh(mesh.vertices.data(), vertex_count, mesh.triangles.data(), triangle_count);
        ASSERT_EQ(accel.add_instance(m, shifted), 0);
        ASSERT_EQ(accel.add_instance(m, kIdentity), 1);
        ASSERT_TRUE(accel.commit());
    };
    tvkAccel full, quick;
    place(full);
    quick.set_quick_builds(1000);
    place(quick);
    EXPECT_EQ(full.counters().quick_builds, 0u);
    EXPECT_FALSE(full.full_builds_pending());
    EXPECT_EQ(quick.counters().mesh_builds, 1u);
    EXPECT_EQ(quick.counters().quick_builds, 1u);

    const std::vector<Probe> probes = probes_of(mesh, 20000);
    // Misses (rays that pass the grid's edge) count as instance -1.
    auto hits_of = [&](const tvkAccel& accel) {
        std::vector<tvkAccel_hit> hits(probes.size());
        for (size_t k = 0; k < probes.size(); ++k)
            if (!accel.intersect(probes[k].org, probes[k].dir, 0.0, 1e9, hits[k]))
                hits[k] = tvkAccel_hit();
        return hits;
    };
    const std::vector<tvkAccel_hit> expected = hits_of(full);
    const size_t found = size_t(std::count_if(expected.begin(), expected.end(),
                                              [](const tvkAccel_hit& hit) { return hit.instance >= 0; }));
    EXPECT_GT(found, probes.size() * 9 / 10);
    const std::vector<tvkAccel_hit> first = hits_of(quick);
    for (size_t k = 0; k < probes.size(); ++k) {
        EXPECT_EQ(first[k].instance, expected[k].instance) << k;
        EXPECT_NEAR(first[k].t, expected[k].t, 1e-5 * expected[k].t) << k;
    }

    EXPECT_TRUE(quick.adopt_full_builds(true));
    EXPECT_FALSE(quick.full_builds_pending());
    EXPECT_FALSE(quick.full_builds_ready());
    EXPECT_EQ(quick.counters().full_builds_adopted, 1u);
    EXPECT_EQ(quick.counters().mesh_builds, 1u); // the full build replaced the quick one
    EXPECT_FALSE(quick.adopt_full_builds(true)); // nothing more to adopt
    const std::vector<tvkAccel_hit> adopted = hits_of(quick);
    for (size_t k = 0; k < probes.size(); ++k) {
        EXPECT_EQ(adopted[k].instance, expected[k].instance) << k;
        EXPECT_EQ(adopted[k].primitive, expected[k].primitive) << k;
        EXPECT_EQ(adopted[k].t, expected[k].t) << k;
        EXPECT_EQ(adopted[k].u, expected[k].u) << k;
        EXPECT_EQ(adopted[k].v, expected[k].v) << k;
    }
    // Small meshes are built at full quality at once.
    tvkAccel small;
    small.set_quick_builds(triangle_count + 1);
    place(small);
    EXPECT_EQ(small.counters().quick_builds, 0u);
    EXPECT_FALSE(small.full_builds_pending());
}

// An accelerator that goes while its background build runs stops it first (the meshes it
// reads go with it); a moved instance keeps its place through the adoption.
TEST(Accel, ABackgroundBuildEndsWithItsAcceleratorAndAdoptionKeepsPlacements)
{
    const Mesh mesh = bumpy_grid(200);
    const int vertex_count = int(mesh.vertices.size() / 3), triangle_count = int(mesh.triangles.size() / 3);
    {
        tvkAccel doomed;
        doomed.set_quick_builds(1);
        ASSERT_EQ(doomed.add_instance(doomed.add_mesh(mesh.vertices.data(), vertex_count,
                                                      mesh.triangles.data(), triangle_count),
                                      kIdentity),
                  0);
        ASSERT_TRUE(doomed.commit());
        EXPECT_TRUE(doomed.full_builds_pending());
    }
    tvkAccel accel;
    accel.set_quick_builds(1);
    const int m = accel.add_mesh(mesh.vertices.data(), vertex_count, mesh.triangles.data(), triangle_count);
    ASSERT_EQ(accel.add_instance(m, kIdentity), 0);
    ASSERT_TRUE(accel.commit());
    const double lifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1};
    ASSERT_TRUE(accel.set_instance_transform(0, lifted));
    ASSERT_TRUE(accel.commit());
    ASSERT_TRUE(accel.adopt_full_builds(true));
    // The grid's corner (0, 0, 0) is lifted to z = 1: a ray from z = 3 straight down meets it at 2.
    const double org[3] = {1e-3, 1e-3, 3.0}, down[3] = {0, 0, -1};
    tvkAccel_hit hit;
    ASSERT_TRUE(accel.intersect(org, down, 0.0, 10.0, hit));
    EXPECT_NEAR(hit.t, 2.0 - 0.05 * std::sin(9e-3) * std::cos(7e-3), 1e-5);
}

#if defined(__linux__)
// A quick build takes small pages for its memory and hands the process's huge-page setting back
// as it found it: on, for the full trees rays traverse afterwards; off, when something else had
// turned it off. Two accelerators building at once hand it back when the later one ends.
TEST(Accel, QuickBuildsLeaveTheProcessHugePageSettingAsTheyFoundIt)
{
    const int before = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
    ASSERT_GE(before, 0);
    const Mesh mesh = bumpy_grid(120);
    const int vertex_count = int(mesh.vertices.size() / 3), triangle_count = int(mesh.triangles.size() / 3);
    auto build_quickly = [&] {
        tvkAccel accel;
        accel.set_quick_builds(1);
        const int m =
            accel.add_mesh(mesh.vertices.data(), vertex_count, mesh.triangles.data(), triangle_count);
        EXPECT_EQ(accel.add_instance(m, kIdentity), 0);
        EXPECT_TRUE(accel.commit());
        EXPECT_EQ(accel.counters().quick_builds, 1u);
        EXPECT_TRUE(accel.adopt_full_builds(true));
    };
    for (int found_off : {0, 1}) {
        ASSERT_EQ(prctl(PR_SET_THP_DISABLE, found_off, 0, 0, 0), 0);
        build_quickly();
        EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), found_off) << "one build";
        std::thread other(build_quickly);
        build_quickly();
        other.join();
        EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), found_off) << "two at once";
    }
    prctl(PR_SET_THP_DISABLE, before, 0, 0, 0);
}
#endif
