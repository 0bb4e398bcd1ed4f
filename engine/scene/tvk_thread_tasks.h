// Work a renderer hands to the engine's persistent worker threads, per scene: add tasks,
// then wait at the barrier until every task of the scene has finished. The scene keeps its
// tasks' group as an attachment; a scene that ends first waits for the tasks still running.
#pragma once
#include "base/tvk_types.h"

class tvkThread_task
{
  public:
    virtual ~tvkThread_task() = default;
    // Runs on an engine worker thread.
    virtual void run() = 0;
};

// Runs task->run() on an engine worker thread. release: the engine deletes the task once it
// has run; otherwise the caller keeps it and must keep it alive until tvk_thread_barrier.
void tvk_add_thread_task(tvkScene* scene, tvkThread_task* task, bool release);
// Waits until every task added for the scene has finished.
void tvk_thread_barrier(tvkScene* scene);
