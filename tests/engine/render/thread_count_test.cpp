// The engine counts the processors the process may run on (its CPU affinity), as the render
// dialog and the output window do: one count everywhere.
#include <gtest/gtest.h>

#include <sched.h>

#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "runtime/tvk_threads.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

namespace
{

// Keeps the calling thread on the first processor it may use, and gives the old set back.
class One_processor
{
  public:
    One_processor()
    {
        CPU_ZERO(&m_allowed);
        if (sched_getaffinity(0, sizeof m_allowed, &m_allowed) != 0)
            return;
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &m_allowed))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        m_pinned = first < CPU_SETSIZE && sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~One_processor()
    {
        if (m_pinned)
            sched_setaffinity(0, sizeof m_allowed, &m_allowed);
    }
    One_processor(const One_processor&) = delete;
    One_processor& operator=(const One_processor&) = delete;
    bool pinned() const { return m_pinned; }

  private:
    cpu_set_t m_allowed;
    bool m_pinned = false;
};

} // namespace

TEST(ThreadCount, TheEngineAndItsStatusCountTheProcessorsTheProcessMayUse)
{
    int threads = 0, cores = 0, counted = 0;
    {
        One_processor pin;
        ASSERT_TRUE(pin.pinned());
        counted = tvk_hardware_threads();
        tvkEngine* engine = tvk_init(0);
        ASSERT_NE(engine, nullptr);
        tvkRender* render = tvk_get_render(engine);
        threads = render->thread_count();
        cores = tvk_get_status(render->scene()).cores;
        tvk_exit(engine, 0);
    }
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(threads, 1) << "the engine's threads";
    EXPECT_EQ(cores, 1) << "the cores the output window reports";
}
