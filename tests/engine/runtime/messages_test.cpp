/*
 * Follows messages from the printf-style functions to the sink that is registered at the time. A
 * CaptureSink registers itself when it is made and puts the previous sink back when it ends, so
 * tests choose the receiver by scope. The registered sink and the verbosity outlive a single test,
 * so a test that changes them by hand restores what it found.
 */
#include "capture_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

using MessageFunction = void (*)(const char*, ...);

// Pairs a message function with the name under which CaptureSink records the matching operation.
struct LevelCase {
    MessageFunction function;
    const char* slot;
};

TEST(Messages, EachLevelReachesItsOwnOperationWithTheFormattedTextUnchanged)
{
    const LevelCase cases[] = {
        {tvk_info, "info"},           {tvk_note, "note"},   {tvk_warning, "warning"},
        {tvk_important, "important"}, {tvk_error, "error"}, {tvk_critical, "critical"},
        {tvk_debug, "debug"},         {tvk_print, "print"},
    };
    for (const LevelCase& level : cases) {
        // A new sink per level means the single entry expected below can only come from this call,
        // and that the message reached no second operation as well.
        CaptureSink sink;
        level.function("%s: %d min %.2f secs\n", "rendering", 3, 1.5);
        const auto entries = sink.entries();
        ASSERT_EQ(entries.size(), 1u) << level.slot;
        EXPECT_EQ(entries[0].slot, level.slot);
        EXPECT_EQ(entries[0].text, "rendering: 3 min 1.50 secs\n");
    }
}

TEST(Messages, VerboseNotesAppearOnlyAboveVerbosityZero)
{
    CaptureSink sink;
    const int saved = tvk_verbosity_get();
    tvk_verbosity_set(0);
    tvk_vnote("hidden\n");
    tvk_verbosity_set(2);
    tvk_vnote("shown %d\n", 2);
    tvk_verbosity_set(saved);
    EXPECT_EQ(sink.texts("vnote"), "shown 2\n");
}

TEST(Messages, VerbosityKeepsSixteenBits)
{
    const int saved = tvk_verbosity_get();
    // 0x10002 has bit 16 set as well as the value 2; the upper bit is dropped and 2 remains.
    tvk_verbosity_set(0x10002);
    EXPECT_EQ(tvk_verbosity_get(), 2);
    tvk_verbosity_set(saved);
}

TEST(Messages, LongTextsArriveWhole)
{
    CaptureSink sink;
    const std::string long_text(5000, 'x');
    // The '|' after the 5000 characters shows that the end of the text arrived, not just a long
    // part of it.
    tvk_warning("%s|\n", long_text.c_str());
    EXPECT_EQ(sink.texts("warning"), long_text + "|\n");
}

TEST(Messages, RegisteringReturnsThePreviousSinkAndNullRestoresTheDefault)
{
    CaptureSink outer;
    {
        CaptureSink inner; // registers itself on top of outer
        tvk_info("to inner\n");
        // Outer takes over while inner still exists, and the call hands back the sink it replaced.
        tvkMessages* replaced = tvk_register_messages_class(&outer);
        EXPECT_EQ(replaced, &inner);
        tvk_info("to outer\n");
        EXPECT_EQ(inner.texts("info"), "to inner\n");
        tvk_register_messages_class(&inner); // inner's destructor restores outer
    }
    EXPECT_EQ(outer.texts("info"), "to outer\n");

    tvkMessages* mine = tvk_register_messages_class(nullptr);
    EXPECT_EQ(mine, &outer);
    // Registering outer again is also how the default sink is obtained, as the return value. It
    // leaves outer registered before its destructor runs.
    tvkMessages* default_sink = tvk_register_messages_class(&outer);
    ASSERT_NE(default_sink, nullptr);
    EXPECT_NE(default_sink, &outer);
}

// A sink that reports through the engine while handling a message must not deadlock.
class EchoingSink : public CaptureSink
{
  protected:
    void record(const char* slot, const char* text) override
    {
        // The message is stored before the echo is sent. Only "error" is echoed: the nested
        // tvk_note() comes back here as "note" and ends there, while echoing every slot would
        // recurse without end.
        CaptureSink::record(slot, text);
        if (std::string(slot) == "error")
            tvk_note("echo of %s", text);
    }
};

TEST(Messages, SinkMayEmitMessagesFromInsideItsCallback)
{
    EchoingSink sink;
    // The echo is sent on the same thread while the error is still being delivered, so a plain
    // mutex held during the callback would block here.
    tvk_error("bad line 4\n");
    EXPECT_EQ(sink.texts("note"), "echo of bad line 4\n");
}

TEST(Messages, ConcurrentSendersAllArriveIntact)
{
    // The sink is written as if single-threaded (like the GUI log): dispatch serialises it.
    struct PlainSink : tvkMessages {
        std::vector<std::string> texts;
        void info(const char* text) override { texts.emplace_back(text); }
    } sink;
    tvkMessages* previous = tvk_register_messages_class(&sink);

    constexpr int thread_count = 6;
    constexpr int per_thread = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < per_thread; ++i)
                tvk_info("thread %d message %d\n", t, i);
        });
    for (std::thread& thread : threads)
        thread.join();
    // This comes after the joins, when no sender is left, and before the assertions. A failing
    // ASSERT returns at once and would otherwise leave a local sink registered after its end.
    tvk_register_messages_class(previous);

    ASSERT_EQ(sink.texts.size(), size_t(thread_count * per_thread));
    // Holds the message number expected next from each thread. Messages of different threads may
    // mix freely, but within one thread the numbers must run 0, 1, 2 and so on.
    std::vector<int> next(thread_count, 0);
    for (const std::string& text : sink.texts) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), "thread %d message %d\n", &t, &i), 2) << text;
        EXPECT_EQ(i, next[t]++) << "messages of one thread must keep their order";
    }
}

TEST(Messages, ErrorTextIsSetReplacedAndCleared)
{
    tvk_error_set("line 3: unexpected '}'");
    ASSERT_NE(tvk_error_get(), nullptr);
    EXPECT_STREQ(tvk_error_get(), "line 3: unexpected '}'");
    tvk_error_set("");
    ASSERT_NE(tvk_error_get(), nullptr) << "an empty text is still a set error";
    // Null clears the error and an empty text does not, so callers must test the pointer rather
    // than the length.
    tvk_error_set(nullptr);
    EXPECT_EQ(tvk_error_get(), nullptr);
}

} // namespace
