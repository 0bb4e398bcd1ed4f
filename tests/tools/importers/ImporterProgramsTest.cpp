// The importer programs of this build, run through the import manager into a real scene: mesh
// formats over assimp (OBJ and STL written by hand, COLLADA, 3DS and FBX exported by assimp from
// the same box, DXF faces as text) and STEP and IGES assemblies written by OpenCASCADE.
#include "ImportBench.h"
#include "VImporterPrograms.h"
#include "ModelNesting.h"
#include "fuzz/VFuzzModelNesting.h"
#include "XmlNesting.h"
#include "ImporterArguments.h"
#include "tvkRT_settings.h"
#include "TestWaits.h"

#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"

#ifdef VISTREL_TEST_ASSIMP
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/cexport.h>
#include <assimp/scene.h>
#endif
#ifdef VISTREL_TEST_OCCT
#include "CadFixtures.h"
#endif

#include <gtest/gtest.h>

#include <zlib.h>

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// One object of the import: the group it is in, its mesh and its material's colour.
struct Part {
    std::string group;
    const tvkObject* object;
    std::array<float, 3> colour{-1, -1, -1};
};

std::vector<Part> importedParts(tvkScene* scene, std::multiset<std::string>* groupNames = nullptr)
{
    std::vector<Part> parts;
    std::vector<tvkGroup*> groups = {tvk_scene_hierarchy_last_import(scene)};
    while (!groups.empty()) {
        tvkGroup* group = groups.back();
        groups.pop_back();
        for (tvkGroup_item* it = group ? group->first : nullptr; it; it = it->next) {
            if (it->group) {
                groups.push_back(it->group);
                if (groupNames)
                    groupNames->insert(it->group->name);
            }
            if (!it->object)
                continue;
            Part part{group->name, it->object};
            if (!it->object->materials.empty())
                if (tvkMaterial* m = tvk_material_get(scene, it->object->materials.front().material_id))
                    if (tvkShader* shader = m->shaders[0]) {
                        const int index = shader->parameter_index("diffuse");
                        if (const auto* c = static_cast<const float*>(shader->value(index)))
                            part.colour = {c[0], c[1], c[2]};
                    }
            parts.push_back(part);
        }
    }
    return parts;
}

int triangles(const std::vector<Part>& parts, const std::string& group = {})
{
    int count = 0;
    for (const Part& p : parts)
        if (group.empty() || p.group == group)
            count += p.object->polygon_count();
    return count;
}

// A bench whose importer programs are this build's.
struct ProgramBench : ImportBench {
    ProgramBench()
    {
        manager.set_importer_folder(VISTREL_PROGRAM_DIR);
        load("");
    }
    static bool has(const char* program) { return fs::exists(fs::path(VISTREL_PROGRAM_DIR) / program); }
    std::string errorText() const
    {
        QString text;
        manager.error_text(text);
        return text.toStdString();
    }
};

// A box from the origin to (1, 2, 3) as an ASCII STL of its 12 facets.
std::string boxStl()
{
    const double size[3] = {1, 2, 3};
    auto corner = [&](int i) {
        return std::to_string(i & 1 ? size[0] : 0) + " " + std::to_string(i & 2 ? size[1] : 0) + " " +
               std::to_string(i & 4 ? size[2] : 0);
    };
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    std::string text = "solid box\n";
    for (const auto& f : faces) {
        text += " facet normal 0 0 0\n  outer loop\n";
        for (int v : f)
            text += "   vertex " + corner(v) + "\n";
        text += "  endloop\n endfacet\n";
    }
    return text + "endsolid box\n";
}

// The scene's box has the size; from the origin unless turned.
void expectBox(ImportBench& bench, const double size[3], bool fromOrigin = true)
{
    double min[3], max[3];
    bench.sceneBox(min, max);
    for (int axis = 0; axis < 3; ++axis) {
        if (fromOrigin) {
            EXPECT_NEAR(min[axis], 0.0, 1e-5) << axis;
        }
        EXPECT_NEAR(max[axis] - min[axis], size[axis], 1e-5) << axis;
    }
}

} // namespace

TEST(ImporterPrograms, MeshFormatsGiveTheBoxTheyHold)
{
    if (!ProgramBench::has("tarvik_geometry_stl"))
        GTEST_SKIP() << "the mesh importers are not built";
    const double size[3] = {1, 2, 3};
    ProgramBench source;
    const std::string stl = (source.folder / "box.stl").string();
    std::ofstream(stl) << boxStl();
    struct Case {
        std::string file;
        int upAxis; // 3DS files are Z-up: assimp's exporter turns the box, the Z-up import turns it back
    };
    std::vector<Case> cases = {{stl, 1}};
#ifdef VISTREL_TEST_ASSIMP
    Assimp::Importer reader;
    const aiScene* box = reader.ReadFile(stl, 0);
    ASSERT_NE(box, nullptr);
    Assimp::Exporter exporter;
    for (const auto& [extension, id] : std::vector<std::pair<std::string, std::string>>{
             {"dae", "collada"}, {"3ds", "3ds"}, {"fbx", "fbxa"}, {"obj", "obj"}}) {
        const std::string path = (source.folder / ("box." + extension)).string();
        ASSERT_EQ(exporter.Export(box, id, path), AI_SUCCESS) << id;
        cases.push_back({path, extension == "3ds" ? 2 : 1});
    }
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ProgramBench bench;
        VImport_parm parm = keepRecord();
        parm.up_axis = c.upAxis;
        ASSERT_TRUE(bench.import(parm, c.file)) << bench.errorText();
        EXPECT_EQ(triangles(importedParts(bench.scene())), 12);
        expectBox(bench, size, c.upAxis == 1);
    }
}

