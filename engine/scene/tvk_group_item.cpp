/*
 * Handles the items that hang objects, groups, lights and animations into the hierarchy: their
 * ids, copies, pivot points and moves. A move checks the request first, then either rehangs an
 * animation or rewrites an object's or group's local matrix so that it stays in place in the
 * world, and finally relinks through tvkGroup::add_group_item. A group's chain is one home for
 * items; animations can instead sit in an object's own list, which is why they take a separate
 * path.
 */
#include "scene/tvk_group_item.h"

#include <algorithm>

#include "scene/tvk_animation.h"
#include "scene/tvk_group.h"
#include "scene/tvk_light.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_math.h"

tvkGroup_item::tvkGroup_item(tvkScene* scene_in, int kind_in) : scene(scene_in), kind(kind_in)
{
    tvk_m16_identity(transform);
}

int32_t tvk_group_item_get_id(tvkGroup_item* item)
{
    if (!item)
        return 0;
    // Id 0 means none assigned yet, so repeated calls return the same id without registering
    // again.
    if (item->id == 0) {
        item->id = item->object ? item->object->id : 0;
        // An object's id is taken over if it is still free in the scene. An object with id 7 gives
        // its item 7; if 7 is taken, the item gets a fresh id and the object keeps 7. An object
        // without an id receives the item's.
        if (item->id == 0 || !item->scene->id_free(item->id))
            item->id = item->scene->fresh_id();
        if (item->object && item->object->id == 0)
            item->object->id = item->id;
        item->scene->register_item(item);
    }
    return item->id;
}

tvkGroup_item* tvk_group_item_from_id(tvkScene* scene, int32_t id)
{
    return scene ? scene->item_from_id(id) : nullptr;
}

tvkGroup_item* tvkGroup_item::clone(tvkScene* target) const
{
    if (!target)
        return nullptr;
    auto copy = std::make_unique<tvkGroup_item>(target, kind);
    copy->flags = flags;
    copy->name = name;
    copy->material_slot = material_slot;
    copy->marked = marked;
    tvk_m16_copy(copy->transform, transform);
    copy->camera = camera;
    copy->material = material;
    tvkGroup_item* item = target->adopt(std::move(copy));
    if (group) {
        item->group = group->clone(target);
        // Completes the two-way link that tvkGroup::clone leaves open; the new group's parent is
        // set by whoever links this item.
        item->group->holding_item = item;
    }
    if (object) {
        // A copy shows the same geometry through a new instance object.
        tvkObject* instance = target->adopt(std::make_unique<tvkObject>(target));
        instance->name = object->name;
        instance->flags = (object->flags & ~tvkOBJECT_TRIANGLES) | tvkOBJECT_INSTANCE;
        // The geometry is shared by pointer, so it has to outlive the copy, also when target is
        // another scene. The instance holds no triangles of its own, hence the flag cleared above.
        instance->reference = const_cast<tvkObject*>(object->geometry());
        instance->materials = object->materials;
        tvk_m16_copy(instance->local, object->local);
        tvk_m16_copy(instance->full, object->full);
        instance->has_transform = object->has_transform;
        instance->extra = object->extra;
        instance->item = item;
        item->object = instance;
        // Overrides the kind copied at the start: a plain object's copy becomes an instance.
        item->kind = tvkITEM_INSTANCE;
        // These animations hang in the object's list, not in a group chain, so the walk in
        // tvkGroup::clone does not reach them.
        for (const tvkGroup_item* a : object->animations)
            if (tvkGroup_item* animation_copy = a->clone(target))
                instance->add_animation(animation_copy);
    }
    if (light) {
        tvkLight* light_copy = target->adopt(std::make_unique<tvkLight>(target));
        light_copy->name = light->name;
        light_copy->material_id = light->material_id;
        light_copy->shader = light->shader;
        tvk_m16_copy(light_copy->matrix, light->matrix);
        light_copy->flags = light->flags;
        light_copy->caustic_photons = light->caustic_photons;
        light_copy->global_photons = light->global_photons;
        light_copy->volume_photons = light->volume_photons;
        light_copy->extra = light->extra;
        light_copy->item = item;
        item->light = light_copy;
    }
    if (animation) {
        tvkAnimation* animation_copy = target->adopt(animation->clone());
        animation_copy->item = item;
        item->animation = animation_copy;
    }
    // Comes after the object is attached, because the id is drawn from it when possible.
    tvk_group_item_get_id(item);
    return item;
}

bool tvkGroup_item::get_local_center(double out[3]) const
{
    // The middle of the object's bounds: min (0, 0, 0) and max (4, 2, 6) give (2, 1, 3). A group
    // yields the center of the first item below it that has one, not the middle of its whole
    // content.
    if (object) {
        double min[3], max[3];
        if (!object->get_bounds(min, max))
            return false;
        for (int i = 0; i < 3; ++i)
            out[i] = 0.5 * (min[i] + max[i]);
        return true;
    }
    if (group)
        for (const tvkGroup_item* it = group->first; it; it = it->next)
            if (it->get_local_center(out))
                return true;
    return false;
}

void tvkGroup_item::get_pivot_point(int mode, double out[3]) const
{
    out[0] = out[1] = out[2] = 0.0;
    // Modes other than 1 yield the origin, and so does an item without bounds; the caller cannot
    // tell the two apart.
    if (mode != 1)
        return;
    double center[3];
    if (!get_local_center(center))
        return;
    if (object)
        tvk_m16_transform_point(object->full, center, out);
    else if (group)
        tvk_m16_transform_point(group->full, center, out);
}

