// Scene commands of the command processor: materials, objects and lights, transforms, the
// hierarchy, animation time and visibility.
#include <cstring>
#include <string>

#include "math/tvk_matrix.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_command_run.h"
#include "render_api/tvkRT_context.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"
#include "shading/tvk_camera_shader_codes.h"

namespace
{

// Whether instance shows object, directly or through one more instance level.
bool shows(const tvkObject* instance, const tvkObject* object)
{
    // An item with no object, or with a plain object, shows nothing, so callers can pass
    // item->object unchecked. When instance A refers to B and B refers to C, A shows both B and C;
    // a chain one step longer is not followed.
    if (!instance || !(instance->flags & tvkOBJECT_INSTANCE))
        return false;
    const tvkObject* master = instance->reference;
    return master == object || (master && master->reference == object);
}

// Depth-first search in list order: an item's own object is tested before the group below it, and
// the first match ends the search. A null group has no items, so items without a group and an
// empty tree both end in null.
tvkObject* instance_below(tvkGroup* group, const tvkObject* object)
{
    for (tvkGroup_item* item = group ? group->first : nullptr; item; item = item->next) {
        if (shows(item->object, object))
            return item->object;
        if (tvkObject* found = instance_below(item->group, object))
            return found;
    }
    return nullptr;
}

// The instance that shows object, looked for in the object's group and then in each group
// above it, nearest first; shared geometry is placed nowhere, so then anywhere in the tree.
tvkObject* nearest_instance_of(tvkScene* scene, tvkObject* object)
{
    // Each step goes from a group to the owner of the item that holds it, and a group without a
    // holding item ends the climb. Only the items directly in these groups are tested; subtrees
    // beside the path are left to the full search from the root.
    for (tvkGroup* group = object->holding_group; group;
         group = group->holding_item ? group->holding_item->owner : nullptr)
        for (tvkGroup_item* item = group->first; item; item = item->next)
            if (shows(item->object, object))
                return item->object;
    return instance_below(scene->root(), object);
}

// A trailing '*' makes the rest a prefix: "glass*" compares the first 5 characters, so "glass" and
// "glass_red" match and "gla" does not. A star anywhere else is an ordinary character, a lone "*"
// matches every name, and an empty pattern matches only an empty name.
bool name_matches(const std::string& name, const char* pattern)
{
    const size_t length = std::strlen(pattern);
    if (length > 0 && pattern[length - 1] == '*')
        return name.compare(0, length - 1, pattern, length - 1) == 0;
    return name == pattern;
}

} // namespace

// Returns how many materials matched, not how many changed state, so hiding materials that are
// already hidden still counts. It writes material flags without taking a lock; run_scene_command
// takes the scene lock before it calls this.
int tvkRT_context::materials_named(tvkScene* scene, const char* pattern, bool hide)
{
    int changed = 0;
    // Must come before the loop, because name_matches runs strlen on the pattern.
    if (!pattern)
        return 0;
    for (tvkMaterial* material : scene->materials)
        if (material && name_matches(material->name, pattern)) {
            if (hide)
                material->flags |= tvkMATERIAL_HIDDEN;
            else
                material->flags &= ~tvkMATERIAL_HIDDEN;
            ++changed;
        }
    return changed;
}

