/*
 * Keeps one state pointer per thread, so tracing threads never see each other's.
 */
#include "lighting/tvkRT_gi_cache_thread.h"

namespace
{
thread_local tvkRT_gi_thread_state* t_state = nullptr;
}

tvkRT_gi_thread_state* tvkRT_gi_thread_state::current()
{
    return t_state;
}

void tvkRT_gi_thread_state::set_current(tvkRT_gi_thread_state* state)
{
    t_state = state;
}
