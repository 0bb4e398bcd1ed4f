// The in-process render API for programs that run no render thread (the scene tool, tests):
// waiting for commands runs the queued ones on the caller's thread, so edits reach the
// engine's scene exactly as the render thread would apply them between passes.
#pragma once
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_local_api.h"

#include <cstdint>

class tvkRT_drained_api : public tvkRT_local_api
{
  public:
    bool wait_for_commands() override
    {
        tvkRT_context* queue = context();
        if (!queue || queue->render_side_alive())
            return tvkRT_local_api::wait_for_commands();
        uint8_t paused = 0;
        queue->process_commands(scene(), nullptr, 0, paused);
        return true;
    }
};
