/*
 * Keeps a scene's materials as a list of owned raw pointers that is searched linearly by id, name
 * or position. A material enters through tvk_material_add, which settles its name and id before
 * listing it; cloning builds a detached copy and ends in that same call. Removing and pruning both
 * take a material off the list and delete it, so pointers to it held elsewhere end there. Extra
 * materials and the name mapping are separate lists on the scene that the id and name look-ups do
 * not consult.
 */
#include "scene/tvk_material.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/tvk_memory.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_light.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"

bool tvkMaterial::is_light() const
{
    // Only slot 0 decides: a light shader in one of the other slots does not make the material a
    // light.
    const char* type = shaders[0] ? shaders[0]->type_name() : "";
    return std::strcmp(type, "tvk_mesh_light") == 0 || std::strcmp(type, "tvk_point_light") == 0 ||
           std::strcmp(type, "tvk_ies_light") == 0;
}

tvkMaterial* tvk_material_get(tvkScene* scene, int32_t id)
{
    if (!scene)
        return nullptr;
    // The scene's own materials come first, so an id present in both places gives the scene's one.
    for (tvkMaterial* m : scene->materials)
        if (m->id == id)
            return m;
    // Then the material library handed to the scene: the materials of another scene.
    auto* library = static_cast<tvkScene*>(scene->material_library);
    // A scene that is its own library is not searched twice, and the library's own library is not
    // followed.
    if (library && library != scene)
        for (tvkMaterial* m : library->materials)
            if (m->id == id)
                return m;
    return nullptr;
}

tvkMaterial* tvk_material_from_id(tvkScene* scene, int32_t id)
{
    return tvk_material_get(scene, id);
}

tvkMaterial* tvk_material_from_index(tvkScene* scene, int index)
{
    if (!scene || index < 0 || index >= static_cast<int>(scene->materials.size()))
        return nullptr;
    return scene->materials[static_cast<size_t>(index)];
}

int tvk_material_index(tvkScene* scene, const tvkMaterial* material)
{
    if (!scene)
        return -1;
    // The index is the position in the list, so it shifts down when an earlier material is
    // removed.
    auto it = std::find(scene->materials.begin(), scene->materials.end(), material);
    return it == scene->materials.end() ? -1 : static_cast<int>(it - scene->materials.begin());
}

int tvk_material_count(tvkScene* scene)
{
    return scene ? static_cast<int>(scene->materials.size()) : 0;
}

tvkMaterial* tvk_material_find(tvkScene* scene, const char* name, int)
{
    if (!scene || !name)
        return nullptr;
    for (tvkMaterial* m : scene->materials)
        if (m->name == name)
            return m;
    return nullptr;
}

tvkMaterial* tvk_material_use(tvkScene* scene, const char* name, int flags)
{
    return tvk_material_find(scene, name, flags);
}

tvkMaterial* tvk_material_create(const char* name)
{
    auto* m = new tvkMaterial;
    m->name = name ? name : "";
    return m;
}

void tvk_material_free(tvkMaterial* material)
{
    delete material;
}

