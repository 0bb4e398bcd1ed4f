/*
 * Puts the engine's threads, locks, barriers and queue under real contention and checks its set of
 * strings. Thread functions are plain function pointers with a void* argument, so lambdas passed
 * to tvk_thread_start capture nothing and reach their state through that pointer. The state often
 * lives on the test's stack, so the threads have to be joined before it goes out of scope. Joining
 * also makes plain, non-atomic results visible to the test thread.
 */
#include "capture_sink.h"
#include "runtime/tvk_barrier.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_queue.h"
#include "runtime/tvk_string_db.h"
#include "runtime/tvk_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

TEST(Threads, ResultOfTheThreadFunctionComesBackFromJoin)
{
    std::atomic<int> ran{0};
    tvk_thread handle = nullptr;
    ASSERT_EQ(tvk_thread_start(
                  [](void* arg) {
                      ++*static_cast<std::atomic<int>*>(arg);
                      return 42;
                  },
                  &ran, &handle, 0),
              0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(tvk_thread_join(handle), 42);
    EXPECT_EQ(ran.load(), 1);

    // The handle starts as a non-null value so that the check below proves a failed start resets
    // it to null.
    tvk_thread none = reinterpret_cast<tvk_thread>(1);
    EXPECT_NE(tvk_thread_start(nullptr, nullptr, &none, 0), 0);
    EXPECT_EQ(none, nullptr);
}

TEST(Threads, ExceptionInAThreadIsReportedInsteadOfEndingTheProcess)
{
    CaptureSink sink;
    tvk_thread handle = nullptr;
    ASSERT_EQ(
        tvk_thread_start([](void*) -> int { throw std::runtime_error("tile buffer"); }, nullptr, &handle, 0),
        0);
    // An exception that leaves a std::thread function ends the process. Here its text goes out as
    // a critical message and join returns -1 in place of a result.
    EXPECT_EQ(tvk_thread_join(handle), -1);
    EXPECT_NE(sink.texts("critical").find("tile buffer"), std::string::npos);
}

// `go` holds the thread until its priority has been requested. `nice` need not be atomic: the
// thread writes it before it ends and the test reads it after the join.
struct PriorityProbe {
    std::atomic<bool> go{false};
    int nice = 0;
};

TEST(Threads, LowerPriorityReachesTheThread)
{
    PriorityProbe probe;
    tvk_thread handle = nullptr;
    ASSERT_EQ(tvk_thread_start(
                  [](void* arg) {
                      auto* p = static_cast<PriorityProbe*>(arg);
                      while (!p->go.load())
                          std::this_thread::yield();
                      // Linux keeps a nice value per thread, so the kernel's thread id is used to
                      // read the value of this thread.
                      p->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
                      return 0;
                  },
                  &probe, &handle, 0),
              0);
    tvk_thread_priority(handle, -2); // may land before or after the thread started
    probe.go = true;
    tvk_thread_join(handle);
    EXPECT_GE(probe.nice, 10);

    const int own_nice = getpriority(PRIO_PROCESS, 0);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))), own_nice)
        << "the caller's own priority is untouched";
}

TEST(Threads, HardwareThreadCountIsPositive)
{
    EXPECT_GE(tvk_hardware_threads(), 1);
}

TEST(Lock, HolderMayLockAgainAndOthersWaitForTheLastUnlock)
{
    tvkLock* lock = tvk_lock_alloc();
    tvk_lock(lock);
    tvk_lock(lock); // would deadlock on a plain mutex
    // Each lock needs its own unlock; the lock becomes free for others with the second one.
    tvk_unlock(lock);
    tvk_unlock(lock);

    // Nested locking under contention still excludes the other threads.
    struct Shared {
        tvkLock* lock;
        // Deliberately not atomic: nothing but the lock protects it, so a failure to exclude shows
        // up as lost increments.
        long counter = 0;
    } shared{lock};
    constexpr int thread_count = 4, rounds = 20000;
    std::vector<tvk_thread> threads(thread_count);
    for (tvk_thread& thread : threads)
        ASSERT_EQ(tvk_thread_start(
                      [](void* arg) {
                          auto* s = static_cast<Shared*>(arg);
                          for (int i = 0; i < rounds; ++i) {
                              tvk_lock(s->lock);
                              tvk_lock(s->lock);
                              // The read and the write lie on either side of the inner unlock. If
                              // that unlock released the lock entirely, two threads could both
                              // read 7 and both write 8, and the total would fall short of 4 *
                              // 20000 = 80000.
                              const long seen = s->counter;
                              tvk_unlock(s->lock);
                              s->counter = seen + 1; // still held once
                              tvk_unlock(s->lock);
                          }
                          return 0;
                      },
                      &shared, &thread, 0),
                  0);
    for (tvk_thread thread : threads)
        tvk_thread_join(thread);
    EXPECT_EQ(shared.counter, long(thread_count) * rounds);
    tvk_lock_free(lock);
    tvk_lock_free(nullptr);
}

