/*
 * Hands each job straight to a worker's one-job slot. submit takes the first worker that is not
 * busy, or starts a new one, fills the slot and wakes it; loop moves the job out, runs it unlocked
 * and marks the worker idle. Slots and the worker list are shared under the pool mutex, while each
 * task group counts its jobs under its own.
 */
#include "runtime/tvk_thread_pool.h"

#include <exception>
#include <thread>

#include "runtime/tvk_messages.h"

void tvkTask_group::add()
{
    std::lock_guard<std::mutex> guard(mutex_);
    ++pending_;
}

void tvkTask_group::done()
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Notifying under the mutex keeps a waiter from returning, and perhaps destroying the group,
    // before notify_all is done.
    if (--pending_ == 0)
        finished_.notify_all();
}

void tvkTask_group::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return pending_ == 0; });
}

int tvkTask_group::pending() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return pending_;
}

// One thread with a slot for one job at a time.
struct tvkThread_pool::Worker {
    std::condition_variable wake;
    std::function<void()> job;
    tvkTask_group* group = nullptr;
    bool busy = false;
    std::thread thread;
};

tvkThread_pool& tvkThread_pool::engine()
{
    static tvkThread_pool pool;
    return pool;
}

tvkThread_pool::tvkThread_pool() = default;

tvkThread_pool::~tvkThread_pool()
{
    {
        // Setting the flag under the mutex means no worker can miss it between its test and its
        // sleep. The lock ends before the joins, because workers need it to wake up.
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        for (auto& worker : workers_)
            worker->wake.notify_all();
    }
    for (auto& worker : workers_)
        if (worker->thread.joinable())
            worker->thread.join();
}

void tvkThread_pool::submit(std::function<void()> job, tvkTask_group* group)
{
    // Counted before the job can run, so a later wait() cannot find 0 while it is outstanding.
    if (group)
        group->add();
    std::lock_guard<std::mutex> guard(mutex_);
    Worker* idle = nullptr;
    for (auto& worker : workers_)
        if (!worker->busy) {
            idle = worker.get();
            break;
        }
    if (!idle) {
        workers_.push_back(std::make_unique<Worker>());
        idle = workers_.back().get();
        idle->thread = std::thread([this, idle] { loop(idle); });
    }
    idle->job = std::move(job);
    idle->group = group;
    idle->busy = true;
    idle->wake.notify_one();
}

int tvkThread_pool::threads() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return int(workers_.size());
}

void tvkThread_pool::loop(Worker* worker)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        worker->wake.wait(lock, [&] { return (worker->busy && worker->job) || stopping_; });
        // A job already in the slot still runs when the pool is stopping.
        if (!worker->job && stopping_)
            return;
        std::function<void()> job = std::move(worker->job);
        worker->job = nullptr;
        tvkTask_group* group = worker->group;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& error) {
            tvk_critical("Uncaught exception in engine task: %s\n", error.what());
        } catch (...) {
            tvk_critical("Uncaught exception in engine task\n");
        }
        // Destroys the job's captures before the group hears of it, so they are gone when wait()
        // returns.
        job = nullptr;
        lock.lock();
        // Idle again before the group hears of it, so a caller that waited can reuse this thread.
        worker->busy = false;
        worker->group = nullptr;
        if (group) {
            lock.unlock();
            group->done();
            lock.lock();
        }
    }
}
