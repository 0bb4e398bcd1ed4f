// One import run: the read into the engine scene, the materials it brought, the realtime
// settings kept across it, and the outcome for the main window.
#include "tvkImport_manager.h"

#include "VImport_parm.h"
#include "VImportMaterials.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "defs/tvk_options.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_api.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace
{

// The starting flags of a plain read, of an update and of an update that merges parts; the last
// two differ in 0x80000 alone. run_import adds the camera and material bits to whichever it picks.
constexpr int kBaseFlags = 0x116620;
constexpr int kUpdateFlags = 0x147620;
constexpr int kUpdateMergedFlags = 0x1C7620;
constexpr int kHiddenMaterialFlag = 0x4;
// Holds the bit of kHiddenMaterialFlag and 0x20 besides, for materials still in the extra list.
constexpr int kHiddenExtraFlags = 0x24;
constexpr int kFindAnyMaterial = 48;

// Extra values kept across an import, in the order they are read and written back.
constexpr std::array<int, 21> kSavedExtras = {2, 4,  6,  9,  10, 19, 15, 3,  8,  14, 5,
                                              7, 12, 11, 13, 16, 22, 18, 17, 20, 21};

// The user's realtime settings before an import, with their own copies of every text.
} // namespace

// Filled before the read and written back after an import into an existing scene. The records
// handed to the API point into the strings held here, so the object must outlive the write. One
// object serves one read and one write: a second call of either would append the layer names or
// pointers again.
struct VImportSavedSettings {
    tvkRT_settings record{};
    std::string pluginData;
    std::array<tvkRT_settings, kSavedExtras.size()> extras{};
    std::string sceneName;
    std::vector<std::string> layerNames;
    std::vector<const char*> layerPointers;
    double sceneSize = 1.0;

    void read(tvkRT_api* api, tvkScene* scene)
    {
        api->get_settings(&record, 0x7fffffff, RTX_NONE);
        pluginData = record.plugin_data ? record.plugin_data : "";
        // The pointer belongs to the API and may not last through the import; write puts the copy
        // in its place.
        record.plugin_data = nullptr;
        for (size_t i = 0; i < kSavedExtras.size(); ++i) {
            tvkRT_settings& value = extras[i];
            api->get_settings(&value, RTSET_EXTRA, kSavedExtras[i]);
            if (kSavedExtras[i] == RTX_SCENE_NAME) {
                sceneName = value.extra.text ? value.extra.text : "";
            } else if (kSavedExtras[i] == RTX_RENDER_LAYERS) {
                // The value is an array of names with its length in extra2. That length stays in
                // the record, so write has to supply only the array.
                auto** names = static_cast<const char**>(value.extra.p);
                for (int n = 0; names && n < value.extra2.i; ++n)
                    layerNames.emplace_back(names[n] ? names[n] : "");
            }
        }
        if (auto* options = static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)))
            sceneSize = options->scene_scale;
    }

    void write(tvkRT_api* api, tvkScene* scene)
    {
        if (auto* options = static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)))
            options->scene_scale = float(sceneSize);
        record.plugin_data = pluginData.c_str();
        // The frame rate is a call of its own: with it, the API takes nothing else of the record.
        api->set_settings(&record, 0x7fffffff & ~RTSET_FRAME_RATE, RTX_NONE);
        api->set_settings(&record, RTSET_FRAME_RATE, RTX_NONE);
        // Pointers are taken only now that layerNames no longer grows, since a growing vector may
        // move its strings and leave them dangling.
        for (const std::string& name : layerNames)
            layerPointers.push_back(name.c_str());
        for (size_t i = 0; i < kSavedExtras.size(); ++i) {
            tvkRT_settings& value = extras[i];
            if (kSavedExtras[i] == RTX_SCENE_NAME)
                value.extra.text = sceneName.c_str();
            else if (kSavedExtras[i] == RTX_RENDER_LAYERS)
                value.extra.p = layerPointers.data();
            api->set_settings(&value, RTSET_EXTRA, kSavedExtras[i]);
        }
    }
};

