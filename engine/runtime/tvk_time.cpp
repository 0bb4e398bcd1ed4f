/*
 * Reads time through a replaceable clock and keeps a stack of start times per thread, so timers
 * need no lock and must be stopped on the thread that began them. Stopping pops the innermost
 * start and leaves its time in last_elapsed for tvk_print_timing.
 */
#include "tvk_time.h"

#include "tvk_messages.h"

#include <atomic>
#include <chrono>
#include <vector>

namespace
{

struct ThreadTimers {
    std::vector<double> starts;
    double last_elapsed = 0.0;
    bool stopped_since_begin = false; // the last event was a stop, not a start
};

ThreadTimers& timers()
{
    thread_local ThreadTimers state;
    return state;
}

double stop_innermost(ThreadTimers& state)
{
    // Callers check first that a timer is running; back() on an empty stack is undefined.
    state.last_elapsed = tvk_get_time() - state.starts.back();
    state.starts.pop_back();
    state.stopped_since_begin = true;
    return state.last_elapsed;
}

double steady_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<double (*)()> current_clock{steady_seconds};

} // namespace

double tvk_get_time()
{
    return current_clock.load()();
}

void tvk_set_clock(double (*clock)())
{
    current_clock.store(clock ? clock : steady_seconds);
}

void tvk_begin_timing()
{
    ThreadTimers& state = timers();
    state.starts.push_back(tvk_get_time());
    state.stopped_since_begin = false;
}

double tvk_end_timing(bool keep_running)
{
    ThreadTimers& state = timers();
    if (state.starts.empty())
        return 0.0;
    if (keep_running)
        return tvk_get_time() - state.starts.back();
    return stop_innermost(state);
}

void tvk_print_timing(const char* label)
{
    ThreadTimers& state = timers();
    // "stop, then print" prints the stopped time even when an outer timer still runs.
    const bool stop_now = !state.stopped_since_begin && !state.starts.empty();
    const double seconds = stop_now ? stop_innermost(state) : state.last_elapsed;
    state.stopped_since_begin = false; // printed; a further print measures a running timer
    // 125.5 seconds print as 2 min 5.50 secs.
    const int minutes = static_cast<int>(seconds / 60.0);
    if (minutes < 1)
        tvk_important("%s: %.2f secs\n", label ? label : "", seconds);
    else
        tvk_important("%s: %d min %.2f secs\n", label ? label : "", minutes, seconds - 60.0 * minutes);
}
