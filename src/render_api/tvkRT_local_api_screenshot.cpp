// Screenshots: the realtime frame (or a caller's RGB buffer) to a JPEG or TIFF file, and
// optionally the view stored as a camera named after the file.
#include <cstring>
#include <mutex>
#include <string>

#include "defs/tvk_options.h"
#include "render_api/tvkRT_camera_ops.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_image_writers.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_renderer.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "api/tvk_render.h"

namespace
{

constexpr size_t kLongestScreenshotPath = 1000;

std::string file_name_of(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

bool tvkRT_local_api::save_screenshot(const char* path, bool add_camera, const unsigned char* buffer)
{
    if (!guard())
        return false;
    if (path && std::strlen(path) > kLongestScreenshotPath) {
        // Cut short it would name another file, and the caller would look for it in vain.
        tvk_warning("Screenshot path longer than %zu characters refused\n", kLongestScreenshotPath);
        return false;
    }
    const tvkOptions* options = m_render->options();
    int width = options->realtime_width;
    int height = options->realtime_height;
    int channels = 3;
    // No command runs while the frame is read and the camera list changes.
    std::lock_guard lock(m_context->queue_lock());
    const unsigned char* pixels = buffer;
    if (!pixels) {
        tvkRT_renderer* renderer = m_context->renderer();
        const tvkRT_renderer::Held_frame frame =
            renderer ? renderer->hold_published() : tvkRT_renderer::Held_frame{};
        pixels = frame.bytes;
        // The frame's own size and channels: it may be older than the current settings.
        width = frame.width;
        height = frame.height;
        channels = frame.channels;
    }
    if (!pixels) {
        tvk_warning("No realtime frame to save\n");
        return false;
    }
    const std::string file = path ? std::string(path) : std::string("default");
    const bool written = tvkRT_is_jpeg_name(file.c_str())
                             ? tvkRT_write_jpeg(file.c_str(), width, height, pixels, channels)
                             : tvkRT_write_tiff_rgba(file.c_str(), width, height, pixels, channels);
    if (add_camera) {
        const std::string name = "Screenshot: " + file_name_of(file);
        const tvkRT_camera_env env{m_scene, m_ray, m_camera_shader_slot};
        if (tvkRT_camera_save(env, name.c_str()))
            tvk_camera_use(m_scene, "active");
    }
    return written;
}