namespace
{

// Called before the read, this marks where the old cameras end: what follows the returned one came
// with the import. An empty chain gives null.
tvkCamera* last_camera(tvkScene* scene)
{
    tvkCamera* camera = tvk_camera_get(scene);
    while (camera && camera->next)
        camera = camera->next;
    return camera;
}

// Whether the group, or the first sub-group of each group in turn, holds something.
bool holds_geometry(const tvkGroup* group)
{
    // Goes down a single path: from each empty group to the first item that holds a sub-group,
    // without trying its siblings. A null group holds nothing.
    for (; group;) {
        if (!group->is_empty())
            return true;
        const tvkGroup* sub = nullptr;
        for (const tvkGroup_item* it = group->first; it && !sub; it = it->next)
            sub = it->group;
        group = sub;
    }
    return false;
}

// Whether group holds an import of file: its source file, or for reads that keep none (scene
// files, the CAD link's stream) the name the read gave it.
bool imported_from(const tvkGroup* group, const std::string& file)
{
    // A recorded source file must match the whole path. Otherwise only the last part is compared,
    // so "/a/car.bip" matches a group named "car.bip" from any folder.
    if (!group->source_file.empty())
        return group->source_file == file;
    const size_t slash = file.rfind('/');
    return group->name == (slash == std::string::npos ? file : file.substr(slash + 1));
}

// The latest import group read from file. Imports sit below the root or, imported into a
// scene set, below its group; later imports come later in either chain.
tvkGroup* import_group_of(tvkGroup* group, const std::string& file)
{
    // Each later match replaces the earlier one, so the last in the chain wins, even when it lies
    // inside a scene set. Other groups are not searched inside, so a part that happens to share
    // the model's name is not taken for an import.
    tvkGroup* found = nullptr;
    for (tvkGroup_item* it = group ? group->first : nullptr; it; it = it->next) {
        if (!it->group)
            continue;
        if (imported_from(it->group, file))
            found = it->group;
        else if (!it->group->scene_set.empty())
            if (tvkGroup* below = import_group_of(it->group, file))
                found = below;
    }
    return found;
}

// What an update replaces: the earlier import of the same model, kept as the scene's last
// import; without one the read makes a new group like any import.
tvkGroup* update_target(tvkScene* scene, const char* file)
{
    // The last import is preferred when it matches; the search of the scene is for a model that
    // was followed by imports of other files.
    tvkGroup* last = tvk_scene_hierarchy_last_import(scene);
    if (!file || !*file)
        return nullptr;
    if (last && imported_from(last, file))
        return last;
    return import_group_of(tvk_scene_hierarchy_get(scene), file);
}

// Covers the group's whole tree, as objects may sit at any depth. A null group is simply left
// alone.
void renumber_slots(tvkGroup* group, int32_t from, int32_t to)
{
    for (tvkGroup_item* it = group ? group->first : nullptr; it; it = it->next) {
        if (it->group)
            renumber_slots(it->group, from, to);
        if (it->object)
            for (tvkMaterial_slot& slot : it->object->materials)
                if (slot.material_id == from)
                    slot.material_id = to;
    }
}

// Moves the extra materials of the last read into the scene, each under a unique name; the
// imported objects follow their material to the id it gets in the scene.
void adopt_extra_materials(tvkScene* scene, tvkGroup* imported)
{
    // The list is emptied before its materials are added to the scene, so the later
    // tvk_extra_materials_clear finds none of them there.
    std::vector<tvkMaterial*> extras = std::move(scene->extra_materials);
    scene->extra_materials.clear();
    // Counts how many extras share an id. If two carry id 3, a slot with 3 could mean either, so
    // those slots are left as they are. An id 5 used once that becomes 12 has its slots changed
    // from 5 to 12.
    std::map<int32_t, int> idUses;
    for (const tvkMaterial* material : extras)
        ++idUses[material->id];
    for (tvkMaterial* material : extras) {
        // Noted before tvk_material_add, which may give the material a new id.
        const int32_t oldId = material->id;
        std::string name;
        make_unique_material_name(scene, material->name.c_str(), name);
        tvk_material_add(scene, material, name.c_str());
        if (material->id != oldId && idUses[oldId] == 1)
            renumber_slots(imported, oldId, material->id);
    }
}

} // namespace

// Returns the number that was appended, 0 when the name was free as it stood, or -1 after 4096
// taken candidates; out is filled in each case. If "Steel" is taken, "Steel #1" is tried next.
int make_unique_material_name(tvkScene* scene, const char* wanted, std::string& out)
{
    const std::string base = wanted ? wanted : "";
    std::string candidate = base;
    for (int i = 0; i <= 4095; ++i) {
        candidate = base;
        if (i > 0) {
            // A name that already has a number gets a new one instead of a second: "Steel #2" is
            // tried as it is, then as "Steel #1" and so on. Whatever follows the last # is
            // dropped.
            const size_t hash = base.rfind('#');
            if (hash == std::string::npos)
                candidate = base + " #" + std::to_string(i);
            else
                candidate = base.substr(0, hash + 1) + std::to_string(i);
        }
        if (!tvk_material_find(scene, candidate.c_str(), kFindAnyMaterial)) {
            out = candidate;
            return i;
        }
    }
    out = candidate;
    tvk_warning("Cannot create unique material for \"%s\"\n", base.c_str());
    return -1;
}

