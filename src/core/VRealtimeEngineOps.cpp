/*
 * Carries out the realtime view's material and part operations directly on the engine scene. Each
 * call starts from the context's render API and its scene and gives a neutral answer, such as
 * false or -1, when either is absent. Materials are copied on the calling thread, but a preview is
 * removed by a job handed to the render thread, which takes the queue lock around the change. The
 * two pixel diagnostics share a scoped probe ray that is open only for the length of one call.
 */
#include "VRealtimeEngineOps.h"

#include "VContext.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "render_api/tvkRT_probe_ray.h"
#include "base/tvk_ray.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene_math.h"
#include "shading/tvk_texture_deriv.h"

#include <algorithm>
#include <memory>

namespace
{

constexpr int kCopyFlags = 32;

tvkScene* engineScene(VContext* context)
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    return api ? api->scene() : nullptr;
}

// Opens a probe ray for one diagnostic and always closes what it opened.
class ProbeRay
{
  public:
    // Without an API no ray is opened; hitAt then returns null and the destructor has nothing to
    // close.
    explicit ProbeRay(tvkRT_api* api) : api(api), ray(api ? tvkRT_begin_probe_ray(api) : nullptr) {}
    ~ProbeRay()
    {
        if (ray)
            tvkRT_end_probe_ray(api);
    }
    // A copy would hold the same ray, and the two destructors would end it twice.
    ProbeRay(const ProbeRay&) = delete;
    ProbeRay& operator=(const ProbeRay&) = delete;
    // The ray after a hit through the pixel's centre, or null.
    tvkRay* hitAt(int x, int y)
    {
        return ray && ray->intersect_primary(double(x), double(y), 0.5, 0.5) ? ray : nullptr;
    }

  private:
    tvkRT_api* api;
    tvkRay* ray;
};

bool isNurbs(const tvkObject* object)
{
    // A ray can report a hit without an object, so null is accepted and counts as not NURBS.
    if (!object)
        return false;
    const tvkObject* geometry = object->geometry();
    // The flag may sit on the object itself or on the geometry it refers to; either is enough.
    return (object->flags & tvkOBJECT_NURBS) || (geometry && (geometry->flags & tvkOBJECT_NURBS));
}

// A preview material to remove on the render thread, between its passes.
struct PendingRemoval {
    tvkRT_api* api;
    int materialId;
};

int removeMaterialOnRenderThread(void* argument)
{
    // Takes over the heap object made by releasePreviewMaterial, so it is freed on both return
    // paths.
    const std::unique_ptr<PendingRemoval> removal(static_cast<PendingRemoval*>(argument));
    // The scene is looked up when the job runs, not when it was posted, because it may have gone
    // in between.
    tvkScene* scene = removal->api->scene();
    if (!scene)
        return 0;
    // The scene's material list is changed under the queue lock, as copies are added.
    removal->api->lock();
    // The search goes by id, so a material that has already gone is simply not found. The loop
    // stops right after a removal, since the indices and the count no longer match the list being
    // walked.
    for (int i = 0; i < tvk_material_count(scene); ++i)
        if (tvkMaterial* material = tvk_material_from_index(scene, i); material->id == removal->materialId) {
            tvk_material_remove(scene, material);
            break;
        }
    removal->api->unlock();
    return 0;
}

} // namespace

bool VRealtimeEngineOps::materialExists(VContext* context, int materialId)
{
    tvkScene* scene = engineScene(context);
    // Negative ids stand for no material and are turned away before the lookup.
    return scene && materialId >= 0 && tvk_material_get(scene, materialId);
}

bool VRealtimeEngineOps::isLibraryMaterial(VContext* context, int materialId)
{
    tvkScene* scene = engineScene(context);
    const tvkMaterial* material = scene && materialId >= 0 ? tvk_material_get(scene, materialId) : nullptr;
    return material && (material->flags & tvkMATERIAL_LIBRARY);
}

int VRealtimeEngineOps::materialVariant(VContext* context, int materialId, int partMaterialId,
                                        bool keepTextures, bool keepLabels)
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    tvkScene* scene = api ? api->scene() : nullptr;
    tvkMaterial* material = scene && materialId >= 0 ? tvk_material_get(scene, materialId) : nullptr;
    if (!material)
        return -1;
    char* name = tvk_material_create_unique_name_for_copy(scene, material, kCopyFlags);
    if (!name)
        return -1;
    tvkMaterial* clone = tvk_material_clone(scene, material, name, kCopyFlags);
    // The name is freed before the clone is tested, so the failure path does not leak it.
    tvk_free(name);
    if (!clone)
        return -1;
    tvkMaterial_manager copier(context, api);
    // The manager has to be editing the clone before maps are copied, as this decides which
    // material receives them. The composite is rebuilt afterwards from the new maps, and the edits
    // are released last.
    copier.edit_material(clone->id, -1);
    copier.copy_maps_from(partMaterialId, keepTextures, keepLabels);
    copier.rebuild_composite();
    copier.release_edits();
    return clone->id;
}

