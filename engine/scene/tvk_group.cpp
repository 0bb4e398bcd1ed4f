/*
 * Builds and edits the model hierarchy, in which a group holds a chain of items and a child group
 * hangs in its parent's chain through its own holding item. Linking goes through add_group_item,
 * which first takes the item out of its former chain and keeps owner, first and last in step. New
 * groups and items are handed to the scene through adopt, so unlinking frees nothing. Copying
 * recurses through the items' own clone, and each level then sets the back pointers to its new
 * group.
 */
#include "scene/tvk_group.h"

#include <cstring>

#include "base/tvk_check.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_math.h"

tvkGroup::tvkGroup(tvkScene* scene_in) : scene(scene_in)
{
    // The class leaves its matrices uninitialized; identities make a new group place its content
    // unchanged.
    tvk_m16_identity(local);
    tvk_m16_identity(reference);
    tvk_m16_identity(full);
    tvk_m16_identity(texture);
    tvk_box_empty(box_min, box_max);
}

int32_t tvkGroup::id() const
{
    return holding_item ? holding_item->id : 0;
}

void tvkGroup::add_group_item(tvkGroup_item* item, tvkGroup_item* after)
{
    if (!item || item == after)
        return;
    // An item lives in one chain only.
    if (item->owner)
        item->owner->remove_group_item(item);
    // A sibling from another group is dropped, and the item is then appended at the end.
    if (after && after->owner != this)
        after = nullptr;
    item->owner = this;
    if (after && after->owner == this) {
        item->next = after->next;
        after->next = item;
        if (last == after)
            last = item;
        TVK_DCHECK(last && !last->next);
        return;
    }
    item->next = nullptr;
    if (last)
        last->next = item;
    else
        first = item;
    last = item;
    TVK_DCHECK(first && !last->next);
}

bool tvkGroup::remove_group_item(tvkGroup_item* item)
{
    tvkGroup_item* previous = nullptr;
    for (tvkGroup_item* it = first; it; previous = it, it = it->next) {
        // The loop ends with the match, so clearing the item's next below cannot break the walk.
        // An item that is not in this chain changes nothing and yields false.
        if (it != item)
            continue;
        (previous ? previous->next : first) = it->next;
        if (last == it)
            last = previous;
        it->next = nullptr;
        it->owner = nullptr;
        // The tail is the chain's last item, and the chain is empty exactly when it has none.
        TVK_DCHECK((first == nullptr) == (last == nullptr) && (!last || !last->next));
        return true;
    }
    return false;
}

tvkGroup_item* tvkGroup::add_group(tvkGroup* group, int, tvkGroup_item* after)
{
    if (!group)
        return nullptr;
    // A group keeps a single holding item: adding one that is already linked moves that item, with
    // its id, instead of creating a second. The position argument is not used.
    tvkGroup_item* item = group->holding_item;
    if (!item) {
        item = scene->adopt(std::make_unique<tvkGroup_item>(scene, tvkITEM_GROUP));
        item->group = group;
        item->name = group->name;
        group->holding_item = item;
        tvk_group_item_get_id(item);
    }
    group->parent = this;
    add_group_item(item, after);
    return item;
}

tvkGroup_item* tvkGroup::add_animation(tvkAnimation* animation, bool visible)
{
    if (!animation)
        return nullptr;
    // An existing item is reused with its flags, so visible matters just when the item is created.
    tvkGroup_item* item = animation->item;
    if (!item) {
        item = scene->adopt(std::make_unique<tvkGroup_item>(scene, tvkITEM_ANIMATION));
        item->animation = animation;
        item->name = animation->name;
        item->flags = visible ? tvkITEM_VISIBLE : 0;
        animation->item = item;
        tvk_group_item_get_id(item);
    }
    // In the root group holding_item is null, so animated then stays null.
    if (!animation->animated)
        animation->animated = holding_item;
    add_group_item(item);
    return item;
}

bool tvkGroup::is_empty() const
{
    for (const tvkGroup_item* it = first; it; it = it->next) {
        switch (it->kind) {
        case tvkITEM_OBJECT:
        case tvkITEM_INSTANCE:
        case tvkITEM_LIGHT:
        case tvkITEM_SUBPART:
            return false;
        case tvkITEM_GROUP:
            // Nested groups count by their content: a group holding nothing but empty groups or
            // animations is itself empty.
            if (it->group && !it->group->is_empty())
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

void tvkGroup::set_accel(void* structure, const char* kind)
{
    accel = structure;
    accel_name = kind ? kind : "";
}

void tvkGroup::set_local_transform(const double m[16])
{
    tvk_m16_copy(local, m);
    double parent_full[16];
    if (parent)
        tvk_m16_copy(parent_full, parent->full);
    else
        tvk_m16_identity(parent_full);
    // For plain shifts along x of 1 (local), 2 (reference) and 10 (parent), full shifts by 13. The
    // parent's full must be up to date, and the full matrices of groups below this one are not
    // touched here.
    tvk_m16_multiply(full, local, reference);
    // The output is also an input, so tvk_m16_multiply has to allow that overlap.
    tvk_m16_multiply(full, full, parent_full);
}

void tvkGroup::set_texture_transform(const double m[16])
{
    tvk_m16_copy(texture, m);
}

int tvkGroup::item_count() const
{
    int n = 0;
    for (const tvkGroup_item* it = first; it; it = it->next)
        ++n;
    return n;
}

tvkGroup_item* tvkGroup::find_child(int kind, const char* child_name) const
{
    if (!child_name)
        return nullptr;
    for (tvkGroup_item* it = first; it; it = it->next)
        if (it->kind == kind && it->name == child_name)
            return it;
    return nullptr;
}

tvkGroup* tvkGroup::clone(tvkScene* target, bool) const
{
    if (!target)
        return nullptr;
    // The copy has no parent and no holding item yet; the caller sets them, as
    // tvkGroup_item::clone does for the holding item. The box, accel, reference object and
    // attached list are not carried over.
    tvkGroup* copy = target->adopt(std::make_unique<tvkGroup>(target));
    copy->name = name;
    copy->flags = flags;
    copy->include = include;
    copy->marked = marked;
    copy->scene_set = scene_set;
    copy->scene_set_camera = scene_set_camera;
    copy->source_file = source_file;
    tvk_m16_copy(copy->local, local);
    tvk_m16_copy(copy->reference, reference);
    tvk_m16_copy(copy->full, full);
    tvk_m16_copy(copy->texture, texture);
    copy->has_reference = has_reference;
    copy->extra = extra;
    for (const tvkGroup_item* it = first; it; it = it->next) {
        tvkGroup_item* item = it->clone(target);
        if (!item)
            continue;
        // The item's clone does not know which group it will land in, so the links back to the
        // parent are set here, for groups and for objects.
        if (item->group)
            item->group->parent = copy;
        copy->add_group_item(item);
        if (item->object)
            item->object->holding_group = copy;
    }
    return copy;
}

tvkGroup* tvk_group_add(tvkGroup* parent, const char* name)
{
    if (!parent)
        return nullptr;
    tvkScene* scene = parent->scene;
    tvkGroup* group = scene->adopt(std::make_unique<tvkGroup>(scene));
    // Must come before add_group, which copies the group's name into the new item.
    group->name = name ? name : "";
    parent->add_group(group);
    return group;
}
