// Engine threads. A thread runs fn(arg); its int result comes back from tvk_thread_join,
// which also releases the handle (join each started thread exactly once).
#pragma once

struct tvk_thread_record;
using tvk_thread = tvk_thread_record*;

// Starts a thread and writes its handle to *out. Returns 0 on success, else an error
// number (and *out is null). `reserved` is 0. An exception escaping fn is reported as a
// critical message and the thread's result becomes -1.
int tvk_thread_start(int (*fn)(void*), void* arg, tvk_thread* out, int reserved);
int tvk_thread_join(tvk_thread thread);

// Priority levels: -15 idle, -2 lowest, -1 below normal, 0 normal, 1 above normal,
// 2 highest, 15 time critical; in between they round to the nearest. They map to the
// thread's nice value; where the system refuses (raising needs privileges) the request is
// ignored.
void tvk_thread_priority(tvk_thread thread, int priority);

// Blocks the calling thread for the given milliseconds (nothing for 0 or less).
void tvk_sleep(int milliseconds);

// Processors this process may run on (at least 1).
int tvk_hardware_threads();
