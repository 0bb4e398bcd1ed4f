#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "runtime/tvk_thread_pool.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_attachment.h"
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

// Marks its end in a flag: made before the scene's task group, so it goes after it.
class Alive_mark : public tvkScene_attachment
{
  public:
    explicit Alive_mark(std::atomic<bool>& alive) : alive_(alive) { alive_ = true; }
    ~Alive_mark() override { alive_ = false; }

  private:
    std::atomic<bool>& alive_;
};

// Waits until the scene starts to end, then notes whether what the scene held is still there.
class Late_task : public tvkThread_task
{
  public:
    Late_task(std::shared_future<void> ending, std::atomic<bool>& alive) : ending_(ending), alive_(alive) {}
    void run() override
    {
        ending_.wait();
        saw_alive = alive_.load();
    }
    bool saw_alive = false;

  private:
    std::shared_future<void> ending_;
    std::atomic<bool>& alive_;
};

std::promise<void>* g_ending = nullptr;
tvkScene* g_ending_scene = nullptr;

void release_on_ending(tvkScene* scene, int event, void*)
{
    if (event == tvkSCENE_ENDING && scene == g_ending_scene && g_ending)
        g_ending->set_value();
}

} // namespace

// Every task has run when the barrier returns; released tasks are deleted by the engine, kept
// ones are not; none runs on the caller's thread.
TEST(ThreadTasks, BarrierWaitsForEveryTaskAndReleasedOnesAreDeleted)
{
    tvkScene scene(nullptr), other(nullptr);
    std::atomic<int> runs{0}, deleted{0};
    std::vector<std::unique_ptr<Counting_task>> kept;
    for (int i = 0; i < 6; ++i) {
        kept.push_back(std::make_unique<Counting_task>(runs, deleted));
        tvk_add_thread_task(&scene, kept.back().get(), false);
    }
    for (int i = 0; i < 4; ++i)
        tvk_add_thread_task(&scene, new Counting_task(runs, deleted), true);
    tvk_thread_barrier(&other); // another scene's group: nothing to wait for
    tvk_thread_barrier(&scene);
    EXPECT_EQ(runs.load(), 10);
    EXPECT_EQ(deleted.load(), 4);
    for (const auto& task : kept)
        EXPECT_NE(task->thread, std::this_thread::get_id());
    kept.clear();
    EXPECT_EQ(deleted.load(), 10);
}

// A scene that ends while one of its tasks still runs waits for it: the task, let go only once
// the scene has begun to end, still finds what the scene attached before its tasks.
TEST(ThreadTasks, AnEndingSceneWaitsForItsRunningTasks)
{
    std::promise<void> ending;
    std::atomic<bool> alive{false};
    Late_task task(ending.get_future().share(), alive);
    auto* scene = new tvkScene(nullptr);
    scene->attach_once<Alive_mark>([&](tvkScene*) { return std::make_unique<Alive_mark>(alive); });
    g_ending = &ending;
    g_ending_scene = scene;
    tvk_scene_add_observer(&release_on_ending);
    tvk_add_thread_task(scene, &task, false);
    delete scene;
    tvk_scene_remove_observer(&release_on_ending);
    g_ending = nullptr;
    g_ending_scene = nullptr;
    EXPECT_TRUE(task.saw_alive);
    EXPECT_FALSE(alive.load());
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
