/*
 * Gives objects their geometry, bounds, vertex lists and instances, and cleans meshes of points
 * that are not finite. An object either has a mesh or refers to another object, so the queries
 * first go through geometry() to find the mesh, while placement stays with the object asked.
 * Bounds are stored rather than worked out on demand: get_bounds reads what compute_bounds last
 * left on the geometry object. New instances and their items are owned by the scene and join a
 * group's chain.
 */
#include "scene/tvk_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/tvk_ray.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_math.h"

tvkObject::tvkObject(tvkScene* scene_in) : scene(scene_in)
{
    tvk_m16_identity(local);
    tvk_m16_identity(full);
    tvk_m16_identity(instance_transform);
    // An empty box means no bounds, which is what get_bounds reports until compute_bounds has run
    // on a mesh.
    tvk_box_empty(box_min, box_max);
}

tvkObject::~tvkObject() = default;

const tvkObject* tvkObject::geometry() const
{
    const tvkObject* object = this;
    // Follows at most two references, as from an instance to its object to the geometry, and stops
    // early at an object with a mesh. The result is never null but may have no mesh, so callers
    // test for it.
    for (int level = 0; level < 2 && object->reference && !object->mesh; ++level)
        object = object->reference;
    return object;
}

tvkObject* tvkObject::geometry()
{
    return const_cast<tvkObject*>(static_cast<const tvkObject*>(this)->geometry());
}

int tvkObject::polygon_count() const
{
    const tvkObject* g = geometry();
    return g->mesh ? g->mesh->triangle_count() : 0;
}

void tvkObject::compute_bounds()
{
    // Emptied first, so an object that has lost its mesh does not keep the old box.
    tvk_box_empty(box_min, box_max);
    if (!mesh)
        return;
    const int n = mesh->vertex_count();
    for (int i = 0; i < n; ++i) {
        const double p[3] = {mesh->vertices[3 * i], mesh->vertices[3 * i + 1], mesh->vertices[3 * i + 2]};
        // A point that is not a number has no place: one would make the whole box (and every
        // view fitted to it) not a number.
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
            tvk_box_add_point(box_min, box_max, p);
    }
}

namespace
{

bool finite_point(const float* p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Keeps the records whose flag is set, in order (record_size values each).
template <class T>
void keep_records(std::vector<T>& values, const std::vector<bool>& keep, size_t record_size)
{
    // Packs in place: out never runs ahead of the record being read. With record_size 3 and flags
    // 1, 0, 1, nine values become six, the third record moving to positions 3 to 5.
    size_t out = 0;
    for (size_t r = 0; r < keep.size() && (r + 1) * record_size <= values.size(); ++r) {
        if (!keep[r])
            continue;
        std::copy(values.begin() + std::ptrdiff_t(r * record_size),
                  values.begin() + std::ptrdiff_t((r + 1) * record_size),
                  values.begin() + std::ptrdiff_t(out));
        out += record_size;
    }
    values.resize(out);
}

} // namespace

tvkMesh::Dropped tvkMesh::drop_non_finite_vertices()
{
    const size_t count = vertices.size() / 3;
    std::vector<bool> vertex_kept(count);
    std::vector<uint32_t> new_index(count, 0);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        vertex_kept[i] = finite_point(&vertices[3 * i]);
        // Kept vertices are numbered without gaps. If vertex 1 of four is bad, new_index is 0, 0,
        // 1, 2; the 0 of the bad one is never used, because its triangles are dropped below.
        if (vertex_kept[i])
            new_index[i] = uint32_t(kept++);
    }
    Dropped dropped;
    dropped.vertices = count - kept;
    // With nothing to drop the mesh stays untouched, its triangles and revision included.
    if (dropped.vertices == 0)
        return dropped;

    // Normals and texture coordinates without index lists of their own go with the vertices.
    const size_t stride = size_t(std::max(uv_stride, 1));
    // Both tests must come before the vertices are packed, since they compare against the old
    // vertex count.
    const bool vertex_normals = normal_triangles.empty() && normals.size() == vertices.size();
    const bool vertex_uvs = uv_triangles.empty() && uv.size() == count * stride;
    keep_records(vertices, vertex_kept, 3);
    if (vertex_normals)
        keep_records(normals, vertex_kept, 3);
    if (vertex_uvs)
        keep_records(uv, vertex_kept, stride);

