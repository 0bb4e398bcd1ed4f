// Image tiles: every pixel of the image reaches the outputs exactly once and in its place,
// whatever the size, tile size and thread count; hand-backs that do not fit are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "defs/tvk_options.h"
#include "output/tvk_image_tile.h"
#include "output/tvk_image_tiles.h"
#include "output/tvk_output.h"
#include "output/tvk_tile_manager.h"
#include "output_test_support.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_status.h"

namespace
{
// A worker of a dummy sampler: pixels carry their own coordinates.
template <class Get, class Put> void dummy_worker(int thread, Get get, Put put)
{
    // A null tile is the signal that no work is left and ends the worker.
    while (tvkImage_tile* tile = get()) {
        tile->thread = thread;
        // A preview is one value for the whole tile, and the tile itself is handed back, not an
        // element. The same tile has to be handed out again later for its pixels, so the loop
        // simply goes on.
        if (tile->state == tvkTILE_PREVIEW) {
            std::fill(tile->preview, tile->preview + tile->channels, 0.5f);
            tile->state = tvkTILE_PREVIEW_DONE;
            put(tile);
            continue;
        }
        // The pixels go into a separate element, which belongs to the caller until put accepts it.
        tvkImage_tile* element = tvk_image_tile_element(tile);
        // Pixels are packed row after row without padding, so one pointer can walk the whole
        // element.
        float* p = element->pixels();
        for (int y = 0; y < tile->height; ++y)
            for (int x = 0; x < tile->width; ++x, p += tile->channels) {
                // Clearing first gives the channels after the coordinates a known value. The two
                // writes below need a tile with at least two channels.
                std::fill(p, p + tile->channels, 0.0f);
                p[0] = float(tile->x + x);
                p[1] = float(tile->y + y);
            }
        put(element);
    }
}

// One image layout and the number of workers that share it; tile is the edge length of a tile in
// pixels.
struct Tile_case {
    int width, height, tile, threads;
    bool preview;
};

class Tile_coverage : public ::testing::TestWithParam<Tile_case>
{
};

TEST_P(Tile_coverage, EveryPixelDeliveredOnceInPlace)
{
    const Tile_case c = GetParam();
    tvkTile_manager manager;
    tvkTile_manager::Layout layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.tile_size = c.tile;
    // Two channels are just enough for the x and y that the workers write.
    layout.channels = 2;
    layout.preview = c.preview;
    ASSERT_TRUE(manager.init(layout));

    // One counter per pixel, so that both a missing pixel (0) and a repeated one (2) show up. The
    // counters have no lock: the test relies on collect running its callbacks one at a time.
    std::vector<uint8_t> seen(size_t(c.width) * size_t(c.height), 0);
    long misplaced = 0, previews = 0;
    // No ASSERT may stand between starting and joining these threads. Its early return would
    // destroy threads that are still joinable, which terminates the program.
    std::vector<std::thread> workers;
    for (int t = 0; t < c.threads; ++t)
        workers.emplace_back([&, t] {
            dummy_worker(
                t, [&] { return manager.get(); }, [&](tvkImage_tile* tile) { manager.put(tile); });
        });
    // Collecting runs alongside the workers, which borrow the manager by reference. They are
    // joined afterwards, before the manager goes out of scope.
    const bool complete = manager.collect(
        [&](tvkImage_tile* element) {
            const float* p = element->pixels();
            for (int y = element->y; y < element->y + element->height; ++y)
                for (int x = element->x; x < element->x + element->width; ++x, p += 2) {
                    ++seen[size_t(y) * size_t(c.width) + size_t(x)];
                    if (p[0] != float(x) || p[1] != float(y))
                        ++misplaced;
                }
        },
        [&](tvkImage_tile*) { ++previews; }, [] { return false; });
    for (std::thread& w : workers)
        w.join();

    EXPECT_TRUE(complete);
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), long(seen.size())) << "a pixel came twice or never";
    EXPECT_EQ(previews, c.preview ? manager.tile_count() : 0);
    EXPECT_EQ(manager.finished_count(), manager.tile_count());
}

