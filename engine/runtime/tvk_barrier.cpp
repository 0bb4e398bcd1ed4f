#include "tvk_barrier.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class tvkBarrier
{
  public:
    std::mutex mutex;
    std::condition_variable released;
    int arrived = 0;
    // Counts finished rounds, so a thread woken late cannot mistake the next round's
    // arrivals for its own.
    uint64_t round = 0;
};

tvkBarrier* tvk_barrier_alloc()
{
    return new tvkBarrier;
}

void tvk_barrier(tvkBarrier* barrier, int count)
{
    std::unique_lock lock(barrier->mutex);
    if (++barrier->arrived >= count) {
        barrier->arrived = 0;
        ++barrier->round;
        barrier->released.notify_all();
        return;
    }
    const uint64_t my_round = barrier->round;
    barrier->released.wait(lock, [&] { return barrier->round != my_round; });
}

void tvk_barrier_free(tvkBarrier* barrier)
{
    delete barrier;
}
