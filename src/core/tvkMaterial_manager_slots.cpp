// Texture and label slots of the material manager: reading them out of the shader tree,
// writing them back (base maps, bump wrapper, overlays, composite), procedural maps and the
// synchronisation of placement between maps.
#include "tvkMaterial_edit_values.h"
#include "tvkMaterial_manager.h"

#include "tvkRT_api.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene_builder.h"
#include "scene/tvk_shader.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <mutex>

using namespace edit_values;

namespace
{

constexpr float kBlack[3] = {0.0f, 0.0f, 0.0f};

bool is_image_type(const tvkShader_edit* edit)
{
    return is_type(edit, "texture_rgb") || is_type(edit, "texture_rgba");
}

bool is_bump_image_type(const tvkShader_edit* edit)
{
    return is_type(edit, "texture_bumpmap_normal") || is_type(edit, "texture_normalmap_normal");
}

// A file name as the engine's search path finds it; the stored text when it finds nothing.
QString looked_up(const char* name)
{
    char buffer[1024];
    if (tvk_fpath(name, buffer, sizeof buffer))
        return QString::fromUtf8(buffer);
    return QString::fromUtf8(name);
}

bool read_flag(tvkShader_edit* edit, const char* name, bool& out)
{
    double value = 0.0;
    if (!read_number(edit, name, value))
        return false;
    out = value != 0.0;
    return true;
}

void read_float(tvkShader_edit* edit, const char* name, float& out)
{
    double value = 0.0;
    if (read_number(edit, name, value))
        out = static_cast<float>(value);
}

void read_int(tvkShader_edit* edit, const char* name, int& out)
{
    double value = 0.0;
    if (read_number(edit, name, value))
        out = static_cast<int>(value);
}

// A scale is stored positive; a negative parameter is a mirrored axis.
void read_scale(tvkShader_edit* edit, const char* name, float& scale, bool& flip)
{
    double value = 0.0;
    if (!read_number(edit, name, value))
        return;
    flip = value < 0.0;
    scale = static_cast<float>(flip ? -value : value);
}

void read_placement(tvkShader_edit* edit, tvkMatrix& placement)
{
    if (const double* matrix = matrix_of(edit, "transform_obj_to_uv"))
        std::memcpy(placement.m, matrix, sizeof placement.m);
}

void write_placement(tvkShader_edit* edit, const tvkMatrix& placement)
{
    if (double* matrix = matrix_of(edit, "transform_obj_to_uv"))
        std::memcpy(matrix, placement.m, sizeof placement.m);
}

// "texture" and "texture2": the entry's text changes only when the file differs.
void write_path(tvkShader_edit* edit, const char* name, const QString& path)
{
    char** slot = string_slot(edit, name);
    if (!slot)
        return;
    const QByteArray text = path.toUtf8();
    const char* current = *slot ? *slot : "";
    if (std::strcmp(current, text.constData()) != 0)
        write_string(slot, text.isEmpty() ? nullptr : text.constData());
}

void read_path(tvkShader_edit* edit, const char* name, QString& path, bool* enabled)
{
    char** slot = string_slot(edit, name);
    if (!slot || !*slot)
        return;
    path = looked_up(*slot);
    if (enabled)
        *enabled = true;
}

void write_default_color(tvkShader_edit* edit, const float color[3])
{
    tvkShader_edit_parm* entry = find(edit, "default_color");
    if (!entry)
        return;
    if (entry->type == tvkCOLOR) {
        std::memcpy(entry->value, color, 3 * sizeof(float));
    } else if (entry->type == tvkWINDOW) {
        const float value[4] = {color[0], color[1], color[2], 0.0f};
        std::memcpy(entry->value, value, sizeof value);
    }
}

} // namespace

// ---------------------------------------------------------------- reading