// The box of boxStl as an OBJ: its eight corners and twelve triangles, then `extra` lines.
std::string boxObj(const std::string& extra)
{
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "v " + std::to_string(i & 1 ? 1 : 0) + " " + std::to_string(i & 2 ? 2 : 0) + " " +
                std::to_string(i & 4 ? 3 : 0) + "\n";
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces)
        text += "f " + std::to_string(f[0] + 1) + " " + std::to_string(f[1] + 1) + " " +
                std::to_string(f[2] + 1) + "\n";
    return text + extra;
}

// A vertex that is not a finite number is dropped by the importer with the triangles that use
// it, and the import says so; the rest of the model comes in, and its box is the finite box.
TEST(ImporterPrograms, VerticesThatAreNotFiniteAreDroppedWithTheirTrianglesAndTheImportSaysSo)
{
    if (!ProgramBench::has("tarvik_geometry_stl") || !ProgramBench::has("tarvik_geometry_obj"))
        GTEST_SKIP() << "the mesh importers are not built";
    std::string stl = boxStl();
    const std::string origin = "vertex 0.000000 0.000000 0.000000";
    ASSERT_NE(stl.find(origin), std::string::npos);
    stl.replace(stl.find(origin), origin.size(), "vertex 0 inf 0");
    const struct {
        const char* name;
        std::string text;
        int triangles; // kept of the file's
    } cases[] = {
        {"one.stl", stl, 11},
        {"one.obj", boxObj("v 1e400 -1e400 nan\nf 1 2 9\n"), 12},
    };
    const double size[3] = {1, 2, 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramBench bench;
        const std::string model = (bench.folder / c.name).string();
        std::ofstream(model) << c.text;
        VImport_parm parm = keepRecord();
        ASSERT_TRUE(bench.import(parm, model)) << bench.errorText();
        EXPECT_EQ(triangles(importedParts(bench.scene())), c.triangles);
        expectBox(bench, size);
        const std::string warning = bench.manager.warning_text().toStdString();
        EXPECT_NE(warning.find("1 vertices that are not finite numbers were dropped with their 1 triangles"),
                  std::string::npos)
            << warning;
    }
    // A model without such vertices says nothing.
    ProgramBench clean;
    const std::string model = (clean.folder / "box.obj").string();
    std::ofstream(model) << boxObj("");
    VImport_parm parm = keepRecord();
    ASSERT_TRUE(clean.import(parm, model)) << clean.errorText();
    EXPECT_TRUE(clean.manager.warning_text().isEmpty()) << clean.manager.warning_text().toStdString();
}

#ifdef VISTREL_TEST_ASSIMP
TEST(ImporterPrograms, CamerasOfTheFileBecomeSceneCameras)
{
    if (!ProgramBench::has("tarvik_geometry_collada"))
        GTEST_SKIP() << "the mesh importers are not built";
    ProgramBench bench;
    const std::string stl = (bench.folder / "box.stl").string();
    std::ofstream(stl) << boxStl();
    Assimp::Importer reader;
    const aiScene* box = reader.ReadFile(stl, 0);
    ASSERT_NE(box, nullptr);
    // The box's scene with a camera "Front" at (0.5, 1, -6), its node placing it there.
    aiScene* scene = nullptr;
    aiCopyScene(box, &scene);
    auto* camera = new aiCamera;
    camera->mName = aiString("Front");
    camera->mLookAt = aiVector3D(0, 0, 1);
    camera->mUp = aiVector3D(0, 1, 0);
    camera->mHorizontalFOV = float(M_PI / 8); // half of 45 degrees
    scene->mCameras = new aiCamera* [1] { camera };
    scene->mNumCameras = 1;
    auto* node = new aiNode("Front");
    node->mTransformation = aiMatrix4x4::Translation(aiVector3D(0.5f, 1, -6), node->mTransformation);
    scene->mRootNode->addChildren(1, &node);
    const std::string dae = (bench.folder / "camera.dae").string();
    Assimp::Exporter exporter;
    ASSERT_EQ(exporter.Export(scene, "collada", dae), AI_SUCCESS);
    aiFreeScene(scene);

    VImport_parm parm = keepRecord();
    parm.import_cameras = true;
    ASSERT_TRUE(bench.import(parm, dae)) << bench.errorText();
    const tvkCamera* imported = tvk_camera_get(bench.scene(), "Front");
    ASSERT_NE(imported, nullptr);
    double position[3], direction[3], up[3];
    imported->get_position_direction_up(position, direction, up);
    const double expected[3] = {0.5, 1, -6};
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(position[axis], expected[axis], 1e-4) << axis;
    EXPECT_NEAR(direction[2], 1.0, 1e-4);
    EXPECT_NEAR(up[1], 1.0, 1e-4);
}
#endif

