#include "lighting/tvkTrimesh_mesh_loader.h"

#include "lighting/tvkTrimesh.h"
#include "scene/tvk_mesh_loader.h"
#include "scene/tvk_object.h"

#include <algorithm>

namespace
{

// Indices as unsigned, or false when one lies outside [0, limit).
bool copy_indices(const int32_t* from, size_t count, int64_t limit, std::vector<uint32_t>& to)
{
    to.assign(from, from + count);
    // The largest index as unsigned: negative ones are larger than any limit. A running
    // maximum without branches, so a few million indices take one quick pass.
    uint32_t largest = 0;
    for (const uint32_t index : to)
        largest = std::max(largest, index);
    if (count > 0 && int64_t(largest) >= limit) {
        to.clear();
        return false;
    }
    return true;
}

} // namespace

bool tvkTrimesh_mesh_loader(const char* path, tvkMesh& out)
{
    if (!path)
        return false;
    tvkTrimesh file;
    if (!file.load_tvk(path) || !file.vertices || !file.triangles || file.vertex_count <= 0 ||
        file.triangle_count <= 0)
        return false;
    tvkMesh mesh;
    const size_t corners = size_t(file.triangle_count) * 3;
    mesh.vertices.assign(file.vertices, file.vertices + size_t(file.vertex_count) * 3);
    if (!copy_indices(file.triangles, corners, file.vertex_count, mesh.triangles))
        return false;
    // Normals and texture coordinates that do not fit are dropped, not the mesh.
    if (file.normals && file.normal_triangles && file.normal_count > 0) {
        if (copy_indices(file.normal_triangles, corners, file.normal_count, mesh.normal_triangles))
            mesh.normals.assign(file.normals, file.normals + size_t(file.normal_count) * 3);
        else
            mesh.normal_triangles.clear();
    } else if (file.normals) {
        mesh.normals.assign(file.normals, file.normals + size_t(file.vertex_count) * 3);
    }
    if (file.textures && file.texture_triangles && file.texture_count > 0) {
        if (copy_indices(file.texture_triangles, corners, file.texture_count, mesh.uv_triangles)) {
            mesh.uv.assign(file.textures, file.textures + size_t(file.texture_count) * 2);
            mesh.uv_stride = 2;
        } else {
            mesh.uv_triangles.clear();
        }
    } else if (file.textures && file.texture_components >= 2) {
        mesh.uv.assign(file.textures,
                       file.textures + size_t(file.vertex_count) * size_t(file.texture_components));
        mesh.uv_stride = file.texture_components;
    }
    if (file.materials)
        mesh.materials.assign(file.materials, file.materials + file.triangle_count);
    out = std::move(mesh);
    return true;
}

void tvkTrimesh_register_mesh_loader()
{
    tvk_register_mesh_loader(&tvkTrimesh_mesh_loader);
}