namespace
{

bool is_below(const tvkGroup* group, const tvkGroup* ancestor)
{
    // The walk starts at group itself, so a group counts as below itself and moving it into itself
    // is refused too.
    for (; group; group = group->parent)
        if (group == ancestor)
            return true;
    return false;
}

void identity_or(double out[16], const tvkGroup* group)
{
    if (group)
        tvk_m16_copy(out, group->full);
    else
        tvk_m16_identity(out);
}

// Unlinks an animation item from wherever it hangs (a group chain or an object's list).
void detach_animation(tvkGroup_item* item)
{
    if (item->owner)
        item->owner->remove_group_item(item);
    // An object's list is reachable just through animated, so this has to run before the caller
    // points animated at the new parent.
    if (item->animation && item->animation->animated && item->animation->animated->object) {
        auto& list = item->animation->animated->object->animations;
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    }
}

} // namespace

bool tvk_group_item_move(tvkGroup_item* item, tvkGroup_item* parent, const char** error)
{
    return tvk_group_item_move(item, parent, nullptr, error);
}

bool tvk_group_item_move_to_group(tvkGroup_item* item, tvkGroup* group, const char** error)
{
    return tvk_group_item_move_to_group(item, group, nullptr, error);
}

bool tvk_group_item_move(tvkGroup_item* item, tvkGroup_item* parent, tvkGroup_item* after, const char** error)
{
    const char* message = nullptr;
    // The null test comes first because the later ones dereference both items. Animations may go
    // to an object or a group, other items need a group. On success *error is left as it was.
    if (!item || !parent)
        message = "Nothing to move\n";
    else if (item->kind == tvkITEM_SUBPART)
        message = "Cannot move subparts\n";
    else if (item->kind == tvkITEM_ANIMATION && parent->kind == tvkITEM_SUBPART)
        message = "Cannot move animation to a subpart\n";
    else if (item->kind != tvkITEM_ANIMATION && (parent->kind != tvkITEM_GROUP || !parent->group))
        message = "Cannot move into something that is not a group\n";
    else if (item->group && parent->group && is_below(parent->group, item->group))
        message = "Cannot move a group into itself\n";
    if (message) {
        if (error)
            *error = message;
        return false;
    }
    if (item->kind == tvkITEM_ANIMATION) {
        detach_animation(item);
        // The object's list takes no sibling, so after matters for groups alone.
        if (parent->group)
            parent->group->add_group_item(item, after);
        else if (parent->object)
            parent->object->add_animation(item);
        if (item->animation)
            item->animation->animated = parent;
        return true;
    }
    return tvk_group_item_move_to_group(item, parent->group, after, error);
}

bool tvk_group_item_move_to_group(tvkGroup_item* item, tvkGroup* group, tvkGroup_item* after,
                                  const char** error)
{
    const char* message = nullptr;
    if (!item || !group)
        message = "Nothing to move\n";
    else if (item->kind == tvkITEM_SUBPART)
        message = "Cannot move subparts\n";
    else if (item->group && is_below(group, item->group))
        message = "Cannot move a group into itself\n";
    if (message) {
        if (error)
            *error = message;
        return false;
    }
    if (item->kind == tvkITEM_ANIMATION) {
        detach_animation(item);
        group->add_group_item(item, after);
        if (item->animation)
            item->animation->animated = group->holding_item;
        return true;
    }
    // Keep the world placement: old parent world * inverse(new parent world).
    double old_world[16], new_world[16], inverse[16], change[16];
    // Both worlds are read before relinking, since add_group_item overwrites item->owner. An item
    // without an owner counts as placed directly in the world.
    identity_or(old_world, item->owner);
    identity_or(new_world, group);
    // If the new parent's matrix cannot be inverted, the move still goes ahead, but the world
    // placement is not kept.
    if (!tvk_m16_invert(inverse, new_world))
        tvk_m16_identity(inverse);
    tvk_m16_multiply(change, old_world, inverse);
    if (item->object) {
        // With the old parent at x = 10 and the new one at x = 4, change shifts by 6: a local x of
        // 1 becomes 7, and 4 + 7 is the former 10 + 1.
        tvk_m16_multiply(item->object->local, item->object->local, change);
        item->object->has_transform = !tvk_m16_is_identity(item->object->local);
        item->object->holding_group = group;
    } else if (item->group) {
        // local' * reference = local * reference * change
        double reference_inverse[16], placed[16];
        if (!tvk_m16_invert(reference_inverse, item->group->reference))
            tvk_m16_identity(reference_inverse);
        tvk_m16_multiply(placed, item->group->local, item->group->reference);
        tvk_m16_multiply(placed, placed, change);
        // The reference matrix belongs to the source and stays, so local absorbs the whole change.
        // With shifts of local 1, reference 2 and change 6, placed is 9 and the new local 7, as 7
        // + 2 = 9.
        tvk_m16_multiply(item->group->local, placed, reference_inverse);
        item->group->parent = group;
    }
    // A sibling from elsewhere, or the item itself, means appending. Passed on as it is, the item
    // itself would make add_group_item return at once, leaving the item in its old chain with its
    // matrix already rewritten.
    group->add_group_item(item, after && after->owner == group && after != item ? after : nullptr);
    // Called after relinking, so the scene finds the new owner, parent and local matrix.
    item->scene->update_locations();
    return true;
}
