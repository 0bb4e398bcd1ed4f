// A render API over a fixture scene: the scene manager's engine calls are answered here and
// recorded, so the scene-model tests see what reached the engine.
#pragma once
#include "SceneFixture.h"

#include "math/tvk_matrix.h"
#include "VCameraRecord.h"
#include "VRender_parm.h"
#include "tvkRT_api.h"
#include "render_api/tvkRT_api_base.h"
#include "tvkRT_pick.h"
#include "tvkRT_settings.h"
#include "render_api/tvkShader_edit.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

// Stands between the scene model and an engine scene built by a SceneFixture: edits such as moves,
// flags and material changes are made on that scene at once, on the calling thread, while other
// calls are only logged. A test presets the public members that serve as answers, runs the model,
// and then reads the logs, which keep the order of the calls. The fixture is held by reference and
// must outlive this object. Installer edits are recorded when made and when given back, and the
// destructor uses both lists to decide what to delete.
class SceneModelApi : public tvkRT_api_base
{
  public:
    explicit SceneModelApi(SceneFixture& fixture) : tvkRT_api_base(tvkRT_create_api()), fixture(fixture) {}
    ~SceneModelApi() override
    {
        // The installer edits this API made and got back are its to delete, as the real API's
        // are; edits a test made itself stay the test's.
        std::sort(freedEdits.begin(), freedEdits.end());
        freedEdits.erase(std::unique(freedEdits.begin(), freedEdits.end()), freedEdits.end());
        for (tvkInstaller_edit* edit : freedEdits)
            if (std::find(madeEdits.begin(), madeEdits.end(), edit) != madeEdits.end())
                delete edit;
        tvkRT_free_api(inner());
    }

    SceneFixture& fixture;
    std::string activeSet;
    std::vector<std::string> layers;
    // Backs the name array that get_settings lends out. The pointers refer to the strings in
    // `layers`, so they hold only until the layers change or are read again.
    std::vector<const char*> layerPointers;
    int locks = 0;
    int unlocks = 0;
    // Lock depth at the latest set_paused call, -1 before the first. Anything above 0 means the
    // caller paused while holding the lock.
    int lockDepthAtPause = -1;
    std::vector<std::pair<bool, bool>> pauses;
    std::vector<float> times;
    std::vector<std::string> calls;
    int layerWrites = 0;
    // The one pixel at which pick() reports `hit`.
    int hitX = -1, hitY = -1;
    tvkRT_pick hit;
    bool renderThrows = false;
    bool renderResult = true;
    int lockDepth = 0;
    // The scene's frame rate, as the renderer reports it.
    float frameRate = 25.0f;
    // The sizes the pattern tool reads and resizes.
    float groundSize = 0.0f;
    float environmentSize = 0.0f;

