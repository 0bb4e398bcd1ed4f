// A render API over a fixture scene: the scene manager's engine calls are answered here and
// recorded, so the scene-model tests see what reached the engine.
#pragma once
#include "SceneFixture.h"

#include "render_api/VRender_parm.h"
#include "render_api/tvkRT_api.h"
#include "render_api/tvkRT_api_base.h"
#include "render_api/tvkRT_pick.h"
#include "render_api/tvkRT_settings.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

#include <new>
#include <string>
#include <vector>

// Takes the engine's place for scene-model tests: calls the scene manager makes are answered from
// public fields a test sets beforehand and noted in public records it reads afterwards. The base
// class still wraps a real API, created in the constructor and freed in the destructor through
// inner(). The scene belongs to the fixture, which is held by reference and so must outlive this
// object. Hiding and deleting really change the flags of the fixture's objects, through
// flagObject.
class SceneModelApi : public tvkRT_api_base
{
  public:
    explicit SceneModelApi(SceneFixture& fixture) : tvkRT_api_base(tvkRT_create_api()), fixture(fixture) {}
    ~SceneModelApi() override { tvkRT_free_api(inner()); }

    SceneFixture& fixture;
    std::string activeSet;
    std::vector<std::string> layers;
    // Backs the array handed out by get_settings; a member, because the caller reads through the
    // pointer after the call has returned.
    std::vector<const char*> layerPointers;
    int locks = 0;
    int unlocks = 0;
    // Stays -1 until the first set_paused; then 0 means the pause came outside any lock, 1 or more
    // inside one.
    int lockDepthAtPause = -1;
    std::vector<std::pair<bool, bool>> pauses;
    std::vector<float> times;
    std::vector<std::string> calls;
    int layerWrites = 0;
    int hitX = -1, hitY = -1;
    tvkRT_pick hit;
    bool renderThrows = false;
    bool renderResult = true;
    int lockDepth = 0;

    tvkScene* scene() override { return fixture.scene(); }
    void lock() override
    {
        ++locks;
        ++lockDepth;
    }
    void unlock() override
    {
        ++unlocks;
        --lockDepth;
    }
    void set_paused(bool pause, bool wait) override
    {
        pauses.emplace_back(pause, wait);
        lockDepthAtPause = lockDepth;
    }
    bool get_settings(tvkRT_settings* s, tvkRT_settings_mask mask, int extra) override
    {
        // Without the extra bit the query succeeds but leaves *s as the caller filled it.
        if (!(mask & RTSET_EXTRA))
            return true;
        if (extra == RTX_CODE_25) {
            s->extra.text = activeSet.empty() ? nullptr : activeSet.c_str();
        } else if (extra == RTX_RENDER_LAYERS) {
            layerPointers.clear();
            for (const std::string& name : layers)
                layerPointers.push_back(name.c_str());
            // The pointers lead into the strings of layers, so they hold only until layers changes
            // or the next layer query refills the array.
            s->extra.p = layerPointers.empty() ? nullptr : layerPointers.data();
            s->extra2.i = int(layers.size());
        }
        return true;
    }
    bool set_settings(const tvkRT_settings* s, tvkRT_settings_mask mask, int extra) override
    {
        // Plain writes are kept whole for the test; layer writes go to layerWrites and layers
        // instead.
        if (!(mask & RTSET_EXTRA))
            settingsWrites.emplace_back(*s, uint32_t(mask));
        if ((mask & RTSET_EXTRA) && extra == RTX_RENDER_LAYERS) {
            ++layerWrites;
            layers.clear();
            const auto* names = static_cast<const char* const*>(s->extra.p);
            for (int i = 0; i < s->extra2.i; ++i)
                layers.emplace_back(names[i]);
        }
        return true;
    }
    bool pick(int x, int y, tvkRT_pick* result) override
    {
        // Only the one pixel set by the test is a hit. On a miss *result is not touched.
        if (x != hitX || y != hitY)
            return false;
        *result = hit;
        return true;
    }
    bool set_animation_time(float seconds) override
    {
        times.push_back(seconds);
        return true;
    }
    bool hide_object(int id) override { return flagObject("hide", id, 0x4000, true); }
    bool show_object(int id) override { return flagObject("show", id, 0x4000, false); }
    bool delete_object(int id) override { return flagObject("delete", id, 0x8000, true); }
    bool undelete_object(int id) override { return flagObject("undelete", id, 0x8000, false); }
    void update_visibility(bool) override {}
    void free_installer_edit(tvkInstaller_edit* edit) override { freedEdits.push_back(edit); }
    std::vector<tvkInstaller_edit*> freedEdits;
    std::vector<std::pair<tvkRT_settings, uint32_t>> settingsWrites;
    void save_scene(const char* path) override { calls.push_back(std::string("save ") + path); }
    bool set_render_parm(const VRender_parm* parm) override
    {
        calls.push_back("render parm " + std::to_string(parm->width));
        return true;
    }
    bool render_image(VRender_parm* parm) override
    {
        calls.push_back("render image " + std::to_string(parm->width));
        // The call is logged before the throw, so a test can see that rendering was tried.
        if (renderThrows)
            throw std::bad_alloc();
        return renderResult;
    }

  private:
    bool flagObject(const char* what, int id, int32_t bit, bool on)
    {
        // Logged before the lookup, so an unknown id leaves a trace too: hide_object(7) notes
        // "hide 7" and returns false if there is no object 7.
        calls.push_back(std::string(what) + " " + std::to_string(id));
        tvkObject* object = tvk_object_from_id(fixture.scene(), id);
        if (!object)
            return false;
        object->flags = on ? (object->flags | bit) : (object->flags & ~bit);
        return true;
    }
};
