// Realtime frames: tiles, tone, the resolution fit, and the worker threads end to end on a
// small scene.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture_sink.h"
#include "render_api_test_support.h"
#include "defs/tvk_options.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_scene_compiler.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_renderer.h"
#include "render_api/tvkRT_tile_table.h"
#include "render_api/tvkShader_edit.h"
#include "tvkShader_edit_parm.h"
#include "runtime/tvk_lock.h"
#include "render/tvk_render_state.h"
#include "api/tvk_engine.h"
#include "scene/tvk_scene.h"

namespace
{

std::vector<tvkRT_tile> tiles_of(const tvkRT_tile_table& table)
{
    std::vector<tvkRT_tile> out;
    for (int i = 0; i < table.count(); ++i)
        out.push_back(table.tile(i));
    return out;
}

bool same(const tvkRT_tile& a, const tvkRT_tile& b)
{
    return a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1;
}

} // namespace

TEST(RealtimeTiles, LayoutBySizeAndThreads)
{
    tvkRT_tile_table table;
    table.build(0, 100, 0, 50, 4);
    const std::vector<tvkRT_tile> expected = {{0, 32, 0, 32},  {32, 64, 0, 32},  {64, 100, 0, 32},
                                              {0, 32, 32, 50}, {32, 64, 32, 50}, {64, 100, 32, 50}};
    const auto got = tiles_of(table);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(same(got[i], expected[i])) << i;
    EXPECT_EQ(table.static_count(), 1);

    table.build(0, 100, 0, 50, 12);
    EXPECT_EQ(table.tile(0).x1 - table.tile(0).x0, 16);
    EXPECT_EQ(table.tile(0).y1 - table.tile(0).y0, 16);

    table.build(0, 40, 0, 32, 1); // the first tile of a row keeps its full size
    EXPECT_EQ(table.count(), 2);
    EXPECT_TRUE(same(table.tile(1), {32, 40, 0, 32}));

    table.build(100, 400, 0, 50, 4);
    EXPECT_EQ(table.tile(0).x0, 100);
    EXPECT_EQ(table.tile(table.count() - 1).x1, 400);

    table.build(0, 640, 0, 480, 12); // 40 x 30 tiles
    EXPECT_EQ(table.static_count(), 32);
}

TEST(RealtimeTiles, EveryTileHandedOutOnce)
{
    tvkRT_tile_table table;
    table.build(0, 640, 0, 480, 12);
    const int total = table.count() * 2; // two views
    std::vector<std::vector<int>> taken(3);
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&, w] {
            for (int t = table.next(w, 3, -1, total); t < total; t = table.next(w, 3, t, total))
                taken[size_t(w)].push_back(t);
        });
    for (auto& worker : workers)
        worker.join();
    std::vector<int> all;
    for (const auto& list : taken)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(int(all.size()), total);
    for (int i = 0; i < total; ++i)
        EXPECT_EQ(all[size_t(i)], i);
    // The first share goes round-robin without the counter.
    EXPECT_EQ(taken[1][0], 1);
    EXPECT_EQ(taken[1][1], 4);
}

TEST(RealtimeTone, TableEnds)
{
    tvkRT_renderer renderer(nullptr);
    renderer.set_tone(2.0f, 2.2f);
    struct Case {
        float value;
        unsigned char expected;
    };
    const Case cases[] = {{0.0f, 0}, {-1.0f, 0}, {0.5f, 255}, {10.0f, 255}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        const float rgb[3] = {c.value, c.value, c.value};
        unsigned char out[3];
        renderer.tone_pixel(rgb, out);
        EXPECT_EQ(out[0], c.expected) << c.value;
    }
    const float mid[3] = {0.125f, 0.125f, 0.125f}; // 1/4 of full scale at gamma 2.2
    unsigned char out[3];
    renderer.tone_pixel(mid, out);
    EXPECT_NEAR(out[0], 255.0 * std::pow(0.25, 1 / 2.2), 1.0);
}

TEST(RealtimeTone, SepiaWhite)
{
    tvkRT_renderer renderer(nullptr);
    renderer.set_tone(1.0f, 2.2f);
    renderer.sepia = 1;
    const float white[3] = {1.0f, 1.0f, 1.0f};
    unsigned char out[3];
    renderer.tone_pixel(white, out);
    EXPECT_EQ(out[0], 239);
    EXPECT_EQ(out[1], 198);
    EXPECT_EQ(out[2], 145);
}

