#include "ImporterSceneWriter.h"

#include "base/tvk_types.h"
#include "language/tvk_scene_writer.h"
#include "scene/tvk_scene_api.h"

#include <cmath>

namespace
{

// Material ids start above the scene's own few; the import renumbers any that clash.
constexpr int kFirstMaterialId = 1000;

std::string colour_name(const std::array<float, 3>& c)
{
    char text[32];
    auto byte = [](float v) { return int(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
    std::snprintf(text, sizeof text, "Color %02x%02x%02x", byte(c[0]), byte(c[1]), byte(c[2]));
    return text;
}

} // namespace

ImporterSceneWriter::ImporterSceneWriter(FILE* stream) : out(tvk_scene_api_file(stream))
{
    out->raw_text("//---tarvik:tsk:7---\n");
}

ImporterSceneWriter::~ImporterSceneWriter()
{
    tvk_scene_api_file_free(out);
}

void ImporterSceneWriter::begin_group(const std::string& name, const double* matrix)
{
    out->begin_group(name.c_str(), true);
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
    if (const int uses = usedNames[name]++; uses > 0)
        name += " " + std::to_string(uses + 1);
    materials.push_back({name, colour, false});
    return int(materials.size()) - 1;
}

int ImporterSceneWriter::colour_material(const std::array<float, 3>& colour)
{
    if (auto found = byColour.find(colour); found != byColour.end())
        return found->second;
    const int index = material(colour_name(colour), colour);
    byColour[colour] = index;
    return index;
}

void ImporterSceneWriter::use_material(Material& m, int id)
{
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

void ImporterSceneWriter::mesh(const std::string& name, const std::vector<float>& vertices,
                               const std::vector<uint32_t>& triangles, const std::vector<float>& normals,
                               int material)
{
    if (vertices.empty() || triangles.empty())
        return;
    out->begin_object(name.c_str(), true);
    out->begin_geometry("triangles");
    tvkArray array;
    array.data = const_cast<float*>(vertices.data());
    array.count = int32_t(vertices.size() / 3);
    out->set_parameter("vertices", tvkARRAY | tvkCOLOR, &array);
    array.data = const_cast<uint32_t*>(triangles.data());
    array.count = int32_t(triangles.size());
    out->set_parameter("triangles", tvkARRAY | tvkINT, &array);
    if (!normals.empty() && normals.size() == vertices.size()) {
        array.data = const_cast<float*>(normals.data());
        array.count = int32_t(normals.size() / 3);
        out->set_parameter("normals", tvkARRAY | tvkCOLOR, &array);
        array.data = const_cast<uint32_t*>(triangles.data());
        array.count = int32_t(triangles.size());
        out->set_parameter("normal_triangles", tvkARRAY | tvkINT, &array);
    }
    out->end_geometry();
    if (material >= 0 && material < int(materials.size()))
        use_material(materials[size_t(material)], kFirstMaterialId + material);
    out->end_object();
}

void ImporterSceneWriter::camera(const std::string& name, const double position[3], const double direction[3],
                                 const double up[3], float fovDegrees)
{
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
