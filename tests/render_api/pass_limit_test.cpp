// Refining that stops after a number of passes since the last change, the passes a polled
// frame holds, and the frame of the old image withdrawn by a sync.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "VCameraRecord.h"
#include "capture_sink.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_renderer.h"
#include "render_api_test_support.h"

namespace
{

class PassLimit : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_api(api, kBoxScene, {.threads = 2, .width = 48, .height = 36}));
    }
    void TearDown() override { api.exit(); }

    // Polls frames until one holds `passes` passes; returns the passes of every frame seen.
    // Without consume the frames stay ready for the next reader.
    std::vector<int> pollUntil(int passes, bool consume = true)
    {
        std::vector<int> seen;
        for (int tries = 0; tries < 200; ++tries) {
            if (api.get_frame(consume)) {
                seen.push_back(api.held_frame_size().passes);
                if (seen.back() == passes)
                    return seen;
            }
            api.wait_for_commands();
        }
        return seen;
    }
    // The next frame a reader gets, taken.
    std::vector<unsigned char> nextFrame()
    {
        for (int tries = 0; tries < 100; ++tries) {
            if (const unsigned char* frame = api.get_frame(true))
                return {frame, frame + 48 * 36 * 3};
            api.wait_for_commands();
        }
        return {};
    }

    CaptureSink sink;
    tvkRT_local_api api;
};

TEST_F(PassLimit, RefiningStopsAtTheLimitAndFramesCountTheirPasses)
{
    api.set_pass_limit(4);
    ASSERT_EQ(api.start_rendering(), 1);
    const std::vector<int> seen = pollUntil(4);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 4);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LT(seen[i - 1], seen[i]); // every frame holds more passes than the one before
    // Commands that change nothing leave the image parked: no further pass is published.
    for (int i = 0; i < 3; ++i)
        api.wait_for_commands();
    EXPECT_EQ(api.get_frame(true), nullptr);
    EXPECT_EQ(api.context()->renderer()->published_pass(), 4);
    api.stop_rendering();
}

TEST_F(PassLimit, AChangeWhileParkedRefinesAgainFromItsFirstPass)
{
    // With a limit of one pass the first pass after the change is the only frame there is.
    api.set_pass_limit(1);
    ASSERT_EQ(api.start_rendering(), 1);
    ASSERT_EQ(pollUntil(1).back(), 1);
    VCameraRecord camera;
    ASSERT_TRUE(api.get_camera(nullptr, &camera));
    camera.position[0] += 0.5f;
    ASSERT_TRUE(api.update_active_camera(&camera));
    api.sync(true);
    EXPECT_EQ(nextFrame().size(), size_t(48 * 36 * 3));
    EXPECT_EQ(api.held_frame_size().passes, 1);
    api.stop_rendering();
}

// How the caller meets the renderer after moving the camera while paused: a sync that finds the
// change still queued, or a sync after the paused renderer has taken the change already.
struct SyncCase {
    const char* name;
    bool changeTakenFirst;
    friend void PrintTo(const SyncCase& sync, std::ostream* out) { *out << sync.name; }
};

class PassLimitSync : public PassLimit, public ::testing::WithParamInterface<SyncCase>
{
};

TEST_P(PassLimitSync, ASyncAfterAChangeWithdrawsTheFrameOfTheOldImage)
{
    ASSERT_EQ(api.start_rendering(), 1);
    api.wait_for_commands();
    // Paused with a frame of the old image ready, unread: no pass runs while we look.
    api.set_paused(true, true);
    const unsigned char* ready = api.get_frame(false);
    ASSERT_NE(ready, nullptr);
    const std::vector<unsigned char> old(ready, ready + 48 * 36 * 3);

    VCameraRecord camera;
    ASSERT_TRUE(api.get_camera(nullptr, &camera));
    camera.position[0] += 0.5f;
    ASSERT_TRUE(api.update_active_camera(&camera));
    if (GetParam().changeTakenFirst)
        api.wait_for_commands();
    api.sync(true);
    EXPECT_EQ(api.get_frame(true), nullptr);

    api.set_paused(false, true);
    const std::vector<unsigned char> next = nextFrame();
    ASSERT_EQ(next.size(), old.size());
    EXPECT_NE(next, old); // the moved camera
    api.stop_rendering();
}

INSTANTIATE_TEST_SUITE_P(PassLimit, PassLimitSync,
                         ::testing::Values(SyncCase{"ChangeStillQueued", false},
                                           SyncCase{"ChangeTakenFirst", true}),
                         [](const ::testing::TestParamInfo<SyncCase>& info) { return info.param.name; });

} // namespace
