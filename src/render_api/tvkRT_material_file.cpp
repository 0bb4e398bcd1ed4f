/*
 * Reads material files into a scene and writes materials back out as such files. Reading runs the
 * scene's builder over the file, which collects the materials in the scene's extra list; they are
 * then moved into the scene one by one and described by a chain of entries. Writing goes to a
 * replacement file that is committed only after the output reports success. The records hold
 * pointers to materials and icon data that belong to the scene, so freeing the records leaves both
 * alone.
 */
#include "render_api/tvkRT_material_file.h"

#include <cstring>
#include <vector>

#include "language/tvk_material_file.h"
#include "language/tvk_scene_writer.h"
#include "render_api/tvkRT_replaced_file.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "scene/tvk_material.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_api.h"
#include "scene/tvk_scene_builder.h"
#include "scene/tvk_scene_emit.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"

namespace
{

constexpr int kFromMaterialFile = 0x10;

} // namespace

void tvkRT_free_material_entries(tvkRT_material_entry* first)
{
    // The next pointer is taken before the delete, since the entry can't be read afterwards. The
    // material and icon are not freed: the entry only points to them.
    while (first) {
        tvkRT_material_entry* next = first->next;
        delete first;
        first = next;
    }
}

void tvkRT_free_material_files(tvkRT_material_file* first)
{
    while (first) {
        tvkRT_material_file* next = first->next;
        tvkRT_free_material_entries(first->first);
        // The path came from tvk_strdup and goes back through tvk_free, while the record itself
        // was made with new.
        tvk_free(first->path);
        delete first;
        first = next;
    }
}

tvkRT_material_file* tvkRT_read_material_file(tvkScene* scene, const char* path)
{
    tvkScene_builder* builder = scene ? tvk_get_scene_render(scene)->scene_builder() : nullptr;
    if (!builder || !path)
        return nullptr;
    builder->set_option(20064, -1);
    // Leftovers from an earlier read would otherwise be taken for materials of this file.
    tvk_extra_materials_clear(scene);
    builder->begin_read(nullptr);
    int version = 0;
    const bool read = tvk_material_file_read(builder, path, &version);
    // Reset before the result is looked at, so a failed read leaves the option at 0 too.
    builder->set_option(0, -1);
    if (!read) {
        tvk_extra_materials_clear(scene);
        return nullptr;
    }
    builder->close();

    auto* file = new tvkRT_material_file;
    file->path = tvk_strdup(path);
    file->version = version;
    int icon_size = 0;
    const unsigned char* icon = tvk_icon_get(scene, &icon_size);
    // The scene takes the materials over from the extra list.
    std::vector<tvkMaterial*> materials;
    // The swap empties the scene's list, so a later clear of that list can't reach materials the
    // scene now owns.
    materials.swap(scene->extra_materials);
    // Points to the link to fill next, which keeps the entries in file order without a special
    // case for the first.
    tvkRT_material_entry** tail = &file->first;
    for (tvkMaterial* m : materials) {
        if (!m->shader()) {
            tvk_critical("Bad material in file \"%s\"\n", path);
            // After the swap no list holds this material, so it is freed here; the other materials
            // are still read.
            tvk_material_free(m);
            continue;
        }
        m->flags |= kFromMaterialFile;
        tvk_material_add(scene, m);
        if (m->icon.empty() && icon && icon_size > 0)
            m->icon.assign(icon, icon + icon_size);
        m->version = version;
        auto* entry = new tvkRT_material_entry;
        entry->material = m;
        // The array starts zeroed and its last byte is never written, so a name of 300 characters
        // becomes 255 and a terminator.
        std::strncpy(entry->name, m->name.c_str(), sizeof entry->name - 1);
        entry->icon = icon_size > 0 ? icon : nullptr;
        entry->icon_size = icon_size > 0 ? icon_size : 0;
        *tail = entry;
        tail = &entry->next;
    }
    return file;
}

bool tvkRT_write_material_file(tvkScene* scene, const char* path, const std::string& version_text,
                               int version, const char* const* names, tvkMaterial* const* materials,
                               int count, const unsigned char* icon, int icon_size)
{
    if (version < 1)
        version = 4;
    tvkRT_replaced_file file;
    if (!file.open(path)) {
        tvk_warning("Could not open file %s\n", path ? path : "");
        return false;
    }
    tvkScene_api* out = tvk_scene_api_file(file.stream());
    const std::string header =
        "//--tvk:mat:" + std::to_string(version) + "--\n// Vistrel material file - " + version_text + "\n";
    out->raw_text(header.c_str());
    if (version < 4 && icon && icon_size > 0)
        out->icon(icon, icon_size);
    for (int i = 0; i < count; ++i) {
        if (!materials || !materials[i]) {
            tvk_critical("Trying to save non existing material?\n");
            continue;
        }
        // A null name makes the material go out under its own name.
        tvk_scene_emit_material(scene, out, materials[i], names ? names[i] : nullptr, version >= 4);
    }
    // The state has to be read before the writer is freed, and it decides whether the commit may
    // replace the old file.
    const bool ok = tvk_scene_api_file_ok(out);
    tvk_scene_api_file_free(out);
    if (!file.commit(ok)) {
        tvk_warning("Could not write file %s\n", path);
        return false;
    }
    return true;
}
