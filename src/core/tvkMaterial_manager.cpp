// The material manager's edit cycle: opening a material, reading its shader tree apart,
// undo snapshots, the write-back of the whole tree and the base shader.
#include "tvkMaterial_manager.h"

#include "VContext.h"
#include "VUndo.h"
#include "tvkMaterial_edit_values.h"

#include "tvkRT_api.h"
#include "render_api/tvkShader_edit.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "scene/tvk_material.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene_builder.h"
#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"
#include "defs/tvk_shader_defs.h"

#include <algorithm>
#include <cstring>
#include <mutex>

using namespace edit_values;

namespace
{

bool definition_has(const tvkShader_definition* definition, const char* name)
{
    return tvk_shader_definition_parameter_index(definition, name) >= 0;
}

} // namespace

tvkMaterial_manager::tvkMaterial_manager(VContext* owner, tvkRT_api* renderApi)
    : QObject(nullptr), context(owner), api(renderApi)
{
}

tvkMaterial_manager::~tvkMaterial_manager()
{
    // The open material's edit and its snapshot were taken from the API by this manager; the
    // slot records point into the edit's tree and go with it, or are loose and go first.
    release_unused_loose(true);
    release(material_edit);
    release(snapshot);
}

tvkMaterial_manager* tvkMaterial_manager::create(VContext* context)
{
    auto* manager = new tvkMaterial_manager(context, context->realtimeApi());
    context->setMaterialManager(manager);
    install_undo_handler(context);
    return manager;
}

void tvkMaterial_manager::install_undo_handler(VContext* context)
{
    VUndo* undo = context ? context->undo() : nullptr;
    if (!undo)
        return;
    undo->setHandler(UndoMaterialChange, [context](VUndo_elem* element) {
        tvkShader_edit* stored = element->snapshot;
        element->snapshot = nullptr; // taken over by the manager (or released below)
        if (!stored)
            return;
        tvkMaterial_manager* manager = context->materialManager();
        if (!manager || !manager->api) {
            if (tvkRT_api* api = context->realtimeApi())
                api->free_shader_edit(stored);
            return;
        }
        manager->restore_snapshot(stored);
        emit manager->refreshMaterial(manager->material());
        emit manager->newInprojectMaterial(manager->material_id());
    });
}

