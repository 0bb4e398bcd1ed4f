/*
 * Keeps one terminal line current: update drops calls that come too early or too soon after the
 * last line, text builds the wording and write overprints what is there. The mutex guards last_,
 * width_ and any_; write takes no lock itself and relies on its callers holding it.
 */
#include "tvk_progress_line.h"

#include <algorithm>
#include <cmath>

#include "runtime/tvk_time.h"

tvkProgress_line::tvkProgress_line(std::FILE* out, bool shown, const char* label, double delay,
                                   double interval)
    : out_(out), shown_(shown && out), label_(label ? label : ""), start_(tvk_get_time()), delay_(delay),
      interval_(interval)
{
}

std::string tvkProgress_line::duration(double seconds)
{
    // Rounding comes before the unit is chosen, so 59.6 seconds reads "1 min 0 s".
    const long long s = std::max(0LL, static_cast<long long>(std::llround(seconds)));
    char text[64];
    if (s < 60)
        std::snprintf(text, sizeof text, "%lld s", s);
    else if (s < 3600)
        std::snprintf(text, sizeof text, "%lld min %lld s", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld h %lld min", s / 3600, (s % 3600) / 60);
    return text;
}

std::string tvkProgress_line::text(const char* label, long long done, long long total, double elapsed)
{
    const long long bounded = std::clamp(done, 0LL, std::max(total, 0LL));
    const int percent = total > 0 ? int(bounded * 100 / total) : 0;
    char head[128];
    std::snprintf(head, sizeof head, "%s %3d%%", label ? label : "", percent);
    std::string line = head;
    // With 30 of 120 units done after 10 s, the estimate is 10 * 90 / 30 = 30 s.
    if (bounded > 0 && bounded < total)
        line += " (" + duration(elapsed * double(total - bounded) / double(bounded)) + " left)";
    return line;
}

void tvkProgress_line::write(const std::string& line)
{
    width_ = std::max(width_, line.size());
    std::fprintf(out_, "\r%-*s", int(width_), line.c_str());
    std::fflush(out_);
    any_ = true;
}

void tvkProgress_line::update(long long done, long long total)
{
    if (!shown_)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    const double now = tvk_get_time(), elapsed = now - start_;
    // last_ starts negative, so the first line waits for the delay alone.
    if (elapsed < delay_ || (last_ >= 0.0 && now - last_ < interval_))
        return;
    last_ = now;
    write(text(label_.c_str(), done, total, elapsed));
}

void tvkProgress_line::finish()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!any_)
        return;
    // One of one gives 100% without a time left. Clearing any_ afterwards makes a second call do
    // nothing.
    write(text(label_.c_str(), 1, 1, 0.0));
    std::fputc('\n', out_);
    std::fflush(out_);
    any_ = false;
}