void tvkMaterial_manager::read_texture_parameters(tvkMaterial_texture& record)
{
    tvkShader_edit* edit = record.edit;
    if (!edit)
        return;
    if (!is_image_type(edit)) {
        record.procedural = true;
        record.path = record.shader_name = QString::fromUtf8(type_name(edit));
        record.enabled = true;
        record.procedural_edit = edit;
        read_placement(edit, record.placement);
        read_int(edit, "uvmap_projection", record.projection);
        return;
    }
    read_path(edit, "texture", record.path, &record.enabled);
    read_path(edit, "texture2", record.path2, nullptr);
    read_scale(edit, "scale_u", record.scale_u, record.flip_u);
    read_scale(edit, "scale_v", record.scale_v, record.flip_v);
    read_float(edit, "shift_u", record.shift_u);
    read_float(edit, "shift_v", record.shift_v);
    read_float(edit, "angle", record.angle);
    read_int(edit, "dpi", record.dpi);
    read_float(edit, "color_scale", record.color_scale);
    read_float(edit, "texture_depth", record.texture_depth);
    read_float(edit, "contrast", record.contrast);
    read_int(edit, "project", record.projection);
    read_flag(edit, "wrap", record.repeat);
    read_flag(edit, "modulate", record.modulate);
    read_flag(edit, "two_sided", record.two_sided);
    read_flag(edit, "sync", record.sync);
    read_placement(edit, record.placement);
    bool disabled = false;
    if (read_flag(edit, "disabled", disabled))
        record.enabled = !disabled;
}

void tvkMaterial_manager::read_color_like(tvkMaterial_texture& record, int hint, bool& has)
{
    const int flag =
        hint == tvkShader_edit_parm::ColorHint ? tvkShader_edit::HasColor : tvkShader_edit::HasSpecular;
    has = base_edit && (base_edit->flags & flag);
    if (!has)
        return;
    tvkShader_edit_parm* entry = first_with_hint(base_edit, hint);
    if (entry && entry->sub_edit) {
        record.edit = entry->sub_edit;
        read_texture_parameters(record);
    }
}

void tvkMaterial_manager::read_bump_slot()
{
    tvkShader_edit* edit = bump_texture_edit;
    if (!edit)
        return;
    tvkMaterial_texture& record = bump_map;
    record.edit = edit;
    if (!is_bump_image_type(edit)) {
        record.enabled = record.procedural = true;
        record.path = record.shader_name = QString::fromUtf8(type_name(edit));
        record.procedural_edit = edit;
        read_placement(edit, record.placement);
        read_int(edit, "uvmap_projection", record.projection);
        return;
    }
    record.normal_map = is_type(edit, "texture_normalmap_normal");
    read_path(edit, "texture", record.path, &record.enabled);
    read_scale(edit, "scale_u", record.scale_u, record.flip_u);
    read_scale(edit, "scale_v", record.scale_v, record.flip_v);
    read_float(edit, "shift_u", record.shift_u);
    read_float(edit, "shift_v", record.shift_v);
    read_float(edit, "angle", record.angle);
    read_flag(edit, "wrap", record.repeat);
    read_int(edit, "dpi", record.dpi);
    read_int(edit, "project", record.projection);
    read_placement(edit, record.placement);
    read_float(edit, "bump_scale", record.bump_scale);
    read_flag(edit, "sync", record.sync);
}

void tvkMaterial_manager::read_label(tvkShader_edit* overlay, tvkMaterial_texture& record)
{
    record.reset();
    tvkShader_edit_parm* diffuse = first_with_hint(overlay, tvkShader_edit_parm::ColorHint);
    if (diffuse && diffuse->sub_edit) {
        record.edit = diffuse->sub_edit;
        read_texture_parameters(record);
    }
    read_color(overlay, "specular", record.specular);
    read_float(overlay, "ior", record.ior);
    read_flag(overlay, "use_diffuse_map_alpha", record.use_alpha);
    read_int(overlay, "opacity_mode", record.opacity_mode);
}

// ---------------------------------------------------------------- texture parameters

