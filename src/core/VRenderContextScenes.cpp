// What the render context reads of scenes other than the current one, and the current scene's
// file list.
#include "VRenderContext.h"
#include "VistrelVersion.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VVRSettings.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "tvkRT_texture_list.h"
#include "scene/tvk_status.h"

#include <QStringList>

// Loads the scene into a temporary renderer from makeApi instead of through api. The settings are
// written only when init, load_scene and get_settings all succeed and the extra text is present;
// otherwise they keep their old values and the result is false.
bool VRenderContext::readSceneTurntableSettings(const QString& scene, VVRSettings& settings) const
{
    tvkRT_api* reader = makeApi ? makeApi() : nullptr;
    if (!reader)
        return false;
    reader->set_version(kVistrelVersionMajor, kVistrelVersionMinor, kVistrelVersionBuild);
    // Needs a name of its own because start keeps a raw pointer into it.
    const QByteArray path = scene.toUtf8();
    tvkRT_init_parm start;
    start.scene_path = path.constData();
    bool found = false;
    if (reader->init(&start) == 0 && reader->load_scene(path.constData()) == 0) {
        tvkRT_settings read{};
        if (reader->get_settings(&read, RTSET_EXTRA, RTX_SCENE_NAME) && read.extra.text) {
            settings.load(read);
            found = true;
        }
    }
    tvkRT_free_api(reader);
    return found;
}

void VRenderContext::applyQueueFolder()
{
    if (!api)
        return;
    const VConfigurationContext* configuration = context->configuration();
    // Without a configuration the array is empty, and its constData() still points to an empty
    // string, so the call never gets null.
    const QByteArray folder = configuration ? configuration->sceneFolder.toUtf8() : QByteArray();
    api->set_queue_folder(folder.constData());
}

QStringList VRenderContext::currentTextureFiles(bool includeHidden) const
{
    QStringList files;
    if (!api)
        return files;
    tvkRT_texture_list list;
    api->list_texture_files(&list, includeHidden);
    for (int i = 0; i < list.count; ++i)
        if (list.names[i])
            files << QString::fromUtf8(list.names[i]);
    // The names are already copied into QStrings here.
    tvkRT_texture_list_free(&list);
    files.removeDuplicates();
    return files;
}

// Can return true with both outputs untouched, when the API is busy but has no scene.
bool VRenderContext::busyProgress(int* percent, QString* mode) const
{
    if (!api || !api->is_busy())
        return false;
    if (tvkScene* scene = api->scene()) {
        // The cast cuts off decimals: 0.379 gives 37.
        if (percent)
            *percent = int(tvk_progress_get(scene) * 100.0f);
        if (mode) {
            const char* text = tvk_mode_get(scene);
            *mode = text ? QString::fromUtf8(text) : QString();
        }
    }
    return true;
}