// The 1 x 1 image with 8 threads leaves most workers without a tile. 17 and 33 are one more than a
// multiple of 16, so some tiles have to be cut at the edge. The large images put many tiles
// through the queue, with and without competing workers.
INSTANTIATE_TEST_SUITE_P(Sizes, Tile_coverage,
                         ::testing::Values(Tile_case{1, 1, 32, 1, false}, Tile_case{1, 1, 32, 8, false},
                                           Tile_case{17, 33, 16, 1, false}, Tile_case{17, 33, 16, 8, false},
                                           Tile_case{17, 33, 5, 8, true}, Tile_case{4000, 3000, 64, 1, false},
                                           Tile_case{4000, 3000, 64, 8, false},
                                           Tile_case{4000, 3000, 32, 8, true}));

TEST(TileManager, RegionLimitsTheTilesToItsRectangle)
{
    tvkTile_manager manager;
    tvkTile_manager::Layout layout;
    layout.width = 100;
    layout.height = 80;
    layout.tile_size = 16;
    // The region is left, top, right, bottom, with right and bottom exclusive. It therefore holds
    // (45 - 10) * (30 - 20) = 350 pixels, and none of its sides falls on a multiple of 16 pixels.
    layout.region[0] = 10;
    layout.region[1] = 20;
    layout.region[2] = 45;
    layout.region[3] = 30;
    ASSERT_TRUE(manager.init(layout));
    int covered = 0;
    while (tvkImage_tile* t = manager.get()) {
        EXPECT_GE(t->x, 10);
        EXPECT_GE(t->y, 20);
        EXPECT_LE(t->x + t->width, 45);
        EXPECT_LE(t->y + t->height, 30);
        // Together with the bounds above, the sum shows that the region is filled: a gap would
        // make it too small, an overlap too large.
        covered += t->width * t->height;
        manager.put(t);
    }
    EXPECT_EQ(covered, 35 * 10);

    // Right now equals left, so no pixel is inside and init has to refuse the layout.
    layout.region[2] = 10; // empty
    EXPECT_FALSE(manager.init(layout));
}

TEST(TileManager, HandsOutTilesFromTheCentreOutwards)
{
    struct Area {
        int width, height, tile;
        // Negative values stand for no region, which means the whole image.
        int region[4];
    };
    for (const Area& a : {Area{128, 72, 16, {-1, -1, -1, -1}}, Area{100, 50, 32, {-1, -1, -1, -1}},
                          Area{200, 120, 16, {30, 10, 150, 70}}}) {
        tvkTile_manager manager;
        tvkTile_manager::Layout layout;
        layout.width = a.width;
        layout.height = a.height;
        layout.tile_size = a.tile;
        std::copy(a.region, a.region + 4, layout.region);
        ASSERT_TRUE(manager.init(layout));
        // With a region the order starts from its centre and not the image's: the third area gives
        // (30 + 150) / 2 = 90 and (10 + 70) / 2 = 40.
        const double cx = a.region[0] < 0 ? a.width / 2.0 : (a.region[0] + a.region[2]) / 2.0;
        const double cy = a.region[1] < 0 ? a.height / 2.0 : (a.region[1] + a.region[3]) / 2.0;
        double last = -1.0;
        bool first = true;
        while (tvkImage_tile* t = manager.get()) {
            if (first) { // the first tile holds the centre
                // The bounds are inclusive on both sides because the centre can lie on an edge
                // shared by two tiles, and either may then come first.
                EXPECT_TRUE(t->x <= cx && cx <= t->x + t->width && t->y <= cy && cy <= t->y + t->height)
                    << a.width << " x " << a.height << ": tile at " << t->x << ", " << t->y;
            }
            first = false;
            // A cut tile is measured from the middle of its real size. All these values are
            // multiples of 0.5 and exact in a double, so tiles at equal distance compare equal and
            // need no tolerance.
            const double dx = t->x + t->width / 2.0 - cx, dy = t->y + t->height / 2.0 - cy;
            const double d = dx * dx + dy * dy;
            EXPECT_GE(d, last) << "tile at " << t->x << ", " << t->y << " after a farther one";
            last = d;
            manager.put(t);
        }
        EXPECT_EQ(manager.finished_count(), manager.tile_count());
    }
}

