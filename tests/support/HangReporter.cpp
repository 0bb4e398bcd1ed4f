// Every test program carries this watch: a case that runs far longer than any should has hung,
// and ctest would only say "Timeout". Before ctest's limit the watch prints the stack of every
// thread of the program through gdb (where it is installed) and aborts, so the log of the run
// shows where the case stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <sys/prctl.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

// Outlives the listener gtest deletes at exit: the watching thread never ends.
struct Watch {
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;
    Clock::time_point deadline;
    std::string testName;

    void run()
    {
        std::unique_lock hold(lock);
        for (;;) {
            if (!armed) {
                changed.wait(hold);
                continue;
            }
            changed.wait_until(hold, deadline);
            if (armed && Clock::now() >= deadline) {
                report();
                std::abort();
            }
        }
    }

    void report() const
    {
        std::fprintf(stderr, "\n%s still runs after %d s: the stacks of its threads follow.\n",
                     testName.c_str(), VISTREL_HANG_REPORT_SECONDS);
        std::fflush(stderr);
        // gdb is a child of this process: allow it to attach where ptrace is limited to parents.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const std::string command = "gdb -p " + std::to_string(getpid()) +
                                    " -batch -nx -ex 'thread apply all bt 30' </dev/null 1>&2 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "(no stacks: gdb could not attach)\n");
    }
};

class HangReporter : public ::testing::EmptyTestEventListener
{
  public:
    explicit HangReporter(Watch* watch) : watch(watch) {}

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        std::lock_guard hold(watch->lock);
        watch->testName = std::string(test.test_suite_name()) + "." + test.name();
        watch->deadline = Clock::now() + std::chrono::seconds(VISTREL_HANG_REPORT_SECONDS);
        watch->armed = true;
        watch->changed.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::lock_guard hold(watch->lock);
        watch->armed = false;
        watch->changed.notify_all();
    }

  private:
    Watch* watch;
};

const bool installed = [] {
    auto* watch = new Watch;
    std::thread([watch] { watch->run(); }).detach();
    ::testing::UnitTest::GetInstance()->listeners().Append(new HangReporter(watch));
    return true;
}();

} // namespace