    const size_t triangle_total = triangles.size() / 3;
    std::vector<bool> triangle_kept(triangle_total);
    for (size_t t = 0; t < triangle_total; ++t) {
        uint32_t* corner = &triangles[3 * t];
        // The range test comes first, so a corner beyond the vertex list is not looked up and its
        // triangle is dropped too. With vertex 1 of four bad, triangle 0, 2, 3 becomes 0, 1, 2,
        // while triangle 0, 1, 2 goes.
        const bool whole =
            std::all_of(corner, corner + 3, [&](uint32_t v) { return v < count && vertex_kept[v]; });
        triangle_kept[t] = whole;
        if (whole)
            for (int k = 0; k < 3; ++k)
                corner[k] = new_index[corner[k]];
        else
            ++dropped.triangles;
    }
    keep_records(triangles, triangle_kept, 3);
    // The parallel lists are measured against the old triangle total, so packing triangles first
    // does not matter. Their entries point into the normals' or texture coordinates' own arrays
    // and are not renumbered; a list of another length is left as it is.
    if (normal_triangles.size() == 3 * triangle_total)
        keep_records(normal_triangles, triangle_kept, 3);
    if (uv_triangles.size() == 3 * triangle_total)
        keep_records(uv_triangles, triangle_kept, 3);
    if (materials.size() == triangle_total)
        keep_records(materials, triangle_kept, 1);
    // Raised only when vertices were dropped, marking the mesh as changed.
    ++revision;
    return dropped;
}

bool tvkObject::get_bounds(double min[3], double max[3]) const
{
    const tvkObject* g = geometry();
    // On false the caller's min and max are left unwritten.
    if (tvk_box_is_empty(g->box_min, g->box_max))
        return false;
    std::memcpy(min, g->box_min, sizeof g->box_min);
    std::memcpy(max, g->box_max, sizeof g->box_max);
    return true;
}

void tvkObject::add_animation(tvkGroup_item* animation_item)
{
    if (!animation_item)
        return;
    // An animation item hangs either in a group chain or on an object, never both.
    if (animation_item->owner)
        animation_item->owner->remove_group_item(animation_item);
    if (std::find(animations.begin(), animations.end(), animation_item) == animations.end())
        animations.push_back(animation_item);
}

bool tvkObject::mesh_request(tvkRay*, int mode, tvkMesh_request* out) const
{
    const tvkObject* g = geometry();
    // Only mode 3 is answered; otherwise, or without a mesh, out stays as it was.
    if (mode != 3 || !out || !g->mesh)
        return false;
    const tvkMesh& m = *g->mesh;
    out->vertices = m.vertices;
    out->normals = m.normals;
    out->normal_triangles = m.normal_triangles;
    out->texture = m.uv;
    // A stride of 0 tells the receiver that there are no texture coordinates.
    out->texture_stride = m.uv.empty() ? 0 : m.uv_stride;
    out->texture_triangles = m.uv_triangles;
    out->triangles = m.triangles;
    // Starts at 0 for each triangle, so a short material list is filled up: four triangles with
    // materials 2, 5 give 2, 5, 0, 0.
    out->triangle_materials.assign(static_cast<size_t>(m.triangle_count()), 0);
    for (size_t i = 0; i < out->triangle_materials.size() && i < m.materials.size(); ++i)
        out->triangle_materials[i] = static_cast<uint16_t>(m.materials[i]);
    out->vertex_count = m.vertex_count();
    out->triangle_count = m.triangle_count();
    return true;
}

bool tvkObject::list_vertices(std::vector<double>& out) const
{
    out.clear();
    const tvkObject* g = geometry();
    auto add = [&](const double p[3]) {
        double q[3];
        // Uses this object's own full matrix, not the geometry's, so instances sharing one mesh
        // each give their own points.
        tvk_m16_transform_point(full, p, q);
        out.insert(out.end(), q, q + 3);
    };
    if (g->mesh && g->mesh->vertex_count() > 0) {
        for (int i = 0; i < g->mesh->vertex_count(); ++i) {
            const double p[3] = {g->mesh->vertices[3 * i], g->mesh->vertices[3 * i + 1],
                                 g->mesh->vertices[3 * i + 2]};
            add(p);
        }
        return true;
    }
    // Without vertices the eight corners of the stored box stand in. With no box either, the
    // result is false and out is empty.
    double min[3], max[3];
    if (!get_bounds(min, max))
        return false;
    // Each bit of corner picks max over min on one axis: corner 5 (bits 0 and 2) is max x, min y,
    // max z.
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {(corner & 1) ? max[0] : min[0], (corner & 2) ? max[1] : min[1],
                             (corner & 4) ? max[2] : min[2]};
        add(p);
    }
    return true;
}