TEST(TileManager, RefusesDuplicateAndMisplacedElements)
{
    Warning_capture warnings;
    tvkTile_manager manager;
    tvkTile_manager::Layout layout;
    layout.width = 8;
    layout.height = 8;
    layout.tile_size = 4;
    layout.channels = 2;
    ASSERT_TRUE(manager.init(layout));
    // Both tiles stay outstanding, so a refusal below is due to the element handed back and not to
    // a tile that was never given out.
    tvkImage_tile* a = manager.get();
    tvkImage_tile* b = manager.get();

    // A refused element stays the caller's: freeing it here must be the only free (a second
    // one inside put shows under the sanitizers, or as a double free without them).
    tvkImage_tile* moved = tvk_image_tile_element(b);
    moved->x += 2; // a rectangle that is not the tile's
    EXPECT_FALSE(manager.put(moved));
    tvk_free(moved);

    // Two elements of the same tile, both with the right rectangle: only the fact that the tile is
    // already finished tells the second from the first.
    tvkImage_tile* first = tvk_image_tile_element(a);
    tvkImage_tile* again = tvk_image_tile_element(a);
    EXPECT_TRUE(manager.put(first));
    EXPECT_FALSE(manager.put(again)) << "a tile's pixels must never be delivered twice";
    tvk_free(again);
    // Neither refusal counts as finished, and tile b is still outstanding after its misplaced
    // element was turned away.
    EXPECT_EQ(manager.finished_count(), 1);
    EXPECT_TRUE(warnings.contains("handed back twice or out of place"));
    EXPECT_TRUE(manager.put(b)); // back without pixels: finished, nothing delivered
    EXPECT_EQ(manager.finished_count(), 2);
    int delivered = 0;
    // The stop callback says yes at once and two of the four tiles were never handed out, so
    // collect reports an incomplete image. The element accepted before that is still delivered.
    EXPECT_FALSE(
        manager.collect([&](tvkImage_tile* e) { delivered += e == first; }, nullptr, [] { return true; }));
    EXPECT_EQ(delivered, 1);
}

// An element rendered for the previous image comes back after the manager was laid out
// again: refused, left to the caller, and never delivered into the new image.
TEST(TileManager, ElementFromBeforeAReinitialisationIsRefusedAndStaysTheCallers)
{
    Warning_capture warnings;
    tvkTile_manager manager;
    tvkTile_manager::Layout layout;
    layout.width = 8;
    layout.height = 4;
    layout.tile_size = 4;
    ASSERT_TRUE(manager.init(layout));
    tvkImage_tile* stale = tvk_image_tile_element(manager.get());
    // The layout is the same, so the old element's rectangle fits a tile of the new image exactly.
    // Its position alone cannot give it away.
    ASSERT_TRUE(manager.init(layout));
    EXPECT_FALSE(tvk_image_tiles_put(stale)) << "its tile is not outstanding in the new image";
    tvk_free(stale);

    // The new image's tiles still arrive as usual.
    int delivered = 0;
    // Once the manager has accepted an element it is no longer the worker's to free; only a
    // refused one is freed here.
    while (tvkImage_tile* tile = manager.get()) {
        tvkImage_tile* element = tvk_image_tile_element(tile);
        if (!manager.put(element))
            tvk_free(element);
    }
    // Collect takes a null preview callback and a null stop callback, and returns true because
    // both tiles (8 / 4 = 2) were finished beforehand.
    EXPECT_TRUE(manager.collect([&](tvkImage_tile*) { ++delivered; }, nullptr, nullptr));
    EXPECT_EQ(delivered, 2);
}

TEST(TileManager, StopEndsHandOutAndCollect)
{
    tvkTile_manager manager;
    tvkTile_manager::Layout layout;
    layout.width = 64;
    layout.height = 64;
    layout.tile_size = 16;
    ASSERT_TRUE(manager.init(layout));
    tvkImage_tile* outstanding = manager.get();
    ASSERT_NE(outstanding, nullptr);
    int asked = 0;
    // One tile is outstanding and the others have not been handed out, so collect cannot finish by
    // itself; only the stop callback can end it.
    EXPECT_FALSE(manager.collect(
        nullptr, nullptr, [&] { return ++asked >= 1; }, 1));
    // The stop outlasts the collect call: tiles remain, yet none is handed out any more.
    EXPECT_EQ(manager.get(), nullptr);
    // A worker still finishing its tile after the stop is accepted; exit frees it.
    EXPECT_TRUE(manager.put(tvk_image_tile_element(outstanding)));
    manager.exit();
    EXPECT_EQ(manager.tile_count(), 0);
}