// Where the names are looked up depends on retained: among the scene's materials, or among the
// extras of this read. For the second case it has to run before adopt_extra_materials empties that
// list. Names that are not found are passed over.
void tvkImport_manager::mark_hidden_materials(tvkScene* scene, bool retained)
{
    char** names = nullptr;
    const int count = api->hidden_material_names(&names);
    for (int i = 0; names && i < count; ++i) {
        if (!names[i])
            continue;
        if (retained) {
            if (tvkMaterial* material = tvk_material_find(scene, names[i], kFindAnyMaterial))
                material->flags |= kHiddenMaterialFlag;
        } else if (tvkMaterial* material = tvk_extra_material_find(scene, names[i])) {
            material->flags |= kHiddenExtraFlags;
        }
    }
}

// Every source ends up here: a program's output, a file or the CAD link. The user's settings are
// noted, the flags chosen and the scene read; then finish_successful_run places the result, or the
// failure path below puts the last import and the flags back. The API lock must be held, as the
// success path releases and retakes it.
bool tvkImport_manager::run_import(const char* name, FILE* stream)
{
    tvkScene* scene = api->scene();
    tvkRender* render = tvk_get_scene_render(scene);
    if (!scene || !render) {
        set_error(tr("Failed reading ") + QString::fromUtf8(name));
        return false;
    }
    tvkScene_api* builder = render->builder();
    bool retained = parm->retain_materials;
    tvk_extra_materials_clear(scene);

    int flags = kBaseFlags;
    // An update must not move, resize or recolour what the user already has, so these choices are
    // overruled in the record itself and later steps see the changed values.
    if (parm->update_geometry) {
        parm->size_mode = VImport_parm::kKeepOriginalSize;
        parm->center = parm->snap_to_ground = false;
        parm->retain_materials = retained = true;
        flags = parm->merge_parts ? kUpdateMergedFlags : kUpdateFlags;
    }
    tvkCamera* keepCamera = nullptr;
    if (parm->import_cameras) {
        flags |= 0x8000;
        keepCamera = last_camera(scene);
    } else {
        flags |= 0x40;
    }
    if (retained) {
        flags |= 0x1000;
        // The engine's mapping is rebuilt from the API for this read and cleared again right after
        // it, so it cannot act on a later one.
        tvk_material_mapping_clear(scene);
        const tvkRT_name_list pairs = api->material_mapping_list();
        // Names come in pairs, source first and then target. Testing i + 1 drops a last name
        // without a partner: with 5 names, two pairs are added.
        for (int i = 0; pairs.names && i + 1 < pairs.count; i += 2)
            tvk_material_mapping_add(scene, pairs.names[i], pairs.names[i + 1]);
        tvkRT_material_map map;
        api->get_material_mapping(map);
        for (const auto& [source, target] : map)
            tvk_material_mapping_add(scene, source.c_str(), target.c_str());
    } else {
        flags |= 0x800;
    }
    render->set_flags(flags, -1);

    VImportSavedSettings saved;
    // Has to come before the reset and the read, both of which can change what it records.
    saved.read(api, scene);
    tvkRT_settings unitsBefore{};
    api->get_settings(&unitsBefore, RTSET_EXTRA, RTX_SCENE_UNITS);
    tvkRT_settings reset{};
    // The block is reset so that what finish_successful_run finds in it comes from this read and
    // not from an earlier one.
    api->set_settings(&reset, RTSET_EXTRA, RTX_RESET_STATE_BLOCK);
    tvk_remove_no_load_shared_library(scene, "tvkrtopt.so");

    // Remembered for the failure path, because an update points last_import at its target,
    // possibly null, before reading.
    tvkGroup* lastImport = tvk_scene_hierarchy_last_import(scene);
    if (parm->update_geometry)
        scene->last_import = update_target(scene, parm->file);
    const bool read = parm->live_link
                          ? render->read_from(name, [this](tvkScene_api* b) { return receive_live_link(b); })
                          : render->read(name, stream);
    tvk_material_mapping_clear(scene);

    tvkGroup* group = tvk_scene_hierarchy_last_import(scene);
    // A scene file may rightly hold no geometry, just cameras or materials; any other format
    // without geometry counts as a failure even though the read went well.
    const bool empty = !format.scene && !holds_geometry(group);
    if (read && !empty) {
        finish_successful_run(scene, render, builder, group, keepCamera, unitsBefore.extra.f, retained,
                              saved);
        return true;
    }

    const QString source = QString::fromUtf8(name);
    // The engine's own message is taken first, then a cancel may replace it, as a read that was
    // cut short can leave an engine error behind.
    if (const char* engineError = tvk_error_get()) {
        set_error(QString::fromUtf8(engineError));
        tvk_error("%s\n", engineError);
    }
    if (api->stop_requested()) {
        // A cancelled read (or a stream cut off by the cancel) is no failure.
        errorText = tr("Import cancelled");
        error = false;
        cancelled = true;
    } else if (format.scene || !read) {
        // A read that failed is an error whether or not the engine said why.
        if (!parm->live_link)
            set_error(tr("Failed reading ") + source);
    } else if (format.rhino) {
        set_error(source +
                  tr(" does not contain 3d geometry.\nInside Rhino, please select View/Shaded prior to "
                     "saving it.\nFor "
                     "additional help please contact ") +
                  QLatin1String(support_address()));
    } else {
        set_error(
            source +
            tr(" does not contain 3d geometry.\nYou may need to export polygonal data from your modeling "
               "system.\nFor additional help please contact ") +
            QLatin1String(support_address()));
    }
    tvk_extra_materials_clear(scene);
    // An update always gets its old last import back. A plain import does so only if the read left
    // none.
    if (parm->update_geometry || !scene->last_import)
        scene->last_import = lastImport;
    builder->fail(1);
    render->set_flags(0, -1);
    // A request left standing would cancel the next import as soon as it asked.
    api->clear_stop_request();
    return false;
}