namespace
{

// Name without a trailing " #<number>" (the number a copy name carries).
std::string copy_base(const std::string& name)
{
    const size_t hash = name.rfind('#');
    // A '#' with nothing behind it is part of the name, as is one followed by anything but digits:
    // "Steel #" and "Steel #1a" come back whole, while "Steel #12" gives "Steel".
    if (hash == std::string::npos || hash + 1 >= name.size())
        return name;
    for (size_t i = hash + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return name;
    size_t end = hash;
    // One space at most is dropped, and "C#5" without a space still gives "C".
    if (end > 0 && name[end - 1] == ' ')
        --end;
    return name.substr(0, end);
}

} // namespace

char* tvk_material_unique_name(tvkScene* scene, const char* name)
{
    if (!scene || !name)
        return nullptr;
    // Numbering restarts from the bare name, so copying "Steel #3" gives "Steel #1" when that is
    // free, not "Steel #3 #1".
    const std::string base = copy_base(name);
    // The lowest free number wins: with "Steel #1" and "Steel #3" taken the result is "Steel #2".
    // When all 4095 are taken the result is null.
    for (int n = 1; n <= 4095; ++n) {
        char candidate[4096];
        std::snprintf(candidate, sizeof candidate, "%s #%d", base.c_str(), n);
        if (!tvk_material_find(scene, candidate))
            return tvk_strdup(candidate);
    }
    return nullptr;
}

char* tvk_material_create_unique_name_for_copy(tvkScene* scene, const tvkMaterial* material, int)
{
    return material ? tvk_material_unique_name(scene, material->name.c_str()) : nullptr;
}

tvkMaterial* tvk_material_add(tvkScene* scene, tvkMaterial* material, const char* name)
{
    if (!scene || !material)
        return nullptr;
    if (name)
        material->name = name;
    // Tested before the material joins the list, so a hit is another material and not this one.
    if (tvk_material_find(scene, material->name.c_str())) {
        if (char* unique = tvk_material_unique_name(scene, material->name.c_str())) {
            material->name = unique;
            tvk_free(unique);
        }
    }
    // A new material starts with id -1 and so gets a fresh id here; one that brings its own id
    // keeps it unless the scene already uses it.
    if (material->id < 0 || !scene->material_id_free(material->id))
        material->id = scene->fresh_material_id();
    scene->materials.push_back(material);
    return material;
}

bool tvk_material_remove(tvkScene* scene, tvkMaterial* material)
{
    if (!scene)
        return false;
    // Looked up by pointer, and freed only when listed: a material of another scene is left alone
    // and gives false.
    auto it = std::find(scene->materials.begin(), scene->materials.end(), material);
    if (it == scene->materials.end())
        return false;
    scene->materials.erase(it);
    delete material;
    return true;
}

tvkMaterial* tvk_material_clone(tvkScene* scene, const tvkMaterial* source, const char* name, int flags)
{
    if (!scene || !source)
        return nullptr;
    auto* copy = new tvkMaterial;
    copy->name = name ? name : source->name;
    // Hidden, not-written and marked never come from the source; marked and library can be asked
    // for by the caller. A source with 0x34 (marked, library, hidden) and flags 0x20 gives 0x10 |
    // 0x20 = 0x30.
    copy->flags = (source->flags & ~(tvkMATERIAL_HIDDEN | tvkMATERIAL_NOT_WRITTEN | tvkMATERIAL_MARKED)) |
                  (flags & (tvkMATERIAL_LIBRARY | tvkMATERIAL_MARKED));
    for (int slot = 0; slot < tvkMaterial::kSlots; ++slot)
        copy->shaders[slot] = tvk_shader_clone(scene, source->shaders[slot]);
    copy->version = source->version;
    copy->icon = source->icon;
    copy->extra = source->extra;
    // The copy still has id -1, so it gets a fresh one, and a clone into the scene of its source
    // under the same name ends up with a numbered name.
    return tvk_material_add(scene, copy);
}

void tvk_material_rename(tvkScene*, tvkMaterial* material, const char* name)
{
    if (material && name)
        material->name = name;
}

bool tvk_material_active(const tvkMaterial* material)
{
    return material && material->shaders[0] && material->shaders[0]->initialised;
}

namespace
{

void collect_used(const tvkGroup* group, std::vector<int32_t>& used)
{
    for (const tvkGroup_item* it = group ? group->first : nullptr; it; it = it->next) {
        if (it->material_slot >= 0)
            used.push_back(it->material_slot);
        if (it->material)
            used.push_back(it->material->id);
        // Follows up to three objects, such as an instance, its object and that object's geometry,
        // so materials set only on the referenced ones count as used too.
        int depth = 0;
        for (const tvkObject* o = it->object; o && depth < 3; o = o->reference, ++depth)
            for (const tvkMaterial_slot& s : o->materials)
                used.push_back(s.material_id);
        if (it->light)
            used.push_back(it->light->material_id);
        if (it->group)
            collect_used(it->group, used);
    }
}

} // namespace

void tvk_material_remove_project_materials(tvkScene* scene)
{
    if (!scene)
        return;
    // Use is gathered as ids, not pointers. Repeated ids do no harm, since the list is only
    // searched.
    std::vector<int32_t> used;
    collect_used(scene->root(), used);
    // The geometry list is walked as well, because geometry that no item reaches still protects
    // its materials.
    for (const tvkObject* g : scene->geometry)
        for (const tvkMaterial_slot& s : g->materials)
            used.push_back(s.material_id);
    std::vector<tvkMaterial*> kept;
    for (tvkMaterial* m : scene->materials) {
        if (std::find(used.begin(), used.end(), m->id) != used.end())
            kept.push_back(m);
        else
            delete m;
    }
    scene->materials = std::move(kept);
}

const std::vector<tvkMaterial*>& tvk_extra_materials_get(tvkScene* scene)
{
    // Gives a null scene something that outlives the call to return a reference to.
    static const std::vector<tvkMaterial*> none;
    return scene ? scene->extra_materials : none;
}

tvkMaterial* tvk_extra_material_find(tvkScene* scene, const char* name)
{
    if (!scene || !name)
        return nullptr;
    for (tvkMaterial* m : scene->extra_materials)
        if (m->name == name)
            return m;
    return nullptr;
}

void tvk_extra_materials_clear(tvkScene* scene)
{
    if (!scene)
        return;
    // The scene owns its extra materials, so pointers got from tvk_extra_material_find end here.
    for (tvkMaterial* m : scene->extra_materials)
        delete m;
    scene->extra_materials.clear();
}

void tvk_material_mapping_clear(tvkScene* scene)
{
    if (scene)
        scene->material_mapping.clear();
}

void tvk_material_mapping_add(tvkScene* scene, const char* source, const char* target)
{
    if (scene && source && target)
        scene->material_mapping.emplace_back(source, target);
}

const char* tvk_material_mapping_find(tvkScene* scene, const char* source)
{
    if (!scene || !source)
        return nullptr;
    // The first pair added for a source wins. The returned text belongs to the mapping, so it must
    // not be used after the mapping is cleared or added to.
    for (const auto& [from, to] : scene->material_mapping)
        if (from == source)
            return to.c_str();
    return nullptr;
}
