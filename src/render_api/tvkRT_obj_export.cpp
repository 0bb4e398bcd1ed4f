/*
 * Writes the triangle objects of a scene as an OBJ file with an MTL file beside it. The export
 * opens both as replacement files, writes their headers and lets an Exporter walk the group tree
 * twice, first to count items for the progress and then to write them. Each object puts out its
 * material, vertices, normals and texture coordinates before its faces, because the faces count
 * back from the lines written last. Both files are committed together at the end.
 */
#include "render_api/tvkRT_obj_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render_api/tvkRT_replaced_file.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_math.h"
#include "scene/tvk_status.h"
#include "shading/tvk_info_shader.h"

namespace
{

// Uses the same item tests as walk(), so the progress reaches 1 at the last item. Objects that are
// later skipped count as well.
int count_items(const tvkGroup* group)
{
    int count = 0;
    for (const tvkGroup_item* it = group->first; it; it = it->next) {
        if (it->kind == tvkITEM_OBJECT || it->kind == tvkITEM_INSTANCE)
            ++count;
        else if (it->kind == tvkITEM_GROUP && it->group)
            count += count_items(it->group);
    }
    return count;
}

// Writes one tree to two streams that it borrows and never closes. The progress count is not
// reset, so one Exporter serves one run.
class Exporter
{
  public:
    Exporter(tvkScene* scene, tvkRay* ray, FILE* obj, FILE* mtl)
        : m_scene(scene), m_ray(ray), m_obj(obj), m_mtl(mtl)
    {
    }

    void run(const tvkGroup* root)
    {
        m_total = count_items(root);
        walk(root);
    }

  private:
    void walk(const tvkGroup* group)
    {
        for (const tvkGroup_item* it = group->first; it; it = it->next) {
            if (it->kind == tvkITEM_OBJECT || it->kind == tvkITEM_INSTANCE) {
                // Counted before the tests, to stay in step with count_items().
                ++m_done;
                // A plain object must be marked for output; an instance is written without that
                // mark.
                if (it->object && (it->kind == tvkITEM_INSTANCE || it->object->marked_for_output))
                    object(*it->object);
            } else if (it->kind == tvkITEM_GROUP && it->group) {
                walk(it->group);
            }
            // After 3 of 4 items this reports 0.75. A tree without items reports 1 and avoids a
            // division by zero.
            tvk_progress_set(m_scene, m_total > 0 ? float(m_done) / float(m_total) : 1.0f);
        }
    }

