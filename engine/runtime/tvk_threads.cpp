/*
 * Runs threads through a heap record that both sides share: tvk_thread_start fills it, run_thread
 * publishes its kernel id, calls fn and stores the result, and tvk_thread_join reads that result
 * and deletes the record. The record's mutex orders the kernel id against priority requests, so an
 * early request is either seen by the starting thread or applied directly.
 */
#include "tvk_threads.h"

#include "tvk_messages.h"

#include <cerrno>
#include <chrono>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

struct tvk_thread_record {
    pthread_t thread{};
    int (*fn)(void*) = nullptr;
    void* arg = nullptr;
    int result = 0;

    // The kernel id is known only once the thread runs; a priority asked for earlier
    // is kept and applied by the thread itself.
    std::mutex mutex;
    pid_t tid = 0;
    bool priority_pending = false;
    int pending_nice = 0;
};

namespace
{

int nice_for_priority(int priority)
{
    if (priority <= -15)
        return 19;
    if (priority >= 15)
        return -15;
    if (priority < -2)
        priority = -2;
    if (priority > 2)
        priority = 2;
    // Nice values run the other way, a lower one getting more processor time, hence the negative
    // factor.
    return -5 * priority; // -2 → 10, -1 → 5, 0 → 0, 1 → -5, 2 → -10
}

void apply_nice(pid_t tid, int nice)
{
    // EPERM/EACCES when raising without privileges: the priority is only a wish.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

void* run_thread(void* raw)
{
    auto* record = static_cast<tvk_thread_record*>(raw);
    {
        std::lock_guard lock(record->mutex);
        // setpriority needs the kernel's id; a pthread_t would not do.
        record->tid = static_cast<pid_t>(::syscall(SYS_gettid));
        if (record->priority_pending)
            apply_nice(record->tid, record->pending_nice);
    }
    // An exception leaving the thread's start function would end the whole process.
    try {
        record->result = record->fn(record->arg);
    } catch (const std::exception& error) {
        tvk_critical("Uncaught exception in engine thread: %s\n", error.what());
        record->result = -1;
    } catch (...) {
        tvk_critical("Uncaught exception in engine thread\n");
        record->result = -1;
    }
    return nullptr;
}

} // namespace

int tvk_thread_start(int (*fn)(void*), void* arg, tvk_thread* out, int reserved)
{
    if (out)
        *out = nullptr;
    if (!fn || !out)
        return EINVAL;
    auto* record = new tvk_thread_record;
    record->fn = fn;
    record->arg = arg;
    const int error = pthread_create(&record->thread, nullptr, run_thread, record);
    // No thread was made, so nothing else holds the record.
    if (error != 0) {
        delete record;
        return error;
    }
    *out = record;
    return 0;
}

int tvk_thread_join(tvk_thread thread)
{
    if (!thread)
        return -1;
    pthread_join(thread->thread, nullptr);
    // pthread_join orders the thread's last writes before this read, so no lock is needed.
    const int result = thread->result;
    delete thread;
    return result;
}

// Call this only before tvk_thread_join, which deletes the record. Of several requests made before
// the thread runs, the last one wins.
void tvk_thread_priority(tvk_thread thread, int priority)
{
    if (!thread)
        return;
    std::lock_guard lock(thread->mutex);
    const int nice = nice_for_priority(priority);
    if (thread->tid != 0) {
        apply_nice(thread->tid, nice);
    } else {
        thread->priority_pending = true;
        thread->pending_nice = nice;
    }
}

void tvk_sleep(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int tvk_hardware_threads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask respects pinning: a process bound to 4 of 16 processors gets 4. When the
    // call fails, hardware_concurrency answers instead, and its 0 for unknown becomes 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}
