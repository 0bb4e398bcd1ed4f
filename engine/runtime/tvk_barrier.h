// Meeting points for a fixed group of threads. tvk_barrier(barrier, n) returns once n
// threads have arrived; the same barrier then serves the next round, so workers can meet
// at it once per pass.
#pragma once

class tvkBarrier;

tvkBarrier* tvk_barrier_alloc();
void tvk_barrier(tvkBarrier* barrier, int count);
void tvk_barrier_free(tvkBarrier* barrier); // null is accepted
