/*
 * Reports failed checks through one process-wide handler, held in an atomic so that it can be
 * swapped while other threads use it.
 */
#include "base/tvk_check.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{

void report_and_abort(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

std::atomic<tvkDcheck_handler> g_handler{report_and_abort};

} // namespace

tvkDcheck_handler tvk_set_dcheck_handler(tvkDcheck_handler handler)
{
    // Returns the previous handler, so a test can restore it.
    return g_handler.exchange(handler ? handler : report_and_abort);
}

void tvk_dcheck_failed(const char* condition, const char* file, int line)
{
    g_handler.load()(condition, file, line);
}
