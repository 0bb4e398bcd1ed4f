/*
 * Tests the timers with a clock that is set by hand, so elapsed times are exact and nothing has to
 * sleep. Timers form a stack: tvk_begin_timing starts one, and tvk_end_timing reads or stops the
 * newest. tvk_print_timing reports the last result as an important message.
 */
#include "capture_sink.h"
#include "runtime/tvk_time.h"

#include <gtest/gtest.h>

namespace
{

double fake_now = 0;
double fake_clock()
{
    return fake_now;
}

class Timing : public testing::Test
{
  protected:
    void SetUp() override { tvk_set_clock(fake_clock); }
    // Null brings the system clock back, which the Clock test below depends on.
    void TearDown() override { tvk_set_clock(nullptr); }
};

TEST_F(Timing, PrintedTextsUseSecondsBelowAMinuteAndMinutesAbove)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // 60.0 is the first value shown in minutes, and 185.5 splits into 3 * 60 + 5.5.
    const Case cases[] = {
        {1.234, "rendering: 1.23 secs\n"},
        {59.994, "rendering: 59.99 secs\n"},
        {60.0, "rendering: 1 min 0.00 secs\n"},
        {185.5, "rendering: 3 min 5.50 secs\n"},
    };
    for (const Case& c : cases) {
        CaptureSink sink;
        fake_now = 0;
        tvk_begin_timing();
        fake_now = c.seconds;
        EXPECT_DOUBLE_EQ(tvk_end_timing(false), c.seconds);
        tvk_print_timing("rendering");
        EXPECT_EQ(sink.texts("important"), c.text);
    }
}

TEST_F(Timing, TimersNestAndPrintReportsTheOneJustStopped)
{
    CaptureSink sink;
    fake_now = 0;
    tvk_begin_timing(); // whole render
    fake_now = 2;
    tvk_begin_timing(); // photon tracing
    fake_now = 5;
    EXPECT_DOUBLE_EQ(tvk_end_timing(true), 3) << "a running timer can be read";
    fake_now = 6;
    // With false the inner timer is stopped, giving 6 - 2 = 4; the read at 5 had left it running.
    EXPECT_DOUBLE_EQ(tvk_end_timing(false), 4);
    tvk_print_timing("photon tracing");
    EXPECT_EQ(sink.texts("important"), "photon tracing: 4.00 secs\n");

    fake_now = 10; // printing without an explicit stop stops the running timer
    // The outer timer started at 0, so it reports 10 seconds, including the time of the nested
    // one.
    tvk_print_timing("parsing");
    EXPECT_EQ(sink.texts("important"), "photon tracing: 4.00 secs\nparsing: 10.00 secs\n");
    EXPECT_DOUBLE_EQ(tvk_end_timing(false), 0) << "no timer left";
}

TEST(Clock, SystemClockNeverGoesBack)
{
    const double first = tvk_get_time();
    // Equal values are allowed, since both calls may fall within one clock step.
    EXPECT_GE(tvk_get_time(), first);
}

} // namespace