// ---- through a scene: tiles reach a registered driver ----

class Scene_tiles : public ::testing::TestWithParam<int>
{
};

TEST_P(Scene_tiles, DriverReceivesOpenBlocksOnceEndFrame)
{
    const int threads = GetParam();
    // The installer outlives the scene, whose release still calls on it.
    Driver_log log;
    Recording_installer installer(&log);
    Test_scene s;
    // The name registered here must match the one in tvk_output_declare below, as that is how the
    // output finds this installer.
    tvk_register_output(s.scene(), "qtgui", &installer);
    s.options().width = 17;
    s.options().height = 33;
    s.options().block_size = 8;
    s.options().output_flags = 0x4;
    ASSERT_TRUE(tvk_output_declare(s.scene(), "Title", "qtgui", "rgb"));
    ASSERT_TRUE(tvk_output_init(s.scene()));

    // A size of zero means no wish of the sampler's own: the options' width and height are used
    // and written back.
    int w = 0, h = 0;
    ASSERT_TRUE(tvk_image_tiles_init(s.scene(), true, false, &w, &h));
    EXPECT_EQ(w, 17);
    EXPECT_EQ(h, 33);
    std::vector<std::thread> workers;
    // The thread number is copied because the loop variable changes while the threads start; the
    // scene is shared by reference.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            dummy_worker(
                t, [&] { return tvk_image_tiles_get(s.scene()); },
                [](tvkImage_tile* tile) { tvk_image_tiles_put(tile); });
        });
    EXPECT_TRUE(tvk_image_tiles_collect(s.scene()));
    for (std::thread& worker : workers)
        worker.join();
    tvk_image_tiles_exit(s.scene());
    tvk_output_exit(s.scene());

    std::vector<std::string> calls = log.calls_copy();
    // With several workers the preview value of a tile still out may come between the
    // blocks of tiles already done (only a tile's own preview must come before its block):
    // once the previews are set aside, the blocks around them form one run again.
    calls.erase(std::remove(calls.begin(), calls.end(), "constant"), calls.end());
    // Only neighbouring blocks are merged. A second open or end_frame, or a block after the frame
    // has ended, would stay in the list and fail the comparison.
    calls.erase(
        std::unique(calls.begin(), calls.end(),
                    [](const std::string& a, const std::string& b) { return a == "block" && b == "block"; }),
        calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "block", "end_frame"}));
    EXPECT_EQ(log.title, "Title");
    EXPECT_EQ(std::count(log.coverage.begin(), log.coverage.end(), 1), 17 * 33);
    EXPECT_EQ(log.misplaced, 0);
    EXPECT_EQ(log.outside, 0);
    // Blocks of 8 pixels cut 17 into 3 columns and 33 into 5 rows, which gives 15 tiles.
    EXPECT_EQ(log.constants, 3 * 5) << "one preview value per tile";
    // A set drops repeats, so equal sizes mean that no block number was used twice.
    std::set<int> numbers(log.block_numbers.begin(), log.block_numbers.end());
    EXPECT_EQ(numbers.size(), log.block_numbers.size())
        << "each tile's block comes once, with its own number";
    EXPECT_EQ(numbers.size(), 15u);
    EXPECT_GE(*numbers.begin(), 0);
    EXPECT_EQ(log.block_numbers_bad, 0);
    EXPECT_EQ(log.blocks_before_their_constant, 0) << "a tile's preview value comes before its pixels";
    // The scene is still alive here, so the driver instance must be gone by the end of
    // tvk_output_exit and not only when the scene is released.
    EXPECT_EQ(log.instances_destroyed, 1);
}

INSTANTIATE_TEST_SUITE_P(Threads, Scene_tiles, ::testing::Values(1, 8));

