/*
 * Writes groups, meshes, materials and cameras as scene text, in the order of the calls, through
 * one scene API object bound to the caller's stream. Values that are not finite are kept out of
 * groups' placements, meshes and cameras, with a warning on standard error. Materials are only
 * registered at first: a caller gets an index, passes it to a mesh, and the definition is written
 * inside the first object that uses it. Groups nest, so each one begun has to be ended by the
 * caller.
 */
#include "ImporterSceneWriter.h"

#include "base/tvk_types.h"
#include "language/tvk_scene_writer.h"
#include "scene/tvk_scene_api.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace
{

// Material ids start above the scene's own few; the import renumbers any that clash.
constexpr int kFirstMaterialId = 1000;

// The name is the colour in hex, each channel clamped to 0..1 and rounded to a byte: (1, 0.5, 0)
// gives 255, 128, 0 and so "Color ff8000". fmax returns 0 for a NaN channel, so lround gets a
// number in range.
std::string colour_name(const std::array<float, 3>& c)
{
    char text[32];
    auto byte = [](float v) { return int(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
    std::snprintf(text, sizeof text, "Color %02x%02x%02x", byte(c[0]), byte(c[1]), byte(c[2]));
    return text;
}

bool finite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

// Compacts the arrays in place and returns what was lost. Normals move along only when there is
// one per vertex; with any other size they are left untouched.
ImporterSceneWriter::FiniteMesh
ImporterSceneWriter::drop_non_finite_vertices(std::vector<float>& vertices, std::vector<uint32_t>& triangles,
                                              std::vector<float>& normals)
{
    const size_t count = vertices.size() / 3;
    const bool withNormals = normals.size() == vertices.size();
    constexpr uint32_t kDropped = UINT32_MAX;
    // Maps old vertex index to new. With vertex 1 of four dropped it holds 0, kDropped, 1, 2, so
    // triangle (0, 2, 3) becomes (0, 1, 2) and triangle (0, 1, 2) goes.
    std::vector<uint32_t> newIndex(count, kDropped);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!finite3(&vertices[3 * i]))
            continue;
        newIndex[i] = uint32_t(kept);
        for (size_t k = 0; k < 3; ++k) {
            // kept never exceeds i, so this copy cannot overwrite a vertex that is still to be
            // read.
            vertices[3 * kept + k] = vertices[3 * i + k];
            if (withNormals)
                normals[3 * kept + k] = normals[3 * i + k];
        }
        ++kept;
    }
    FiniteMesh result;
    result.droppedVertices = count - kept;
    // No vertex moved, so the indices need no renumbering.
    if (result.droppedVertices == 0)
        return result;
    vertices.resize(3 * kept);
    if (withNormals)
        normals.resize(3 * kept);
    size_t out = 0;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        // The range test comes first because newIndex is read with these values next; a triangle
        // that fails it counts as dropped.
        const bool inside = a < count && b < count && c < count;
        if (!inside || newIndex[a] == kDropped || newIndex[b] == kDropped || newIndex[c] == kDropped) {
            ++result.droppedTriangles;
            continue;
        }
        triangles[out++] = newIndex[a];
        triangles[out++] = newIndex[b];
        triangles[out++] = newIndex[c];
    }
    triangles.resize(out);
    return result;
}

ImporterSceneWriter::ImporterSceneWriter(FILE* stream) : out(tvk_scene_api_file(stream))
{
    // The header line has to precede all other scene text, so it is written before any caller can
    // begin a group.
    out->raw_text("//---tarvik:tsk:7---\n");
}

ImporterSceneWriter::~ImporterSceneWriter()
{
    // Frees the API object; the CAD importer closes the stream itself, after the writer is gone.
    tvk_scene_api_file_free(out);
}

void ImporterSceneWriter::begin_group(const std::string& name, const double* matrix)
{
    // The group is begun before the matrix is checked, so a refused placement still leaves a group
    // for end_group to close.
    out->begin_group(name.c_str(), true);
    if (matrix && !std::all_of(matrix, matrix + 16, [](double v) { return std::isfinite(v); })) {
        std::fprintf(stderr, "Warning: group \"%s\": a placement that is not finite was left out\n",
                     name.c_str());
        matrix = nullptr;
    }
    if (matrix)
        out->transform(matrix);
}

void ImporterSceneWriter::end_group()
{
    out->end_group();
}

int ImporterSceneWriter::material(const std::string& wanted, const std::array<float, 3>& colour)
{
    std::string name = wanted.empty() ? std::string("Material") : wanted;
    // The first use keeps the plain name and later ones get a number: "Steel", then "Steel 2",
    // then "Steel 3".
    if (const int uses = usedNames[name]++; uses > 0)
        name += " " + std::to_string(uses + 1);
    materials.push_back({name, colour, false});
    return int(materials.size()) - 1;
}

