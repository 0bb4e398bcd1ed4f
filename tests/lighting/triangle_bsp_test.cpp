/*
 * Checks the triangle BSP tree against an independent nearest-hit search and against small
 * hand-placed meshes whose answers can be worked out on paper. One seeded generator supplies the
 * random triangles and rays; for build types 1 and 4 the tree and the search must agree on hit,
 * distance and triangle. The tree answers through the ray itself: a hit shortens max_length to the
 * hit distance and sets hit_triangle, so a new ray is made for each query. The other tests cover
 * the depth limit, empty trees, non-finite input, triangles in a split plane, the distance limits
 * and sharing after assignment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "capture_sink.h"
#include "lighting/triangle_bsp.h"
#include "lighting/tvkTrimesh.h"
#include "mesh_fixtures.h"
#include "base/tvk_ray.h"

namespace
{

// Independent oracle: nearest hit over every triangle (Moeller-Trumbore in double, hits
// closer than 1e-5 ignored).
struct Hit {
    bool found = false;
    // On a miss this holds the limit passed to brute_force, so read found first.
    double distance = 0;
    int triangle = -1;
};

// Distances are measured in lengths of d, so d must be normalized for them to be comparable with
// the tree's.
Hit brute_force(const tvkTrimesh& mesh, const tvkVector& o, const tvkVector& d, double limit)
{
    Hit best;
    // Starting from the limit lets one comparison do both the range check and the nearest search.
    // It is strict, so of two triangles at the same distance the lower index stays.
    best.distance = limit;
    for (int t = 0; t < mesh.triangle_count; ++t) {
        tvkVector p[3];
        for (int k = 0; k < 3; ++k) {
            const float* v = mesh.vertices + 3 * mesh.triangles[3 * t + k];
            p[k] = tvkVector(v[0], v[1], v[2]);
        }
        const tvkVector e1 = p[1] - p[0], e2 = p[2] - p[0], pv = cross(d, e2);
        const double det = dot(e1, pv);
        // A determinant near zero means that the ray runs parallel to the triangle's plane or that
        // the triangle has no area; u, v and distance would be divided by it below.
        if (std::fabs(det) < 1e-8)
            continue;
        const tvkVector s = o - p[0];
        const double u = dot(s, pv) / det;
        const tvkVector q = cross(s, e1);
        const double v = dot(d, q) / det;
        const double distance = dot(e2, q) / det;
        if (u >= 0 && u <= 1 && v >= 0 && u + v <= 1 && distance > 1e-5 && distance < best.distance)
            best = {true, distance, t};
    }
    return best;
}

tvkRay make_ray(const tvkVector& origin, const tvkVector& direction, int type = tvkRAY_CAMERA)
{
    tvkRay ray;
    ray.origin = origin;
    ray.direction = direction;
    // Large enough that no triangle in these meshes is cut off; a test that needs a shorter range
    // overwrites it.
    ray.max_length = 1e20;
    ray.type = type;
    return ray;
}

// Random small triangles in [-1, 1]^3 plus triangles lying in the planes x = 0, y = 0, z = 0
// (where midpoint splits of the root box fall).
void fill_soup(tvkTrimesh& mesh, std::mt19937& random, int count)
{
    std::uniform_real_distribution<float> position(-1.0f, 1.0f), offset(-0.3f, 0.3f);
    std::vector<float> vertices;
    std::vector<int32_t> triangles;
    for (int t = 0; t < count; ++t) {
        const float cx = position(random), cy = position(random), cz = position(random);
        // Three of every ten triangles are flattened into a plane: t = 10, 11 and 12 get x = 0, y
        // = 0 and z = 0, while t = 13 to 19 get -1 and stay free.
        const int plane = t % 10 < 3 ? t % 10 : -1;
        for (int k = 0; k < 3; ++k) {
            float p[3] = {cx + offset(random), cy + offset(random), cz + offset(random)};
            if (plane >= 0)
                p[plane] = 0.0f;
            vertices.insert(vertices.end(), p, p + 3);
            triangles.push_back(3 * t + k);
        }
    }
    // Corners that make the root box [-1.5, 1.5]^3, so its midpoints are exactly 0.
    const float corners[] = {-1.5f, -1.5f, -1.5f, 1.5f, 1.5f, 1.5f};
    // No triangle uses these two vertices. Triangle corners reach at most 1 + 0.3 = 1.3, so these
    // points alone set the box.
    vertices.insert(vertices.end(), corners, corners + 6);
    fill_mesh(mesh, vertices, triangles);
}

// Cycles through four kinds of ray by i % 4; remainder 0 keeps the random origin and direction.
std::vector<std::pair<tvkVector, tvkVector>> test_rays(std::mt19937& random, int count)
{
    std::uniform_real_distribution<double> u(-1.4, 1.4);
    std::normal_distribution<double> n(0.0, 1.0);
    std::vector<std::pair<tvkVector, tvkVector>> rays;
    const tvkVector axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < count; ++i) {
        tvkVector origin(u(random), u(random), u(random));
        tvkVector direction(n(random), n(random), n(random));
        switch (i % 4) {
        case 1:
            direction = axes[i % 6];
            break; // axis-parallel
        case 2:
            // i = 2, 6, 10 select the axes 2, 0, 1, so the planes of all three axes take their
            // turn.
            origin[i % 3] = 0.0;
            direction[i % 3] = 0.0;
            break; // inside a split plane
        case 3:
            origin = origin * 3.0;
            // Aims back through (0, 0, 0), where the three midpoint planes of the soup's root box
            // meet.
            direction = -origin;
            break; // from outside the box
        default:
            break;
        }
        rays.push_back({origin, direction.normalized()});
    }
    return rays;
}

class BspAgreesWithBruteForce : public ::testing::TestWithParam<int>
{
};

TEST_P(BspAgreesWithBruteForce, OnRandomRaysOverARandomSoup)
{
    // The fixed seed gives both build types the same soup and the same rays.
    std::mt19937 random(1234);
    tvkTrimesh mesh;
    fill_soup(mesh, random, 400);
    CaptureSink quiet;
    triangle_bsp tree(20, 4, GetParam());
    tree.build(&mesh);
    // A tree that is only a root would reduce the comparison to a plain triangle list.
    ASSERT_GT(tree.node_count, 1u);

    int hits = 0;
    for (const auto& [origin, direction] : test_rays(random, 1000)) {
        const Hit expected = brute_force(mesh, origin, direction, 1e20);
        tvkRay ray = make_ray(origin, direction);
        ASSERT_EQ(tree.intersect(ray), expected.found)
            << "origin " << origin.x << "," << origin.y << "," << origin.z;
        if (!expected.found)
            continue;
        ++hits;
        EXPECT_NEAR(ray.max_length, expected.distance, 1e-9);
        EXPECT_EQ(ray.hit_triangle, expected.triangle);

        // The first query has already shortened its ray to the hit, so the single precision query
        // needs a ray with the full range. Its tolerance is 1e-4 instead of 1e-9.
        tvkRay single = make_ray(origin, direction);
        ASSERT_TRUE(tree.intersect_float(single));
        EXPECT_NEAR(single.max_length, expected.distance, 1e-4);

        // For a shadow ray only the yes or no is compared, not which triangle was hit or how far
        // away.
        tvkRay shadow = make_ray(origin, direction, tvkRAY_SHADOW);
        EXPECT_TRUE(tree.intersect(shadow));
    }
    EXPECT_GT(hits, 100) << "the rays must actually exercise the tree";
}

// Types 2 and 3 are left out because they build an empty root, as a test below shows.
INSTANTIATE_TEST_SUITE_P(BuildTypes, BspAgreesWithBruteForce, ::testing::Values(1, 4));

TEST(TriangleBsp, DepthAboveSixtyIsCapped)
{
    // The constructor itself issues the warning, so the sink must exist before the tree.
    CaptureSink sink;
    triangle_bsp tree(100, 4, 1);
    EXPECT_EQ(tree.max_depth, 60);
    EXPECT_EQ(sink.texts("warning"), "Maximum depth of the bsp tree is 60\n");
    EXPECT_EQ(tree.get_obj_cache_size(), 8192);
}

TEST(TriangleBsp, BuildTypesTwoAndThreeLeaveAnEmptyRoot)
{
    tvkTrimesh mesh;
    fill_mesh(mesh, {-1, -1, 0, 1, -1, 0, 0, 1, 0}, {0, 1, 2});
    CaptureSink quiet;
    for (int type : {2, 3}) {
        triangle_bsp tree(10, 1, type);
        tree.build(&mesh);
        EXPECT_EQ(tree.node_count, 1u);
        // This ray meets the triangle at (0, 0, 0), so the miss comes from the empty tree and not
        // from the aim.
        tvkRay ray = make_ray({0, 0, -1}, {0, 0, 1});
        EXPECT_FALSE(tree.intersect(ray));
    }
}

// A NaN corner falls on both sides of every split plane: with max depth 60 and one triangle
// per leaf the tree would double its nodes per level. Such a mesh is refused whole.
TEST(TriangleBsp, NonFiniteVerticesGetTheEmptyTreeAndAnError)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const float bad : {nan, inf, -inf}) {
        tvkTrimesh mesh;
        // The first triangle is finite and lies in the path of the ray below; missing it shows
        // that the good part of the mesh is dropped too.
        std::vector<float> vertices = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
        std::vector<int32_t> triangles = {0, 1, 2};
        for (int t = 0; t < 40; ++t) {
            // Index of the first vertex about to be added, taken before the insert; it starts at
            // 3, after the finite triangle.
            const int base = int(vertices.size() / 3);
            vertices.insert(vertices.end(), {bad, 0, float(t), 1, 0, float(t), 0, 1, float(t)});
            triangles.insert(triangles.end(), {base, base + 1, base + 2});
        }
        fill_mesh(mesh, vertices, triangles);
        CaptureSink sink;
        for (int type : {1, 4}) {
            triangle_bsp tree(60, 1, type);
            tree.build(&mesh);
            EXPECT_EQ(tree.node_count, 1u) << bad << " type " << type;
            tvkRay ray = make_ray({0, 0, -1}, {0, 0, 1});
            EXPECT_FALSE(tree.intersect(ray));
        }
        EXPECT_NE(sink.texts("error").find("not finite numbers"), std::string::npos);
    }
}

TEST(TriangleBsp, TriangleInTheSplitPlaneGoesAboveOnly)
{
    tvkTrimesh mesh;
    // x extent [0, 2] (widened equally on both sides): the first split is at x = 1. Triangles
    // 0, 1 and 2 lie in the planes x = 0, 1, 2; triangle 3 (z = 0.5) straddles x = 1.
    fill_mesh(mesh, {0, 0, 0, 0, 1, 0, 0, 0, 1, 1,    0, 0,    1,    1, 0,    1, 0, 1,
                     2, 0, 0, 2, 1, 0, 2, 0, 1, 0.5f, 0, 0.5f, 1.5f, 0, 0.5f, 1, 1, 0.5f},
              {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    CaptureSink quiet;
    triangle_bsp tree(2, 2, 1);
    tree.build(&mesh);
    // The two low bits of link hold the split axis, 0 for x, or 3 for a leaf; the remaining bits
    // are a pointer and must be masked before use.
    ASSERT_EQ(tree.root->link & 3, 0u) << "split on x";
    EXPECT_DOUBLE_EQ(tree.root->split, 1.0);
    // An inner node points at two adjacent children: pair[0] is below the split, pair[1] above it.
    const auto* pair = reinterpret_cast<const triangle_bsp::node*>(tree.root->link & ~uint64_t(3));
    auto leaf = [](const triangle_bsp::node& n) {
        EXPECT_EQ(n.link & 3, 3u);
        const auto* list = reinterpret_cast<const triangle_list*>(n.link & ~uint64_t(3));
        return std::vector<int32_t>(list->items(), list->items() + list->count);
    };
    // Triangle 1 lies exactly at x = 1 and appears only above, while triangle 3 spans 0.5 to 1.5
    // and is listed in both leaves.
    EXPECT_EQ(leaf(pair[0]), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(leaf(pair[1]), (std::vector<int32_t>{1, 2, 3}));

    // A ray lying in the split plane (direction x = 0) finds the triangle crossing it.
    tvkRay in_plane = make_ray({1, 0.25, -1}, {0, 0, 1});
    // Triangle 1 is parallel to the ray and cannot be hit. Triangle 3 lies at z = 0.5, so from z =
    // -1 the distance is 1.5.
    ASSERT_TRUE(tree.intersect(in_plane));
    EXPECT_EQ(in_plane.hit_triangle, 3);
    EXPECT_DOUBLE_EQ(in_plane.max_length, 1.5);
}

TEST(TriangleBsp, HitsCloserThanTheMinimumDistanceAreIgnored)
{
    tvkTrimesh mesh;
    fill_mesh(mesh, {-1, -1, 0, 1, -1, 0, 0, 1, 0, -1, -1, 2, 1, -1, 2, 0, 1, 2}, {0, 1, 2, 3, 4, 5});
    CaptureSink quiet;
    triangle_bsp tree(10, 1, 4);
    tree.build(&mesh);
    // Triangle 0 is only 5e-6 away, below the 1e-5 minimum, so the hit must be triangle 1 at z =
    // 2.
    tvkRay ray = make_ray({0, 0, -5e-6}, {0, 0, 1});
    ASSERT_TRUE(tree.intersect(ray));
    EXPECT_EQ(ray.hit_triangle, 1);
    tvkRay short_ray = make_ray({0, 0, -1}, {0, 0, 1});
    // The nearest triangle is at distance 1, twice the allowed range.
    short_ray.max_length = 0.5;
    EXPECT_FALSE(tree.intersect(short_ray)) << "nothing within the ray's maximum distance";
}

TEST(TriangleBsp, CopiesShareTheTree)
{
    tvkTrimesh mesh;
    fill_mesh(mesh, {-1, -1, 0, 1, -1, 0, 0, 1, 0}, {0, 1, 2});
    CaptureSink quiet;
    // Allocated on the heap so that it can be destroyed while the copy is still in use.
    auto* original = new triangle_bsp(10, 1, 1);
    original->build(&mesh);
    // Built with other settings and never given a mesh, so a hit can only come from the assigned
    // tree.
    triangle_bsp copy(1, 1, 1);
    copy = *original;
    delete original; // the copy keeps the nodes alive
    tvkRay ray = make_ray({0, 0, -1}, {0, 0, 1});
    EXPECT_TRUE(copy.intersect(ray));
}

} // namespace