void tvkMaterial_manager::write_texture_parameters(tvkShader_edit* edit, tvkMaterial_texture& record,
                                                   const float defaultColor[3])
{
    if (!edit)
        return;
    if (record.procedural) {
        write_placement(edit, record.placement);
        if (record.modulate)
            write_color(edit, "color1", defaultColor);
        write_number(edit, "uvmap_projection", record.projection);
        return;
    }
    write_path(edit, "texture", record.path);
    if (!record.path2.isEmpty())
        write_path(edit, "texture2", record.path2);
    write_number(edit, "scale_u", record.flip_u ? -record.scale_u : record.scale_u);
    write_number(edit, "scale_v", record.flip_v ? -record.scale_v : record.scale_v);
    write_number(edit, "shift_u", record.shift_u);
    write_number(edit, "shift_v", record.shift_v);
    write_number(edit, "angle", record.angle);
    write_number(edit, "dpi", record.dpi);
    write_number(edit, "color_scale", record.color_scale);
    write_number(edit, "texture_depth", record.texture_depth);
    write_number(edit, "contrast", record.contrast);
    write_number(edit, "project", record.projection);
    write_number(edit, "wrap", record.repeat);
    write_number(edit, "modulate", record.modulate);
    write_number(edit, "two_sided", record.two_sided);
    write_number(edit, "sync", record.sync);
    write_placement(edit, record.placement);
    write_number(edit, "disabled", record.enabled ? 0 : 1);
    write_default_color(edit, defaultColor);
}

void tvkMaterial_manager::write_bump_texture_parameters(tvkShader_edit* edit, tvkMaterial_texture& record)
{
    if (!edit)
        return;
    if (record.procedural) {
        write_placement(edit, record.placement);
        write_number(edit, "uvmap_projection", record.projection);
        return;
    }
    write_path(edit, "texture", record.path);
    write_number(edit, "scale_u", record.flip_u ? -record.scale_u : record.scale_u);
    write_number(edit, "scale_v", record.flip_v ? -record.scale_v : record.scale_v);
    write_number(edit, "shift_u", record.shift_u);
    write_number(edit, "shift_v", record.shift_v);
    write_number(edit, "angle", record.angle);
    write_number(edit, "wrap", record.repeat);
    write_number(edit, "dpi", record.dpi);
    write_number(edit, "project", record.projection);
    write_placement(edit, record.placement);
    write_number(edit, "bump_scale", record.bump_scale);
    write_number(edit, "sync", record.sync);
}

// ---------------------------------------------------------------- base maps

void tvkMaterial_manager::write_base_maps()
{
    if ((base_edit->flags & tvkShader_edit::HasColor) && !write_color_part())
        return;
    if (base_edit->flags & tvkShader_edit::HasSpecular)
        write_specular_part();
}

// The map of a slot as linked into parameter `entry`: an image map in a texture shader of
// the wanted type, a procedural map as its own shader. Returns the linked edit.
tvkShader_edit* tvkMaterial_manager::link_map(tvkShader_edit_parm* entry, tvkMaterial_texture& record,
                                              const char* wantedImageType, bool switchImageTypes)
{
    tvkShader_edit* current = entry->sub_edit;
    if (!record.enabled) {
        // Unlinked; the record keeps its own edit, loose until linked again.
        entry->sub_edit = nullptr;
        if (current && current != record.edit)
            release(current);
        else
            keep_loose(current);
        return nullptr;
    }
    tvkShader_edit* linked = current;
    if (record.procedural) {
        if (!current || record.replaced) {
            if (current && current != record.edit)
                release(current);
            record.replaced = false;
            entry->sub_edit = linked = record.edit;
        }
    } else {
        // A texture of the other image type (or a procedural shader left from a procedural
        // map) is replaced by one of the wanted type.
        const bool wrongType =
            current && (switchImageTypes ? !is_type(current, wantedImageType) : !is_image_type(current));
        if (!current && !switchImageTypes && record.edit && !record.replaced && is_image_type(record.edit)) {
            entry->sub_edit = linked = record.edit;
        } else if (!current || wrongType) {
            if (tvkShader_edit* fresh = open_edit(build_shader(wantedImageType))) {
                entry->sub_edit = linked = fresh;
                release(current);
            }
        }
        // A previous record.edit in no tree (taken off a replaced base) is loose and goes at
        // the end of the write-back.
    }
    record.edit = linked;
    return linked;
}

