/*
 * Turns printf-style calls into finished texts and hands each to the one registered sink. The
 * functions made by the macro, and tvk_vnote after its verbosity test, pass through
 * format_and_deliver to deliver, which picks the sink method for the level. The base-class methods
 * fall back to print, so a sink overrides only what it treats differently. Verbosity and the last
 * error text are separate process-wide state, the first atomic, the second under its own mutex.
 */
#include "tvk_messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// The base class already prints everything to stderr.
class StderrMessages final : public tvkMessages
{
};

StderrMessages default_sink;

// Recursive so that a sink may itself emit messages without deadlocking.
std::recursive_mutex& sink_mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

tvkMessages* current_sink = &default_sink;
std::atomic<int> current_verbosity{0};

// The last read/parse error; function-local so it is usable during static initialisation.
struct ErrorState {
    std::mutex mutex;
    std::string text;
    // Tells an empty error text, which still counts as an error, from no error at all.
    bool present = false;
};

ErrorState& error_state()
{
    static ErrorState state;
    return state;
}

enum class Level { info, note, warning, vnote, important, error, critical, debug, print };

// The mutex is held through the sink call, so texts from two threads do not interleave and the
// sink cannot be replaced in mid-call. A slow sink therefore holds up other threads that send
// messages.
void deliver(Level level, const char* text)
{
    std::lock_guard lock(sink_mutex());
    tvkMessages* sink = current_sink;
    switch (level) {
    case Level::info:
        sink->info(text);
        break;
    case Level::note:
        sink->note(text);
        break;
    case Level::warning:
        sink->warning(text);
        break;
    case Level::vnote:
        sink->vnote(text);
        break;
    case Level::important:
        sink->important(text);
        break;
    case Level::error:
        sink->error(text);
        break;
    case Level::critical:
        sink->critical(text);
        break;
    case Level::debug:
        sink->debug(text);
        break;
    case Level::print:
        sink->print(text);
        break;
    }
}

void format_and_deliver(Level level, const char* fmt, va_list args)
{
    char small[1024];
    va_list copy;
    // vsnprintf uses up the list it reads; measuring with a copy leaves args fresh for the second
    // pass.
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    // A negative count is a formatting error; the message is dropped.
    if (needed < 0)
        return;
    // needed leaves out the terminator: 1023 characters fit the 1024 bytes, while 1024 go to a
    // heap buffer of 1025.
    if (static_cast<size_t>(needed) < sizeof small) {
        deliver(level, small);
        return;
    }
    std::vector<char> large(static_cast<size_t>(needed) + 1);
    std::vsnprintf(large.data(), large.size(), fmt, args);
    deliver(level, large.data());
}

} // namespace

tvkMessages::~tvkMessages() = default;

void tvkMessages::info(const char* text)
{
    print(text);
}
void tvkMessages::note(const char* text)
{
    print(text);
}
void tvkMessages::warning(const char* text)
{
    print(text);
}
void tvkMessages::vnote(const char* text)
{
    print(text);
}
void tvkMessages::important(const char* text)
{
    print(text);
}
void tvkMessages::error(const char* text)
{
    print(text);
}
void tvkMessages::critical(const char* text)
{
    print(text);
}
void tvkMessages::debug(const char* text)
{
    print(text);
}

void tvkMessages::print(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void tvkMessages::flush()
{
    std::fflush(stderr);
}

// Takes the same mutex as deliver, so on return no other thread is still inside the previous sink.
// The result may be the default sink, and registering that again restores it.
tvkMessages* tvk_register_messages_class(tvkMessages* sink)
{
    std::lock_guard lock(sink_mutex());
    tvkMessages* previous = current_sink;
    current_sink = sink ? sink : &default_sink;
    return previous;
}

#define TVK_MESSAGE_FUNCTION(name, level)                                                                    \
    void name(const char* fmt, ...)                                                                          \
    {                                                                                                        \
        va_list args;                                                                                        \
        va_start(args, fmt);                                                                                 \
        format_and_deliver(level, fmt, args);                                                                \
        va_end(args);                                                                                        \
    }

TVK_MESSAGE_FUNCTION(tvk_critical, Level::critical)
TVK_MESSAGE_FUNCTION(tvk_error, Level::error)
TVK_MESSAGE_FUNCTION(tvk_warning, Level::warning)
TVK_MESSAGE_FUNCTION(tvk_info, Level::info)
TVK_MESSAGE_FUNCTION(tvk_note, Level::note)
TVK_MESSAGE_FUNCTION(tvk_important, Level::important)
TVK_MESSAGE_FUNCTION(tvk_debug, Level::debug)
TVK_MESSAGE_FUNCTION(tvk_print, Level::print)

#undef TVK_MESSAGE_FUNCTION

void tvk_vnote(const char* fmt, ...)
{
    // Tested before any formatting, so a dropped note costs only this read.
    if (tvk_verbosity_get() <= 0)
        return;
    va_list args;
    va_start(args, fmt);
    format_and_deliver(Level::vnote, fmt, args);
    va_end(args);
}

// The verbosity is a 16-bit value; higher bits are not kept.
void tvk_verbosity_set(int verbosity)
{
    // 65537 is kept as 1 and -1 as 65535, so the stored value is never negative.
    current_verbosity.store(verbosity & 0xffff);
}

int tvk_verbosity_get()
{
    return current_verbosity.load();
}

// The returned text stays valid until the next tvk_error_set.
const char* tvk_error_get()
{
    ErrorState& state = error_state();
    std::lock_guard lock(state.mutex);
    return state.present ? state.text.c_str() : nullptr;
}

void tvk_error_set(const char* text)
{
    ErrorState& state = error_state();
    std::lock_guard lock(state.mutex);
    state.present = text != nullptr;
    state.text = text ? text : "";
}