TEST(Barrier, NoThreadPassesBeforeAllArriveInEveryPass)
{
    constexpr int thread_count = 5, passes = 200;
    struct Shared {
        // One barrier serves all 200 passes, so a fast thread may reach the next pass while others
        // are still leaving the last. Each pass has its own arrival counter to keep them apart.
        tvkBarrier* barrier = tvk_barrier_alloc();
        std::atomic<int> arrived[passes] = {};
        std::atomic<int> early_leavers{0};
    } shared;

    std::vector<tvk_thread> threads(thread_count);
    for (tvk_thread& thread : threads)
        ASSERT_EQ(tvk_thread_start(
                      [](void* arg) {
                          auto* s = static_cast<Shared*>(arg);
                          for (int pass = 0; pass < passes; ++pass) {
                              // Arrival is counted before the barrier, so a thread that gets
                              // through must see all 5. A smaller number means it left early.
                              ++s->arrived[pass];
                              tvk_barrier(s->barrier, thread_count);
                              if (s->arrived[pass].load() != thread_count)
                                  ++s->early_leavers;
                          }
                          return 0;
                      },
                      &shared, &thread, 0),
                  0);
    for (tvk_thread thread : threads)
        tvk_thread_join(thread);
    EXPECT_EQ(shared.early_leavers.load(), 0);
    tvk_barrier_free(shared.barrier);
}

// A barrier for one thread releases at once. A fault would block forever: the calls run on
// a thread of their own and a watchdog fails the test instead of waiting for the suite's
// timeout (the blocked thread is then left behind with what it uses).
TEST(Barrier, ACountOfOneNeverWaits)
{
    struct Shared {
        tvkBarrier* barrier = tvk_barrier_alloc();
        std::promise<void> done;
    };
    // The thread holds its own reference, so if it has to be detached, the barrier and the promise
    // outlive the test function.
    auto shared = std::make_shared<Shared>();
    std::future<void> finished = shared->done.get_future();
    std::thread caller([shared] {
        tvk_barrier(shared->barrier, 1);
        // The second call shows that the barrier can be used again after it has released.
        tvk_barrier(shared->barrier, 1);
        shared->done.set_value();
    });
    if (finished.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Destroying a std::thread that is still joinable ends the process, so the blocked thread
        // is detached before FAIL() returns from the test.
        caller.detach();
        FAIL() << "a barrier for one thread blocked";
    }
    caller.join();
    tvk_barrier_free(shared->barrier);
}

TEST(Queue, ItemsFromManyProducersArriveOnceInTheirOrder)
{
    constexpr int producers = 4, per_producer = 2000;
    // The values are never read; an item is recognised by its address alone, so every item is
    // distinct without further set-up.
    static int items[producers][per_producer];
    tvkQueue queue;
    EXPECT_EQ(queue.get(), nullptr);
    queue.put(nullptr); // not storable: get() could not tell it from "empty"
    EXPECT_TRUE(queue.is_empty());

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&queue, p] {
            for (int i = 0; i < per_producer; ++i)
                queue.put(&items[p][i]);
        });

    // Consume while the producers still run.
    std::vector<int> next(producers, 0);
    int received = 0;
    // The loop counts items instead of stopping at null, because null only means that the queue is
    // empty at this moment.
    while (received < producers * per_producer) {
        void* item = queue.get();
        if (!item) {
            std::this_thread::yield();
            continue;
        }
        // The array is contiguous, so the distance from its start identifies the item: 4500 is
        // item 500 of producer 2.
        const int index = static_cast<int>(static_cast<int*>(item) - &items[0][0]);
        const int p = index / per_producer, i = index % per_producer;
        // A lost, repeated or reordered item makes the number differ from the next one expected of
        // that producer.
        ASSERT_EQ(i, next[p]) << "producer " << p;
        ++next[p];
        ++received;
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(queue.get(), nullptr);
}

TEST(StringDb, AddSaysWhetherTheTextIsNew)
{
    tvkString_db texts;
    std::string folder = "/models/";
    EXPECT_TRUE(texts.add(folder.c_str()));
    EXPECT_FALSE(texts.add("/models/")) << "equal texts at other addresses are the same";
    // Texts are compared as they are, not as paths: without the final slash this is a different
    // entry.
    EXPECT_TRUE(texts.add("/models"));
    EXPECT_TRUE(texts.add(""));
    EXPECT_FALSE(texts.add(nullptr));
    EXPECT_TRUE(texts.contains("/models/"));
    EXPECT_FALSE(texts.contains("/textures/"));
    EXPECT_FALSE(texts.contains(nullptr));
    // The three are "/models/", "/models" and the empty text; the repeated text and the null were
    // not stored.
    EXPECT_EQ(texts.count(), 3);
}

} // namespace
