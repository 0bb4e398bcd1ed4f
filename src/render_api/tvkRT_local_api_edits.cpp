// Shader and installer parameter edits and the material mapping list of the in-process API:
// copies are built on the caller's thread under the queue lock (so no command runs
// meanwhile); writing back and freeing are queued for the render thread.
#include <mutex>

#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_edit_commands.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_material_mapping.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkShader_edit.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"

// The edit is built at once on the calling thread and returned as a plain pointer, to be passed on
// to apply_shader_edit or free_shader_edit. Null comes back when guard() refuses or the id is
// unknown.
tvkShader_edit* tvkRT_local_api::get_shader_edit(int material_id, tvkShader* shader)
{
    if (!guard())
        return nullptr;
    std::lock_guard queue(m_context->queue_lock()); // re-entrant inside a batch
    tvkMaterial* material = m_scene ? tvk_material_get(m_scene, material_id) : nullptr;
    if (!material) {
        tvk_warning("Cannot find material with id %d\n", material_id);
        return nullptr;
    }
    return tvkShader_edit::build(material, shader);
}

// True means the command was queued, not that the material has changed yet.
bool tvkRT_local_api::apply_shader_edit(tvkShader_edit* edit)
{
    if (!guard() || !edit)
        return false;
    m_context->post_command(tvkRT_edit_command(RTC_APPLY_SHADER_EDIT, edit));
    return true;
}

// Freeing goes through the same queue as applying; deleting the edit here could pull it from under
// an apply that still waits.
void tvkRT_local_api::free_shader_edit(tvkShader_edit* edit)
{
    if (!guard() || !edit)
        return;
    m_context->post_command(tvkRT_edit_command(RTC_FREE_SHADER_EDIT, edit));
}

// The item comes as a pointer, not an id, so nothing is looked up: the caller must pass one that
// is still alive.
tvkInstaller_edit* tvkRT_local_api::get_installer_edit(tvkGroup_item* item)
{
    if (!guard() || !item)
        return nullptr;
    std::lock_guard queue(m_context->queue_lock()); // re-entrant inside a batch
    return tvkInstaller_edit::build(item->animation);
}

bool tvkRT_local_api::apply_installer_edit(tvkInstaller_edit* edit)
{
    if (!guard() || !edit)
        return false;
    m_context->post_command(tvkRT_edit_command(RTC_APPLY_INSTALLER_EDIT, edit));
    return true;
}

void tvkRT_local_api::free_installer_edit(tvkInstaller_edit* edit)
{
    if (!guard() || !edit)
        return;
    m_context->post_command(tvkRT_edit_command(RTC_FREE_INSTALLER_EDIT, edit));
}

// Reads the names held in the options and does without guard(); set_material_mapping writes the
// context's mapping, which is a separate object.
tvkRT_name_list tvkRT_local_api::material_mapping_list()
{
    if (!m_context || !m_options)
        return {};
    return tvkRT_name_list_copy(m_options->material_mapping);
}

// Takes effect at once under the lock, with no command queued.
void tvkRT_local_api::set_material_mapping(const tvkRT_material_map& mapping)
{
    if (!guard())
        return;
    std::lock_guard queue(m_context->queue_lock());
    m_context->material_mapping.replace(mapping);
}

// When guard() refuses, the caller's map keeps its former contents.
void tvkRT_local_api::get_material_mapping(tvkRT_material_map& mapping)
{
    if (!guard())
        return;
    std::lock_guard queue(m_context->queue_lock());
    mapping = m_context->material_mapping.map();
}
