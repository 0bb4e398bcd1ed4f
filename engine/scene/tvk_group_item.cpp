#include "scene/tvk_group_item.h"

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
    if (!item) return 0;
    if (item->id == 0) {
        item->id = item->object ? item->object->id : 0;
        if (item->id == 0 || !item->scene->id_free(item->id)) item->id = item->scene->fresh_id();
        if (item->object && item->object->id == 0) item->object->id = item->id;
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
    if (!target) return nullptr;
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
        item->group->holding_item = item;
    }
    if (object) {
        // A copy shows the same geometry through a new instance object.
        tvkObject* instance = target->adopt(std::make_unique<tvkObject>(target));
        instance->name = object->name;
        instance->flags = (object->flags & ~tvkOBJECT_TRIANGLES) | tvkOBJECT_INSTANCE;
        instance->reference = const_cast<tvkObject*>(object->geometry());
        instance->materials = object->materials;
        tvk_m16_copy(instance->local, object->local);
        tvk_m16_copy(instance->full, object->full);
        instance->has_transform = object->has_transform;
        instance->extra = object->extra;
        instance->item = item;
        item->object = instance;
        item->kind = tvkITEM_INSTANCE;
        for (const tvkGroup_item* a : object->animations)
            if (tvkGroup_item* animation_copy = a->clone(target)) instance->add_animation(animation_copy);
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
    tvk_group_item_get_id(item);
    return item;
}

bool tvkGroup_item::get_local_center(double out[3]) const
{
    if (object) {
        double min[3], max[3];
        if (!object->get_bounds(min, max)) return false;
        for (int i = 0; i < 3; ++i) out[i] = 0.5 * (min[i] + max[i]);
        return true;
    }
    if (group)
        for (const tvkGroup_item* it = group->first; it; it = it->next)
            if (it->get_local_center(out)) return true;
    return false;
}

void tvkGroup_item::get_pivot_point(int mode, double out[3]) const
{
    out[0] = out[1] = out[2] = 0.0;
    if (mode != 1) return;
    double center[3];
    if (!get_local_center(center)) return;
    if (object) tvk_m16_transform_point(object->full, center, out);
    else if (group) tvk_m16_transform_point(group->full, center, out);
}
