#include "scene/tvk_thread_tasks.h"

#include <memory>

#include "runtime/tvk_thread_pool.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_attachment.h"

namespace
{

// The tasks of one scene, owned by the scene. Its end waits for the tasks still running, so
// none outlives the scene (or the attachments made before it, such as the tracing state)
// it works on.
class Scene_tasks : public tvkScene_attachment
{
  public:
    ~Scene_tasks() override { group.wait(); }
    tvkTask_group group;
};

tvkTask_group& group_of(tvkScene* scene)
{
    if (!scene) {
        static tvkTask_group no_scene; // tasks for no scene: one group for all of them
        return no_scene;
    }
    return scene->attach_once<Scene_tasks>([](tvkScene*) { return std::make_unique<Scene_tasks>(); }).group;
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