    tvkScene* scene() override { return fixture.scene(); }
    void lock() override
    {
        // Nothing is really locked. The totals show whether calls pair up, and lockDepth shows how
        // many locks are held right now.
        ++locks;
        ++lockDepth;
    }
    void unlock() override
    {
        ++unlocks;
        --lockDepth;
    }
    // No render thread here: what would run on it runs at once.
    void run_in_render_thread(int (*callback)(void*), void* argument) override
    {
        // Runs before this call returns, so the argument may live on the caller's stack. The
        // callback's result is dropped.
        if (callback)
            callback(argument);
    }
    void set_paused(bool pause, bool wait) override
    {
        // Only logs the request: `paused` is not touched, so is_paused() goes on answering what
        // the test has set.
        pauses.emplace_back(pause, wait);
        lockDepthAtPause = lockDepth;
    }
    bool get_settings(tvkRT_settings* s, tvkRT_settings_mask mask, int extra) override
    {
        if (mask & RTSET_FRAME_RATE)
            s->frames_per_second = frameRate;
        if (mask & RTSET_GROUND_SIZE)
            s->ground_size = groundSize;
        if (mask & RTSET_ENVIRONMENT_SIZE)
            s->environment_size = environmentSize;
        // The plain fields above are answered first; the extra code counts only when its mask bit
        // is set.
        if (!(mask & RTSET_EXTRA))
            return true;
        if (extra == RTX_CODE_25) {
            // An empty name is reported as null, and a null written through set_settings becomes
            // empty again, so having no active set survives a round trip.
            s->extra.text = activeSet.empty() ? nullptr : activeSet.c_str();
        } else if (extra == RTX_RENDER_LAYERS) {
            // Rebuilt on each read, because a change to `layers` may move or free its strings. For
            // the layers "A" and "B" the caller gets an array of two pointers and the count 2.
            layerPointers.clear();
            for (const std::string& name : layers)
                layerPointers.push_back(name.c_str());
            s->extra.p = layerPointers.empty() ? nullptr : layerPointers.data();
            s->extra2.i = int(layers.size());
        }
        return true;
    }
    bool set_settings(const tvkRT_settings* s, tvkRT_settings_mask mask, int extra) override
    {
        // A write goes to one log or the other. When the extra bit is set, the sizes are not taken
        // over even if their bits are in the mask too.
        if (!(mask & RTSET_EXTRA)) {
            settingsWrites.emplace_back(*s, uint32_t(mask));
            if (mask & RTSET_GROUND_SIZE)
                groundSize = s->ground_size;
            if (mask & RTSET_ENVIRONMENT_SIZE)
                environmentSize = s->environment_size;
        } else
            extraWrites.emplace_back(extra, int(s->extra.b));
        if ((mask & RTSET_EXTRA) && extra == RTX_CODE_25)
            activeSet = s->extra.text ? s->extra.text : "";
        if ((mask & RTSET_EXTRA) && extra == RTX_RENDER_LAYERS) {
            ++layerWrites;
            layers.clear();
            // The names come as an array of char pointers with the count in extra2. They are
            // copied into strings, so the caller's array need not outlive the call; a count of 0
            // just empties the list.
            const auto* names = static_cast<const char* const*>(s->extra.p);
            for (int i = 0; i < s->extra2.i; ++i)
                layers.emplace_back(names[i]);
        }
        return true;
    }
    bool pick(int x, int y, tvkRT_pick* result) override
    {
        // The match is exact to the pixel, and on a miss `result` is left untouched.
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
    // The four calls only set or clear a flag bit, 0x4000 for hiding and 0x8000 for deleting. A
    // deleted object thus stays in the scene, which is what lets undelete_object bring it back.
    bool hide_object(int id) override { return flagObject("hide", id, 0x4000, true); }
    bool show_object(int id) override { return flagObject("show", id, 0x4000, false); }
    bool delete_object(int id) override { return flagObject("delete", id, 0x8000, true); }
    bool undelete_object(int id) override { return flagObject("undelete", id, 0x8000, false); }
    void update_visibility(bool) override {}
    // Only notes the pointer: the edit stays alive until the destructor, so a test can still look
    // at it after it was given back.
    void free_installer_edit(tvkInstaller_edit* edit) override { freedEdits.push_back(edit); }
    std::vector<tvkInstaller_edit*> freedEdits;
    std::vector<std::pair<tvkRT_settings, uint32_t>> settingsWrites;
    // Extra codes written, each with its value's first byte (the flag of the switches).
    std::vector<std::pair<int, int>> extraWrites;
    bool paused = false;
    bool is_paused() override { return paused; }
    void save_scene(const char* path) override { calls.push_back(std::string("save ") + path); }
    bool set_render_parm(const VRender_parm* parm) override
    {
        calls.push_back("render parm " + std::to_string(parm->width));
        return true;
    }
    bool render_image(VRender_parm* parm) override
    {
        calls.push_back("render image " + std::to_string(parm->width));
        // The call is logged before the throw or the result, so a failed render can be seen in
        // `calls` as well.
        if (renderThrows)
            throw std::bad_alloc();
        return renderResult;
    }

    // The edits the scene model makes, answered at once on the fixture scene.
    bool move_node(int nodeId, int parentId, int afterId) override
    {
        // Logged before the checks, so refused moves appear too. The numbers are node, parent and
        // predecessor; moving node 7 to the front of the root gives "move 7 -1 -1".
        calls.push_back("move " + std::to_string(nodeId) + " " + std::to_string(parentId) + " " +
                        std::to_string(afterId));
        tvkScene* s = fixture.scene();
        tvkGroup_item* item = tvk_group_item_from_id(s, nodeId);
        tvkGroup_item* after = afterId != -1 ? tvk_group_item_from_id(s, afterId) : nullptr;
        // A parent id of -1 means the root, which is a group without an item of its own. From here
        // on either `group` or `parent` is used, and the two cases need different engine calls.
        tvkGroup* group = parentId == -1 ? s->root() : nullptr;
        tvkGroup_item* parent = group ? nullptr : tvk_group_item_from_id(s, parentId);
        // Refuses an unknown node, an unknown parent and a parent that is not a group, before
        // anything is changed.
        if (!item || (!group && (!parent || !parent->group)))
            return false;
        const char* error = nullptr;
        if (!(group ? tvk_group_item_move_to_group(item, group, after, &error)
                    : tvk_group_item_move(item, parent, after, &error)))
            return false;
        group = group ? group : parent->group;
        // No predecessor means first place. If the move left the item elsewhere, it is unlinked
        // and put at the head: A, B, C with C moved becomes C, A, B. An unknown afterId also gives
        // a null `after`, but it is not -1 and so skips this step.
        if (afterId == -1 && group->first != item) {
            group->remove_group_item(item);
            item->owner = group;
            item->next = group->first;
            group->first = item;
        }
        // Must follow the relinking, so that the locations are worked out from the final order.
        tvk_scene_hierarchy_update_locations(s);
        return true;
    }
    bool wait_for_commands() override
    {
        ++waits;
        return true;
    }
    int waits = 0;
    bool assign_material(int materialId, int objectId) override
    {
        calls.push_back("assign " + std::to_string(materialId) + " " + std::to_string(objectId));
        tvkObject* object = tvk_object_from_id(fixture.scene(), objectId);
        // An object without a material entry is refused, as there is nothing to replace. Otherwise
        // only the first entry changes, and further ones keep their material.
        if (!object || object->materials.empty() || !tvk_material_get(fixture.scene(), materialId))
            return false;
        object->materials.front().material_id = materialId;
        return true;
    }
    int duplicate_material(int materialId, int flag) override
    {
        tvkMaterial* source = tvk_material_get(fixture.scene(), materialId);
        if (!source)
            return -1;
        std::string name = source->name + " copy";
        // Adds a plus sign until the name is free: copying "Paint" three times gives "Paint copy",
        // "Paint copy+" and "Paint copy++".
        while (tvk_material_find(fixture.scene(), name.c_str()))
            name += "+";
        tvkMaterial* copy = tvk_material_clone(fixture.scene(), source, name.c_str(), flag);
        return copy ? copy->id : -1;
    }
    bool get_object_bounds(int objectId, double min[3], double max[3]) override
    {
        // As the engine answers: the geometry's own box, without the object's placement.
        const tvkObject* object = tvk_object_from_id(fixture.scene(), objectId);
        return object && object->get_bounds(min, max);
    }
    bool check_modified(bool clear, bool set) override
    {
        if (set)
            ++modifiedMarks;
        // A plain query answers that the scene is modified, a clearing call that it is not. No
        // state is kept; `set` only raises the counter.
        return !clear;
    }
    int modifiedMarks = 0;
    bool get_render_parm(VRender_parm* parm) override
    {
        // Fills in just this field; the rest of the caller's record stays as it was.
        parm->animation_set_time = timelineTime;
        return true;
    }
    float timelineTime = 0.0f;
    tvkInstaller_edit* get_installer_edit(tvkGroup_item* item) override
    {
        // A missing item gives null. Edits that were built are remembered, since the destructor
        // deletes only those found in madeEdits.
        tvkInstaller_edit* edit = item ? tvkInstaller_edit::build(item->animation) : nullptr;
        if (edit)
            madeEdits.push_back(edit);
        return edit;
    }
    std::vector<tvkInstaller_edit*> madeEdits;
    bool apply_installer_edit(tvkInstaller_edit* edit) override
    {
        if (edit)
            edit->apply();
        // Reports whether there was an edit to apply, not how applying it went.
        return edit != nullptr;
    }

    // Cameras: the scene's camera chain stands for the engine's.
    bool update_active_camera(const VCameraRecord* record) override
    {
        activeUpdates.push_back(*record);
        return true;
    }
    std::vector<VCameraRecord> activeUpdates;
    void set_camera(const char* name, const VCameraRecord* record, bool) override
    {
        namedUpdates.emplace_back(name ? name : "", *record);
    }
    std::vector<std::pair<std::string, VCameraRecord>> namedUpdates;
    bool get_camera(const char* name, VCameraRecord* record) override
    {
        if (!name || !tvk_camera_get(fixture.scene(), name))
            return false;
        // The field of view carries the number of cameras in the scene, so a test can tell when a
        // record was read: with three cameras it is 3.0. Failed reads are neither logged nor
        // written to the record.
        record->fieldOfView = float(tvk_camera_count(fixture.scene()));
        cameraReads.emplace_back(name);
        return true;
    }
    std::vector<std::string> cameraReads;
    bool use_camera(const char* name) override
    {
        usedCameras.emplace_back(name ? name : "");
        return true;
    }
    std::vector<std::string> usedCameras;
    bool save_camera(const char* name) override
    {
        if (refuseSave || !name)
            return false;
        // Saving under a known name succeeds without changing that camera; a new name adds a
        // camera with nothing but its name set.
        if (!tvk_camera_get(fixture.scene(), name)) {
            auto* camera = new tvkCamera;
            camera->name = name;
            tvk_camera_add(fixture.scene(), camera);
        }
        return true;
    }
    bool refuseSave = false;
    // The active camera is simply the one named "active", so there is none until the scene holds a
    // camera of that name.
    tvkCamera* active_camera() override { return tvk_camera_get(fixture.scene(), "active"); }
    bool set_camera_own_environment(const char* name, bool own) override
    {
        ownEnvironment.emplace_back(name ? name : "", own);
        return true;
    }
    std::vector<std::pair<std::string, bool>> ownEnvironment;

    // A group's transform reaches the engine as its whole local matrix; kept here in order.
    bool set_group_transform(tvkGroup* group, const double matrix[16], bool) override
    {
        // The entry is added first and its matrix filled in place with the caller's 16 values, so
        // the log does not depend on the caller's array afterwards.
        groupTransforms.emplace_back(group, tvkMatrix());
        std::copy(matrix, matrix + 16, groupTransforms.back().second.data());
        return true;
    }
    std::vector<std::pair<tvkGroup*, tvkMatrix>> groupTransforms;
    bool set_object_transform(int objectId, const double matrix[16], const double local[16], bool) override
    {
        objectTransforms.emplace_back(objectId, tvkMatrix());
        // Only the first matrix is kept; `local` is accepted but not recorded.
        std::copy(matrix, matrix + 16, objectTransforms.back().second.data());
        (void)local;
        return true;
    }
    std::vector<std::pair<int, tvkMatrix>> objectTransforms;

  private:
    bool flagObject(const char* what, int id, int32_t bit, bool on)
    {
        // Logged before the lookup, so a call with an unknown id shows in `calls` although it
        // returns false.
        calls.push_back(std::string(what) + " " + std::to_string(id));
        tvkObject* object = tvk_object_from_id(fixture.scene(), id);
        if (!object)
            return false;
        // Touches only the given bit: hiding an object with flags 0x8001 gives 0xC001, and showing
        // it again gives 0x8001.
        object->flags = on ? (object->flags | bit) : (object->flags & ~bit);
        return true;
    }
};