TEST(RealtimeTone, RetoneCoversThePassesRendered)
{
    tvkRT_renderer renderer(nullptr);
    renderer.set_tone(1.0f, 1.0f);
    renderer.set_frame_size(8, 8);
    renderer.allocate_frame_buffers();
    std::fill(renderer.float_front(), renderer.float_front() + 8 * 8 * 3, 1.0f);
    renderer.retone_frame(16);
    EXPECT_EQ(std::count(renderer.byte_front(), renderer.byte_front() + 8 * 8 * 3, 255), 8 * 8 * 3);

    std::fill(renderer.byte_front(), renderer.byte_front() + 8 * 8 * 3, 0);
    renderer.retone_frame(1); // only the pixel of pass 0 in each cell, spread over a 2 x 2 block
    EXPECT_EQ(std::count(renderer.byte_front(), renderer.byte_front() + 8 * 8 * 3, 255), 4 * 4 * 3);
}

// A reader's frame must outlive any number of buffer reallocations until the reader takes the
// next frame: the frame it holds keeps its block, its pixels and its own size.
TEST(RealtimeFrames, AHeldFrameSurvivesReallocationsUntilTheNextOneIsTaken)
{
    tvkRT_renderer renderer(nullptr);
    renderer.set_frame_size(8, 4);
    renderer.allocate_frame_buffers();
    std::fill(renderer.byte_front(), renderer.byte_front() + 8 * 4 * 3, 77);
    renderer.publish(1);
    const tvkRT_renderer::Held_frame held = renderer.hold_published();
    ASSERT_NE(held.bytes, nullptr);
    EXPECT_EQ(held.width, 8);
    EXPECT_EQ(held.height, 4);
    EXPECT_EQ(held.channels, 3);
    EXPECT_EQ(held.views, 1);

    // Three new sizes (and an alpha switch) while the reader looks at the first frame.
    renderer.set_frame_size(16, 8);
    renderer.allocate_frame_buffers();
    renderer.set_alpha(true);
    renderer.set_frame_size(4, 2);
    renderer.allocate_frame_buffers();
    EXPECT_EQ(renderer.retired_blocks(), 1) << "only the held block is kept";
    EXPECT_EQ(std::count(held.bytes, held.bytes + 8 * 4 * 3, 77), 8 * 4 * 3);

    std::fill(renderer.byte_front(), renderer.byte_front() + 4 * 2 * 4, 5);
    renderer.publish(1);
    const tvkRT_renderer::Held_frame next = renderer.hold_published();
    ASSERT_NE(next.bytes, nullptr);
    EXPECT_EQ(next.width, 4);
    EXPECT_EQ(next.height, 2);
    EXPECT_EQ(next.channels, 4);
    EXPECT_EQ(std::count(next.bytes, next.bytes + 4 * 2 * 4, 5), 4 * 2 * 4);
    EXPECT_EQ(renderer.retired_blocks(), 0) << "taking a newer frame lets the old block go";
}

// The eyes stand apart by the separation times the frame's width, also after the view is resized
// in stereo; before any separation is given they stand together.
TEST(RealtimeStereo, TheEyeShiftFollowsTheFrameWidth)
{
    tvkRT_renderer renderer(nullptr);
    renderer.set_frame_size(400, 300);
    EXPECT_EQ(renderer.eye_shift, 0.0f);
    renderer.set_stereo_separation(0.1f);
    EXPECT_FLOAT_EQ(renderer.eye_shift, 20.0f);
    const int widths[] = {1165, 64, 400};
    for (const int width : widths) {
        renderer.set_frame_size(width, 300);
        EXPECT_FLOAT_EQ(renderer.eye_shift, width * 0.1f * 0.5f) << width;
    }
}

TEST(RealtimeResolution, FitKeepsTheRequestedRatio)
{
    struct Case {
        int w, h, fit_w, fit_h;
    };
    const Case cases[] = {{10, 100, 10, 100}, {640, 480, 640, 480}, {20, 10, 32, 16}, {100, 10, 100, 10}};
    for (const Case& c : cases) {
        int w = c.w, h = c.h;
        tvkRT_clamp_resolution(&w, &h);
        EXPECT_EQ(w, c.fit_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.fit_h) << c.w << "x" << c.h;
    }
}