    void material(const tvkObject& o)
    {
        // Only the first slot counts: the whole object is written under one material.
        const tvkMaterial* m =
            o.materials.empty() ? nullptr : tvk_material_get(m_scene, o.materials[0].material_id);
        if (!m)
            return;
        std::fprintf(m_obj, "usemtl %s\n", m->name.c_str());
        std::fprintf(m_mtl, "\nnewmtl %s\n", m->name.c_str());
        // One query fills both colours: the first three values are diffuse, the last three
        // specular.
        float colours[6] = {0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
        if (m->shader() && tvk_call_info_shader(m_ray, m->shader(), tvkINFO_DIFFUSE_SPECULAR, colours)) {
            std::fprintf(m_mtl, "Kd %g %g %g\n", colours[0], colours[1], colours[2]);
            std::fprintf(m_mtl, "Ks %g %g %g\n", colours[3], colours[4], colours[5]);
            return;
        }
        // The failed query may have changed the array, so the grey is set again; it is what gets
        // written if the shader gives no diffuse colour either.
        colours[0] = colours[1] = colours[2] = 0.5f;
        if (m->shader())
            tvk_call_info_shader(m_ray, m->shader(), tvkINFO_DIFFUSE, colours);
        std::fprintf(m_mtl, "Kd %g %g %g\n", colours[0], colours[1], colours[2]);
    }

    void object(const tvkObject& o)
    {
        if (o.flags & (tvkOBJECT_HIDDEN | tvkOBJECT_DELETED))
            return;
        const tvkObject* g = o.geometry();
        if (!g || !(g->flags & tvkOBJECT_TRIANGLES))
            return;
        tvkMesh_request mesh;
        // Asked before the first line is written, so an object without a mesh leaves no trace in
        // either file.
        if (!o.mesh_request(m_ray, 3, &mesh) || mesh.vertex_count <= 0)
            return;
        double inverse[16];
        // A transform that can't be inverted, such as a scale of 0, leaves the normals
        // untransformed instead of dropping the object.
        if (!tvk_m16_invert(inverse, o.full))
            tvk_m16_identity(inverse);
        material(o);
        // The object's full transform is baked into the points, as the file gets no transforms of
        // its own.
        vertices(mesh, o.full);
        const int normals = normal_lines(mesh, inverse);
        const int texture = texture_lines(mesh);
        faces(mesh, normals, texture);
    }

    void vertices(const tvkMesh_request& mesh, const double full[16])
    {
        for (int i = 0; i < mesh.vertex_count; ++i) {
            const double p[3] = {mesh.vertices[size_t(3 * i)], mesh.vertices[size_t(3 * i + 1)],
                                 mesh.vertices[size_t(3 * i + 2)]};
            double q[3];
            tvk_m16_transform_point(full, p, q);
            std::fprintf(m_obj, "v %g %g %g\n", q[0], q[1], q[2]);
        }
    }

    // Normals as normals: by the transpose of the inverted transform, then to unit length.
    int normal_lines(const tvkMesh_request& mesh, const double inverse[16])
    {
        const int count = int(mesh.normals.size() / 3);
        for (int i = 0; i < count; ++i) {
            const float* n = &mesh.normals[size_t(3 * i)];
            double out[3];
            // With a scale of 2 along x, inverse[0] is 0.5, so the normal (1, 1, 0) becomes (0.5,
            // 1, 0) and about (0.447, 0.894, 0) at unit length. The plain transform would tilt it
            // the wrong way.
            for (int j = 0; j < 3; ++j)
                out[j] = n[0] * inverse[j * 4] + n[1] * inverse[j * 4 + 1] + n[2] * inverse[j * 4 + 2];
            const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
            // A zero normal is written as it is; leaving its line out would shift the indices of
            // the others.
            if (length > 0.0)
                for (double& v : out)
                    v /= length;
            std::fprintf(m_obj, "vn %g %g %g\n", out[0], out[1], out[2]);
        }
        return count;
    }

    // As many coordinates as the triangles use (one more than the largest index).
    int texture_lines(const tvkMesh_request& mesh)
    {
        // Fewer than two values per record can't give a u and a v.
        if (mesh.texture.empty() || mesh.texture_stride < 2)
            return 0;
        const std::vector<uint32_t>& indices =
            mesh.texture_triangles.empty() ? mesh.triangles : mesh.texture_triangles;
        const size_t records = mesh.texture.size() / size_t(mesh.texture_stride);
        uint32_t largest = 0;
        for (uint32_t index : indices)
            largest = std::max(largest, index);
        // Limited by the records present, so a too large index can't read past the data. With 5 as
        // the largest index and 100 records, 6 lines are written.
        const int count = indices.empty() ? 0 : int(std::min<size_t>(largest + 1u, records));
        for (int i = 0; i < count; ++i) {
            const float* t = &mesh.texture[size_t(i) * size_t(mesh.texture_stride)];
            std::fprintf(m_obj, "vt %g %g\n", t[0], t[1]);
        }
        return count;
    }

    void faces(const tvkMesh_request& mesh, int normals, int texture)
    {
        const std::vector<uint32_t>& v = mesh.triangles;
        // A separate index list is used only when it matches the triangles corner for corner;
        // otherwise the vertex indices serve for normals, and likewise for texture coordinates.
        const std::vector<uint32_t>& n = mesh.normal_triangles.size() == v.size() ? mesh.normal_triangles : v;
        const std::vector<uint32_t>& t =
            mesh.texture_triangles.size() == v.size() ? mesh.texture_triangles : v;
        const int vc = mesh.vertex_count;
        // An incomplete triangle at the end is left out.
        for (size_t i = 0; i + 2 < v.size(); i += 3) {
            std::fputc('f', m_obj);
            for (size_t k = i; k < i + 3; ++k) {
                // Negative OBJ indices count back from the last line written: of 8 vertices, index
                // 0 becomes -8 and index 7 becomes -1. No running offset across objects is needed,
                // but nothing may write vertices between an object and its faces. The cast comes
                // first, as the unsigned subtraction would wrap.
                const long vi = long(v[k]) - vc;
                // The corner forms are v/t/n, v//n, v/t and plain v, depending on which lines this
                // object wrote.
                if (normals && texture)
                    std::fprintf(m_obj, " %ld/%ld/%ld", vi, long(t[k]) - texture, long(n[k]) - normals);
                else if (normals)
                    std::fprintf(m_obj, " %ld//%ld", vi, long(n[k]) - normals);
                else if (texture)
                    std::fprintf(m_obj, " %ld/%ld", vi, long(t[k]) - texture);
                else
                    std::fprintf(m_obj, " %ld", vi);
            }
            std::fputc('\n', m_obj);
        }
    }

    tvkScene* m_scene;
    tvkRay* m_ray;
    FILE* m_obj;
    FILE* m_mtl;
    int m_total = 0;
    int m_done = 0;
};

} // namespace

std::string tvkRT_obj_material_path(const std::string& obj_path)
{
    const std::string extension = ".obj";
    // "ball.obj" gives "ball.mtl" and "ball" gives "ball.mtl" too. The comparison heeds case, so
    // "ball.OBJ" becomes "ball.OBJ.mtl". The length test keeps the subtraction from going below
    // zero.
    if (obj_path.size() >= extension.size() &&
        obj_path.compare(obj_path.size() - extension.size(), extension.size(), extension) == 0)
        return obj_path.substr(0, obj_path.size() - extension.size()) + ".mtl";
    return obj_path + ".mtl";
}

bool tvkRT_export_obj(tvkScene* scene, tvkRay* ray, const char* path)
{
    if (!path || !*path) {
        tvk_critical("Missing filename for obj export\n");
        return false;
    }
    if (!scene)
        return false;
    const std::string mtl_path = tvkRT_obj_material_path(path);
    tvkRT_replaced_file obj, mtl;
    // Both files must open before anything is written to either.
    if (!obj.open(path)) {
        tvk_critical("Cannot open \"%s\" for writing\n", path);
        return false;
    }
    if (!mtl.open(mtl_path.c_str())) {
        tvk_critical("Cannot open \"%s\" for writing\n", mtl_path.c_str());
        return false;
    }
    std::fputs("# OBJ Export by Tarvik Vistrel\n\n", obj.stream());
    // Only the file name is stored, without its folder, so the two files can be moved together.
    std::fprintf(obj.stream(), "mtllib %s\n\n", tvk_get_filename_from_path(mtl_path.c_str()));
    std::fputs("# OBJ Material Export by Tarvik Vistrel\n", mtl.stream());
    Exporter(scene, ray, obj.stream(), mtl.stream()).run(tvk_scene_hierarchy_get(scene));
    std::fputs("\n", obj.stream());
    // Both or neither: an OBJ never names materials that were not written, and a failed
    // export leaves the old pair as it was.
    if (!tvkRT_replaced_file::commit_pair(mtl, obj)) {
        tvk_critical("Cannot write \"%s\" and \"%s\"\n", path, mtl_path.c_str());
        return false;
    }
    return true;
}