// The cases edit the scene at once, while the follow-up work is only recorded in run through the
// plan_ flags, geometry_changed and restart. The casts of target and pointer() are unchecked, so
// the command code alone decides what type they must point to.
void tvkRT_context::run_scene_command(Run& run, tvkRT_command* command)
{
    tvkScene* scene = run.scene;
    const int code = command->code;
    // A null target returns before the lock and leaves run untouched, so such a command causes no
    // restart. Delete only sets a bit and frees nothing here, which is why undelete can simply
    // clear it again.
    auto object_flag = [&](int flag, bool set) {
        auto* object = static_cast<tvkObject*>(command->target);
        if (!object)
            return;
        take_scene_lock(run);
        if (set)
            object->flags |= flag;
        else
            object->flags &= ~flag;
        run.geometry_changed = true;
        run.plan_shader_reset = true;
        run.restart = true;
    };
    // flags may hold several bits, which are set or cleared together; the other bits of the
    // material stay as they were.
    auto material_flags = [&](int flags, bool set) {
        auto* material = static_cast<tvkMaterial*>(command->target);
        if (!material)
            return;
        take_scene_lock(run);
        if (set)
            material->flags |= flags;
        else
            material->flags &= ~flags;
        run.plan_shader_reset = true;
        run.geometry_changed = true;
        run.restart = true;
    };
    switch (code) {
    case RTC_CLEAR_SCENE: {
        take_scene_lock(run);
        // The two shader messages bracket the clearing: the first passes a pointer to 1, the
        // second passes null. Keep tvk_clear_scene between them, and the lock ahead of all three.
        int one = 1;
        tvkRT_shader_info(run.ray, run.shader, tvkCamera_code::CLEARING, &one);
        tvk_clear_scene(scene, 1);
        tvkRT_shader_info(run.ray, run.shader, tvkCamera_code::CLEARING, nullptr);
        scene_operation = 0;
        run.plan_lens = run.plan_shader_reset = run.plan_illumination = true;
        run.geometry_changed = true;
        run.restart = true;
        break;
    }
    case RTC_ASSIGN_MATERIAL: {
        auto* object = static_cast<tvkObject*>(command->target);
        auto* material = static_cast<tvkMaterial*>(command->pointer());
        if (!object || !material)
            break;
        take_scene_lock(run);
        tvkObject* geometry = object->geometry();
        // The object's own material list is used when it has entries, or when there is no geometry
        // to fall back on. Otherwise the edit lands in the geometry's list, so whatever else uses
        // that geometry gets the new material too.
        auto& slots = !object->materials.empty() || !geometry ? object->materials : geometry->materials;
        // Only slot 0 is ever assigned. With no slot, or with the same material already in it,
        // nothing is planned or restarted.
        if (slots.empty() || slots[0].material_id == material->id)
            break;
        // Looked up before the slot is overwritten, because the old name is needed for the mapping
        // that the scene writer saves as "material_mapping". An id with no material behind it adds
        // no pair.
        const tvkMaterial* old = tvk_material_get(scene, slots[0].material_id);
        if (old)
            material_mapping.add(old->name, material->name); // what the slot's material became
        if ((old && old->is_light()) || material->is_light())
            run.geometry_changed = true;
        slots[0].material_id = material->id;
        run.plan_shader_reset = true;
        run.geometry_changed = true;
        run.restart = true;
        break;
    }
    case RTC_HIDE_MATERIAL:
        material_flags(tvkMATERIAL_HIDDEN, true);
        break;
    case RTC_HIDE_MATERIAL_LEAVE_OUT:
        material_flags(tvkMATERIAL_HIDDEN | tvkMATERIAL_NOT_WRITTEN, true);
        break;
    case RTC_SHOW_MATERIAL:
        material_flags(tvkMATERIAL_HIDDEN, false);
        break;
    case RTC_SHOW_MATERIAL_LEAVE_OUT:
        material_flags(tvkMATERIAL_HIDDEN | tvkMATERIAL_NOT_WRITTEN, false);
        break;
    case RTC_HIDE_MATERIALS_NAMED:
    case RTC_SHOW_MATERIALS_NAMED: {
        take_scene_lock(run);
        if (materials_named(scene, command->string(), code == RTC_HIDE_MATERIALS_NAMED) > 0) {
            run.plan_shader_reset = true;
            run.geometry_changed = true;
            run.restart = true;
        }
        // The command's string is freed here whether or not a material matched, so nothing may
        // read it after this case.
        tvk_free(command->string());
        break;
    }
    case RTC_GROUP_TRANSFORM:
    case RTC_GROUP_TRANSFORM_FAST: {
        auto* group = static_cast<tvkGroup*>(command->target);
        // The _FAST form skips the shader reset and the illumination plan; position and restart
        // are requested by both forms.
        if (code == RTC_GROUP_TRANSFORM)
            run.plan_shader_reset = run.plan_illumination = true;
        take_scene_lock(run);
        if (group) {
            // The new matrix must be stored before the hierarchy update, so that the update works
            // from the new placement.
            group->set_local_transform(command->matrix(0));
            tvk_scene_hierarchy_update_locations(scene);
        }
        run.plan_position = true;
        run.restart = true;
        break;
    }
    case RTC_OBJECT_TRANSFORM:
    case RTC_OBJECT_TRANSFORM_FAST: {
        auto* object = static_cast<tvkObject*>(command->target);
        if (code == RTC_OBJECT_TRANSFORM)
            run.plan_shader_reset = run.plan_illumination = true;
        take_scene_lock(run);
        if (object) {
            // The object itself when it is an instance, else the instance nearest above it
            // that shows it; only an object no instance shows gets a new one (once: later
            // moves find it), so repeated moves never add copies.
            tvkObject* instance =
                object->flags & tvkOBJECT_INSTANCE ? object : nearest_instance_of(scene, object);
            if (!instance)
                instance = tvk_make_instance(scene, object);
            // An instance may be missing even after tvk_make_instance; the transform is then
            // dropped.
            if (instance) {
                // The command holds two matrices, the full one at offset 0 and the local one at
                // offset 128, which leaves room for 16 doubles of 8 bytes. Both replace the old
                // placement, so repeating the same command changes nothing further.
                std::memcpy(instance->full, command->matrix(0), sizeof instance->full);
                std::memcpy(instance->local, command->matrix(128), sizeof instance->local);
                instance->has_transform = true;
                // A master whose child carries its own local placement passes the new one on.
                tvkObject* master = instance->reference;
                if (master && (master->flags & tvkOBJECT_CHILD_LOCAL) && master->reference) {
                    std::memcpy(master->reference->local, instance->local, sizeof instance->local);
                    master->reference->has_transform = true;
                }
                tvk_scene_hierarchy_update_locations(scene);
            }
        }
        run.plan_position = true;
        run.restart = true;
        break;
    }
    case RTC_LIGHT_TRANSFORM:
    case RTC_LIGHT_TRANSFORM_FAST: {
        auto* light = static_cast<tvkLight*>(command->target);
        if (code == RTC_LIGHT_TRANSFORM)
            run.plan_shader_reset = run.plan_illumination = true;
        if (light) {
            // The given matrix is multiplied with the light's current one, so this is a relative
            // move: sending the same matrix twice applies it twice, unlike an object's transform,
            // which is replaced.
            tvkMatrix product;
            tvkMatrix given, current;
            std::memcpy(given.m, command->matrix(0), sizeof given.m);
            std::memcpy(current.m, light->matrix, sizeof current.m);
            product = given * current;
            std::memcpy(light->matrix, product.m, sizeof light->matrix);
            run.geometry_changed = true;
        }
        run.restart = true;
        break;
    }
    case RTC_HIDE_OBJECT:
        object_flag(tvkOBJECT_HIDDEN, true);
        break;
    case RTC_SHOW_OBJECT:
        object_flag(tvkOBJECT_HIDDEN, false);
        break;
    case RTC_DELETE_OBJECT:
        object_flag(tvkOBJECT_DELETED, true);
        break;
    case RTC_UNDELETE_OBJECT:
        object_flag(tvkOBJECT_DELETED, false);
        break;
    case RTC_ROUNDED_EDGES: {
        auto* object = static_cast<tvkObject*>(command->target);
        if (!object)
            break;
        take_scene_lock(run);
        // Two neighbouring 4-byte floats, gathered into one array because info takes a single
        // pointer.
        float values[2] = {command->float_value(0), command->float_value(4)};
        object->info(tvkOBJECT_INFO_SET_ROUNDED_EDGES, values);
        run.restart = true;
        break;
    }
    case RTC_ANIMATION_TIME:
        take_scene_lock(run);
        // Only the wanted time is recorded here; this case does not evaluate any animation itself.
        run.plan_animation = true;
        run.time = command->float_value(0);
        run.geometry_changed = true;
        run.plan_shader_reset = true;
        run.restart = true;
        break;
    case RTC_VISIBILITY:
        take_scene_lock(run);
        // Indirect bounces arrive through here: the installed illumination reads them per ray.
        apply_illumination_depth(scene);
        run.plan_visibility = true;
        // Byte 0 of the command tells whether the geometry changed as well; when it is zero,
        // geometry_changed keeps the value it had.
        if (command->byte_value(0))
            run.geometry_changed = true;
        run.plan_shader_reset = run.plan_illumination = true;
        run.restart = true;
        break;
    case RTC_SCENE_UNITS:
        take_scene_lock(run);
        run.plan_position = true;
        run.restart = true;
        break;
    case RTC_MOVE_NODE:
        move_node(run, command);
        break;
    default:
        break;
    }
}