tvkMaterial_texture* tvkMaterial_manager::slot(int kind)
{
    switch (kind) {
    case ColorSlot:
        return &color_map;
    case SpecularSlot:
        return &specular_map;
    case BumpSlot:
        return &bump_map;
    case OpacitySlot:
        return &opacity_map;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------- engine helpers

tvkScene_builder* tvkMaterial_manager::scene_builder() const
{
    tvkScene* scene = api ? api->scene() : nullptr;
    tvkRender* render = scene ? tvk_get_scene_render(scene) : nullptr;
    return render ? render->scene_builder() : nullptr;
}

tvkShader* tvkMaterial_manager::build_shader(const char* type)
{
    tvkScene_builder* builder = scene_builder();
    if (!builder || !builder->begin_shader(nullptr, type))
        return nullptr;
    builder->end_shader();
    return builder->last_shader();
}

tvkShader_edit* tvkMaterial_manager::open_edit(tvkShader* shader)
{
    return shader && api ? api->get_shader_edit(material_id(), shader) : nullptr;
}

// Who owns an edit: the tree under material_edit owns every edit linked into it (a
// parameter's sub-edit or a list entry), and freeing an edit frees everything below it. Any
// other edit the manager holds is in loose_edits until a write-back links it into the tree.
// Slot records and labels only point at edits (they are copied and overwritten as values), so
// a loose edit goes once neither the tree, nor the base, nor a slot uses it; and a released
// edit is forgotten by every slot, so no slot hands it back a second time.
namespace
{

bool contains(const tvkShader_edit* tree, const tvkShader_edit* edit)
{
    if (!tree || !edit)
        return false;
    if (tree == edit)
        return true;
    for (const tvkShader_edit_parm& entry : tree->entries) {
        if (contains(entry.sub_edit, edit))
            return true;
        for (const tvkShader_edit* sub : entry.sub_edit_list)
            if (contains(sub, edit))
                return true;
    }
    return false;
}

void forget_if_within(tvkMaterial_texture& record, const tvkShader_edit* released)
{
    if (contains(released, record.edit))
        record.edit = nullptr;
    if (contains(released, record.procedural_edit))
        record.procedural_edit = nullptr;
}

} // namespace

void tvkMaterial_manager::release(tvkShader_edit* edit)
{
    if (!edit || !api)
        return;
    for (tvkMaterial_texture* record : {&color_map, &specular_map, &bump_map, &opacity_map})
        forget_if_within(*record, edit);
    for (tvkMaterial_texture& label : labels)
        forget_if_within(label, edit);
    releasedThisRound.push_back(edit);
    api->free_shader_edit(edit);
}

void tvkMaterial_manager::keep_loose(tvkShader_edit* edit)
{
    if (edit && std::find(loose_edits.begin(), loose_edits.end(), edit) == loose_edits.end())
        loose_edits.push_back(edit);
}

bool tvkMaterial_manager::held_by_slot(const tvkShader_edit* edit) const
{
    for (const tvkMaterial_texture* record : {&color_map, &specular_map, &bump_map, &opacity_map})
        if (record->edit == edit)
            return true;
    return std::any_of(labels.begin(), labels.end(),
                       [edit](const tvkMaterial_texture& label) { return label.edit == edit; });
}

void tvkMaterial_manager::release_unused_loose(bool all, bool writingBack)
{
    std::vector<tvkShader_edit*> unused;
    std::vector<tvkShader_edit*> kept;
    for (tvkShader_edit* edit : loose_edits) {
        if (contains(material_edit, edit) || (edit != base_edit && contains(base_edit, edit)))
            continue; // linked: the tree (or the base, loose itself) has it now
        if (!all && (edit == base_edit || held_by_slot(edit)))
            kept.push_back(edit);
        else
            unused.push_back(edit);
    }
    loose_edits = kept;
    // One released with another (or earlier in this write-back) is not released again. Which
    // edits lie inside others is decided before any is released: outside a write-back a released
    // edit may be freed at once, so its tree cannot be searched afterwards. Edits released in a
    // write-back stay allocated until the API's queue runs, which the write-back's batch holds off.
    std::vector<bool> within(unused.size());
    for (size_t i = 0; i < unused.size(); ++i)
        within[i] =
            std::any_of(unused.begin(), unused.end(), [edit = unused[i]](const tvkShader_edit* other) {
                return other != edit && contains(other, edit);
            });
    for (size_t i = 0; i < unused.size(); ++i) {
        tvkShader_edit* edit = unused[i];
        const bool gone = writingBack && std::any_of(releasedThisRound.begin(), releasedThisRound.end(),
                                                     [edit](const tvkShader_edit* released) {
                                                         return contains(released, edit);
                                                     });
        if (!within[i] && !gone)
            release(edit);
    }
}

void tvkMaterial_manager::clear_slot_edits()
{
    for (tvkMaterial_texture* record : {&color_map, &specular_map, &bump_map, &opacity_map}) {
        record->edit = nullptr;
        record->procedural_edit = nullptr;
    }
    for (tvkMaterial_texture& label : labels) {
        label.edit = nullptr;
        label.procedural_edit = nullptr;
    }
}

// ---------------------------------------------------------------- opening and reading

void tvkMaterial_manager::edit_material(int materialId, int objectId)
{
    edit_source.reset();
    object_id = objectId;
    release_unused_loose(true);
    release(material_edit);
    release(snapshot);
    material_edit = snapshot = nullptr;
    clear_slot_edits();
    material_edit = api ? api->get_shader_edit(materialId, nullptr) : nullptr;
    if (material_edit) {
        material_edit->further = objectId;
        snapshot = material_edit->clone();
    }
    reload_maps();
}

void tvkMaterial_manager::release_edits()
{
    edit_source.reset();
    release_unused_loose(true);
    release(material_edit);
    release(snapshot);
    material_edit = snapshot = nullptr;
    clear_slot_edits();
    reload_maps();
}

void tvkMaterial_manager::reload_maps()
{
    composite_edit = bump_wrapper_edit = bump_texture_edit = nullptr;
    below_edit = base_edit = nullptr;
    parameters = nullptr;
    has_color = has_specular = false;
    for (tvkMaterial_texture* record : {&color_map, &bump_map, &specular_map, &opacity_map})
        record->reset();
    labels.clear();
    // The slots are read from the tree again: what they held outside it goes.
    release_unused_loose(true);
    if (!material_edit)
        return;

    if (is_type(material_edit, "tvk_composite")) {
        composite_edit = material_edit;
        tvkShader_edit_parm* list = find(composite_edit, "shaders");
        if (list && list->type == kShaderList && !list->sub_edit_list.empty()) {
            const std::vector<tvkShader_edit*>& entries = list->sub_edit_list;
            for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
                labels.emplace_back();
                read_label(entries[i], labels.back());
            }
            below_edit = entries.back();
            if (!labels.empty() && labels.front().use_alpha) {
                opacity_map = labels.front();
                labels.erase(labels.begin());
            }
        }
    } else {
        below_edit = material_edit;
    }
    if (!below_edit) {
        tvk_error("Missing material for bumpmap extraction!\n");
        return;
    }
    if (is_type(below_edit, "tvk_bumpmap")) {
        bump_wrapper_edit = below_edit;
        tvkShader_edit_parm* bump = find(bump_wrapper_edit, "bumpmap");
        tvkShader_edit_parm* shader = find(bump_wrapper_edit, "shader");
        bump_texture_edit = bump ? bump->sub_edit : nullptr;
        base_edit = shader ? shader->sub_edit : nullptr;
    } else {
        base_edit = below_edit;
    }
    read_bump_slot();
    read_color_like(color_map, tvkShader_edit_parm::ColorHint, has_color);
    read_color_like(specular_map, tvkShader_edit_parm::SpecularHint, has_specular);
    parameters = base_edit ? &base_edit->entries : nullptr;
}

// ---------------------------------------------------------------- undo

void tvkMaterial_manager::restore_snapshot(tvkShader_edit* stored)
{
    edit_source.reset();
    release_unused_loose(true);
    release(material_edit);
    release(snapshot);
    material_edit = snapshot = nullptr;
    clear_slot_edits();
    material_edit = stored;
    if (stored) {
        object_id = stored->further;
        snapshot = stored->clone();
    }
    reload_maps();
    rebuild_composite();
}

VUndo_elem* tvkMaterial_manager::push_material_undo()
{
    VUndo* undo = context ? context->undo() : nullptr;
    if (!undo || !snapshot)
        return nullptr;
    VUndo_elem* element = undo->push(UndoMaterialChange, -1, nullptr);
    if (!element || element == undo->scratchElement())
        return nullptr;
    element->snapshot = snapshot->clone();
    return element;
}

void tvkMaterial_manager::commit_edit(int source)
{
    if (!edit_source || *edit_source != source) {
        push_material_undo();
        edit_source = source;
    }
    rebuild_composite();
    emit materialEdited(material_id());
}

// ---------------------------------------------------------------- write-back

void tvkMaterial_manager::rebuild_composite()
{
    if (!base_edit || !api)
        return;
    releasedThisRound.clear();
    tvkShader_edit* previousTop = material_edit;
    std::unique_lock batch(*api); // the tree is rewritten as one batch
    base_edit->flags &= ~tvkShader_edit::SecondSlot;
    if (below_edit)
        below_edit->flags = base_edit->flags;
    write_base_maps();
    if (bump_map.enabled) {
        write_bump_wrapper();
        write_bump_texture();
        below_edit = bump_wrapper_edit ? bump_wrapper_edit : base_edit;
    } else {
        drop_bump_wrapper();
        below_edit = base_edit;
    }

    std::vector<tvkMaterial_texture*> overlays;
    if (opacity_map.enabled) {
        opacity_map.use_alpha = true;
        overlays.push_back(&opacity_map);
    }
    for (tvkMaterial_texture& label : labels)
        overlays.push_back(&label);
    if (overlays.empty()) {
        drop_composite();
    } else {
        if (!composite_edit) {
            composite_edit = open_edit(build_shader("tvk_composite"));
            if (!composite_edit)
                tvk_error("Cannot create the composite of material \"%s\"\n", material_name());
        }
        if (composite_edit)
            write_composite(overlays);
    }
    material_edit = composite_edit ? composite_edit : below_edit;

    // The old top (a replaced base shader, say) is in the tree no more.
    const bool stillUsed = previousTop == material_edit || previousTop == base_edit ||
                           previousTop == bump_wrapper_edit || previousTop == below_edit;
    if (previousTop && !stillUsed &&
        std::find(releasedThisRound.begin(), releasedThisRound.end(), previousTop) == releasedThisRound.end())
        release(previousTop);
    release_unused_loose(false, true);
    releasedThisRound.clear();
    batch.unlock();

    api->apply_shader_edit(material_edit);
    api->wait_for_commands();
    release(snapshot);
    snapshot = material_edit->clone();
    releasedThisRound.clear();
}

// ---------------------------------------------------------------- names and the base shader

int tvkMaterial_manager::material_id() const
{
    // The top edit is briefly unset while the tree is rebuilt; every edit names the material.
    for (const tvkShader_edit* edit : {material_edit, base_edit, snapshot})
        if (edit && edit->material)
            return edit->material->id;
    return -1;
}

const char* tvkMaterial_manager::material_name() const
{
    if (!material_edit || !material_edit->material)
        return "no material";
    return material_edit->material->name.c_str();
}

const char* tvkMaterial_manager::base_shader_name() const
{
    return base_edit ? type_name(base_edit) : nullptr;
}

bool tvkMaterial_manager::set_shader(const char* type)
{
    if (!material_edit || !api) {
        tvk_error("Cannot be called without being initialized!\n");
        return false;
    }
    std::unique_lock batch(*api);
    const tvkShader_definition* definition =
        type ? tvk_shader_definition_lookup(api->scene(), type) : nullptr;
    if (!definition) {
        tvk_warning("Unknown shader \"%s\"\n", type ? type : "");
        return false;
    }
    tvkScene_builder* builder = scene_builder();
    if (!builder || !builder->begin_shader(nullptr, type))
        return false;
    if (is_type(base_edit, "tvk_weltform_plastic") && bump_map.enabled &&
        bump_map.path.contains(QLatin1String(".zmt"))) {
        bump_map.enabled = false;
        bump_map.path.clear();
    }
    if (!base_edit) {
        tvk_error("No material assigned!\n");
    } else {
        for (const char* name : {"diffuse", "base", "color"})
            if (read_color(base_edit, name, diffuse_color))
                break;
        read_color(base_edit, "specular", specular_color);
        double value = 0.0;
        if (read_number(base_edit, "roughness", value))
            roughness = static_cast<float>(value);
    }
    // Only parameters the new type has: others would be kept as unknown values and saved.
    for (const char* name : {"diffuse", "base", "color"})
        if (definition_has(definition, name))
            builder->set_parameter(name, tvkCOLOR, diffuse_color);
    if (definition_has(definition, "specular"))
        builder->set_parameter("specular", tvkCOLOR, specular_color);
    if (!std::strstr(type, "glass") && definition_has(definition, "roughness"))
        builder->set_parameter("roughness", tvkFLOAT, &roughness);
    builder->end_shader();
    tvkShader* shader = builder->last_shader();
    batch.unlock();

    tvkShader_edit* edit = open_edit(shader);
    if (!edit)
        return false;
    // The maps move over to the new base: the old base (released at the next write-back)
    // must not take their edits with it. Until written back, they and the new base are loose.
    if (base_edit)
        for (tvkShader_edit_parm& entry : base_edit->entries)
            if (entry.sub_edit && (entry.sub_edit == color_map.edit || entry.sub_edit == specular_map.edit)) {
                keep_loose(entry.sub_edit);
                entry.sub_edit = nullptr;
            }
    keep_loose(edit);
    base_edit = edit;
    // A base set earlier and not written back yet goes now.
    release_unused_loose(false);
    parameters = &base_edit->entries;
    has_color = base_edit->flags & tvkShader_edit::HasColor;
    has_specular = base_edit->flags & tvkShader_edit::HasSpecular;
    if (!(base_edit->flags & tvkShader_edit::NotLight)) {
        opacity_map.enabled = false;
        bump_map.enabled = false;
    }
    return true;
}

// ---------------------------------------------------------------- copies between materials

void tvkMaterial_manager::copy_maps_from(int materialId, bool maps, bool copyLabels)
{
    if (!api)
        return;
    tvkMaterial_manager other(context, api);
    other.material_edit = api->get_shader_edit(materialId, nullptr);
    if (!other.material_edit)
        return;
    other.material_edit->further = -1;
    other.reload_maps();
    if (maps) {
        color_map = other.color_map;
        specular_map = other.specular_map;
        bump_map = other.bump_map;
        opacity_map = other.opacity_map;
        for (tvkMaterial_texture* record : {&color_map, &specular_map, &bump_map, &opacity_map})
            adopt_copied_texture(*record);
    }
    if (copyLabels) {
        labels = other.labels;
        for (tvkMaterial_texture& label : labels)
            adopt_copied_texture(label);
    }
    // The copies share nothing with the other material's tree any more; the slot edits they
    // replaced go unless the tree holds them.
    other.release_edits();
    release_unused_loose(false);
}

// A record copied from another material: an image map keeps its values and is written into
// this material's own texture shader; a procedural map gets its own copy of the shader.
void tvkMaterial_manager::adopt_copied_texture(tvkMaterial_texture& record)
{
    tvkShader_edit* source = record.edit;
    record.edit = nullptr;
    record.procedural_edit = nullptr;
    record.replaced = false;
    if (!record.procedural || !source || !source->shader)
        return;
    tvkShader* copy = nullptr;
    {
        std::lock_guard batch(*api);
        copy = tvk_shader_clone(api->scene(), source->shader);
    }
    record.edit = open_edit(copy);
    record.replaced = record.edit != nullptr;
    keep_loose(record.edit);
}

int tvkMaterial_manager::texture_use_count(const QString& proceduralType) const
{
    int count = 0;
    for (const tvkMaterial_texture* record : {&color_map, &bump_map, &specular_map, &opacity_map})
        if (record->procedural && record->edit && record->path == proceduralType)
            ++count;
    return count;
}