int VRealtimeEngineOps::previewCopy(VContext* context, int materialId)
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    return api && materialId >= 0 ? api->duplicate_material(materialId, kCopyFlags) : -1;
}

void VRealtimeEngineOps::releasePreviewMaterial(VContext* context, int materialId)
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    if (!api || !api->scene() || materialId < 0)
        return;
    // Ownership of the allocated request passes to removeMaterialOnRenderThread, which frees it.
    api->run_in_render_thread(&removeMaterialOnRenderThread, new PendingRemoval{api, materialId});
}

bool VRealtimeEngineOps::modelBox(VContext* context, int objectId, double min[3], double max[3])
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    tvkScene* scene = api ? api->scene() : nullptr;
    tvkObject* object = scene ? tvk_object_from_id(scene, objectId) : nullptr;
    if (!object)
        return false;
    const tvkGroup* unit = nullptr;
    const tvkGroup* model = nullptr;
    // The walk starts at the group owning the object's item, or at the holding group when there is
    // no such owner.
    const tvkGroup* first = object->item && object->item->owner ? object->item->owner : object->holding_group;
    // Going outwards, the first match of each kind is kept, which makes it the nearest. The walk
    // continues to the root because a one-unit group wins even from further out: for a part in a
    // model group inside a one-unit group, the one-unit group is chosen.
    for (const tvkGroup* group = first; group; group = group->parent) {
        if (!unit && (group->flags & tvkGROUP_ONE_UNIT))
            unit = group;
        if (!model && (group->flags & tvkGROUP_MODEL))
            model = group;
    }
    const tvkGroup* chosen = unit ? unit : model;
    if (chosen && !tvk_box_is_empty(chosen->box_min, chosen->box_max)) {
        std::copy(chosen->box_min, chosen->box_min + 3, min);
        std::copy(chosen->box_max, chosen->box_max + 3, max);
        return true;
    }
    // A group with an empty box means no box at all; the part's own box is not used in its place.
    if (chosen)
        return false;
    // A part outside any model: its own box as placed in the scene (the render API answers with
    // the geometry's box in its own space).
    tvkScene_manager* manager = context->sceneManager();
    double ownLow[3], ownHigh[3];
    // The render API's answer serves only as a condition and its values are dropped. The manager
    // then fills min and max with the placed box.
    return manager && api->get_object_bounds(objectId, ownLow, ownHigh) &&
           manager->object_bounds(objectId, min, max);
}

void VRealtimeEngineOps::logProbe(VContext* context, int x, int y)
{
    // The probe is a named local so that the ray stays open until the last line has been logged; a
    // temporary would close it at once.
    ProbeRay probe(context ? context->realtimeApi() : nullptr);
    tvkRay* ray = probe.hitAt(x, y);
    if (!ray)
        return;
    // The ray has just served the hit test, so its depth and reach are set again before it is
    // traced for colour.
    ray->depth = 0;
    ray->max_length = 1e20;
    float colour[3] = {0.0f, 0.0f, 0.0f};
    if (ray->trace(colour)) {
        tvk_info("COLOR IS %g %g %g\n", colour[0], colour[1], colour[2]);
        if (ray->hit_object)
            tvk_info("HIT OBJECT IS %s (SUB ID %d)\n", ray->hit_object->name.c_str(), ray->sub_id);
        if (ray->hit_material)
            tvk_info("HIT MATERIAL IS %s\n", ray->hit_material->name.c_str());
    }
    float uv[2] = {0.0f, 0.0f};
    tvkVector du, dv, bu, bv;
    // Both evaluations must succeed before anything is logged, because the vectors have meaningful
    // values only then.
    if (tvk_texture_and_deriv_eval(ray, uv, du, dv) && tvk_texture_vectors_eval(ray, bu, bv)) {
        tvk_info("UV is %f %f\n", double(uv[0]), double(uv[1]));
        tvk_info("du is %f %f %f\n", du.x, du.y, du.z);
        tvk_info("dv is %f %f %f\n", dv.x, dv.y, dv.z);
        tvk_info("bu is %f %f %f\n", bu.x, bu.y, bu.z);
        tvk_info("bv is %f %f %f\n", bv.x, bv.y, bv.z);
    }
}

void VRealtimeEngineOps::dumpNurbs(VContext* context, int x, int y)
{
    ProbeRay probe(context ? context->realtimeApi() : nullptr);
    tvkRay* ray = probe.hitAt(x, y);
    // A pixel with nothing under it gets the same message as an object of another kind.
    if (!ray || !isNurbs(ray->hit_object)) {
        tvk_info("Object is not NURBS\n");
        return;
    }
    tvk_info("Dumping NURBS data\n");
    // The request points at the open ray and lives on the stack, so it is valid only during the
    // info call.
    tvkObject_nurbs_dump request{ray, kNurbsDumpLimit};
    ray->hit_object->info(tvkOBJECT_INFO_DUMP_NURBS, &request);
}
