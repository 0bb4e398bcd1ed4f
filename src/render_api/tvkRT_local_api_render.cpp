// Final renders of the in-process API: the stored record, jobs handed to the command
// processor, and renders on the calling thread while the realtime workers are parked.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "render_api/tvkRT_child_renderer.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_final_render.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_output_naming.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_threads.h"
#include "scene/tvk_status.h"

namespace
{

// A record with the realtime indirect-bounce count in place of "as realtime" (-1), for the
// length of one call.
class Indirect_bounces_fill
{
  public:
    Indirect_bounces_fill(VRender_parm* parm, const tvkRT_opt* options) : m_parm(parm)
    {
        m_filled = parm->indirect_bounces == -1 && options && options->indirect_bounces >= 0;
        if (m_filled)
            parm->indirect_bounces = options->indirect_bounces;
    }
    ~Indirect_bounces_fill()
    {
        if (m_filled)
            m_parm->indirect_bounces = -1;
    }
    Indirect_bounces_fill(const Indirect_bounces_fill&) = delete;
    Indirect_bounces_fill& operator=(const Indirect_bounces_fill&) = delete;

  private:
    VRender_parm* m_parm;
    bool m_filled;
};

} // namespace

void tvkRT_local_api::store_render_parm(const VRender_parm& parm)
{
    // The realtime thread reads the record (still time) under the queue lock.
    std::lock_guard<tvkLock> guard(m_context->queue_lock());
    m_context->render_parm = parm;
    // The multi-host flag also makes the render keep the outputs its job scene declares.
    if (parm.multihost)
        m_context->render_parm.standalone = true;
    m_context->output_format = parm.output_type;
    m_context->output_path = tvkRT_output_path(parm);
    m_options->render.caustics_quality = parm.caustics_quality;
    m_options->render.max_render_time = parm.max_render_time;
    m_options->render.use_realtime_renderer = parm.use_realtime_renderer;
    if (parm.output_driver)
        m_context->output_driver = parm.output_driver;
}

bool tvkRT_local_api::set_render_parm(const VRender_parm* parm)
{
    if (!guard() || !parm)
        return false;
    store_render_parm(*parm);
    return true;
}

bool tvkRT_local_api::get_render_parm(VRender_parm* parm)
{
    if (!guard() || !parm)
        return false;
    std::lock_guard<tvkLock> lock(m_context->queue_lock());
    *parm = m_context->render_parm;
    parm->output_type = m_context->output_format;
    return true;
}

bool tvkRT_local_api::post_job(const VRender_parm& parm)
{
    // Without a queue folder the hand-over list would land in whatever the working folder is.
    if (parm.add_to_queue && m_queue_folder.empty()) {
        tvk_critical("No queue folder is set: the job is not queued\n");
        return false;
    }
    std::string path;
    if (parm.job_scene.size() >= 2) {
        path = parm.job_scene;
    } else {
        // The job's scene is a file of its own: the child renderer removes it when done, so
        // it must never be the image the job writes.
        path = tvkRT_new_job_scene_path();
        if (path.empty()) {
            tvk_critical("Cannot make a scene file for the background render\n");
            return false;
        }
    }
    if (!tvkRT_job_scene_path_usable(path)) {
        tvk_critical("Refused job scene path \"%s\": it holds control characters\n", path.c_str());
        return false;
    }
    // An absolute path: a name starting with '-' never reads as an option of the child.
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    if (error) {
        tvk_critical("Cannot place the job scene \"%s\"\n", path.c_str());
        return false;
    }
    path = absolute;
    // The command owns its copy: the caller's record may change or go before it runs.
    char* text = static_cast<char*>(tvk_malloc(path.size() + 16));
    std::memcpy(text, path.c_str(), path.size() + 1);
    m_context->scene_write_pending = 1;
    tvkRT_command* command =
        tvkRT_context::new_command(parm.add_to_queue ? RTC_QUEUE_RENDER : RTC_BACKGROUND_RENDER);
    command->put<char*>(0, text);
    if (parm.add_to_queue) {
        char* folder = static_cast<char*>(tvk_malloc(m_queue_folder.size() + 1));
        std::memcpy(folder, m_queue_folder.c_str(), m_queue_folder.size() + 1);
        command->put<char*>(sizeof(char*), folder);
    }
    m_context->post_command(command);
    return true;
}

void tvkRT_local_api::pause_for_final_render()
{
    tvkRT_renderer* renderer = m_context->renderer();
    if (m_parm.direct_mode || !renderer || !m_context->render_side_alive()) {
        // No realtime worker to park: nothing would ever acknowledge.
        m_context->final_render_active = 1;
        return;
    }
    {
        std::lock_guard<tvkLock> guard(m_context->queue_lock());
        // Already parked (a material preview holds them, or a preview scene was loaded before):
        // parked workers run no commands, so a second request would never be acknowledged.
        if (m_context->final_render_active && m_context->final_render_acknowledged)
            return;
        m_context->append_command(RTC_FINAL_RENDER_PAUSE);
        m_context->final_render_acknowledged = 0;
    }
    while (!m_context->final_render_acknowledged && m_context->render_side_alive())
        tvk_sleep(100);
    // The realtime side ended before it ran the pause: hold the flag ourselves.
    m_context->final_render_active = 1;
}

void tvkRT_local_api::resume_after_final_render()
{
    std::lock_guard<tvkLock> guard(m_context->queue_lock());
    m_context->final_render_active = 0;
    m_context->final_render_acknowledged = 0;
}

bool tvkRT_local_api::render_final()
{
    // A render started on its own (a headless job) takes the realtime indirect-bounce count as
    // render_image does: the job's "indirect_trace_level" is its ambient trace level.
    Indirect_bounces_fill fill(&m_context->render_parm, m_options);
    m_context->final_render_active = 1;
    const bool result = m_final_render->render(m_ray);
    m_context->final_render_active = 0;
    return result;
}

bool tvkRT_local_api::render_image(VRender_parm* parm)
{
    if (!guard() || !parm)
        return false;
    if (!m_ray) {
        tvk_warning("Cannot render an image before a scene was set up\n");
        return false;
    }
    Indirect_bounces_fill fill(parm, m_options);
    store_render_parm(*parm);
    if (parm->render_immediately && !parm->prepare_only)
        return m_final_render->render(m_ray) && !m_final_render->images_failed();

    {
        std::lock_guard<tvkLock> guard(m_context->queue_lock());
        VRender_parm& stored = m_context->render_parm;
        stored.width = std::max(stored.width, 16);
        stored.height = std::max(stored.height, 16);
    }
    if (parm->prepare_only)
        return true;
    if (parm->standalone || parm->add_to_queue)
        return post_job(*parm);

    if (batch_open()) {
        // The realtime thread could never park while this thread holds the queue.
        tvk_warning("Cannot render an image inside a locked batch: unlock first\n");
        return false;
    }
    pause_for_final_render();
    tvk_info("Rendering image\n");
    bool result = false;
    try {
        result = m_final_render->render(m_ray) && !m_final_render->images_failed();
    } catch (...) {
        // The parked realtime thread is released below in any case.
        tvk_critical("Critical error rendering image\n");
    }
    tvk_info("Done rendering image\n");
    tvk_stop_request_clear(m_scene);
    resume_after_final_render();
    return result;
}
