#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "runtime/tvk_thread_pool.h"
#include "scene/tvk_thread_tasks.h"

namespace
{

class Counting_task : public tvkThread_task
{
  public:
    Counting_task(std::atomic<int>& runs, std::atomic<int>& deleted) : runs_(runs), deleted_(deleted) {}
    ~Counting_task() override { ++deleted_; }
    void run() override
    {
        ++runs_;
        thread = std::this_thread::get_id();
    }
    std::thread::id thread;

  private:
    std::atomic<int>& runs_;
    std::atomic<int>& deleted_;
};

// Stands in for a scene: the task functions only use its address.
tvkScene* fake_scene(int n)
{
    return reinterpret_cast<tvkScene*>(0x1000 + 16 * n);
}

} // namespace

// Every task has run when the barrier returns; released tasks are deleted by the engine, kept
// ones are not; none runs on the caller's thread.
TEST(ThreadTasks, BarrierWaitsForEveryTaskAndReleasedOnesAreDeleted)
{
    std::atomic<int> runs{0}, deleted{0};
    std::vector<std::unique_ptr<Counting_task>> kept;
    for (int i = 0; i < 6; ++i) {
        kept.push_back(std::make_unique<Counting_task>(runs, deleted));
        tvk_add_thread_task(fake_scene(1), kept.back().get(), false);
    }
    for (int i = 0; i < 4; ++i)
        tvk_add_thread_task(fake_scene(1), new Counting_task(runs, deleted), true);
    tvk_thread_barrier(fake_scene(1));
    EXPECT_EQ(runs.load(), 10);
    EXPECT_EQ(deleted.load(), 4);
    for (const auto& task : kept)
        EXPECT_NE(task->thread, std::this_thread::get_id());
    kept.clear();
    EXPECT_EQ(deleted.load(), 10);
}

// Threads are made once: a second round of as many jobs reuses them.
TEST(ThreadPool, ThreadsPersistAcrossRounds)
{
    tvkThread_pool pool;
    std::set<std::thread::id> first, second;
    std::mutex mutex;
    for (auto* ids : {&first, &second}) {
        tvkTask_group group;
        std::promise<void> go;
        std::shared_future<void> started = go.get_future().share();
        // Four jobs that hold their threads until all four are submitted.
        for (int i = 0; i < 4; ++i)
            pool.submit(
                [&, started] {
                    started.wait();
                    std::lock_guard<std::mutex> guard(mutex);
                    ids->insert(std::this_thread::get_id());
                },
                &group);
        go.set_value();
        group.wait();
        EXPECT_EQ(group.pending(), 0);
    }
    EXPECT_EQ(pool.threads(), 4);
    EXPECT_EQ(first, second);
}

// A job may wait for a job submitted after it: the pool grows instead of queueing. A watchdog
// turns a deadlock into a failure instead of a hang.
TEST(ThreadPool, JobsWaitingOnLaterJobsDoNotDeadlock)
{
    tvkThread_pool pool;
    tvkTask_group group;
    std::promise<void> second_ran;
    std::shared_future<void> second = second_ran.get_future().share();
    std::atomic<bool> first_saw_second{false};
    pool.submit(
        [&, second] {
            first_saw_second = second.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        },
        &group);
    pool.submit([&] { second_ran.set_value(); }, &group);
    group.wait();
    EXPECT_TRUE(first_saw_second.load());
}