// ---------------------------------------------------------------- the threads end to end

namespace
{

class Realtime : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_api(api, kBoxScene, {.threads = 3, .width = 48, .height = 36}));
    }
    void TearDown() override { api.exit(); }
    void start(bool fast_updates)
    {
        api.options()->fast_updates_at_start = fast_updates;
        ASSERT_EQ(api.start_rendering(), 1);
        // The first marker returns once the workers run commands.
        api.wait_for_commands();
        ASSERT_NE(api.context()->renderer(), nullptr);
    }
    int pass() { return api.context()->renderer()->published_pass(); }

    CaptureSink sink;
    tvkRT_local_api api;
};

} // namespace

TEST_F(Realtime, PolledFramesAreConsumed)
{
    start(true);
    api.wait_for_commands();
    api.set_paused(true, true); // no pass publishes while we look
    const unsigned char* frame = api.get_frame(false);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(api.get_frame(false), frame);
    EXPECT_EQ(api.get_frame(true), frame);
    EXPECT_EQ(api.get_frame(true), nullptr);
    EXPECT_EQ(api.get_float_frame(false), nullptr);
    EXPECT_EQ(api.context()->frames_consumed, 1);
    api.set_paused(false, true);
    api.wait_for_commands();
    api.wait_for_commands();
    EXPECT_NE(api.get_frame(true), nullptr);
    api.stop_rendering();
}

TEST_F(Realtime, AHeldFrameStaysUnchangedWhilePassesGoOn)
{
    start(true);
    api.wait_for_commands();
    const unsigned char* held = api.get_frame(false);
    ASSERT_NE(held, nullptr);
    const tvkRT_renderer* renderer = api.context()->renderer();
    const size_t size = size_t(renderer->width()) * size_t(renderer->height()) * 3;
    const std::vector<unsigned char> copy(held, held + size);
    for (int i = 0; i < 6; ++i)
        api.wait_for_commands();
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), held));
    const unsigned char* next = api.get_frame(false);
    EXPECT_NE(next, held);
    EXPECT_FALSE(std::equal(copy.begin(), copy.end(), next)); // later passes did change the image
    api.stop_rendering();
}

namespace
{

// Looks at the published frame from the render thread, between passes, three runs long.
struct FrameWatch {
    tvkRT_context* context;
    std::vector<int> ready;
    static int look(void* p)
    {
        auto* watch = static_cast<FrameWatch*>(p);
        watch->ready.push_back(watch->context->frame_ready);
        return watch->ready.size() < 3;
    }
};

} // namespace