bool tvkMaterial_manager::write_color_part()
{
    tvkShader_edit_parm* entry = first_with_hint(base_edit, tvkShader_edit_parm::ColorHint);
    if (!entry) {
        tvk_warning("Cannot assign texture (%d) to shader \"%s\"\n", -1, type_name(base_edit));
        color_map.edit = nullptr;
        return false;
    }
    if (const float* color = color_of(entry))
        std::memcpy(default_map_color, color, sizeof default_map_color);
    bool useAlpha = false;
    if ((is_type(base_edit, "tvk_advanced") && std::strcmp(entry->name, "diffuse") == 0) ||
        (is_type(base_edit, "tvk_emissive") && std::strcmp(entry->name, "color") == 0)) {
        double flag = 1.0;
        read_number(base_edit, "use_diffuse_map_alpha", flag);
        useAlpha = flag != 0.0;
    }
    if (tvkShader_edit* linked = link_map(entry, color_map, useAlpha ? "texture_rgba" : "texture_rgb", true))
        write_texture_parameters(linked, color_map, default_map_color);
    return true;
}

void tvkMaterial_manager::write_specular_part()
{
    tvkShader_edit_parm* entry = first_with_hint(base_edit, tvkShader_edit_parm::SpecularHint);
    if (!entry) {
        tvk_warning("Cannot assign specular texture (%d) to shader \"%s\"\n", -1, type_name(base_edit));
        specular_map.edit = nullptr;
        return;
    }
    if (const float* color = color_of(entry))
        std::memcpy(default_map_color, color, sizeof default_map_color);
    if (tvkShader_edit* linked = link_map(entry, specular_map, "texture_rgb", false))
        write_texture_parameters(linked, specular_map, default_map_color);
}

// ---------------------------------------------------------------- bump wrapper

void tvkMaterial_manager::detach_everywhere(tvkShader_edit* child)
{
    if (!child)
        return;
    if (material_edit == child)
        material_edit = nullptr;
    if (tvkShader_edit_parm* list = find(composite_edit, "shaders"))
        for (tvkShader_edit*& entry : list->sub_edit_list)
            if (entry == child)
                entry = nullptr;
}

// Takes the base shader out of the wrapper (so releasing the wrapper leaves it alone).
static void unhook_base(tvkShader_edit* wrapper, tvkShader_edit* base)
{
    tvkShader_edit_parm* shader = find(wrapper, "shader");
    if (shader && shader->sub_edit == base) {
        shader->sub_edit = nullptr;
        set_shader_value(shader, nullptr);
    }
}

void tvkMaterial_manager::drop_bump_wrapper()
{
    if (!bump_wrapper_edit)
        return;
    unhook_base(bump_wrapper_edit, base_edit);
    detach_everywhere(bump_wrapper_edit);
    if (bump_map.edit == bump_texture_edit)
        bump_map.edit = nullptr;
    release(bump_wrapper_edit);
    bump_wrapper_edit = bump_texture_edit = nullptr;
}

