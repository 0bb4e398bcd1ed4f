#include "scene/tvk_group_update.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_math.h"

namespace
{

using Part_key = std::pair<int, std::string>;

// The items of a group by kind and name, each name's items in chain order.
std::map<Part_key, std::vector<tvkGroup_item*>> parts_of(const tvkGroup* group)
{
    std::map<Part_key, std::vector<tvkGroup_item*>> parts;
    for (tvkGroup_item* it = group->first; it; it = it->next)
        parts[{it->kind, it->name}].push_back(it);
    return parts;
}

// A matched object takes the new geometry and source placement; its material slots stay, and
// slots the new part has beyond them are added.
void replace_object(tvkObject* kept, const tvkObject* fresh, std::vector<tvkObject*>& replaced)
{
    if (!kept || !fresh)
        return;
    if (fresh->reference && fresh->reference != kept->reference) {
        if (kept->reference)
            replaced.push_back(kept->reference);
        kept->reference = fresh->reference;
    }
    tvk_m16_copy(kept->local, fresh->local);
    kept->has_transform = fresh->has_transform;
    tvk_m16_copy(kept->instance_transform, fresh->instance_transform);
    kept->has_instance_transform = fresh->has_instance_transform;
    for (size_t slot = kept->materials.size(); slot < fresh->materials.size(); ++slot)
        kept->materials.push_back(fresh->materials[slot]);
}

// Moves a part of the new read below target as it stands (no placement change: it is placed
// by target like the parts it joins).
void adopt_part(tvkGroup* target, tvkGroup_item* item)
{
    target->add_group_item(item);
    if (item->group)
        item->group->parent = target;
    if (item->object)
        item->object->holding_group = target;
}

void merge_group(tvkGroup* target, tvkGroup* fresh, std::vector<tvkObject*>& replaced)
{
    std::map<Part_key, std::vector<tvkGroup_item*>> kept = parts_of(target);
    std::map<Part_key, size_t> used;
    std::vector<tvkGroup_item*> incoming;
    for (tvkGroup_item* it = fresh->first; it; it = it->next)
        incoming.push_back(it);
    for (tvkGroup_item* item : incoming) {
        const Part_key key{item->kind, item->name};
        const std::vector<tvkGroup_item*>& candidates = kept[key];
        size_t& n = used[key];
        if (n >= candidates.size()) {
            adopt_part(target, item);
            continue;
        }
        tvkGroup_item* match = candidates[n++];
        if (item->group && match->group) {
            tvk_m16_copy(match->group->reference, item->group->reference);
            match->group->has_reference = item->group->has_reference;
            merge_group(match->group, item->group, replaced);
        } else if (item->object && match->object) {
            replace_object(match->object, item->object, replaced);
        }
        // Lights, cameras, material items and animations of a matched name stay as they are.
    }
}

void collect_references(const tvkGroup* group, std::set<const tvkObject*>& shown)
{
    for (const tvkGroup_item* it = group ? group->first : nullptr; it; it = it->next) {
        if (it->group)
            collect_references(it->group, shown);
        for (const tvkObject* o = it->object; o; o = o->reference)
            if (!shown.insert(o).second)
                break;
    }
}

} // namespace

void tvk_group_update_in_place(tvkScene* scene, tvkGroup* target, tvkGroup* fresh)
{
    if (!scene || !target || !fresh || target == fresh)
        return;
    std::vector<tvkObject*> replaced;
    merge_group(target, fresh, replaced);

    // Geometry the earlier import showed goes once nothing shows it any more (the new read's
    // parts still hold their own objects until the caller destroys them).
    std::set<const tvkObject*> shown;
    collect_references(scene->root(), shown);
    for (const tvkObject* g : scene->geometry)
        if (std::find(replaced.begin(), replaced.end(), g) == replaced.end())
            for (const tvkObject* o = g->reference; o; o = o->reference)
                if (!shown.insert(o).second)
                    break;
    std::vector<tvkObject*> unused;
    for (tvkObject* old : replaced)
        if (!old->item && !shown.count(old) && std::find(unused.begin(), unused.end(), old) == unused.end())
            unused.push_back(old);
    scene->destroy_objects(unused);
    scene->update_locations();
}