TEST_F(Realtime, TheFirstPassAfterAResizeIsDropped)
{
    start(true);
    api.wait_for_commands();
    FrameWatch watch{api.context(), {}};
    api.lock();
    api.set_resolution(40, 30);
    api.run_in_render_thread(&FrameWatch::look, &watch);
    api.unlock();
    for (int i = 0; i < 3; ++i)
        api.wait_for_commands();
    api.stop_rendering();
    // The run of the resize, the run after the pass then finished (dropped), then a frame.
    EXPECT_EQ(watch.ready, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(api.context()->renderer()->width(), 40);
    EXPECT_NE(sink.texts("note").find("Change realtime resolution to 40 x 30 from 48 x 36 \n"),
              std::string::npos);
}

TEST_F(Realtime, PausesForAFinalRenderAndResumes)
{
    start(true);
    tvkRT_context* context = api.context();
    {
        std::lock_guard queue(context->queue_lock());
        context->append_command(RTC_FINAL_RENDER_PAUSE);
    }
    while (!context->final_render_acknowledged)
        std::this_thread::yield();
    const int parked_at = pass();
    EXPECT_EQ(context->renderer()->pause, 1);
    context->final_render_active = 0;
    // Rendering goes on: passes move again (a restart may begin counting afresh, so the
    // number changes rather than only grows).
    for (int i = 0; i < 200 && pass() == parked_at; ++i)
        api.wait_for_commands();
    EXPECT_NE(pass(), parked_at);
    EXPECT_EQ(context->final_render_pause_request, 0);
    api.stop_rendering();
}

// Quick first trees (every mesh here, by a threshold of one triangle) give way to their full
// builds between passes while the workers run, and passes go on afterwards.
TEST_F(Realtime, FullBuildsAreSwappedInBetweenPasses)
{
    tvkScene* scene = api.scene();
    tvk_render_set_quick_builds(scene, 1);
    tvk_render_discard(scene); // the workers' first prepare builds from nothing, quickly
    start(true);
    tvkRender_state& state = tvk_render_state(scene);
    auto counters = [&] {
        std::lock_guard<std::recursive_mutex> guard(state.lock); // adoptions run under it
        return state.compiled ? state.compiled->accel().counters() : tvkAccel_counters();
    };
    auto pending = [&] {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        return !state.compiled || state.compiled->accel().full_builds_pending();
    };
    EXPECT_GT(counters().quick_builds, 0u);
    for (int i = 0; i < 2000 && pending(); ++i)
        api.wait_for_commands();
    ASSERT_FALSE(pending());
    EXPECT_EQ(counters().full_builds_adopted, counters().quick_builds);
    const int adopted_at = pass();
    for (int i = 0; i < 200 && pass() == adopted_at; ++i)
        api.wait_for_commands();
    EXPECT_NE(pass(), adopted_at);
    api.stop_rendering();
}

TEST_F(Realtime, UserPauseWaitsForTheRenderThread)
{
    start(true);
    api.set_paused(true, true);
    EXPECT_TRUE(api.is_paused());
    api.set_paused(true, true); // already paused: returns at once
    api.set_paused(false, true);
    EXPECT_FALSE(api.is_paused());
    api.stop_rendering();
}

// Edits of engine data between "pause and wait" and the resume, twice in a row as the scene
// manager makes them. The second pause comes while the first resume is still queued: it must
// not return before the render side has run both, or passes go on under the edit.
TEST_F(Realtime, APauseRightAfterAResumeWaitsForBoth)
{
    start(true);
    api.set_paused(true, true);
    for (int edit = 1; edit <= 4; ++edit) {
        api.set_paused(false, false);
        api.set_paused(true, true);
        std::vector<int> queued_pauses;
        for (const tvkRT_command& command : api.context()->pending_commands())
            if (command.code == RTC_PAUSE)
                queued_pauses.push_back(command.byte_value(0));
        EXPECT_EQ(queued_pauses, std::vector<int>{}) << "edit " << edit << ": a pause or resume still queued";
        EXPECT_EQ(api.context()->pause_requested, 1) << "edit " << edit;
        EXPECT_EQ(api.context()->processor_running, 0) << "edit " << edit;
        // A direct edit of engine data the workers write while they render (a race that the
        // thread sanitizer reports unless the pause holds).
        api.scene()->options()->frame_number = -edit;
        EXPECT_EQ(api.scene()->options()->frame_number, -edit);
    }
    api.set_paused(false, true);
    EXPECT_FALSE(api.is_paused());
    api.stop_rendering();
}

TEST_F(Realtime, ASecondStartWhileRenderingIsRefused)
{
    start(true);
    EXPECT_EQ(api.start_rendering(), 0);
    EXPECT_NE(sink.texts("warning").find("Realtime rendering has already started"), std::string::npos);
    api.wait_for_commands(); // the first workers still run
    api.stop_rendering();
}

namespace
{

// The published colour at a world point (the frame is stored bottom row first).
std::vector<float> frame_colour_at(tvkRT_local_api& api, const double point[3])
{
    const tvkRT_renderer* renderer = api.context()->renderer();
    double x = 0, y = 0;
    if (!tvk_pixel_location(api.scene(), point, &x, &y))
        return {};
    const float* frame = api.get_float_frame(false);
    if (!frame)
        return {};
    const int w = renderer->width(), h = renderer->height();
    const size_t pixel = (size_t(h - 1 - int(y)) * size_t(w) + size_t(x)) * 3;
    return {frame[pixel], frame[pixel + 1], frame[pixel + 2]};
}

} // namespace

TEST_F(Realtime, AMaterialEditShowsInTheNextFrames)
{
    constexpr int kPlastic = 2; // the box's material, red
    const double box_front[3] = {-0.8, 0.5, -0.5};
    start(false);
    for (int i = 0; i < 3; ++i)
        api.wait_for_commands();
    const std::vector<float> before = frame_colour_at(api, box_front);
    ASSERT_EQ(before.size(), 3u);
    ASSERT_GT(before[0], before[2]) << "the box starts red";

    tvkShader_edit* edit = api.get_shader_edit(kPlastic, nullptr);
    ASSERT_NE(edit, nullptr);
    auto* diffuse = reinterpret_cast<float*>(edit->entry("diffuse")->value);
    diffuse[0] = 0.05f;
    diffuse[2] = 0.8f;
    ASSERT_TRUE(api.apply_shader_edit(edit));
    api.free_shader_edit(edit);
    for (int i = 0; i < 4; ++i)
        api.wait_for_commands();
    api.set_paused(true, true);
    const std::vector<float> after = frame_colour_at(api, box_front);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_GT(after[2], after[0]) << "and the realtime view turns it blue";
    api.stop_rendering();
}

TEST_F(Realtime, ARealtimeSizeTooLargeToHoldIsRefusedAndNothingWaitsOnIt)
{
    const struct {
        int width, height;
    } cases[] = {{300000, 36}, {200000, 200000}, {0, 36}};
    for (const auto& c : cases) {
        tvkOptions* options = api.scene()->options();
        options->realtime_width = c.width;
        options->realtime_height = c.height;
        ASSERT_EQ(api.start_rendering(), 1); // the render thread starts the workers
        api.wait_for_commands();             // ends: no worker will ever drain the queue
        api.stop_rendering();
        const std::string message = "Realtime resolution " + std::to_string(c.width) + " x " +
                                    std::to_string(c.height) + " refused\n";
        EXPECT_NE(sink.texts("error").find(message), std::string::npos) << message;
        EXPECT_EQ(api.get_frame(false), nullptr);
    }
}

TEST_F(Realtime, StopRightAfterStart)
{
    ASSERT_EQ(api.start_rendering(), 1);
    api.stop_rendering();
    EXPECT_NE(sink.texts("note").find("Stopped realtime thread 0\n"), std::string::npos);
    api.stop_rendering();
    EXPECT_NE(sink.texts("error").find("Cannot stop rendering (not started yet)\n"), std::string::npos);
}

TEST_F(Realtime, StereoFramesHoldBothViews)
{
    start(true);
    tvkRT_context* context = api.context();
    tvkRT_command* command = tvkRT_context::new_command(RTC_STEREO);
    command->put<uint8_t>(0, 1);
    context->post_command(command);
    api.wait_for_commands();
    api.wait_for_commands();
    api.wait_for_commands();
    tvkRT_renderer* renderer = context->renderer();
    EXPECT_EQ(renderer->views(), 2);
    const float* frame = api.get_float_frame(false);
    ASSERT_NE(frame, nullptr);
    const size_t view = size_t(renderer->width()) * size_t(renderer->height()) * 3;
    double left = 0, right = 0;
    for (size_t i = 0; i < view; ++i) {
        left += frame[i];
        right += frame[view + i];
    }
    EXPECT_GT(left, 0.0);
    EXPECT_GT(right, 0.0);
    api.stop_rendering();
}

namespace
{

// How the rows of each tile of a frame were rendered, told by the pixels that no longer hold
// the value the frame was filled with.
struct Tile_rows {
    int complete = 0, partial = 0, untouched = 0;
};

Tile_rows tile_rows(const float* frame, int width, int height, int channels, int tile, float fill)
{
    Tile_rows rows;
    for (int y0 = 0; y0 < height; y0 += tile)
        for (int x0 = 0; x0 < width; x0 += tile) {
            int rendered = 0;
            for (int y = y0; y < y0 + tile; ++y)
                rendered += frame[(size_t(y) * size_t(width) + size_t(x0)) * size_t(channels)] != fill;
            (rendered == tile ? rows.complete : rendered == 0 ? rows.untouched : rows.partial)++;
        }
    return rows;
}

} // namespace

// A pass that a change gives up is left at once: each worker finishes the row it is on and
// begins no further tile (each one's first row would cost a share of a whole pass, so the
// change would wait for a long pass on a large image).
TEST(RealtimeRestart, AGivenUpPassBeginsNoFurtherTile)
{
    constexpr int Threads = 2, Side = 512, Tile = 32;
    constexpr float Fill = -1000.0f; // no sample or blend of samples comes near it
    CaptureSink sink;
    tvkRT_local_api api;
    ASSERT_NO_FATAL_FAILURE(start_api(api, kBoxScene, {.threads = Threads, .width = Side, .height = Side}));
    api.options()->fast_updates_at_start = 0; // every pass renders every pixel of every tile
    ASSERT_EQ(api.start_rendering(), 1);
    api.wait_for_commands();
    tvkRT_renderer* renderer = api.context()->renderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->width(), Side);
    ASSERT_EQ(renderer->height(), Side);
    ASSERT_EQ(tvkRT_tile_table::tile_size(Threads), Tile);
    const size_t values = size_t(Side) * Side * size_t(renderer->channels());
    // The request can come after the pass has ended (a loaded machine): then nothing was given
    // up, and the round is tried again.
    bool given_up = false;
    for (int round = 0; round < 5 && !given_up; ++round) {
        SCOPED_TRACE(round);
        api.set_paused(true, true);
        // Between passes the workers leave the frame alone.
        std::fill(renderer->float_front(), renderer->float_front() + values, Fill);
        api.set_paused(false, false);
        api.wait_for_commands(); // the run that resumed has ended: the next pass is under way
        // A change with a sync, as a render slave makes one; the pause keeps the frame as the
        // given-up pass left it.
        api.lock();
        api.set_paused(true, false);
        api.sync(false);
        api.unlock();
        api.wait_for_commands();
        ASSERT_TRUE(api.is_paused());
        const Tile_rows rows =
            tile_rows(renderer->float_front(), Side, Side, renderer->channels(), Tile, Fill);
        EXPECT_EQ(rows.complete + rows.partial + rows.untouched, (Side / Tile) * (Side / Tile));
        // At most the tile each worker was in when the request came.
        EXPECT_LE(rows.partial, Threads) << rows.complete << " complete, " << rows.untouched << " untouched";
        given_up = rows.complete < (Side / Tile) * (Side / Tile);
    }
    EXPECT_TRUE(given_up) << "no request came while a pass was under way";
    api.stop_rendering();
    api.exit();
}

