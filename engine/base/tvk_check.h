// TVK_DCHECK(condition): an invariant the code relies on (an offset inside its block, a list
// whose tail is its last element). Checked in Debug and sanitizer builds, where a false
// condition reports the condition, file and line and aborts; in other builds the condition
// is not evaluated at all, so it must have no side effects.
#pragma once

#if !defined(NDEBUG) || defined(TVK_ENABLE_DCHECK)
#define TVK_DCHECK_IS_ON 1
#define TVK_DCHECK(condition)                                                                                \
    ((condition) ? static_cast<void>(0) : tvk_dcheck_failed(#condition, __FILE__, __LINE__))
#else
#define TVK_DCHECK_IS_ON 0
#define TVK_DCHECK(condition) static_cast<void>(sizeof(!(condition)))
#endif

// What a failed check calls: the default prints the condition, file and line to stderr and
// aborts. Tests may put a handler of their own (one that throws); null restores the default.
using tvkDcheck_handler = void (*)(const char* condition, const char* file, int line);
tvkDcheck_handler tvk_set_dcheck_handler(tvkDcheck_handler handler);
void tvk_dcheck_failed(const char* condition, const char* file, int line);
