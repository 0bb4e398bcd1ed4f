/*
 * Reduces the groups and placed meshes below one group. Sub-groups are dissolved first, deepest
 * first, so that their contents become direct items of the group; joining then looks only at
 * direct items, sorts them by material ids and bakes each set into the geometry of its first item.
 * Locations are refreshed at the start, before each round of moves and at the end.
 */
#include "scene/tvk_scene_merge.h"

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_math.h"

namespace
{

void flatten(tvkScene* scene, tvkGroup* group)
{
    // The sub-groups are listed before anything moves, because moving and destroying items changes
    // the chain being walked.
    std::vector<tvkGroup_item*> subgroups;
    for (tvkGroup_item* it = group->first; it; it = it->next)
        if (it->kind == tvkITEM_GROUP && it->group)
            subgroups.push_back(it);
    for (tvkGroup_item* sub : subgroups) {
        // After the recursion the sub-group has no nested groups left, so moving its direct
        // children up one level is enough.
        flatten(scene, sub->group);
        scene->update_locations();
        // Moving a child relinks its next pointer, so the children are listed first as well.
        std::vector<tvkGroup_item*> children;
        for (tvkGroup_item* it = sub->group->first; it; it = it->next)
            children.push_back(it);
        for (tvkGroup_item* child : children)
            tvk_group_item_move_to_group(child, group, nullptr);
        scene->destroy(sub);
    }
}

void count_references(const tvkGroup* group, std::map<const tvkObject*, int>& references)
{
    // Instances are counted under the geometry they resolve to, so two instances of one mesh in
    // different groups give that mesh a count of 2.
    for (const tvkGroup_item* it = group->first; it; it = it->next) {
        if (it->object && it->object->reference)
            ++references[it->object->geometry()];
        if (it->group)
            count_references(it->group, references);
    }
}

// Normals go through the inverse transpose of the matrix's 3 x 3 part.
void normal_matrix(const double m[16], double out[9])
{
    double inverse[16];
    // A singular matrix, such as a scale of 0 on one axis, has no inverse; the normals then keep
    // their directions.
    if (!tvk_m16_invert(inverse, m))
        tvk_m16_identity(inverse);
    // Swapping r and c on the read does the transposing. A scale of 2 along x gives a factor of
    // 0.5 for the x part of a normal.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = inverse[c * 4 + r];
}

// Appends source's mesh, placed by m, to target (uv kept only when every part has it).
void append(tvkMesh& target, const tvkMesh& source, const double m[16], bool keep_normals, bool keep_uv)
{
    // The three bases must be taken before anything is appended. With 8 vertices already in
    // target, index 3 of source becomes 11.
    const uint32_t vertex_base = static_cast<uint32_t>(target.vertex_count());
    const uint32_t normal_base = static_cast<uint32_t>(target.normals.size() / 3);
    const uint32_t uv_base =
        target.uv_stride > 0 ? static_cast<uint32_t>(target.uv.size() / target.uv_stride) : 0;
    for (int i = 0; i < source.vertex_count(); ++i) {
        const double p[3] = {source.vertices[3 * i], source.vertices[3 * i + 1], source.vertices[3 * i + 2]};
        double q[3];
        tvk_m16_transform_point(m, p, q);
        for (double v : q)
            target.vertices.push_back(static_cast<float>(v));
    }
    for (uint32_t index : source.triangles)
        target.triangles.push_back(index + vertex_base);
    if (keep_normals) {
        double n[9];
        normal_matrix(m, n);
        for (size_t i = 0; i + 2 < source.normals.size(); i += 3) {
            double q[3];
            for (int c = 0; c < 3; ++c)
                q[c] = source.normals[i] * n[c] + source.normals[i + 1] * n[3 + c] +
                       source.normals[i + 2] * n[6 + c];
            // Scaling changes the length of a normal, so it is brought back to 1; a zero normal
            // stays zero instead of being divided by 0.
            const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            for (double v : q)
                target.normals.push_back(static_cast<float>(length > 0 ? v / length : v));
        }
        for (uint32_t index : source.normal_triangles)
            target.normal_triangles.push_back(index + normal_base);
    }
    if (keep_uv) {
        target.uv.insert(target.uv.end(), source.uv.begin(), source.uv.end());
        for (uint32_t index : source.uv_triangles)
            target.uv_triangles.push_back(index + uv_base);
    }
    // A mesh without per-triangle materials uses slot 0 throughout. The entries are written out so
    // that the list stays in step with the triangles of the other parts.
    if (source.materials.empty())
        target.materials.insert(target.materials.end(), source.triangle_count(), 0);
    else
        target.materials.insert(target.materials.end(), source.materials.begin(), source.materials.end());
}

// A placed mesh that nothing else shows: its geometry can change without side effects.
bool mergeable(const tvkGroup_item* it, const std::map<const tvkObject*, int>& references)
{
    const tvkObject* o = it->object;
    if (!o || !o->animations.empty() || (o->flags & (tvkOBJECT_HIDDEN | tvkOBJECT_DELETED)))
        return false;
    const tvkObject* g = o->geometry();
    if (!g->mesh)
        return false;
    if (g == o)
        return it->kind == tvkITEM_OBJECT;
    // A count of 1 means this instance is the only one showing the geometry, so rewriting or
    // destroying that geometry changes no other instance.
    auto count = references.find(g);
    return it->kind == tvkITEM_INSTANCE && count != references.end() && count->second == 1;
}

void join_objects(tvkScene* scene, tvkGroup* group)
{
    std::map<const tvkObject*, int> references;
    // Counting starts at the scene's root, not at group, because an instance outside the group may
    // share the geometry.
    count_references(scene->root(), references);
    std::map<std::vector<int32_t>, std::vector<tvkGroup_item*>> buckets;
    for (tvkGroup_item* it = group->first; it; it = it->next) {
        if (!mergeable(it, references))
            continue;
        // The ids are compared in slot order. Equal lists mean that slot numbers stored per
        // triangle keep their meaning in the joined mesh; lists 4,7 and 7,4 are not joined.
        std::vector<int32_t> key;
        for (const tvkMaterial_slot& slot : it->object->materials)
            key.push_back(slot.material_id);
        buckets[key].push_back(it);
    }
    for (auto& [key, items] : buckets) {
        if (items.size() < 2)
            continue;
        // One part without normals or uv, or with another uv stride, drops that channel for the
        // whole joined mesh, since its index list must cover every triangle.
        bool normals = true, uv = true;
        const int stride = items.front()->object->geometry()->mesh->uv_stride;
        for (const tvkGroup_item* it : items) {
            const tvkMesh& m = *it->object->geometry()->mesh;
            normals = normals && !m.normal_triangles.empty();
            uv = uv && !m.uv_triangles.empty() && m.uv_stride == stride;
        }
        // The result is built apart from the sources, because the mesh it finally replaces is one
        // of them.
        auto merged = std::make_unique<tvkMesh>();
        merged->uv_stride = stride;
        for (const tvkGroup_item* it : items)
            append(*merged, *it->object->geometry()->mesh, it->object->local, normals, uv);
        tvkObject* keeper = items.front()->object;
        tvkObject* geometry = keeper->geometry();
        geometry->mesh = std::move(merged);
        geometry->compute_bounds();
        // Each part's local matrix is already baked into the vertices; leaving the keeper's
        // transform in place would apply it twice.
        tvk_m16_identity(keeper->local);
        keeper->has_transform = false;
        for (size_t i = 1; i < items.size(); ++i) {
            tvkObject* gone = items[i]->object->geometry();
            // This is worked out before the item is destroyed, as it reads the item. Geometry that
            // is a separate object has to be destroyed on its own.
            const bool own = gone == items[i]->object;
            scene->destroy(items[i]);
            if (!own)
                scene->destroy_object(gone);
        }
    }
}

} // namespace

void tvk_scene_hierarchy_merge(tvkScene* scene, tvkGroup* group, bool merge_objects, bool merge_parts)
{
    if (!scene || !group)
        return;
    scene->update_locations();
    // Flattening comes first so that objects from former sub-groups can be joined too.
    if (merge_parts)
        flatten(scene, group);
    if (merge_objects)
        join_objects(scene, group);
    scene->update_locations();
}