TEST_F(Realtime, ProgressivePassesConvergeToTheEngineRender)
{
    start(false);
    while (pass() < 32)
        api.wait_for_commands();
    api.set_paused(true, true);
    const tvkRT_renderer* renderer = api.context()->renderer();
    const int w = renderer->width(), h = renderer->height();
    const float* frame = api.get_float_frame(false);
    ASSERT_NE(frame, nullptr);

    tvkRender_scene reference_scene;
    tvkCompile_settings settings;
    settings.width = w;
    settings.height = h;
    ASSERT_TRUE(tvk_compile_scene(api.scene(), settings, reference_scene));
    tvkPath_settings path;
    path.max_depth = api.scene()->options()->bounce_values[0];
    tvkPath_tracer tracer(reference_scene, path);
    std::vector<float> reference;
    ASSERT_TRUE(tracer.render(w, h, 128, 3, reference));

    // Compare 8 x 6 blocks: what is left per block is sampling noise, not a different image.
    double total = 0, worst = 0;
    for (int by = 0; by + 6 <= h; by += 6)
        for (int bx = 0; bx + 8 <= w; bx += 8) {
            double ours = 0, theirs = 0;
            for (int y = by; y < by + 6; ++y)
                for (int x = bx; x < bx + 8; ++x)
                    for (int c = 0; c < 3; ++c) {
                        ours += frame[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)];
                        theirs += reference[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)];
                    }
            total += theirs;
            worst = std::max(worst, std::abs(ours - theirs) / (theirs + 1.0));
        }
    EXPECT_GT(total, 0.0);
    EXPECT_LT(worst, 0.2);
    api.stop_rendering();
}

