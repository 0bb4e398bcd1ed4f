/*
 * Supports material previews and finds the objects that act as lights. A sphere is built once per
 * scene and cached; pushing an object swaps in a temporary root group holding only that object,
 * and popping brings back the root saved last. The emitter search walks whatever root is current,
 * so during a push it sees only the pushed content. It judges an object by the materials in its
 * own slots, following wrapper shaders inwards.
 */
#include "scene/tvk_scene_preview.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"

namespace
{

constexpr int kRings = 24;
constexpr int kSegments = 48;

std::unique_ptr<tvkMesh> unit_sphere()
{
    auto mesh = std::make_unique<tvkMesh>();
    mesh->uv_stride = 2;
    const double pi = std::acos(-1.0);
    // Both loops include their end value, giving 25 x 49 = 1225 vertices. The last column repeats
    // the positions of the first with u = 1 instead of 0, so the texture does not run backwards
    // across the seam.
    for (int ring = 0; ring <= kRings; ++ring) {
        const double v = static_cast<double>(ring) / kRings;
        const double theta = v * pi;
        for (int segment = 0; segment <= kSegments; ++segment) {
            const double u = static_cast<double>(segment) / kSegments;
            const double phi = u * 2.0 * pi;
            const float p[3] = {static_cast<float>(std::sin(theta) * std::cos(phi)),
                                static_cast<float>(std::cos(theta)),
                                static_cast<float>(std::sin(theta) * std::sin(phi))};
            mesh->vertices.insert(mesh->vertices.end(), p, p + 3);
            // On a sphere of radius 1 around the origin the position is also the unit normal.
            mesh->normals.insert(mesh->normals.end(), p, p + 3);
            mesh->uv.push_back(static_cast<float>(u));
            // Ring 0 is the top pole (y = 1) and gets texture v = 1; the bottom pole gets 0.
            mesh->uv.push_back(static_cast<float>(1.0 - v));
        }
    }
    for (int ring = 0; ring < kRings; ++ring)
        for (int segment = 0; segment < kSegments; ++segment) {
            // Rows are kSegments + 1 = 49 vertices long, so b lies directly below a. The first
            // cell has a = 0 and b = 49 and makes triangles 0, 49, 1 and 1, 49, 50.
            const uint32_t a = static_cast<uint32_t>(ring * (kSegments + 1) + segment);
            const uint32_t b = a + kSegments + 1;
            for (uint32_t index : {a, b, a + 1, a + 1, b, b + 1})
                mesh->triangles.push_back(index);
        }
    // Positions, normals and uv were pushed in step, so one index list serves all three.
    mesh->normal_triangles = mesh->triangles;
    mesh->uv_triangles = mesh->triangles;
    return mesh;
}

// Whether a surface shader emits light: the emitters themselves, and a general material with
// an emission (its colour times its intensity), also under a bump or fade wrapper.
bool shader_emits(const tvkShader* shader, int depth = 0)
{
    // The depth limit ends the search when wrappers are nested very deeply or refer to each other
    // in a circle.
    if (!shader || depth > 8)
        return false;
    const char* type = shader->type_name();
    if (std::strcmp(type, "tvk_emissive") == 0 || std::strcmp(type, "tvk_mesh_light") == 0)
        return true;
    if (std::strcmp(type, "tvk_bumpmap") == 0 || std::strcmp(type, "tvk_fade") == 0) {
        const int index = shader->parameter_index("shader");
        // A missing parameter gives index -1, for which value() returns null, so this line is
        // harmless before the check on index below.
        const auto* inner = static_cast<tvkShader* const*>(shader->value(index));
        return index >= 0 && shader->definition()->parameters[index].type == tvkSHADER && inner &&
               shader_emits(*inner, depth + 1);
    }
    if (std::strcmp(type, "tvk_general") != 0)
        return false;
    const int colour = shader->parameter_index("emission"),
              factor = shader->parameter_index("emission_intensity");
    if (colour < 0 || factor < 0)
        return false;
    const float* glow = static_cast<const float*>(shader->value(colour));
    const float intensity = *static_cast<const float*>(shader->value(factor));
    // One channel above zero is enough: colour (0, 0.5, 0) with intensity 2 emits, with intensity
    // 0 it does not. Products that are infinite or not a number are ignored.
    for (int c = 0; c < 3; ++c)
        if (std::isfinite(glow[c] * intensity) && glow[c] * intensity > 0.f)
            return true;
    return false;
}

void collect_emissive(tvkScene* scene, const tvkGroup* group, std::vector<tvkObject*>& out)
{
    for (const tvkGroup_item* it = group->first; it; it = it->next) {
        // A hidden or deleted group cuts off everything below it.
        if (it->group && !(it->group->flags & (tvkGROUP_HIDDEN | tvkGROUP_DELETED)))
            collect_emissive(scene, it->group, out);
        if (it->object && (it->flags & tvkITEM_VISIBLE) &&
            !(it->object->flags & (tvkOBJECT_HIDDEN | tvkOBJECT_DELETED)) &&
            tvk_emitting_material(scene, it->object))
            out.push_back(it->object);
    }
}

} // namespace

