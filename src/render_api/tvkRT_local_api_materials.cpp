// Material operations of the render API: assignments, hiding and showing (queued for the
// render thread), duplicates, marked and hidden lists, and material files.
#include <cstring>
#include <mutex>

#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_material_file.h"
#include "render_api/tvkRT_opt.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

namespace
{

// A bit mask for tvkMaterial::flags, tested with &: flags of 0x21 count as marked, 0x10 do not.
constexpr int kMarked = 0x20;

} // namespace

// Object, material slots and material are all checked here, so a bad id is reported to the caller
// at once and queues nothing. True means queued, not yet assigned.
bool tvkRT_local_api::assign_material(int material_id, int object_id)
{
    if (!guard())
        return false;
    tvkObject* object = tvk_object_from_id(m_scene, object_id);
    if (!object) {
        tvk_critical("Cannot find object with id %d\n", object_id);
        return false;
    }
    // The slots live on the object that carries the material list: an instance's own, else
    // the geometry's the instance shows.
    const tvkObject* geometry = object->geometry();
    // One non-empty list is enough: an instance without materials of its own passes if its
    // geometry has some. The null test must come before geometry->materials is read.
    if (object->materials.empty() && (!geometry || geometry->materials.empty())) {
        tvk_critical("Cannot find proper geometry for material assignment (id = %d). Ignoring assignment.\n",
                     object_id);
        return false;
    }
    tvkMaterial* material = tvk_material_get(m_scene, material_id);
    if (!material) {
        tvk_critical("Cannot find material with id %d\n", material_id);
        return false;
    }
    std::lock_guard lock(m_context->queue_lock());
    // append_command hands back a command to be filled in afterwards, so the lock has to be held
    // until target and argument are set; otherwise the render thread could run it half filled.
    tvkRT_command* command = m_context->append_command(RTC_ASSIGN_MATERIAL);
    command->target = object;
    command->put<void*>(0, material);
    return true;
}

// Shared by hide_material and show_material, which differ only in the command code; the material
// itself travels as the target.
bool tvkRT_local_api::post_material_visibility(int material_id, int code)
{
    if (!guard())
        return false;
    tvkMaterial* material = tvk_material_get(m_scene, material_id);
    if (!material) {
        tvk_warning("Cannot find material with id %d\n", material_id);
        return false;
    }
    std::lock_guard lock(m_context->queue_lock());
    m_context->append_command(code)->target = material;
    return true;
}

// leave_out is not sent as an argument: it picks one of two command codes.
bool tvkRT_local_api::hide_material(int material_id, bool leave_out)
{
    return post_material_visibility(material_id, leave_out ? RTC_HIDE_MATERIAL_LEAVE_OUT : RTC_HIDE_MATERIAL);
}

bool tvkRT_local_api::show_material(int material_id, bool leave_out)
{
    return post_material_visibility(material_id, leave_out ? RTC_SHOW_MATERIAL_LEAVE_OUT : RTC_SHOW_MATERIAL);
}

// The pattern is not matched here, so true is returned even if no material name fits it.
bool tvkRT_local_api::hide_materials_named(const char* pattern)
{
    if (!pattern || !guard()) {
        if (!pattern)
            tvk_warning("API not initialized\n");
        return false;
    }
    std::lock_guard lock(m_context->queue_lock());
    // The command gets its own copy of the pattern, since the caller's string may be gone by the
    // time it runs.
    m_context->append_command(RTC_HIDE_MATERIALS_NAMED)->put<char*>(0, tvk_strdup(pattern));
    return true;
}

bool tvkRT_local_api::show_materials_named(const char* pattern)
{
    if (!pattern || !guard()) {
        if (!pattern)
            tvk_warning("API not initialized\n");
        return false;
    }
    // Unlike hide_materials_named, the command is completed first and posted last, so no lock is
    // needed around the filling.
    tvkRT_command* command = tvkRT_context::new_command(RTC_SHOW_MATERIALS_NAMED);
    command->put<char*>(0, tvk_strdup(pattern));
    m_context->post_command(command);
    return true;
}

// The array and the strings stay owned by this API: the caller must not free them, and they hold
// only until the next call or a change to the hidden list. Passing null for names just returns the
// count.
int tvkRT_local_api::hidden_material_names(char*** names)
{
    if (!guard() || !m_options) {
        if (names)
            *names = nullptr;
        return 0;
    }
    m_hidden_name_pointers.clear();
    for (std::string& name : m_options->hidden_materials)
        m_hidden_name_pointers.push_back(name.data());
    if (names)
        *names = m_hidden_name_pointers.empty() ? nullptr : m_hidden_name_pointers.data();
    return int(m_hidden_name_pointers.size());
}

// The copy is made at once under the lock, not queued, because the caller needs the new id as the
// result; -1 stands for every failure.
int tvkRT_local_api::duplicate_material(int material_id, int flag)
{
    if (!guard())
        return -1;
    std::lock_guard lock(m_context->queue_lock());
    tvkMaterial* material = tvk_material_from_id(m_scene, material_id);
    if (!material) {
        tvk_warning("Cannot find material with id %d\n", material_id);
        return -1;
    }
    char* name = tvk_material_create_unique_name_for_copy(m_scene, material, flag);
    if (!name)
        return -1;
    tvkMaterial* copy = tvk_material_clone(m_scene, material, name, flag);
    // The generated name belongs to this method and is freed whether or not the clone succeeded.
    tvk_free(name);
    return copy ? copy->id : -1;
}

// True with an empty list means nothing is marked; on false the caller's list is left untouched.
bool tvkRT_local_api::list_marked_materials(std::vector<int>& ids)
{
    if (!guard())
        return false;
    ids.clear();
    // An index may yield no material, so the pointer is tested before its flags.
    for (int i = 0; i < tvk_material_count(m_scene); ++i)
        if (const tvkMaterial* m = tvk_material_from_index(m_scene, i); m && (m->flags & kMarked))
            ids.push_back(m->id);
    return true;
}

tvkRT_material_file* tvkRT_local_api::load_material_file(const char* path)
{
    if (!guard())
        return nullptr;
    tvkRT_material_file* file = nullptr;
    {
        // The materials join the scene while no command runs.
        std::lock_guard lock(m_context->queue_lock());
        file = tvkRT_read_material_file(m_scene, path);
    }
    if (!file)
        return nullptr;
    // tail points at the link to fill, not at a node, so an empty list needs no special case: it
    // then is m_material_files itself, and with two files loaded it ends at the second one's next.
    // The returned file stays linked in this list, so the caller must not delete it.
    tvkRT_material_file** tail = &m_material_files;
    while (*tail)
        tail = &(*tail)->next;
    *tail = file;
    return file;
}

bool tvkRT_local_api::save_material_file(const char* path, int version, const char* const* names,
                                         tvkMaterial* const* materials, int count, const unsigned char* icon,
                                         int icon_size)
{
    if (!guard() || !m_initialised)
        return false;
    // Held for the whole write, so no queued command changes the materials midway; commands wait
    // until the file is done.
    std::lock_guard lock(m_context->queue_lock());
    return tvkRT_write_material_file(m_scene, path, m_context->product_text, version, names, materials, count,
                                     icon, icon_size);
}
