/*
 * Sets up an engine around a scene written to disk and takes it down again; the scene pointer, set
 * only once preparation has succeeded, tells the destructor whether there is anything to undo
 * before the engine ends.
 */
#include "lighting_test_support.h"

#include <filesystem>

#include "defs/tvk_options.h"
#include "lighting/tvkPhoton_maps.h"
#include "render/tvk_render_state.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"

void Storing_illum::store_photon(const float power[3], tvkRay* hit)
{
    tvkPhoton_maps::store(power, hit);
}

Parsed_scene::Parsed_scene(const std::string& text, int width, int height)
{
    const std::string path = folder.write("scene.bip", text);
    engine = tvk_init(0);
    tvkRender* render = tvk_get_render(engine);
    render->set_scene_path(path.c_str());
    // Leaves scene and options null, so ok() is false; the destructor still ends the engine.
    if (!render->parse() || !tvk_render_prepare(render->scene(), width, height))
        return;
    scene = render->scene();
    options = static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS));
    tvk_install_illum_api(scene, &illum);
}

Parsed_scene::~Parsed_scene()
{
    if (scene) {
        // Detached first, because illum is a member and dies with this object.
        tvk_install_illum_api(scene, nullptr);
        tvk_render_state_release(scene);
    }
    tvk_exit(engine, 0);
}

int replay_corpus(const std::string& folder, void (*read)(const char* path))
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        read(entry.path().string().c_str());
        ++count;
    }
    return count;
}