tvkObject* tvk_get_sphere(tvkScene* scene)
{
    if (!scene)
        return nullptr;
    if (scene->preview_sphere)
        return scene->preview_sphere;
    tvkObject* geometry = scene->adopt(std::make_unique<tvkObject>(scene));
    geometry->name = "sphere";
    geometry->flags = tvkOBJECT_TRIANGLES;
    geometry->geometry_kind = "triangles";
    geometry->mesh = unit_sphere();
    geometry->compute_bounds();
    // The sphere is handed out as an instance, so placement and materials belong to the instance
    // while the mesh stays in its geometry object.
    tvkObject* instance = scene->adopt(std::make_unique<tvkObject>(scene));
    instance->name = "sphere";
    instance->flags = tvkOBJECT_INSTANCE;
    instance->reference = geometry;
    tvkGroup_item* item = scene->adopt(std::make_unique<tvkGroup_item>(scene, tvkITEM_INSTANCE));
    item->name = "sphere";
    item->object = instance;
    // The link back to the item is what tvk_push_scene needs; it ignores objects without an item.
    instance->item = item;
    tvk_group_item_get_id(item);
    scene->preview_sphere = instance;
    return instance;
}

void tvk_push_scene(tvkScene* scene, tvkObject* object)
{
    if (!scene || !object || !object->item)
        return;
    tvkGroup* stage = scene->adopt(std::make_unique<tvkGroup>(scene));
    stage->name = "preview";
    stage->add_group_item(object->item); // leaves any chain it was in
    object->holding_group = stage;
    // swap_root returns the root it replaces. Pushing x and then y saves the scene's own root
    // first and the stage of x second, so pops undo the pushes in reverse order.
    scene->pushed_roots.push_back(scene->swap_root(stage));
    scene->update_locations();
}

void tvk_pop_scene(tvkScene* scene)
{
    if (!scene || scene->pushed_roots.empty())
        return;
    tvkGroup* stage = scene->swap_root(scene->pushed_roots.back());
    scene->pushed_roots.pop_back();
    // The pushed object stays the caller's; it is in no group afterwards.
    while (stage->first)
        stage->remove_group_item(stage->first);
    scene->update_locations();
}

tvkMaterial* tvk_emitting_material(tvkScene* scene, const tvkObject* object)
{
    if (!scene || !object)
        return nullptr;
    for (const tvkMaterial_slot& slot : object->materials) {
        tvkMaterial* m = tvk_material_get(scene, slot.material_id);
        if (m && shader_emits(m->shader()))
            return m;
    }
    return nullptr;
}

tvkObject** tvk_get_emissive_objects(tvkScene* scene, int* count)
{
    // The count is cleared before any return, so a caller can rely on it even when scene is null.
    if (count)
        *count = 0;
    if (!scene)
        return nullptr;
    // The scene keeps this list and reuses it, which is why a later call invalidates an array
    // returned earlier.
    scene->emissive_objects.clear();
    collect_emissive(scene, scene->root(), scene->emissive_objects);
    if (count)
        *count = static_cast<int>(scene->emissive_objects.size());
    return scene->emissive_objects.empty() ? nullptr : scene->emissive_objects.data();
}
