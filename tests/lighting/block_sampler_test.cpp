// The adaptive block sampler, driven through a fake pixel sampler: where it samples, what
// it interpolates, how it filters, and how it gives up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "lighting/tvkBlock_sampler.h"
#include "sampler_fakes.h"
#include "api/tvk_engine.h"
#include "scene/tvk_status.h"

namespace
{

// Tent-shaped taps over the g + 2b sub-pixels of one pixel, summing to 1.
std::vector<float> tent_taps(int g, int b)
{
    // For g = 4 and b = 1 there are six taps, 1 2 3 3 2 1, each divided by their sum of 12.
    // Because they add up to 1, a flat image keeps its value through the filter.
    const int n = g + 2 * b;
    std::vector<float> taps(static_cast<size_t>(n));
    float sum = 0.f;
    for (int k = 0; k < n; ++k)
        sum += taps[size_t(k)] = float(std::min(k + 1, n - k));
    for (float& t : taps)
        t /= sum;
    return taps;
}

tvkBlock_sampler::Settings settings_for(int g, int b, float spacing, int channels = 3)
{
    tvkBlock_sampler::Settings s;
    s.supersampling = g;
    s.border = b;
    s.spacing = spacing;
    s.channels = channels;
    return s;
}

// What one run leaves behind: the filtered pixels, and the trace count and sub-pixel positions
// that show where the sampler really looked.
struct Block_run {
    std::vector<float> pixels;
    long traces = 0;
    bool completed = false;
    int step = 0;
    bool overflowed = false;
    std::set<std::pair<int, int>> positions;
};

// Renders one tile through a fresh sampler.
Block_run run_block(const tvkBlock_sampler::Settings& s, const Subpixel_image& image, int tx, int ty, int tw,
                    int th, int stack_records = 0)
{
    const std::vector<float> taps = tent_taps(s.supersampling, s.border);
    tvkBlock_sampler block(s, taps.data());
    // The border is added on both sides of the tile: 8 pixels at g = 2 with b = 1 make a block 18
    // sub-pixels wide.
    const int w = s.supersampling * tw + 2 * s.border, h = s.supersampling * th + 2 * s.border;
    EXPECT_EQ(block.allocate(w, h, stack_records), tvkBlock_sampler::tvkBLOCK_ALLOCATED);
    Fake_pixel_sampler fake(image, s.channels);
    fake.record = true;
    block.set_pixel_sampler(&fake);
    Block_run run;
    // The fill value of -1 lies outside the images used here, so a pixel that was never written
    // fails the comparisons.
    run.pixels.assign(size_t(tw) * size_t(th) * size_t(s.channels), -1.f);
    run.completed = block.sample(0, tx, ty, tw, th, nullptr, run.pixels.data(), s.channels);
    run.traces = fake.count;
    // The step and the overflow flag are results of the finished run and are read only after
    // sample.
    run.step = block.step();
    run.overflowed = block.overflowed();
    run.positions = fake.positions;
    return run;
}

// The finest lattice of a W × H block with spacing s, in block sub-pixels: rows every s
// plus the last row; columns 0, then every s from s (even rows and the last row) or from
// s / 2 (odd rows), plus the last column.
std::set<std::pair<int, int>> lattice(int W, int H, int s)
{
    std::vector<int> rows;
    for (int y = 0; y < H; y += s)
        rows.push_back(y);
    // The last row is added only when the spacing has not already reached it: H = 18 with s = 4
    // gives rows 0, 4, 8, 12, 16 and 17, while s = 1 needs no extra row.
    if (rows.back() != H - 1)
        rows.push_back(H - 1);
    std::set<std::pair<int, int>> points;
    for (size_t r = 0; r < rows.size(); ++r) {
        const int y = rows[r];
        // Odd rows are shifted by half a step. For W = 18 and s = 4, row 4 has columns 0, 2, 6,
        // 10, 14 and 17, and row 8 has 0, 4, 8, 12, 16 and 17. The last row is unshifted even when
        // its index is odd. With s = 1 the half step is 0, and the set absorbs the repeated
        // points.
        const int start = (r % 2 == 0 || y == H - 1) ? s : s / 2;
        points.insert({0, y});
        for (int x = start; x < W; x += s)
            points.insert({x, y});
        points.insert({W - 1, y});
    }
    return points;
}

// The expected step is the spacing times g, rounded to the nearest integer, then held between 1
// and the block's width and height less one. A spacing of 2 with g = 2 gives 4; 0.1 with g = 2
// rounds to 0 and becomes 1.
struct Lattice_case {
    int g, b;
    float spacing;
    int tw, th;
    int step;
};

class UniformTile : public ::testing::TestWithParam<Lattice_case>
{
};

TEST_P(UniformTile, IsSampledOnlyOnTheLatticeAndInterpolatedElsewhere)
{
    const Lattice_case c = GetParam();
    // The image has no contrast, so nothing triggers refinement, and the three different values
    // would reveal channels being mixed up.
    const auto flat = [](float* out, int, int) { out[0] = 0.25f, out[1] = 0.5f, out[2] = 0.75f; };
    // A tile away from the origin checks the shift from block to image sub-pixels: with g = 2 and
    // b = 1 it is 2 * 3 - 1 = 5 in x and 2 * 2 - 1 = 3 in y.
    const int tx = 3, ty = 2;
    const Block_run run = run_block(settings_for(c.g, c.b, c.spacing), flat, tx, ty, c.tw, c.th);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.step, c.step);
    const int W = c.g * c.tw + 2 * c.b, H = c.g * c.th + 2 * c.b;
    std::set<std::pair<int, int>> expected;
    for (auto [x, y] : lattice(W, H, c.step)) // image sub-pixels
        expected.insert({x + c.g * tx - c.b, y + c.g * ty - c.b});
    EXPECT_EQ(run.positions, expected);
    // The set of positions hides repeats, so the trace count is compared with it as well.
    EXPECT_EQ(run.traces, long(expected.size())) << "each lattice sub-pixel is traced once";
    for (size_t i = 0; i < run.pixels.size(); i += 3) {
        EXPECT_NEAR(run.pixels[i], 0.25f, 1e-5f);
        EXPECT_NEAR(run.pixels[i + 1], 0.5f, 1e-5f);
        EXPECT_NEAR(run.pixels[i + 2], 0.75f, 1e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Lattices, UniformTile,
                         ::testing::Values(Lattice_case{1, 0, 4.f, 16, 16, 4}, // plain, several levels
                                           Lattice_case{2, 1, 2.f, 8, 8,
                                                        4}, // border, last row/column clamped
                                           Lattice_case{3, 1, 1.f, 7, 5, 3},   // odd step
                                           Lattice_case{2, 0, 0.1f, 4, 4, 1},  // below 1 / g: every sub-pixel
                                           Lattice_case{4, 0, 1.f, 5, 1, 3})); // step clamped to H - 1

struct Clamp_case {
    int g, b;
    float spacing;
    int tw, th;
    int step;
};

class StepClamp : public ::testing::TestWithParam<Clamp_case>
{
};

// Spacings far larger than the block, and blocks only one sub-pixel wide, must still give a step
// of at least 1 and a full image; a step of 0 would never advance.
TEST_P(StepClamp, StepStaysInsideTheBlockAndTheImageStaysRight)
{
    const Clamp_case c = GetParam();
    const auto flat = [](float* out, int, int) { out[0] = out[1] = out[2] = 1.f; };
    const Block_run run = run_block(settings_for(c.g, c.b, c.spacing), flat, 0, 0, c.tw, c.th);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.step, c.step);
    for (float v : run.pixels)
        EXPECT_NEAR(v, 1.f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Blocks, StepClamp,
                         ::testing::Values(Clamp_case{2, 0, 10.f, 4, 3, 5},   // 20 -> W - 1 = 7 -> H - 1 = 5
                                           Clamp_case{2, 0, 10.f, 3, 4, 5},   // 20 -> W - 1 = 5, already < H
                                           Clamp_case{1, 0, 8.f, 1, 1, 1},    // a one-sub-pixel block
                                           Clamp_case{1, 0, 3.f, 1, 6, 1},    // one column: W - 1 = 0 -> 1
                                           Clamp_case{4, 2, 0.2f, 2, 2, 1})); // trunc(0.8 + 0.5) = 1

// The edge runs along x = offset + slope * y in image sub-pixels, not relative to the tile.
struct Edge_case {
    int g, b;
    float spacing;
    int tx, ty, tw, th;
    double offset, slope;
};

class DiagonalEdge : public ::testing::TestWithParam<Edge_case>
{
};

TEST_P(DiagonalEdge, MatchesFullSupersamplingWithFarFewerTraces)
{
    const Edge_case c = GetParam();
    const Subpixel_image edge = diagonal_edge(c.offset, c.slope);
    // A spacing of 0.01 rounds to 0 and is raised to a step of 1, so every sub-pixel is traced and
    // the run serves as the reference.
    const Block_run full = run_block(settings_for(c.g, c.b, 0.01f), edge, c.tx, c.ty, c.tw, c.th);
    const Block_run adaptive = run_block(settings_for(c.g, c.b, c.spacing), edge, c.tx, c.ty, c.tw, c.th);
    ASSERT_TRUE(full.completed && adaptive.completed);
    const long block_size = long(c.g * c.tw + 2 * c.b) * long(c.g * c.th + 2 * c.b);
    EXPECT_EQ(full.traces, block_size);
    // For the first case the block has 66 * 66 = 4356 sub-pixels, so the adaptive run must stay
    // below 2178 traces.
    EXPECT_LT(adaptive.traces, block_size / 2) << "the flat parts are interpolated";
    EXPECT_FALSE(adaptive.overflowed);

    // A pixel whose filter footprint the edge does not touch is exactly the full result;
    // along the edge the result stays close to it.
    double worst_edge = 0.0;
    for (int j = 0; j < c.th; ++j)
        for (int i = 0; i < c.tw; ++i) {
            const size_t p = (size_t(j) * size_t(c.tw) + size_t(i)) * 3;
            // The footprint reaches b sub-pixels beyond the pixel on each side: for g = 4, b = 1
            // and image pixel 16 it runs from 63 to 69.
            const double x0 = double(c.g * (c.tx + i) - c.b), x1 = x0 + c.g + 2 * c.b;
            const double y0 = double(c.g * (c.ty + j) - c.b), y1 = y0 + c.g + 2 * c.b;
            const double edge_at_top = c.offset + c.slope * y0, edge_at_bottom = c.offset + c.slope * y1;
            // The edge is straight, so its extremes within the footprint are at the top and
            // bottom. Taking the larger and the smaller of the two covers rising and falling edges
            // alike, with one sub-pixel of margin.
            const bool touched = std::max(edge_at_top, edge_at_bottom) >= x0 - 1 &&
                                 std::min(edge_at_top, edge_at_bottom) <= x1 + 1;
            for (int ch = 0; ch < 3; ++ch) {
                const double diff =
                    std::fabs(double(adaptive.pixels[p + size_t(ch)]) - double(full.pixels[p + size_t(ch)]));
                if (touched)
                    worst_edge = std::max(worst_edge, diff);
                else
                    EXPECT_NEAR(adaptive.pixels[p + size_t(ch)], full.pixels[p + size_t(ch)], 1e-5f)
                        << i << "," << j;
            }
        }
    EXPECT_LT(worst_edge, 0.02);
}

// The second tile starts at sub-pixel (64, 32), where its edge stands at x = 70 + 0.6 * 32 = 89.2,
// so the edge crosses that tile too.
INSTANTIATE_TEST_SUITE_P(Edges, DiagonalEdge,
                         ::testing::Values(Edge_case{4, 1, 1.f, 0, 0, 16, 16, 20.0, 0.6},
                                           Edge_case{4, 1, 1.f, 16, 8, 16, 16, 70.0,
                                                     0.6}, // a tile away from the origin
                                           Edge_case{2, 2, 2.f, 0, 0, 16, 12, 4.0, 1.7},     // steep
                                           Edge_case{3, 1, 1.f, 0, 0, 12, 12, 30.0, -0.9})); // falling

TEST(BlockSampler, ChannelsBeyondRgbAreInterpolatedAndFiltered)
{
    // Channel 3 is a constant, channel 4 follows the edge: both come out as the full
    // sampling gives them, though contrast only looks at RGB.
    const auto image = [edge = diagonal_edge(14.0, 0.5)](float* out, int x, int y) {
        // The edge has to be drawn first, because channel 4 is computed from the red value it
        // writes.
        edge(out, x, y);
        out[3] = 0.5f;
        out[4] = out[0] * 2.f;
    };
    const Block_run full = run_block(settings_for(2, 1, 0.01f, 5), image, 0, 0, 12, 12);
    const Block_run adaptive = run_block(settings_for(2, 1, 2.f, 5), image, 0, 0, 12, 12);
    ASSERT_EQ(full.pixels.size(), adaptive.pixels.size());
    for (size_t p = 0; p < full.pixels.size(); p += 5) {
        EXPECT_NEAR(adaptive.pixels[p + 3], 0.5f, 1e-5f);
        // Interpolation and filtering are linear, so a channel that is twice red at every sample
        // stays twice red in the result. This holds far more tightly than the match with the full
        // run.
        EXPECT_NEAR(adaptive.pixels[p + 4], 2.f * adaptive.pixels[p], 1e-5f);
        EXPECT_NEAR(adaptive.pixels[p + 4], full.pixels[p + 4], 0.1f);
    }
}

// With room for a single stack record the refinement cannot keep track of the edge, and the
// sampler traces the whole block instead: (4 * 12 + 2) squared is 2500 sub-pixels. The cost rises,
// but the image equals the full reference.
TEST(BlockSampler, FullEdgeStackFallsBackToSamplingEverySubpixel)
{
    const auto s = settings_for(4, 1, 1.f);
    const Subpixel_image edge = diagonal_edge(20.0, 0.6);
    const Block_run full = run_block(s, edge, 0, 0, 12, 12, 0);
    const Block_run tiny_stack = run_block(s, edge, 0, 0, 12, 12, 1);
    ASSERT_TRUE(tiny_stack.completed);
    EXPECT_TRUE(tiny_stack.overflowed);
    EXPECT_EQ(tiny_stack.traces, long(4 * 12 + 2) * long(4 * 12 + 2))
        << "no sub-pixel is left to interpolation";
    const Block_run reference = run_block(settings_for(4, 1, 0.01f), edge, 0, 0, 12, 12);
    for (size_t i = 0; i < reference.pixels.size(); ++i)
        EXPECT_NEAR(tiny_stack.pixels[i], reference.pixels[i], 1e-5f);
    EXPECT_FALSE(full.overflowed);
}

TEST(BlockSampler, StopDuringLatticeOrRefinementCutsTheBlockShort)
{
    // Stop requests are made on a scene, so this test needs a real engine, which the other tests
    // do without.
    tvkEngine* engine = tvk_init(0);
    ASSERT_NE(engine, nullptr);
    tvkScene* scene = engine->scene();
    const auto s = settings_for(4, 1, 1.f);
    const std::vector<float> taps = tent_taps(4, 1);
    const Subpixel_image edge = diagonal_edge(20.0, 0.6);
    // A black image has no contrast and is never refined, so its trace count is that of the
    // lattice alone and tells where refinement begins.
    const long lattice_traces = run_block(
                                    s, [](float* o, int, int) { o[0] = o[1] = o[2] = 0.f; }, 0, 0, 12, 12)
                                    .traces;
    const long all_traces = run_block(s, edge, 0, 0, 12, 12).traces;
    // Makes sure that a stop five traces past the lattice really falls within the refinement of
    // the edge.
    ASSERT_GT(all_traces, lattice_traces + 10);

    // A stop after a few lattice samples, or once refinement is under way.
    for (long stop_after : {5L, lattice_traces + 5}) {
        // The request from the previous round is still set on the scene and would stop the next
        // block at once.
        tvk_stop_request_clear(scene);
        tvkBlock_sampler block(s, taps.data());
        // 4 * 12 + 2 = 50 sub-pixels each way, the tile with its border.
        ASSERT_EQ(block.allocate(50, 50), tvkBlock_sampler::tvkBLOCK_ALLOCATED);
        Fake_pixel_sampler fake(edge, 3);
        fake.on_sample = [&](long n) {
            if (n == stop_after)
                tvk_stop_request(scene);
        };
        block.set_pixel_sampler(&fake);
        // The sampler notices stop requests through this scene.
        block.set_scene(scene);
        std::vector<float> out(12 * 12 * 3, -1.f);
        EXPECT_FALSE(block.sample(0, 0, 0, 12, 12, nullptr, out.data(), 3)) << stop_after;
        EXPECT_LT(fake.count, all_traces) << "the block ended early";
        // The output still has its fill value, so a caller must not use the pixels when sample
        // returns false.
        EXPECT_EQ(out[0], -1.f) << "an unfinished block is not filtered";
    }
    tvk_stop_request_clear(scene);
    tvk_exit(engine, 0);
}

TEST(BlockSampler, PreviewValueStandsForTheFirstSubpixel)
{
    const auto s = settings_for(1, 0, 4.f);
    const std::vector<float> taps = tent_taps(1, 0);
    tvkBlock_sampler block(s, taps.data());
    ASSERT_EQ(block.allocate(8, 8), tvkBlock_sampler::tvkBLOCK_ALLOCATED);
    Fake_pixel_sampler fake([](float* o, int, int) { o[0] = o[1] = o[2] = 1.f; }, 3);
    fake.record = true;
    block.set_pixel_sampler(&fake);
    // The preview has the value the fake would have returned, so the image comes out the same and
    // only the recorded positions show that it was used.
    const float preview[3] = {1.f, 1.f, 1.f};
    std::vector<float> out(8 * 8 * 3);
    ASSERT_TRUE(block.sample(0, 0, 0, 8, 8, preview, out.data(), 3));
    // The tile starts at the origin and has no border, so the first sub-pixel of the block is
    // image position (0, 0).
    EXPECT_EQ(fake.positions.count({0, 0}), 0u) << "not traced a second time";
    EXPECT_NEAR(out[0], 1.f, 1e-6f);
}

} // namespace
