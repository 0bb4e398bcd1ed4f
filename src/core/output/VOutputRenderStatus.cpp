/*
 * Reads a running render's state from the engine into plain structs and turns them into the texts
 * of the status bar. The readers accept a null scene or API and then answer with defaults, so a
 * window can ask before a render exists. The text functions work on their arguments alone, and
 * output_status_line joins their results.
 */
#include "VOutputRenderStatus.h"

#include "VRender_parm.h"
#include "defs/tvk_options.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"
#include "tvkRT_api.h"

#include <cstring>

tvkScene* output_scene(tvkRT_api* api)
{
    return api ? api->scene() : nullptr;
}

VOutputStatus output_status(tvkScene* scene)
{
    VOutputStatus result;
    if (!scene)
        return result;
    const tvk_status_info info = tvk_get_status(scene);
    result.memory = info.memory;
    // The length is bounded by the array, so a status that fills it without a terminating zero is
    // not read past its end.
    result.text = QString::fromUtf8(info.status, int(strnlen(info.status, sizeof info.status)));
    result.cores = info.cores;
    result.elapsed = info.elapsed;
    result.renderTime = info.render_time;
    result.progress = info.progress;
    return result;
}

bool output_rendering_done(tvkScene* scene)
{
    // No scene counts as done, so that waiting for the end does not go on for a render that is not
    // there.
    return !scene || tvk_rendering_done(scene);
}

void output_stop_request(tvkScene* scene)
{
    if (scene)
        tvk_stop_request(scene);
}

VOutputSceneOptions output_scene_options(tvkScene* scene)
{
    VOutputSceneOptions result;
    // Without a scene or its options the struct's defaults stand, such as a gamma of 2.2.
    auto* options = scene ? static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)) : nullptr;
    if (!options)
        return result;
    result.gamma = options->gamma;
    result.gain = options->gain;
    result.animationMode = options->animation_mode != 0;
    result.frameNumber = options->frame_number;
    return result;
}

QString output_render_folder(tvkRT_api* api)
{
    if (!api)
        return {};
    VRender_parm parm;
    api->get_render_parm(&parm);
    return QString::fromStdString(parm.render_folder);
}

bool output_render_is_png(tvkRT_api* api)
{
    if (!api)
        return false;
    VRender_parm parm;
    api->get_render_parm(&parm);
    return parm.output_type == VRENDER_PNG;
}

QString output_memory_text(uint32_t bytes)
{
    // The mask drops everything below a whole MiB and 0xA00000 is 10 MiB. 10485759 bytes thus give
    // "10239 KB" and 10485760 give "10 MB"; both shifts round down.
    if ((bytes & 0xFFF00000u) >= 0xA00000u)
        return QStringLiteral("%1 MB").arg(bytes >> 20);
    return QStringLiteral("%1 KB").arg(bytes >> 10);
}

QString output_time_text(float seconds)
{
    if (seconds < 100.0f)
        return QString::asprintf("%.1f secs", double(seconds));
    // Fractions are cut off. For 3725.8 s, t is 3725, hours 1, minutes 62 - 60 = 2 and secs 3725 -
    // 120 - 3600 = 5, which gives " 1:02:05".
    const int t = int(seconds);
    const int hours = t / 3600;
    const int minutes = t / 60 - hours * 60;
    const int secs = t - minutes * 60 - hours * 3600;
    if (seconds < 3600.0f)
        return QString::asprintf("%2d:%02d", minutes, secs);
    return QString::asprintf("%2d:%02d:%02d", hours, minutes, secs);
}

QString output_cores_text(int cores)
{
    return QStringLiteral("%1 %2").arg(cores).arg(cores < 2 ? QStringLiteral("core")
                                                            : QStringLiteral("cores"));
}

QString output_status_text(const VOutputStatus& status, int progress)
{
    // Only the exact word gets a percentage; "Rendering done" passes through unchanged.
    if (status.text.left(64) == QLatin1String("Rendering"))
        return QStringLiteral("Rendering %1%").arg(progress);
    return status.text;
}

QString output_status_line(const VOutputStatus& status, const QString& framePart, int progress)
{
    // The render time is preferred once it is above zero; until then the elapsed time is shown.
    const float t = status.renderTime > 0.0f ? status.renderTime : status.elapsed;
    // One arg call with all the texts replaces the markers in a single pass, so the percent sign
    // in "Rendering 40%" cannot combine with following text into a new marker.
    return QStringLiteral("%1%2 (%3, %4, %5)")
        .arg(output_status_text(status, progress), framePart, output_memory_text(status.memory),
             output_cores_text(status.cores), output_time_text(t));
}
