// Material previews through the render API: the realtime workers are parked, the preview
// renderer draws the material on the sphere, and realtime rendering resumes afterwards.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_material_preview.h"
#include "render_api/tvkRT_renderer.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

namespace
{

// Scales by brightness, applies gamma and cuts down to a byte: 0.25 with brightness 1 and gamma 2
// becomes 0.5, then 127.5, stored as 127.
unsigned char tone(float value, float brightness, float gamma)
{
    const float x = value * brightness;
    // Written as a negated test so that NaN also ends as 0 instead of reaching the cast.
    if (!(x > 0.0f))
        return 0;
    if (x >= 1.0f)
        return 255;
    // A gamma of 0 means no correction, which also avoids dividing by zero.
    return (unsigned char)(255.0 * std::pow(double(x), gamma != 0.0f ? 1.0 / gamma : 1.0));
}

} // namespace

bool tvkRT_local_api::begin_material_preview(int quality)
{
    if (!guard())
        return false;
    if (!m_preview)
        m_preview = std::make_unique<tvkRT_material_preview>(m_context, m_scene);
    // The pause comes before the lock is taken: it waits for the realtime thread, which could not
    // park while this thread held the queue. A repeated begin, say to change quality, finds the
    // preview active and skips it.
    if (!m_preview->active())
        pause_for_final_render(); // parks running workers; without any nothing waits
    std::lock_guard lock(m_context->queue_lock());
    m_preview->begin_sphere(std::clamp(quality, 0, 2), m_ray);
    return true;
}

// Works only between begin_material_preview and end_material_preview; rgba must hold width *
// height * 4 bytes.
bool tvkRT_local_api::render_material_preview(tvkMaterial* material, int width, int height,
                                              unsigned char* rgba)
{
    if (!guard() || !rgba || width <= 0 || height <= 0)
        return false;
    if (!m_preview || !m_preview->active()) {
        tvk_warning("No image rendering module installed\n");
        return false;
    }
    std::vector<float> pixels(size_t(width) * size_t(height) * 4);
    bool rendered = false;
    {
        std::lock_guard lock(m_context->queue_lock());
        rendered = m_preview->render(material, width, height, pixels.data());
    }
    if (!rendered)
        return false;
    tvkRT_renderer* renderer = m_context->renderer();
    // The image comes bottom row first; thumbnails are read top row first.
    for (int y = 0; y < height; ++y) {
        // With height 4, output row 0 reads input row 3 and output row 3 reads input row 0.
        const float* in = &pixels[size_t(height - 1 - y) * size_t(width) * 4];
        unsigned char* out = rgba + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            if (renderer) {
                renderer->tone_pixel(in, out);
            } else {
                for (int c = 0; c < 3; ++c)
                    out[c] = tone(in[c], m_context->image_brightness, m_context->image_gamma);
            }
            // Set last, so alpha stays linear whatever tone_pixel wrote there: 0.5 gives 127.
            out[3] = (unsigned char)(std::clamp(in[3], 0.0f, 1.0f) * 255.0f);
        }
    }
    return true;
}

bool tvkRT_local_api::render_material_preview2(tvkMaterial* material, int width, int height,
                                               unsigned char* rgba)
{
    return render_material_preview(material, width, height, rgba);
}

// The preview is ended before the workers are released, so they never resume while it is still in
// place.
bool tvkRT_local_api::end_material_preview()
{
    if (!restore_realtime_renderer())
        return false;
    resume_after_final_render();
    return true;
}

// Ends the preview but leaves the workers parked, which lets load_preview_scene change scenes
// without a resume in between.
bool tvkRT_local_api::restore_realtime_renderer()
{
    if (!guard())
        return false;
    std::lock_guard lock(m_context->queue_lock());
    if (m_preview)
        m_preview->end(m_ray);
    tvk_stop_request_clear(m_scene);
    return true;
}

bool tvkRT_local_api::load_preview_scene(const char* path, int samples)
{
    if (!guard() || !path)
        return false;
    if (!m_preview)
        m_preview = std::make_unique<tvkRT_material_preview>(m_context, m_scene);
    if (m_preview->active())
        restore_realtime_renderer();
    // Returns at once if the workers are already parked by an earlier preview.
    pause_for_final_render();
    tvk_clear_scene(m_scene, 1);
    // The former scene is already cleared here, so a failed load does not bring it back.
    if (load_scene(path) != 0) {
        tvk_warning("Parse \"%s\" failed\n", path);
        return false;
    }
    std::lock_guard lock(m_context->queue_lock());
    return m_preview->begin_scene(samples, m_ray);
}