// The box moves up by one unit during the frame (1/25 s). With motion blur every pass sees
// the scene at its own instant of the frame and the passes keep accumulating, so a pixel's
// value is the box's colour and the white ground's mixed by the share of the frame the box
// covers it. The lit box is dark (about 0.03 red, nearly no blue) against the white ground, so
// that share is read from the blue channel: share = (ground - pixel) / (ground - box).
namespace
{

// What a realtime render of the moving box shows at two points once the passes have settled.
struct MovingBoxSeen {
    int passes = 0;
    std::vector<float> above, middle;
};

MovingBoxSeen render_moving_box(const std::string& path, bool motion_blur, const double above[3],
                                const double middle[3])
{
    MovingBoxSeen seen;
    CaptureSink sink;
    tvkRT_local_api api;
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    parm.thread_count = 2;
    EXPECT_EQ(api.init(&parm), 0);
    EXPECT_EQ(api.load_scene(path.c_str()), 0);
    api.scene()->options()->realtime_width = 48;
    api.scene()->options()->realtime_height = 36;
    EXPECT_EQ(api.setup_scene(true), 0);
    api.options()->motion_blur = motion_blur;
    api.options()->fast_updates_at_start = 0;
    EXPECT_EQ(api.start_rendering(), 1);
    // Enough passes for the blur to settle, however busy the machine is (bounded by time,
    // since waiting for commands returns at once when none are queued).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 24 || (api.context()->renderer()->published_pass() < 16 &&
                               std::chrono::steady_clock::now() < give_up);
         ++i) {
        api.wait_for_commands();
        std::this_thread::yield();
    }
    api.set_paused(true, true);
    seen.passes = api.context()->renderer()->published_pass();
    seen.above = frame_colour_at(api, above);
    seen.middle = frame_colour_at(api, middle);
    api.stop_rendering();
    api.exit();
    return seen;
}

} // namespace

