// The queue lock seen from several calling threads: batches belong to the thread that opened
// them, look-ups wait for the render side's edits, and calls that would wait on themselves
// inside a batch are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "capture_sink.h"
#include "render_api_test_support.h"
#include "VCameraRecord.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "runtime/tvk_lock.h"
#include "scene/tvk_scene.h"

namespace
{

class Locks : public Box_api_test
{
  protected:
    // Runs call on a second thread while this thread holds the queue lock, and reports
    // whether the call was still waiting after the other thread had every chance to run
    // (many yields); then releases the lock and lets the call finish.
    bool waits_for_the_queue_lock(const std::function<void()>& call)
    {
        std::unique_lock queue(api.context()->queue_lock());
        std::atomic<bool> started{false}, finished{false};
        std::thread other([&] {
            started = true;
            call();
            finished = true;
        });
        while (!started)
            std::this_thread::yield();
        for (int i = 0; i < 20000 && !finished; ++i)
            std::this_thread::yield();
        const bool waited = !finished;
        queue.unlock();
        other.join();
        return waited && finished;
    }

    // The callback arguments of the queued callback commands, in queue order.
    std::vector<void*> queued_callbacks()
    {
        std::vector<void*> out;
        for (const tvkRT_command& command : api.context()->pending_commands())
            if (command.code == RTC_RUN_CALLBACK)
                out.push_back(command.get<void*>(8));
        return out;
    }

    static int nothing(void*) { return 0; }
};

} // namespace

TEST_F(Locks, APostFromAnotherThreadWaitsForTheBatchToEnd)
{
    int first = 0, second = 0, other = 0;
    api.lock();
    api.run_in_render_thread(&nothing, &first);
    std::atomic<bool> started{false}, posted{false};
    std::thread poster([&] {
        started = true;
        api.run_in_render_thread(&nothing, &other);
        posted = true;
    });
    while (!started)
        std::this_thread::yield();
    for (int i = 0; i < 20000 && !posted; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(posted) << "the other thread posted into an open batch";
    api.run_in_render_thread(&nothing, &second);
    api.unlock();
    poster.join();
    EXPECT_EQ(queued_callbacks(), (std::vector<void*>{&first, &second, &other}));
}

TEST_F(Locks, LookUpsWaitWhileTheRenderSideHoldsTheQueue)
{
    VCameraRecord record;
    const struct {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"get_camera", [&] { EXPECT_TRUE(api.get_camera("active", &record)); }},
        {"use_camera", [&] { EXPECT_TRUE(api.use_camera("active")); }},
        {"set_camera_own_environment", [&] { EXPECT_TRUE(api.set_camera_own_environment("active", true)); }},
        {"remove_camera", [&] { EXPECT_TRUE(api.remove_camera("active")); }},
        {"hide_object", [&] { EXPECT_TRUE(api.hide_object(4097)); }},
        {"get_shader_edit", [&] { api.free_shader_edit(api.get_shader_edit(2, nullptr)); }},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(waits_for_the_queue_lock(c.call)) << c.name;
}

TEST_F(Locks, WaitsInsideABatchAreRefusedAndTheBatchGoesOn)
{
    int marker = 0;
    api.lock();
    EXPECT_FALSE(api.wait_for_commands());
    api.set_paused(true, true);
    api.sync(true);    // does not wait either
    api.clear_scene(); // would wait for a render side that cannot take the queue
    api.run_in_render_thread(&nothing, &marker);
    api.unlock();
    EXPECT_NE(sink.texts("warning").find("Cannot wait for commands inside a locked batch"),
              std::string::npos);
    EXPECT_NE(sink.texts("warning").find("Cannot wait for a pause inside a locked batch"), std::string::npos);
    EXPECT_NE(sink.texts("warning").find("Cannot clear the scene inside a locked batch"), std::string::npos);
    EXPECT_EQ(api.context()->pause_requested, 0) << "the refused pause posted nothing";
    EXPECT_EQ(api.context()->scene_operation, 0) << "the refused clear posted nothing";
    const std::vector<int> codes = codes_of(api.context()->pending_commands());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), int(RTC_CLEAR_SCENE)), 0);
    EXPECT_EQ(queued_callbacks(), (std::vector<void*>{&marker}));
    // The batch is closed: this thread's lock count is back to zero.
    std::thread other([&] {
        EXPECT_TRUE(api.context()->queue_lock().try_lock());
        api.context()->queue_lock().unlock();
    });
    other.join();
}

TEST_F(Locks, UnlockFromAThreadWithoutABatchIsRefused)
{
    api.lock();
    std::thread other([&] { api.unlock(); });
    other.join();
    EXPECT_NE(sink.texts("warning").find("Unlock without a batch of this thread refused"), std::string::npos);
    api.unlock(); // the owner's unlock still closes it
    std::thread third([&] {
        EXPECT_TRUE(api.context()->queue_lock().try_lock());
        api.context()->queue_lock().unlock();
    });
    third.join();
}
