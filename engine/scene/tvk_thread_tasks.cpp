#include "scene/tvk_thread_tasks.h"

#include <map>
#include <memory>
#include <mutex>

#include "runtime/tvk_thread_pool.h"

namespace
{

// One group per scene: entries are a few bytes and stay idle after their scene ends.
tvkTask_group& group_of(const tvkScene* scene)
{
    static std::mutex mutex;
    static std::map<const tvkScene*, std::unique_ptr<tvkTask_group>> groups;
    std::lock_guard<std::mutex> guard(mutex);
    std::unique_ptr<tvkTask_group>& group = groups[scene];
    if (!group)
        group = std::make_unique<tvkTask_group>();
    return *group;
}

} // namespace

void tvk_add_thread_task(tvkScene* scene, tvkThread_task* task, bool release)
{
    if (!task)
        return;
    tvkThread_pool::engine().submit(
        [task, release] {
            std::unique_ptr<tvkThread_task> owned(release ? task : nullptr);
            task->run();
        },
        &group_of(scene));
}

void tvk_thread_barrier(tvkScene* scene)
{
    group_of(scene).wait();
}