int ImporterSceneWriter::colour_material(const std::array<float, 3>& colour)
{
    // The key is the exact float triple, not the rounded name: two colours that round to the same
    // bytes stay two materials, the second named with " 2".
    if (auto found = byColour.find(colour); found != byColour.end())
        return found->second;
    const int index = material(colour_name(colour), colour);
    byColour[colour] = index;
    return index;
}

void ImporterSceneWriter::use_material(Material& m, int id)
{
    // After the first use the material is referred to by name alone, which is why material() makes
    // repeated names differ.
    if (m.written) {
        out->named_material(m.name.c_str(), false);
        return;
    }
    out->begin_material(m.name.c_str(), true);
    out->begin_shader(nullptr, "tvk_plastic");
    out->set_parameter("diffuse", tvkCOLOR, m.colour.data());
    out->end_shader();
    out->set_material_shader(0, out->last_shader());
    out->set_id(id);
    out->end_material();
    m.written = true;
}

void ImporterSceneWriter::mesh(const std::string& name, const std::vector<float>& givenVertices,
                               const std::vector<uint32_t>& givenTriangles,
                               const std::vector<float>& givenNormals, int material)
{
    // A vertex that is not a finite number has no place in the scene (it would poison every box
    // and ray that meets it): it is dropped with the triangles that use it, and said so.
    std::vector<float> vertices = givenVertices, normals = givenNormals;
    // Copies, because the clean-up edits in place and the caller's arrays are const.
    std::vector<uint32_t> triangles = givenTriangles;
    if (const FiniteMesh kept = drop_non_finite_vertices(vertices, triangles, normals);
        kept.droppedVertices > 0) {
        std::fprintf(stderr,
                     "Warning: object \"%s\": %zu vertices that are not finite numbers were dropped with "
                     "their %zu triangles\n",
                     name.c_str(), kept.droppedVertices, kept.droppedTriangles);
        droppedVertices += kept.droppedVertices;
    }
    // Also covers a mesh that lost everything to the clean-up: no empty object is written.
    if (vertices.empty() || triangles.empty())
        return;
    out->begin_object(name.c_str(), true);
    out->begin_geometry("triangles");
    tvkArray array;
    array.data = const_cast<float*>(vertices.data());
    // Vertices are counted as points but triangles as single indices: a quad of 12 floats and 6
    // indices gives counts 4 and 6.
    array.count = int32_t(vertices.size() / 3);
    out->set_parameter("vertices", tvkARRAY | tvkCOLOR, &array);
    array.data = const_cast<uint32_t*>(triangles.data());
    array.count = int32_t(triangles.size());
    out->set_parameter("triangles", tvkARRAY | tvkINT, &array);
    if (!normals.empty() && normals.size() == vertices.size()) {
        array.data = const_cast<float*>(normals.data());
        array.count = int32_t(normals.size() / 3);
        out->set_parameter("normals", tvkARRAY | tvkCOLOR, &array);
        // Normals run parallel to the vertices, so the same index list serves both.
        array.data = const_cast<uint32_t*>(triangles.data());
        array.count = int32_t(triangles.size());
        out->set_parameter("normal_triangles", tvkARRAY | tvkINT, &array);
    }
    out->end_geometry();
    // An index outside the registered materials, such as -1, leaves the object without one. The id
    // follows from the index: material 0 gets 1000.
    if (material >= 0 && material < int(materials.size()))
        use_material(materials[size_t(material)], kFirstMaterialId + material);
    out->end_object();
}

void ImporterSceneWriter::camera(const std::string& name, const double position[3], const double direction[3],
                                 const double up[3], float fovDegrees)
{
    auto finite = [](const double* v) {
        return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
    };
    // Unlike a group, which only loses its placement, a camera with one bad value is left out
    // whole.
    if (!finite(position) || !finite(direction) || !finite(up) || !std::isfinite(fovDegrees)) {
        std::fprintf(stderr, "Warning: camera \"%s\" is not finite and was left out\n", name.c_str());
        return;
    }
    out->begin_camera(name.c_str());
    out->set_parameter("position", tvkVECTOR, position);
    out->set_parameter("direction", tvkVECTOR, direction);
    out->set_parameter("up", tvkVECTOR, up);
    out->set_parameter("fov", tvkFLOAT, &fovDegrees);
    out->end_camera();
}

bool ImporterSceneWriter::ok() const
{
    return tvk_scene_api_file_ok(out);
}