TEST(ImporterPrograms, ObjGroupsByObjectsOrByMaterials)
{
    if (!ProgramBench::has("tarvik_geometry_obj"))
        GTEST_SKIP() << "the mesh importers are not built";
    ProgramBench bench;
    std::ofstream(bench.folder / "pair.mtl") << "newmtl Red\nKd 1 0 0\nnewmtl Blue\nKd 0 0 1\n";
    const std::string obj = (bench.folder / "pair.obj").string();
    std::ofstream(obj)
        << "mtllib pair.mtl\n"
           "o Left\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl Red\nf 1 2 3 4\n"
           "o Right\nv 2 0 0\nv 3 0 0\nv 3 1 0\nv 2 1 0\nusemtl Red\nf 5 6 7\nusemtl Blue\nf 5 7 8\n";
    const struct {
        bool byObjects;
        std::map<std::string, int> trianglesByGroup;
        std::map<std::string, std::array<float, 3>> colourByGroup; // of the group's objects
    } cases[] = {
        {true, {{"Left", 2}, {"Right", 2}}, {{"Left", {1, 0, 0}}}},
        {false, {{"Red", 3}, {"Blue", 1}}, {{"Red", {1, 0, 0}}, {"Blue", {0, 0, 1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byObjects ? "by objects" : "by materials");
        ProgramBench run;
        VImport_parm parm = keepRecord();
        parm.group_by_objects = c.byObjects;
        parm.keep_parts = true;
        ASSERT_TRUE(run.import(parm, obj)) << run.errorText();
        const std::vector<Part> parts = importedParts(run.scene());
        for (const auto& [group, count] : c.trianglesByGroup)
            EXPECT_EQ(triangles(parts, group), count) << group;
        EXPECT_EQ(triangles(parts), 4);
        for (const auto& [group, colour] : c.colourByGroup)
            for (const Part& p : parts) {
                if (p.group == group) {
                    EXPECT_EQ(p.colour, colour) << group;
                }
            }
    }
}

TEST(ImporterPrograms, DxfFacesImportAndDwgIsNotSupported)
{
    if (!ProgramBench::has("tarvik_geometry_dwg"))
        GTEST_SKIP() << "the mesh importers are not built";
    ProgramBench bench;
    const std::string dxf = (bench.folder / "faces.dxf").string();
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    // Two triangles (the fourth corner repeats the third) spanning (0,0,0)-(4,5,0).
    const double faces[2][3][3] = {{{0, 0, 0}, {4, 0, 0}, {4, 5, 0}}, {{0, 0, 0}, {4, 5, 0}, {0, 5, 0}}};
    for (const auto& face : faces) {
        text += "0\n3DFACE\n8\n0\n";
        for (int corner = 0; corner < 4; ++corner)
            for (int axis = 0; axis < 3; ++axis)
                text += std::to_string(10 * (axis + 1) + corner) + "\n" +
                        std::to_string(face[std::min(corner, 2)][axis]) + "\n";
    }
    std::ofstream(dxf) << text << "0\nENDSEC\n0\nEOF\n";
    VImport_parm parm = keepRecord();
    ASSERT_TRUE(bench.import(parm, dxf)) << bench.errorText();
    EXPECT_EQ(triangles(importedParts(bench.scene())), 2);

    ProgramBench dwg;
    VImport_parm dwgParm = keepRecord();
    EXPECT_FALSE(dwg.import(dwgParm, (dwg.folder / "plan.dwg").string()));
    EXPECT_EQ(dwg.errorText(), "Cannot start importer (tarvik_geometry_dwg) (error code 3)\n"
                               "This version cannot import .dwg files.");
}

#ifdef VISTREL_TEST_OCCT

namespace
{

// Distance of the point from the pin's axis (z through the origin of its own frame).
double axisDistance(const float* p)
{
    return std::hypot(double(p[0]), double(p[1]));
}

} // namespace

// The assembly's box: the base from the origin, the pins (radius 5) standing on its top at
// (2, 2) and (8, 18): x from -3 to 13, y from -3 to 23, z from 0 to 50; the pins' round sides
// within the tessellation's deflection.
void expectAssemblyBox(ImportBench& bench)
{
    double min[3], max[3];
    bench.sceneBox(min, max);
    const double expectedMin[3] = {-3, -3, 0}, expectedMax[3] = {13, 23, 50};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(min[axis], expectedMin[axis], 0.1) << axis;
        EXPECT_NEAR(max[axis], expectedMax[axis], 0.1) << axis;
    }
}

TEST(ImporterPrograms, StepAssemblyKeepsNamesColoursPlacementsAndShapes)
{
    if (!ProgramBench::has("tarvik_geometry"))
        GTEST_SKIP() << "the CAD importer is not built";
    ProgramBench bench;
    const std::string step = (bench.folder / "fixture.stp").string();
    ASSERT_TRUE(write_cad_assembly(step, (bench.folder / "fixture.igs").string()));
    VImport_parm parm = keepRecord();
    ASSERT_TRUE(bench.import(parm, step)) << bench.errorText();
    std::multiset<std::string> groups;
    const std::vector<Part> parts = importedParts(bench.scene(), &groups);
    EXPECT_EQ(groups.count("Base"), 1u);
    EXPECT_EQ(groups.count("Pin"), 2u);
    EXPECT_EQ(triangles(parts, "Base"), 12);
    for (const Part& p : parts) {
        const std::array<float, 3> expected =
            p.group == "Base" ? std::array<float, 3>{1, 0, 0} : std::array<float, 3>{0, 0, 1};
        EXPECT_EQ(p.colour, expected) << p.group;
        if (p.group != "Pin")
            continue;
        // Every vertex is on the cylinder in its own frame: on its side (r = 5) or on a cap
        // (z = 0 or 20).
        const tvkMesh& mesh = *p.object->geometry()->mesh;
        for (size_t v = 0; v + 2 < mesh.vertices.size(); v += 3) {
            const float* point = &mesh.vertices[v];
            const double r = axisDistance(point);
            const bool onSide = std::abs(r - 5.0) < 1e-3 && point[2] > -1e-3 && point[2] < 20.001;
            const bool onCap = (std::abs(point[2]) < 1e-3 || std::abs(point[2] - 20.0) < 1e-3) && r < 5.001;
            EXPECT_TRUE(onSide || onCap) << point[0] << " " << point[1] << " " << point[2];
        }
    }
    expectAssemblyBox(bench);
}

TEST(ImporterPrograms, IgesKeepsTheShapesAndTheColoursItCarries)
{
    if (!ProgramBench::has("tarvik_geometry"))
        GTEST_SKIP() << "the CAD importer is not built";
    ProgramBench bench;
    const std::string iges = (bench.folder / "fixture.igs").string();
    ASSERT_TRUE(write_cad_assembly((bench.folder / "fixture.stp").string(), iges));
    VImport_parm parm = keepRecord();
    ASSERT_TRUE(bench.import(parm, iges)) << bench.errorText();
    // IGES has no assemblies: the parts come as one group, one object per colour.
    int red = 0, blue = 0;
    for (const Part& p : importedParts(bench.scene())) {
        if (p.colour == std::array<float, 3>{1, 0, 0})
            red += p.object->polygon_count();
        if (p.colour == std::array<float, 3>{0, 0, 1})
            blue += p.object->polygon_count();
    }
    EXPECT_EQ(red, 12) << "the red box";
    EXPECT_GT(blue, 0) << "a blue pin";
    expectAssemblyBox(bench);
}

TEST(ImporterPrograms, HigherQualityGivesFinerPins)
{
    if (!ProgramBench::has("tarvik_geometry"))
        GTEST_SKIP() << "the CAD importer is not built";
    ProgramBench fixtures;
    const std::string step = (fixtures.folder / "fixture.stp").string();
    ASSERT_TRUE(write_cad_assembly(step, (fixtures.folder / "fixture.igs").string()));
    int pinTriangles[2] = {};
    const float qualities[2] = {0.2f, 1.0f};
    for (int i = 0; i < 2; ++i) {
        ProgramBench bench;
        VImport_parm parm = keepRecord();
        parm.tessellation = qualities[i];
        ASSERT_TRUE(bench.import(parm, step)) << bench.errorText();
        pinTriangles[i] = triangles(importedParts(bench.scene()), "Pin");
    }
    EXPECT_GT(pinTriangles[1], pinTriangles[0]);
}

// STEP and IGES files carry their length unit: whatever unit a file was written in, the scene
// learns its units, and the imported box has its true size in metres.
TEST(ImporterPrograms, StepAndIgesFilesGiveTheSceneTheirUnits)
{
    if (!ProgramBench::has("tarvik_geometry"))
        GTEST_SKIP() << "the CAD importer is not built";
    const double millimetres[3] = {1000, 2000, 3000}; // a box of 1 x 2 x 3 metres
    for (const char* unit : {"M", "IN", "MM"}) {
        ProgramBench fixtures;
        const std::string step = (fixtures.folder / "box.stp").string();
        const std::string iges = (fixtures.folder / "box.igs").string();
        ASSERT_TRUE(write_cad_box_in_unit(step, iges, millimetres, unit));
        for (const std::string& file : {step, iges}) {
            SCOPED_TRACE(std::string(unit) + " " + file);
            ProgramBench bench;
            VImport_parm parm = keepRecord();
            parm.keep_scene = false;
            parm.new_scene = true;
            ASSERT_TRUE(bench.import(parm, file)) << bench.errorText();
            tvkRT_settings units{};
            bench.api->get_settings(&units, RTSET_EXTRA, RTX_SCENE_UNITS);
            ASSERT_GT(units.extra.f, 0.0f);
            double min[3], max[3];
            bench.sceneBox(min, max);
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR((max[axis] - min[axis]) / units.extra.f, millimetres[axis] / 1000.0, 1e-3)
                    << axis;
        }
    }
}

namespace
{

// The largest distance between the circle of that radius around the z axis at height z and
// the chords the mesh makes of it: from the angles of the mesh's points on that circle.
double chordDeviation(const tvkMesh& mesh, double radius, double z)
{
    std::vector<double> angles;
    for (size_t v = 0; v + 2 < mesh.vertices.size(); v += 3) {
        const float* p = &mesh.vertices[v];
        if (std::abs(axisDistance(p) - radius) < 1e-3 * radius && std::abs(p[2] - z) < 1e-6 * radius + 1e-9)
            angles.push_back(std::atan2(double(p[1]), double(p[0])));
    }
    if (angles.size() < 3)
        return radius;
    std::sort(angles.begin(), angles.end());
    double widest = angles.front() + 2 * M_PI - angles.back();
    for (size_t i = 1; i < angles.size(); ++i)
        widest = std::max(widest, angles[i] - angles[i - 1]);
    return radius * (1.0 - std::cos(widest / 2));
}

} // namespace

// At the default quality a small bore in a large part comes out round: its chords keep within
// half a percent of its radius of the true circle (a segment of at most about 11 degrees), and
// the part's outline within 0.15 percent of the part's size.
TEST(ImporterPrograms, TheDefaultTessellationKeepsASmallBoreRound)
{
    if (!ProgramBench::has("tarvik_geometry"))
        GTEST_SKIP() << "the CAD importer is not built";
    ProgramBench bench;
    const std::string step = (bench.folder / "ring.stp").string();
    const double outer = 50, bore = 4, height = 10;
    ASSERT_TRUE(write_cad_ring(step, outer, bore, height));
    VImport_parm parm = keepRecord();
    parm.tessellation = 0.2f; // the dialog's default
    ASSERT_TRUE(bench.import(parm, step)) << bench.errorText();
    const std::vector<Part> parts = importedParts(bench.scene());
    ASSERT_FALSE(parts.empty());
    const double diagonal = std::sqrt(4 * outer * outer + height * height);
    for (const double z : {0.0, height}) {
        double boreDeviation = bore, outerDeviation = outer;
        for (const Part& p : parts) {
            const tvkMesh& mesh = *p.object->geometry()->mesh;
            boreDeviation = std::min(boreDeviation, chordDeviation(mesh, bore, z));
            outerDeviation = std::min(outerDeviation, chordDeviation(mesh, outer, z));
        }
        EXPECT_LE(boreDeviation, 0.005 * bore) << "bore at z = " << z;
        EXPECT_LE(outerDeviation, 0.0015 * diagonal) << "outline at z = " << z;
    }
}

namespace
{

// Writes the file gzip-compressed, cut to its first keep bytes when keep is not negative.
bool gzipFile(const std::string& from, const std::string& to, long keep = -1)
{
    std::ifstream in(from, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gzFile out = gzopen(to.c_str(), "wb");
    if (!out || gzwrite(out, text.data(), unsigned(text.size())) != int(text.size()))
        return false;
    if (gzclose(out) != Z_OK)
        return false;
    if (keep >= 0)
        fs::resize_file(to, uintmax_t(keep));
    return true;
}

} // namespace

TEST(ImporterPrograms, CompressedStepReadsLikeTheStepItHolds)
{
    if (!ProgramBench::has("tarvik_geometry"))
        GTEST_SKIP() << "the CAD importer is not built";
    ProgramBench bench;
    const std::string step = (bench.folder / "fixture.stp").string();
    ASSERT_TRUE(write_cad_assembly(step, (bench.folder / "fixture.igs").string()));
    const std::string stpz = (bench.folder / "fixture.stpz").string();
    ASSERT_TRUE(gzipFile(step, stpz));
    VImport_parm parm = keepRecord();
    ASSERT_TRUE(bench.import(parm, stpz)) << bench.errorText();
    std::multiset<std::string> groups;
    const std::vector<Part> parts = importedParts(bench.scene(), &groups);
    EXPECT_EQ(groups.count("Base"), 1u);
    EXPECT_EQ(groups.count("Pin"), 2u);
    EXPECT_EQ(triangles(parts, "Base"), 12);
    expectAssemblyBox(bench);

    // Cut short, it is a file the program cannot read.
    ProgramBench cut;
    const std::string damaged = (cut.folder / "damaged.stpz").string();
    ASSERT_TRUE(gzipFile(step, damaged, long(fs::file_size(stpz) / 2)));
    VImport_parm damagedParm = keepRecord();
    EXPECT_FALSE(cut.import(damagedParm, damaged));
    // The program's own reason follows its exit code.
    EXPECT_EQ(cut.errorText().rfind("Importer tarvik_geometry ended with error code 2\n" + damaged +
                                        ": cannot "
                                        "decompress",
                                    0),
              0u)
        << cut.errorText();
    EXPECT_EQ(triangles(importedParts(cut.scene())), 0);
}

// A compressed STEP file that would decompress far beyond its size (200 MB of blanks in a few
// hundred kilobytes) is refused once it passes the ratio's bound, with the reason.
TEST(ImporterPrograms, ACompressedStepBombIsRefusedByItsRatio)
{
    if (!ProgramBench::has("tarvik_geometry"))
        GTEST_SKIP() << "the CAD importer is not built";
    ProgramBench bench;
    const std::string bomb = (bench.folder / "bomb.stpz").string();
    {
        gzFile out = gzopen(bomb.c_str(), "wb9");
        ASSERT_NE(out, nullptr);
        const std::string blanks(1 << 20, ' ');
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(gzwrite(out, blanks.data(), unsigned(blanks.size())), int(blanks.size()));
        gzclose(out);
    }
    ASSERT_LT(fs::file_size(bomb), 1u << 20);
    VImport_parm parm = keepRecord();
    EXPECT_FALSE(bench.import(parm, bomb));
    const std::string reason = "Importer tarvik_geometry ended with error code 2\n" + bomb +
                               ": cannot decompress: it decompresses to more than 64 MB\n";
    EXPECT_EQ(bench.errorText().rfind(reason, 0), 0u) << bench.errorText();
}

TEST(ImporterPrograms, DamagedOrForeignCadFilesEndWithTheirExitCode)
{
    if (!ProgramBench::has("tarvik_geometry"))
        GTEST_SKIP() << "the CAD importer is not built";
    ProgramBench fixtures;
    const std::string step = (fixtures.folder / "fixture.stp").string();
    ASSERT_TRUE(write_cad_assembly(step, (fixtures.folder / "fixture.igs").string()));
    std::ifstream in(step);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string damaged = (fixtures.folder / "damaged.stp").string();
    std::ofstream(damaged) << whole.substr(0, whole.size() / 3);
    const struct {
        std::string file;
        std::string error; // the start of the text
    } cases[] = {
        // The program's own reason follows its exit code.
        {damaged, "Importer tarvik_geometry ended with error code 2\n" + damaged + ": "},
        {(fixtures.folder / "part.x_t").string(),
         "Cannot start importer (tarvik_geometry) (error code 3)\nThis version cannot import .x_t files."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ProgramBench bench;
        VImport_parm parm = keepRecord();
        EXPECT_FALSE(bench.import(parm, c.file));
        EXPECT_EQ(bench.errorText().rfind(c.error, 0), 0u) << bench.errorText();
    }
}

#endif

TEST(ImporterPrograms, ImportedModelsAreNamedAfterTheirFile)
{
    const struct {
        const char* fixture;
        const char* program;
    } cases[] = {
        {"assembly.stp", "tarvik_geometry"},
        {"assembly.igs", "tarvik_geometry"},
        {"wedge.stl", "tarvik_geometry_stl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        if (!ProgramBench::has(c.program)) {
            std::printf("skipped: %s is not built\n", c.program);
            continue;
        }
        ProgramBench bench;
        const fs::path model = bench.folder / c.fixture;
        fs::copy_file(fs::path(VISTREL_TEST_DATA) / c.fixture, model);
        VImport_parm parm = keepRecord();
        ASSERT_TRUE(bench.import(parm, model.string())) << bench.errorText();
        const tvkGroup* group = tvk_scene_hierarchy_last_import(bench.scene());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->name, c.fixture);
        EXPECT_EQ(group->source_file, model.string());
    }
}

TEST(ImporterPrograms, BadArgumentValuesEndTheProgramsWithExitTwoAndAMessage)
{
    // Every program refuses them before it reads the model (so none is needed), within a bound
    // that a mesher given "nan" would never meet.
    const struct {
        const char* program;
        QStringList tail; // after the format argument, the model and "-"
        const char* message;
    } cases[] = {
        {"tarvik_geometry", {"nan"}, "bad tessellation quality \"nan\""},
        {"tarvik_geometry", {"inf"}, "bad tessellation quality \"inf\""},
        {"tarvik_geometry", {"1.5"}, "a number from 0 to 1"},
        {"tarvik_geometry", {"0.2", "2"}, "bad accurate tessellation value \"2\""},
        {"tarvik_geometry_stl", {"-inf"}, "bad tessellation quality \"-inf\""},
        {"tarvik_geometry_obj", {"0.2", "1", "1", "nan"}, "bad group by objects value \"nan\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.tail.join(QLatin1Char(' ')).toStdString());
        if (!ProgramBench::has(c.program)) {
            std::printf("skipped: %s is not built\n", c.program);
            continue;
        }
        QProcess program;
        program.start(QStringLiteral(VISTREL_PROGRAM_DIR "/") + QLatin1String(c.program),
                      QStringList{QStringLiteral("-TarvikBIP *\\n"), QStringLiteral("/nowhere/model.stp"),
                                  QStringLiteral("-")} +
                          c.tail);
        ASSERT_TRUE(program.waitForFinished(TestWaits::kProgramEndMs)) << "the program still runs";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2);
        const std::string message = program.readAllStandardError().toStdString();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
    }
}

// The depth a scan finds against the depth counted by hand.
TEST(XmlNesting, TheScanCountsElementsOnlyAndKeepsNoMoreThanItsState)
{
    const struct {
        const char* text;
        int deepest;
    } cases[] = {
        {"<a><b><c/></b></a>", 3},
        {"<?xml version=\"1.0\"?><a x='>' y=\"/>\"><b></b></a>", 2},
        {"<a><!-- <b><c><d> --><e/></a>", 2},
        {"<a><![CDATA[<b><c><d>]]><e><f/></e></a>", 3},
        {"<!DOCTYPE a><a><b/><b><c></c></b></a>", 3},
        {"<a/><a/><a/>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        XmlNestingScan whole;
        whole.feed(c.text, std::strlen(c.text));
        EXPECT_EQ(whole.deepest(), c.deepest);
        // The same a byte at a time: no piece boundary changes the count.
        XmlNestingScan bytes;
        for (const char* p = c.text; *p; ++p)
            bytes.feed(p, 1);
        EXPECT_EQ(bytes.deepest(), c.deepest);
    }
}

// A COLLADA file of 200,000 nested nodes would take the reader's stack: it is refused from a
// scan before the reader takes it, and the import says why.
TEST(ImporterPrograms, ColladaNestedTooDeepIsRefusedWithTheReason)
{
    if (!ProgramBench::has("tarvik_geometry_collada"))
        GTEST_SKIP() << "the COLLADA importer is not built";
    ProgramBench bench;
    const std::string model = (bench.folder / "deep.dae").string();
    {
        std::ofstream out(model);
        out << "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
               "version=\"1.4.1\"><library_visual_scenes><visual_scene id=\"s\">";
        for (int i = 0; i < 200000; ++i)
            out << "<node>";
        for (int i = 0; i < 200000; ++i)
            out << "</node>";
        out << "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene>"
               "</COLLADA>\n";
    }
    VImport_parm parm = keepRecord();
    EXPECT_FALSE(bench.import(parm, model));
    EXPECT_EQ(bench.errorText(), "Importer tarvik_geometry_collada ended with error code 2\n" + model +
                                     ": its elements nest deeper than 256 levels");
    EXPECT_EQ(triangles(importedParts(bench.scene())), 0);
}

// A zip archive holding one member, deflated (a zipped COLLADA file holds its document so):
// nothing of the member's text shows in the archive's bytes.
std::string zipOf(const std::string& name, const std::string& data)
{
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    std::string packed(compressBound(uLong(data.size())) + 64, '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    std::string out;
    auto u16 = [&](uint32_t v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const uint32_t size = uint32_t(data.size());
    const uint32_t packedSize = uint32_t(packed.size());
    u32(0x04034b50);
    u16(20), u16(0), u16(8), u16(0), u16(0x21);
    u32(crc), u32(packedSize), u32(size);
    u16(uint32_t(name.size())), u16(0);
    out += name + packed;
    const uint32_t directory = uint32_t(out.size());
    u32(0x02014b50);
    u16(20), u16(20), u16(0), u16(8), u16(0), u16(0x21);
    u32(crc), u32(packedSize), u32(size);
    u16(uint32_t(name.size())), u16(0), u16(0), u16(0), u16(0);
    u32(0), u32(0);
    out += name;
    const uint32_t directorySize = uint32_t(out.size()) - directory;
    u32(0x06054b50);
    u16(0), u16(0), u16(1), u16(1);
    u32(directorySize), u32(directory);
    u16(0);
    return out;
}

// A COLLADA document whose nodes nest `depth` levels deep.
std::string deepCollada(int depth)
{
    std::string text =
        "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
        "version=\"1.4.1\"><library_visual_scenes><visual_scene id=\"s\">";
    for (int i = 0; i < depth; ++i)
        text += "<node>";
    for (int i = 0; i < depth; ++i)
        text += "</node>";
    return text + "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene>"
                  "</COLLADA>\n";
}

// A binary FBX file (version 7400) whose node records nest `depth` levels deep.
std::string deepBinaryFbx(int depth)
{
    std::string out("Kaydara FBX Binary  \0\x1a\0", 23);
    auto u32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    out.resize(27);
    u32(out, 23, 7400);
    // Each record: end offset, no properties, a name of one letter, its nested list closed by
    // an empty record; the innermost has no list.
    std::vector<size_t> starts;
    for (int level = 0; level < depth; ++level) {
        starts.push_back(out.size());
        out.append(13, '\0');
        out[out.size() - 1] = 1;
        out += 'A';
    }
    for (int level = depth - 1; level >= 0; --level) {
        if (level < depth - 1)
            out.append(13, '\0');
        u32(out, starts[size_t(level)], uint32_t(out.size()));
    }
    out.append(13, '\0');
    return out;
}

// Models nested deeper than any real one, in every form a reader follows by recursion, are
// refused from a scan before a reader takes them, and the import says why: FBX text and binary
// FBX through File > Import, a zipped COLLADA document whether named ".dae" or ".daez".
TEST(ImporterPrograms, ModelsNestedTooDeepAreRefusedWithTheReasonInEveryForm)
{
    constexpr int kDepth = 200000;
    std::string fbxText = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n}\n";
    for (int i = 0; i < kDepth; ++i)
        fbxText += "A: 1 {\n";
    for (int i = 0; i < kDepth; ++i)
        fbxText += "}\n";
    const std::string zipped = zipOf("deep.dae", deepCollada(kDepth));
    const struct {
        const char* program;
        const char* file;
        std::string content;
        std::string reason;
    } cases[] = {
        {"tarvik_geometry_fbx", "deep.fbx", fbxText, "its scopes nest deeper than 256 levels"},
        {"tarvik_geometry_fbx", "binary.fbx", deepBinaryFbx(kDepth),
         "its records nest deeper than 256 levels"},
        {"tarvik_geometry_collada", "zipped.dae", zipped,
         "deep.dae: its elements nest deeper than 256 levels"},
        {"tarvik_geometry_collada", "zipped.daez", zipped,
         "deep.dae: its elements nest deeper than 256 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (!ProgramBench::has(c.program)) {
            std::printf("skipped: %s is not built\n", c.program);
            continue;
        }
        ProgramBench bench;
        const std::string model = (bench.folder / c.file).string();
        std::ofstream(model, std::ios::binary) << c.content;
        if (model_extension(model) == ".daez") {
            // No dialog offers this name; the program itself takes it.
            QProcess program;
            program.start(QStringLiteral(VISTREL_PROGRAM_DIR "/") + QLatin1String(c.program),
                          {QStringLiteral("-TarvikBIP *\\n"), QString::fromStdString(model),
                           QStringLiteral("-"), QStringLiteral("0.2")});
            ASSERT_TRUE(program.waitForFinished(TestWaits::kProgramEndMs)) << "the program still runs";
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 2);
            EXPECT_EQ(program.readAllStandardError().toStdString(), model + ": " + c.reason + "\n");
            continue;
        }
        VImport_parm parm = keepRecord();
        EXPECT_FALSE(bench.import(parm, model));
        EXPECT_EQ(bench.errorText(), "Importer " + std::string(c.program) + " ended with error code 2\n" +
                                         model + ": " + c.reason);
        EXPECT_EQ(triangles(importedParts(bench.scene())), 0);
    }
}

// The same scans on what real models hold: the depth counted by hand, and text that only looks
// like nesting (braces in strings and comments) left out.
TEST(ModelNesting, TheFbxScansCountScopesAndRecordsOnly)
{
    const struct {
        const char* text;
        int deepest;
    } cases[] = {
        {"A: 1 {\n B: 2 {\n }\n}\n", 2},
        {"A: \"{{{{\" {\n}\n", 1},
        {"; {{{{ a comment\nA: 1 {\n}\n", 1},
        {"A: {\n}\nB: {\n C: {\n D: {\n }\n }\n}\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FbxTextNestingScan whole;
        whole.feed(c.text, std::strlen(c.text));
        EXPECT_EQ(whole.deepest(), c.deepest);
        FbxTextNestingScan bytes;
        for (const char* p = c.text; *p; ++p)
            bytes.feed(p, 1);
        EXPECT_EQ(bytes.deepest(), c.deepest);
    }
    ProgramBench bench;
    for (int depth : {1, 2, 5, 300}) {
        SCOPED_TRACE(depth);
        const fs::path path = bench.folder / "binary.fbx";
        std::ofstream(path, std::ios::binary) << deepBinaryFbx(depth);
        FILE* file = std::fopen(path.string().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // The records of the top level are at depth 0.
        EXPECT_EQ(fbx_binary_deepest(file, 1000), depth - 1);
        std::fclose(file);
    }
}

// Every input the nesting check's fuzz target starts from or once found (the zipped COLLADA
// document that crashed the reader among them) is checked again; the deep ones are refused.
TEST(ModelNesting, FuzzCorpusReplays)
{
    int refused = 0;
    const int replayed =
        VFuzz::replayCorpusWithFolder(QStringLiteral(VISTREL_TEST_DATA "/fuzz/model_nesting"),
                                      [&](const uint8_t* data, size_t size, const QString& folder) {
                                          refused += VFuzz::checkModelNesting(data, size, folder) ? 0 : 1;
                                      });
    EXPECT_GE(replayed, 3);
    EXPECT_GE(refused, 3) << "the deep seeds are refused";
}

// The formats the open and import dialogs offer are the ones this build reads: a file of every
// format the system knows, not even a valid one, goes through the import; a listed format
// reaches its importer program (and fails on the content), an unlisted one ends with "cannot
// import" (Maya files with the missing Maya installation).
TEST(ImporterPrograms, TheReadableFormatsAreTheOnesTheInstalledProgramsImport)
{
    const QStringList readable = readable_model_patterns(QStringLiteral(VISTREL_PROGRAM_DIR));
    const char* extensions[] = {
        ".obj",     ".skp",        ".3ds",        ".fbx",   ".sldprt", ".sldasm", ".psm",     ".iges",
        ".igs",     ".3dm",        ".stp",        ".step",  ".stpz",   ".asm.2",  ".prt.3",   ".asm",
        ".prt",     ".dwg",        ".dxf",        ".par",   ".model",  ".dlv",    ".session", ".cgr",
        ".catpart", ".catproduct", ".catdrawing", ".ipt",   ".iam",    ".wire",   ".jt",      ".x_t",
        ".ma",      ".mb",         ".dae",        ".3dxml", ".stl",    ".abc",    ".sat",     ".zpr"};
    for (const char* extension : extensions) {
        SCOPED_TRACE(extension);
        ProgramBench bench;
        const fs::path model = bench.folder / (std::string("model") + extension);
        std::ofstream(model) << "not a model\n";
        VImport_parm parm = keepRecord();
        const bool imported = bench.import(parm, model.string());
        const std::string error = bench.errorText();
        const bool refused = error.find("cannot import") != std::string::npos ||
                             error.find("Maya installation") != std::string::npos;
        QString pattern = QStringLiteral("*") + QLatin1String(extension);
        if (pattern.endsWith(QLatin1String(".2")) || pattern.endsWith(QLatin1String(".3")))
            pattern = pattern.left(pattern.size() - 1) + QLatin1Char('*');
        EXPECT_FALSE(imported);
        EXPECT_EQ(readable.contains(pattern), !refused) << error;
    }
    // The scenes are read by the program itself.
    EXPECT_TRUE(readable.contains(QStringLiteral("*.bip")));
    EXPECT_TRUE(readable.contains(QStringLiteral("*.vsp")));
}
