// The engine's persistent worker threads. A job runs on an idle pool thread; when every
// thread is busy the pool grows by one, so threads are made once and kept (not per render),
// and a job never waits in a queue behind another job (jobs may wait on each other).
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Counts the jobs a caller submitted until they have finished.
class tvkTask_group
{
  public:
    // Blocks until every job submitted with this group has finished.
    void wait();
    int pending() const;

  private:
    friend class tvkThread_pool;
    void add();
    void done();

    mutable std::mutex mutex_;
    std::condition_variable finished_;
    int pending_ = 0;
};

class tvkThread_pool
{
  public:
    tvkThread_pool();
    ~tvkThread_pool(); // finishes running jobs, then joins the threads
    tvkThread_pool(const tvkThread_pool&) = delete;
    tvkThread_pool& operator=(const tvkThread_pool&) = delete;

    // The engine's pool (made on first use, ends with the process).
    static tvkThread_pool& engine();

    // Runs job on a pool thread; group (may be null) counts it until it has finished. An
    // exception escaping the job is reported as a critical message.
    void submit(std::function<void()> job, tvkTask_group* group);
    // Threads made so far.
    int threads() const;

  private:
    struct Worker;
    void loop(Worker* worker);

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Worker>> workers_;
    bool stopping_ = false;
};