TEST(RealtimeMotionBlur, PassesAccumulateTheMovementWithoutRestarting)
{
    std::ifstream in(VISTREL_TEST_DATA "/box.bip");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string anchor = "      id 2\n    }\n";
    const size_t at = text.find(anchor);
    ASSERT_NE(at, std::string::npos);
    text.insert(
        at + anchor.size(),
        "    animation \"translation\" \"Lift\" { \"translation\" color 0 1 0 \"duration\" float 0.04 }\n");
    // The process id keeps suites of other clones running at the same time apart.
    const std::string path = ::testing::TempDir() + "moving_box_" + std::to_string(getpid()) + ".bip";
    std::ofstream(path) << text;

    // 0.3 above the resting top: covered from 0.3 of the frame on. Half way up the front:
    // covered for the first half only.
    const double above[3] = {-0.8, 1.3, -0.5};
    const double middle[3] = {-0.8, 0.5, -0.5};
    const MovingBoxSeen still = render_moving_box(path, false, above, middle);
    const MovingBoxSeen blurred = render_moving_box(path, true, above, middle);
    std::remove(path.c_str());
    ASSERT_EQ(still.above.size(), 3u);
    ASSERT_EQ(still.middle.size(), 3u);
    ASSERT_EQ(blurred.above.size(), 3u);
    ASSERT_EQ(blurred.middle.size(), 3u);
    EXPECT_GE(blurred.passes, 16) << "the passes kept counting up: no restart";
    // At rest the point above shows the white ground and the middle one the red box.
    EXPECT_NEAR(still.above[2], 1.0f, 0.05f);
    EXPECT_GT(still.middle[0], 8.0f * still.middle[2]);
    // The share of the frame the box covers a point, from its blue channel between the ground's
    // and the box's at rest.
    const float ground = still.above[2], box = still.middle[2];
    const float coveredAbove = (ground - blurred.above[2]) / (ground - box);
    const float coveredMiddle = (ground - blurred.middle[2]) / (ground - box);
    // The box's front face reaches the point above from 0.3 of the frame on, its top face (the
    // camera looks down on it) a little earlier: covered for 0.7 to 0.85 of the frame. The
    // middle one is covered until the bottom passes it, half way through.
    EXPECT_GT(coveredAbove, 0.6f);
    EXPECT_LT(coveredAbove, 0.95f);
    EXPECT_GT(coveredMiddle, 0.35f);
    EXPECT_LT(coveredMiddle, 0.7f);
    // At rest nothing moves over the point above: it shows the white ground in every channel, no
    // mix with the red box.
    EXPECT_NEAR(still.above[0], 1.0f, 0.05f);
    EXPECT_NEAR(still.above[1], 1.0f, 0.05f);
}
