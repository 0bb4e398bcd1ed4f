// Per-thread floating-point set-up for tracing threads: denormals flushed to zero, as Embree
// wants and as keeps tiny path weights from slowing a render down.
#pragma once
#if defined(__SSE__) || defined(__x86_64__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

inline void tvk_render_thread_setup()
{
#if defined(__SSE__) || defined(__x86_64__)
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#endif
}
