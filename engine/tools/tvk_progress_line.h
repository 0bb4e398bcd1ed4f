// One updating progress line for the command-line tools: "Rendering  42% (1 min 23 s left)"
// rewritten in place on standard error while a long job runs. Nothing is written when the
// stream is not a terminal (a log file or pipe gets no carriage returns), nor during the
// first seconds, so short jobs stay quiet.
#pragma once
#include <cstdio>
#include <mutex>
#include <string>

class tvkProgress_line
{
  public:
    // shown: whether out is a terminal. delay: seconds before the first line; interval: the
    // least time between two lines. Time comes from tvk_get_time.
    tvkProgress_line(std::FILE* out, bool shown, const char* label, double delay = 2.0,
                     double interval = 0.25);

    // done of total units are finished. Safe to call from several threads at once.
    void update(long long done, long long total);
    // Ends the line: 100% and a line feed when anything was shown.
    void finish();

    // The text of a line: label, percentage, and the time left estimated from the time so
    // far (nothing for the time left before any unit is done).
    static std::string text(const char* label, long long done, long long total, double elapsed);
    // "45 s", "2 min 5 s", "1 h 20 min".
    static std::string duration(double seconds);

  private:
    void write(const std::string& line);

    std::mutex lock_;
    std::FILE* out_;
    bool shown_;
    std::string label_;
    double start_, delay_, interval_;
    double last_ = -1.0;
    bool any_ = false;
    size_t width_ = 0; // of the longest line so far, to blank what a shorter one leaves
};