namespace
{

// A NURBS object keeps the tessellation of its surface: the dump lists the object, the hit on
// it and, up to the limit, the points of the surface's net.
bool dump_nurbs(const tvkObject& object, const tvkObject_nurbs_dump& request)
{
    const tvkObject* geometry = object.geometry();
    // The flag may sit on either one: tvk_make_instance gives an instance only the instance flag,
    // so the geometry's flags are joined in.
    if (!((object.flags | (geometry ? geometry->flags : 0)) & tvkOBJECT_NURBS))
        return false;
    const tvkMesh* mesh = geometry ? geometry->mesh.get() : nullptr;
    const int points = mesh ? mesh->vertex_count() : 0;
    tvk_info("NURBS object %s (id %d, sub id %d): %d points, %d triangles\n", object.name.c_str(), object.id,
             object.sub_id, points, mesh ? mesh->triangle_count() : 0);
    if (const tvkRay* ray = request.ray)
        tvk_info("hit triangle %d at u %g v %g, point %g %g %g, distance %g\n", ray->hit_triangle,
                 double(ray->hit_u), double(ray->hit_v), ray->P.x, ray->P.y, ray->P.z, ray->d);
    // A negative limit lists no points. With 100 points and a limit of 10, ten are printed, then
    // "(90 more points)".
    const int listed = std::min(points, std::max(request.limit, 0));
    for (int i = 0; i < listed; ++i) {
        const float* p = &mesh->vertices[std::size_t(i) * 3];
        tvk_info("point %d: %g %g %g\n", i, double(p[0]), double(p[1]), double(p[2]));
    }
    if (listed < points)
        tvk_info("(%d more points)\n", points - listed);
    return true;
}

} // namespace

bool tvkObject::info(int code, void* data)
{
    // What data points to depends on code, and null is refused for all of them.
    if (!data)
        return false;
    if (code == tvkOBJECT_INFO_DUMP_NURBS)
        return dump_nurbs(*this, *static_cast<const tvkObject_nurbs_dump*>(data));
    if (code == tvkOBJECT_INFO_SET_ROUNDED_EDGES) {
        // Reads the whole size of rounded_edges, so the caller's block must be at least that
        // large; the same holds for writing it back below.
        std::memcpy(rounded_edges, data, sizeof rounded_edges);
        has_rounded_edges = true;
        return true;
    }
    if (code == tvkOBJECT_INFO_GET_ROUNDED_EDGES) {
        // False until values have been set, leaving data unwritten.
        if (!has_rounded_edges)
            return false;
        std::memcpy(data, rounded_edges, sizeof rounded_edges);
        return true;
    }
    if (code == tvkOBJECT_INFO_SUB_ID) {
        *static_cast<int*>(data) = sub_id;
        return true;
    }
    return false;
}

tvkObject* tvk_object_from_id(tvkScene* scene, int32_t id)
{
    return scene ? scene->object_from_id(id) : nullptr;
}

tvkObject* tvk_make_instance(tvkScene* scene, tvkObject* object)
{
    if (!scene || !object)
        return nullptr;
    // The instance starts with the constructor's identity matrices; the object's placement is not
    // taken over.
    tvkObject* instance = scene->adopt(std::make_unique<tvkObject>(scene));
    instance->name = object->name;
    instance->flags = tvkOBJECT_INSTANCE;
    instance->reference = object;
    // The instance has its own slot list, so later changes to its slots do not reach the object.
    instance->materials = object->materials;
    // The instance joins the group that holds the object, or the root when no group does.
    tvkGroup* group = object->holding_group ? object->holding_group : scene->root();
    tvkGroup_item* item = scene->adopt(std::make_unique<tvkGroup_item>(scene, tvkITEM_INSTANCE));
    item->object = instance;
    item->name = instance->name;
    instance->item = item;
    instance->holding_group = group;
    tvk_group_item_get_id(item);
    group->add_group_item(item);
    return instance;
}