TEST(SceneTiles, TilesBeyondTheOpenedImageReachDriversCutAndWithoutForeignNumbers)
{
    // The installer outlives the scene, whose release still calls on it.
    Driver_log log;
    Recording_installer installer(&log);
    Test_scene s;
    tvk_register_output(s.scene(), "qtgui", &installer);
    s.options().width = 16;
    s.options().height = 16;
    s.options().block_size = 8;
    s.options().output_flags = 0x4;
    ASSERT_TRUE(tvk_output_declare(s.scene(), "Title", "qtgui", "rgb"));
    ASSERT_TRUE(tvk_output_init(s.scene()));
    // The outputs were opened at 16 x 16, so most of these tiles lie wholly outside and those in
    // the third row start at the image's lower edge.
    int w = 200, h = 20; // a sampler asking for more than the outputs opened: 25 tiles a row
    ASSERT_TRUE(tvk_image_tiles_init(s.scene(), false, false, &w, &h));
    // Without previews a single worker can finish all tiles on this thread before collect is
    // called; the elements wait in the manager until then.
    dummy_worker(
        0, [&] { return tvk_image_tiles_get(s.scene()); },
        [](tvkImage_tile* tile) { tvk_image_tiles_put(tile); });
    EXPECT_TRUE(tvk_image_tiles_collect(s.scene()));
    tvk_image_tiles_exit(s.scene());
    tvk_output_exit(s.scene());

    EXPECT_EQ(log.outside, 0) << "drivers do not clip";
    EXPECT_EQ(std::count(log.coverage.begin(), log.coverage.end(), 1), 16 * 16);
    EXPECT_EQ(log.misplaced, 0);
    // This is (2 + 2) * (2 + 2) = 16. Numbering by the sampler's grid would already give the
    // second row numbers from 25 on, so numbers have to follow the opened image.
    const int limit = (16 / 8 + 2) * (16 / 8 + 2);
    for (int n : log.block_numbers)
        EXPECT_LT(n, limit) << "a number past the driver's block cache";
}

TEST(SceneTiles, SizeWantedOverridesOptionsAndPutFindsItsOwner)
{
    Test_scene s;
    s.options().width = 640;
    s.options().height = 480;
    // Sizes above zero take precedence over the options and come back unchanged.
    int w = 20, h = 10;
    ASSERT_TRUE(tvk_image_tiles_init(s.scene(), false, false, &w, &h));
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    tvkImage_tile* tile = tvk_image_tiles_get(s.scene());
    ASSERT_NE(tile, nullptr);
    tvk_stop_request(s.scene());
    EXPECT_EQ(tvk_image_tiles_get(s.scene()), nullptr) << "no tiles after a stop request";
    // A tile already out may still come back after the stop. The call names no scene, so the owner
    // has to be found from the tile itself.
    EXPECT_TRUE(tvk_image_tiles_put(tile));
    tvk_image_tiles_exit(s.scene());
    tvk_stop_request_clear(s.scene());
}

TEST(SceneTiles, ElementOfAManagerThatEndedIsRefused)
{
    // Held by a pointer so that the manager can be destroyed while one of its elements is still in
    // the caller's hands.
    auto manager = std::make_unique<tvkTile_manager>();
    tvkTile_manager::Layout layout;
    layout.width = 8;
    layout.height = 8;
    ASSERT_TRUE(manager->init(layout));
    tvkImage_tile* element = tvk_image_tile_element(manager->get());
    manager.reset();
    // The element is a separate allocation and outlives its manager. The owner must be known to
    // have ended without reading its memory, and the element stays the caller's to free.
    EXPECT_FALSE(tvk_image_tiles_put(element)) << "its owner is gone: refused, not followed";
    tvk_free(element);
}

TEST(SceneTiles, TileSizeComesFromBlockSize)
{
    Test_scene s;
    s.options().block_size = 16;
    // An edge of 40 is not a multiple of 16, so some tiles are cut. Tiles come from the centre
    // outwards, so the first one is clear of the border and has its full size.
    int w = 40, h = 40;
    ASSERT_TRUE(tvk_image_tiles_init(s.scene(), false, false, &w, &h));
    tvkImage_tile* tile = tvk_image_tiles_get(s.scene());
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->width, 16);
    EXPECT_EQ(tile->height, 16);
    EXPECT_EQ(tile->channels, s.options().channel_count);
    tvk_image_tiles_put(tile);
    tvk_image_tiles_exit(s.scene());
}
} // namespace