void tvkMaterial_manager::write_bump_wrapper()
{
    const char* wanted = bump_map.normal_map ? "texture_normalmap_normal" : "texture_bumpmap_normal";
    if (bump_wrapper_edit && bump_texture_edit) {
        const bool keep = bump_map.procedural || is_type(bump_texture_edit, wanted) ||
                          !is_bump_image_type(bump_texture_edit);
        if (keep) {
            tvkShader_edit_parm* bumpmap = find(bump_wrapper_edit, "bumpmap");
            tvkShader_edit* linked = bump_texture_edit;
            if (bump_map.procedural && bump_map.replaced && bump_map.edit && bump_map.edit != linked) {
                if (bumpmap)
                    bumpmap->sub_edit = nullptr;
                release(linked);
                linked = bump_map.edit;
            }
            bump_map.replaced = false;
            if (bumpmap) {
                bumpmap->sub_edit = linked;
                set_shader_value(bumpmap, linked->shader);
            }
            bump_texture_edit = bump_map.edit = linked;
            return;
        }
    }
    // A new wrapper (none yet, or the texture changes between height and normal map).
    drop_bump_wrapper();
    tvkShader* bumpShader = nullptr;
    tvkShader_edit* pending = nullptr;
    if (bump_map.procedural && bump_map.edit) {
        bumpShader = bump_map.edit->shader;
        pending = bump_map.edit;
    } else {
        bumpShader = build_shader(wanted);
    }
    tvkScene_builder* builder = scene_builder();
    if (!bumpShader || !builder || !builder->begin_shader(nullptr, "tvk_bumpmap"))
        return;
    builder->set_parameter("bumpmap", tvkSHADER, &bumpShader);
    builder->set_parameter("shader", tvkSHADER, &base_edit->shader);
    builder->end_shader();
    bump_wrapper_edit = open_edit(builder->last_shader());
    tvkShader_edit_parm* bumpmap = find(bump_wrapper_edit, "bumpmap");
    bump_texture_edit = bumpmap ? bumpmap->sub_edit : nullptr;
    if (pending && pending != bump_texture_edit)
        release(pending);
    bump_map.replaced = false;
    bump_map.edit = bump_texture_edit;
}

void tvkMaterial_manager::write_bump_texture()
{
    if (!bump_wrapper_edit) {
        tvk_warning("Missing bumpmap material!\n");
        return;
    }
    write_bump_texture_parameters(bump_texture_edit, bump_map);
    tvkShader_edit_parm* shader = find(bump_wrapper_edit, "shader");
    if (shader && shader->sub_edit != base_edit) {
        // The wrapper's own copy of the base (or a replaced base) goes; the base edit is
        // taken from wherever it was held.
        tvkShader_edit* old = shader->sub_edit;
        shader->sub_edit = nullptr;
        release(old);
        detach_everywhere(base_edit);
        shader->sub_edit = base_edit;
        set_shader_value(shader, base_edit->shader);
    }
    bump_map.edit = bump_texture_edit;
}

// ---------------------------------------------------------------- overlays and composite

void tvkMaterial_manager::drop_composite()
{
    if (!composite_edit)
        return;
    if (tvkShader_edit_parm* list = find(composite_edit, "shaders"))
        for (tvkShader_edit*& entry : list->sub_edit_list)
            if (entry == below_edit || entry == base_edit || entry == bump_wrapper_edit)
                entry = nullptr;
    // The overlays' textures go with the composite.
    if (!opacity_map.enabled)
        opacity_map.edit = nullptr;
    detach_everywhere(composite_edit);
    tvkShader_edit* composite = composite_edit;
    composite_edit = nullptr;
    release(composite);
}