// The order matters: options from the source are taken over before anything uses them, hidden
// materials are marked while the extras still exist, and the units are set before placement
// compares them with unitsBefore. The lock is held on entry and on return.
void tvkImport_manager::finish_successful_run(tvkScene* scene, tvkRender* render, tvkScene_api* builder,
                                              tvkGroup* group, tvkCamera* keepCamera, float unitsBefore,
                                              bool retained, VImportSavedSettings& saved)
{
    sceneCameraName.clear();
    bool placementFlag = false;
    tvkRT_settings block{};
    api->get_settings(&block, RTSET_EXTRA, RTX_STATE_BLOCK);
    if (block.state_byte[0]) {
        // The source delivered its own options: merge switches, placement, axis and size.
        parm->merge_objects = block.state_byte[1] != 0;
        parm->merge_parts = block.state_byte[2] != 0;
        placementFlag = block.state_byte_g != 0;
        // The merge switches above are taken whenever the source sent options, but axis and size
        // only if the user asked for them or the model came over the CAD link.
        if (parm->take_scene_options || parm->live_link) {
            parm->up_axis = block.state_int_a;
            // The source's wish to keep its size comes first; without it, an update is recorded as
            // same scale and anything else as automatic.
            parm->size_mode = block.state_byte[3]     ? VImport_parm::kKeepOriginalSize
                              : parm->update_geometry ? VImport_parm::kSameScaleAsLast
                                                      : VImport_parm::kAutomaticSize;
        }
    }
    mark_hidden_materials(scene, retained);
    if (!retained)
        adopt_extra_materials(scene, group);
    // With retained materials nothing was adopted, so the extras of this read are dropped here.
    tvk_extra_materials_clear(scene);

    tvkRT_settings units{};
    // A scale given by the user overrides the units found in the source, as its inverse: 0.01 is
    // stored as 100. Zero or less means none was given.
    if (parm->unit_scale > 0.0f)
        units.extra.f = 1.0f / parm->unit_scale;
    else
        api->get_settings(&units, RTSET_EXTRA, RTX_SCENE_UNITS);
    api->set_settings(&units, 0, RTX_SCENE_UNITS_ONLY);
    builder->close();

    if (group) {
        place_imported_geometry(scene, unitsBefore, placementFlag, group, keepCamera);
        // Placement may have used the builder again for the root's acceleration structure, so it
        // is closed a second time.
        builder->close();
        // This is what imported_from compares at the next update. Scene files are left without it
        // and are recognised by their group name.
        if (!format.scene)
            group->source_file = parm->file ? parm->file : "";
    }
    api->clear_stop_request();
    render->update(tvkUPDATE_GEOMETRY);
    // Drops both the read flags and the ones placement set.
    render->set_flags(0, -1);
    fit_camera_and_environment(scene, group);
    // An import into an existing scene must not change the user's realtime settings, so they are
    // put back, outside the lock. A new scene keeps what it brought, and so does one from the CAD
    // link.
    if (!parm->new_scene && !parm->live_link) {
        api->unlock();
        saved.write(api, scene);
        api->lock();
    }
}