// The command holds the node id at offset 0, the parent id at 4 and the sibling id at 8. Missing
// nodes and unsuitable parents are refused before the lock is taken, and a refusal leaves
// geometry_changed alone.
void tvkRT_context::move_node(Run& run, tvkRT_command* command)
{
    tvkScene* scene = run.scene;
    tvkGroup_item* node = tvk_group_item_from_id(scene, command->int_value(0));
    const int parent_id = command->int_value(4);
    // Parent id -1 names the hierarchy root, which has no item of its own.
    tvkGroup* root = parent_id == -1 ? tvk_scene_hierarchy_get(scene) : nullptr;
    // At most one of root and parent is set from here on; when both are null the move is refused
    // below.
    tvkGroup_item* parent = root ? nullptr : tvk_group_item_from_id(scene, parent_id);
    if (!node) {
        tvk_critical("Cannot find node to move?\n");
        return;
    }
    if (!parent && !root) {
        tvk_critical("Cannot find parent group with id %d?\n", parent_id);
        return;
    }
    // Animations and subparts may go below an item that is not a group. Any other node needs a
    // parent of kind group that really has a group. For the root, parent is null and the test is
    // skipped.
    if (parent && node->kind != tvkITEM_ANIMATION && (node->kind != tvkITEM_SUBPART) &&
        (parent->kind != tvkITEM_GROUP || !parent->group)) {
        tvk_critical("Destination parent of a moved part must be a group\n");
        return;
    }
    take_scene_lock(run);
    // An id that finds no item also leaves after null, but because it is not -1 the move to the
    // head of the list below does not run.
    const int after_id = command->int_value(8);
    tvkGroup_item* after = after_id != -1 ? tvk_group_item_from_id(scene, after_id) : nullptr;
    const char* error = nullptr;
    const bool moved = root ? tvk_group_item_move_to_group(node, root, after, &error)
                            : tvk_group_item_move(node, parent, after, &error);
    if (!moved) {
        // Printed through "%s", so a percent sign in the message is not taken as a format.
        if (error)
            tvk_critical("%s", error);
        return;
    }
    // No sibling given: the node goes to the head of its new group's list.
    tvkGroup* group = root ? root : parent->group;
    // Runs only when the node really landed in this group and is not first already: A, B, N
    // becomes N, A, B. The node is unlinked before it is linked at the head, or it would be in the
    // list twice; last changes only when the removal left it null.
    if (after_id == -1 && group && node->owner == group && group->first != node) {
        group->remove_group_item(node);
        node->owner = group;
        node->next = group->first;
        group->first = node;
        if (!group->last)
            group->last = node;
    }
    // Comes after the reordering, so the locations are worked out from the final list.
    tvk_scene_hierarchy_update_locations(scene);
    run.geometry_changed = true;
}