void tvkMaterial_manager::write_composite(const std::vector<tvkMaterial_texture*>& overlays)
{
    tvkShader_edit_parm* list = find(composite_edit, "shaders");
    if (!list || list->type != kShaderList) {
        tvk_error("Cannot write the overlays of material \"%s\"\n", material_name());
        return;
    }
    const auto inTree = [this](const tvkShader_edit* edit) {
        return edit == below_edit || edit == base_edit || edit == bump_wrapper_edit;
    };
    composite_edit->flags &= ~tvkShader_edit::SecondSlot; // set again by an overlay using alpha
    std::vector<tvkShader_edit*> old = list->sub_edit_list;
    std::vector<tvkShader_edit*> entries;
    std::vector<tvkMaterial_texture*> written;
    for (std::size_t i = 0; i < overlays.size(); ++i) {
        tvkShader_edit* overlay = i < old.size() ? old[i] : nullptr;
        if (overlay && inTree(overlay))
            overlay = nullptr;
        else if (i < old.size())
            old[i] = nullptr; // taken over or released here
        if (overlay && !is_type(overlay, "tvk_advanced")) {
            release(overlay);
            overlay = nullptr;
        }
        if (!overlay)
            overlay = open_edit(build_shader("tvk_advanced"));
        if (!overlay)
            continue;
        entries.push_back(overlay);
        written.push_back(overlays[i]);
    }
    for (tvkShader_edit* rest : old)
        if (rest && !inTree(rest))
            release(rest);
    for (std::size_t i = 0; i < entries.size(); ++i)
        write_overlay(entries[i], *written[i]);
    entries.push_back(below_edit);
    list->sub_edit_list = entries;

    // The engine's array of the list: a new one of our own (the old one is freed).
    tvkArray& shaders = list_of(list);
    tvk_free(shaders.data);
    shaders.count = static_cast<int32_t>(entries.size());
    auto* pointers = static_cast<tvkShader**>(tvk_malloc(sizeof(tvkShader*) * entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i)
        pointers[i] = entries[i] ? entries[i]->shader : nullptr;
    shaders.data = pointers;
    write_number(composite_edit, "opacity_map", opacity_map.enabled ? 1 : 0);
}

void tvkMaterial_manager::write_overlay(tvkShader_edit* overlay, tvkMaterial_texture& record)
{
    if (tvkShader_edit_parm* diffuse = find(overlay, "diffuse")) {
        if (float* color = color_of(diffuse))
            std::memcpy(color, kBlack, sizeof kBlack);
        diffuse->sub_edit = write_label_texture(diffuse->sub_edit, record);
    }
    write_number(overlay, "alpha", 0);
    write_number(overlay, "ior", record.ior);
    write_number(overlay, "fresnel", 1);
    write_color(overlay, "specular", record.specular);
    write_number(overlay, "use_diffuse_map_alpha", record.use_alpha ? 1 : 0);
    int mode = 0;
    if (record.use_alpha) {
        composite_edit->flags |= tvkShader_edit::SecondSlot;
        mode = (record.opacity_mode & 3) ? record.opacity_mode : 1;
    }
    write_number(overlay, "opacity_mode", mode);
}

tvkShader_edit* tvkMaterial_manager::write_label_texture(tvkShader_edit* existing,
                                                         tvkMaterial_texture& record)
{
    tvkShader_edit* use = existing;
    if (record.procedural) {
        if (!existing || record.replaced) {
            if (existing && existing != record.edit)
                release(existing);
            record.replaced = false;
            use = record.edit;
        }
    } else if (!existing || !is_image_type(existing)) {
        tvkShader_edit* fresh = open_edit(build_shader("texture_rgba"));
        if (!fresh) {
            tvk_error("Could not create label texture?\n");
            return existing;
        }
        release(existing);
        use = fresh;
    }
    record.edit = use;
    write_texture_parameters(use, record, kBlack);
    return use;
}

// ---------------------------------------------------------------- procedural maps and sync

bool tvkMaterial_manager::set_procedural_texture(const char* type, int kind)
{
    if (!base_edit || !api) {
        tvk_error("Cannot be called without being initialized!\n");
        return false;
    }
    tvkMaterial_texture* record = slot(kind);
    if (!record || (kind == ColorSlot && !(base_edit->flags & tvkShader_edit::HasColor)) ||
        (kind == SpecularSlot && !(base_edit->flags & tvkShader_edit::HasSpecular)))
        return false;
    std::unique_lock batch(*api);
    if (!type || !tvk_shader_definition_lookup(api->scene(), type)) {
        tvk_warning("Unknown shader \"%s\"\n", type ? type : "");
        return false;
    }
    tvkShader* shader = build_shader(type);
    batch.unlock();
    tvkShader_edit* edit = open_edit(shader);
    if (!edit)
        return false;
    // Loose until the next write-back links it; a procedural map set before and not written
    // yet goes now.
    keep_loose(edit);
    record->edit = edit;
    release_unused_loose(false);
    record->procedural = record->enabled = record->replaced = true;
    record->path = QString::fromUtf8(type);
    set_texture_sync(record, true);
    return true;
}

bool tvkMaterial_manager::texture_sync(const tvkMaterial_texture* record) const
{
    if (!record) {
        record = &opacity_map;
        for (const tvkMaterial_texture* candidate : {&color_map, &bump_map, &specular_map})
            if (candidate->enabled) {
                record = candidate;
                break;
            }
    }
    if (!record->procedural)
        return record->sync;
    double value = 0.0;
    if (read_number(record->edit, "sync", value))
        return value != 0.0;
    return record->sync;
}

void tvkMaterial_manager::set_texture_sync(const tvkMaterial_texture* record, bool value)
{
    if (!record)
        return;
    const QString key = record->path;
    for (tvkMaterial_texture* map : {&color_map, &bump_map, &specular_map, &opacity_map}) {
        if (map->procedural && map->path != key)
            continue;
        map->sync = value;
        write_number(map->edit, "sync", value ? 1 : 0);
    }
}

void tvkMaterial_manager::sync_texture_placement(tvkMaterial_texture* record)
{
    if (!record || !texture_sync(record))
        return;
    for (const tvkMaterial_texture* other : {&color_map, &bump_map, &specular_map, &opacity_map}) {
        if (other == record || !other->enabled || other->procedural != record->procedural ||
            !texture_sync(other))
            continue;
        if (!other->procedural) {
            record->angle = other->angle;
            record->contrast = other->contrast;
            record->flip_u = other->flip_u;
            record->flip_v = other->flip_v;
            record->scale_locked = other->scale_locked;
            record->projection = other->projection;
            record->repeat = other->repeat;
            record->scale_u = other->scale_u;
            record->scale_v = other->scale_v;
            record->shift_u = other->shift_u;
            record->shift_v = other->shift_v;
            record->placement = other->placement;
        }
        return;
    }
}

bool tvkMaterial_manager::copy_procedural_map_parameters(const tvkMaterial_texture* source,
                                                         tvkMaterial_texture* target)
{
    if (!source || !target)
        return false;
    if (source->procedural) {
        if (!target->procedural || !source->edit || !target->edit)
            return true;
        if (source->path != target->path)
            return false;
        std::vector<tvkShader_edit_parm>& from = source->edit->entries;
        std::vector<tvkShader_edit_parm>& to = target->edit->entries;
        for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
            tvkShader_edit_parm& in = from[i];
            tvkShader_edit_parm& out = to[i];
            switch (in.type) {
            case tvkCOLOR:
                std::memcpy(out.value, in.value, 3 * sizeof(float));
                break;
            case tvkFLOAT:
            case tvkINT:
            case tvkBOOLEAN: // one 32-bit value in this engine's blocks
                std::memcpy(out.value, in.value, 4);
                break;
            case tvkSTRING: {
                auto** inText = reinterpret_cast<char**>(in.value);
                auto** outText = reinterpret_cast<char**>(out.value);
                if (out.type == tvkSTRING &&
                    (!*inText != !*outText || (*inText && std::strcmp(*inText, *outText) != 0)))
                    write_string(outText, *inText);
                break;
            }
            default:
                qWarning() << "Unsupported procedural shader edit type: " << in.name << in.type;
                break;
            }
        }
        return true;
    }
    target->angle = source->angle;
    target->contrast = source->contrast;
    target->flip_u = source->flip_u;
    target->flip_v = source->flip_v;
    target->scale_locked = source->scale_locked;
    target->projection = source->projection;
    target->repeat = source->repeat;
    target->scale_u = source->scale_u;
    target->scale_v = source->scale_v;
    target->shift_u = source->shift_u;
    target->shift_v = source->shift_v;
    target->sync = source->sync;
    target->placement = source->placement;
    return true;
}
