// The engine clock and the per-thread timers behind the "parsing: 1.23 secs" lines.
#pragma once

// Seconds on a monotonic clock (only differences mean anything).
double tvk_get_time();

// Starts a timer on this thread's timer stack (timers nest).
void tvk_begin_timing();
// Seconds since the innermost tvk_begin_timing. With keep_running false that timer stops
// and its time becomes the one tvk_print_timing reports; with true it goes on. 0 when no
// timer runs.
double tvk_end_timing(bool keep_running);
// Prints "<label>: S secs" or "<label>: M min S secs" as an important message: the time
// just stopped by tvk_end_timing and not yet printed; otherwise the innermost running
// timer's time (and it stops); otherwise the last time again.
void tvk_print_timing(const char* label);

// Replaces the clock behind tvk_get_time (tests drive time by hand); null restores the
// system's monotonic clock.
void tvk_set_clock(double (*clock)());
