// OBJ and MTL export: the files are read back by a small reader of our own that resolves
// the relative indices, and compared with the scene's world-space geometry.
#include "ScratchFolder.h"
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "render_api_test_support.h"
#include "render_api/tvkRT_context.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_obj_export.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

namespace fs = std::filesystem;

namespace
{

// Plate: scaled by 2 in x and moved by 5; a slanted normal; uv records 0..11 of which the
// triangles use 0..9. Hidden: not written. Two: two materials, no normals or uv. Same: the
// plate's material again. Bare: a material without a shader.
const char* kScene = R"(//---tarvik:tsk:7---
// Vistrel Scene File - test
group "Parts" {
  object "Plate" {
    geometry "triangles" {
      "vertices" point[] { 0 0 0  1 0 0  1 1 0  0 1 0 }
      "triangles" int[] { 0 1 2  0 2 3 }
      "normals" point[] { 1 0 1  0 0 1 }
      "normal_triangles" int[] { 0 0 1  1 1 0 }
      "uv_stride" int 3
      "uv" float[] { 0 0 0  1 0 0  2 0 0  3 0 0  4 0 0  5 0 0  6 0 0  7 0 0  8 0 0  9 0 0  10 0 0  11 0 0 }
      "uv_triangles" int[] { 0 5 9  1 2 3 }
    }
    #define material "Paint" {
      shader "tvk_plastic" {
        "diffuse" color 0.8 0.1 0.2
        "specular" color 0.9 0.9 0.9
      }
      id 1
    }
    transform 2 0 0 0  0 1 0 0  0 0 1 0  5 0 0 1
  }
  object "Hidden" {
    "hidden" bool 1
    geometry "triangles" {
      "vertices" point[] { 0 0 0  1 0 0  0 1 0 }
      "triangles" int[] { 0 1 2 }
    }
  }
  group "Inner" {
    object "Two" {
      geometry "triangles" {
        "vertices" point[] { 0 0 3  1 0 3  0 1 3 }
        "triangles" int[] { 0 1 2 }
      }
      #define material "Steel" {
        shader "tvk_plastic" {
          "diffuse" color 0.3 0.3 0.3
        }
        id 2
      }
      material "Paint"
    }
    object "Same" {
      geometry "triangles" {
        "vertices" point[] { 0 0 4  1 0 4  0 1 4 }
        "triangles" int[] { 0 1 2 }
      }
      material "Paint"
    }
    object "Bare" {
      geometry "triangles" {
        "vertices" point[] { 0 0 5  1 0 5  0 1 5 }
        "triangles" int[] { 0 1 2 }
      }
      #define material "Bare" {
        id 3
      }
    }
  }
}
)";

struct Scratch : ScratchFolder {
    Scratch() : ScratchFolder("obj_export") {}
};

// What an OBJ holds once its relative indices are resolved: per "usemtl" block the
// triangles' corner positions, texture and normal vectors.
struct Corner {
    double v[3] = {};
    double vt[2] = {};
    double vn[3] = {};
    bool has_vt = false, has_vn = false;
};
struct Obj {
    std::vector<std::vector<double>> v, vt, vn;
    std::vector<std::string> materials;     // usemtl lines in order
    std::vector<std::vector<Corner>> faces; // three corners each
    std::vector<std::string> face_forms;    // "v", "v/t", "v//n", "v/t/n"
    std::string mtllib;
};

// Negative indices count back from the end of the list read so far.
size_t resolve(long index, size_t count)
{
    return index < 0 ? size_t(long(count) + index) : size_t(index - 1);
}

Obj parse_obj(const std::string& text)
{
    Obj obj;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        auto numbers = [&]() {
            std::vector<double> values;
            double x;
            while (in >> x)
                values.push_back(x);
            return values;
        };
        if (word == "v")
            obj.v.push_back(numbers());
        else if (word == "vt")
            obj.vt.push_back(numbers());
        else if (word == "vn")
            obj.vn.push_back(numbers());
        else if (word == "usemtl")
            in >> obj.materials.emplace_back();
        else if (word == "mtllib")
            obj.mtllib = line.substr(7); // the rest of the line: names may hold spaces
        else if (word == "f") {
            std::vector<Corner> corners;
            std::string corner, form;
            while (in >> corner) {
                Corner c;
                long a = 0, b = 0, n = 0;
                if (std::sscanf(corner.c_str(), "%ld/%ld/%ld", &a, &b, &n) == 3)
                    form = "v/t/n";
                else if (std::sscanf(corner.c_str(), "%ld//%ld", &a, &n) == 2)
                    form = "v//n";
                else if (std::sscanf(corner.c_str(), "%ld/%ld", &a, &b) == 2)
                    form = "v/t";
                else if (std::sscanf(corner.c_str(), "%ld", &a) == 1)
                    form = "v";
                const std::vector<double>& p = obj.v.at(resolve(a, obj.v.size()));
                std::copy(p.begin(), p.end(), c.v);
                if (form == "v/t/n" || form == "v/t") {
                    const std::vector<double>& t = obj.vt.at(resolve(b, obj.vt.size()));
                    std::copy(t.begin(), t.end(), c.vt);
                    c.has_vt = true;
                }
                if (form == "v/t/n" || form == "v//n") {
                    const std::vector<double>& q = obj.vn.at(resolve(n, obj.vn.size()));
                    std::copy(q.begin(), q.end(), c.vn);
                    c.has_vn = true;
                }
                corners.push_back(c);
            }
            obj.faces.push_back(corners);
            obj.face_forms.push_back(form);
        }
    }
    return obj;
}

struct ObjExportApi {
    CaptureSink sink;
    tvkRT_local_api api;

    void open(const std::string& scene) { start_api(api, scene); }
};

} // namespace

TEST(ObjExport, MaterialFileName)
{
    EXPECT_EQ(tvkRT_obj_material_path("/a/b.obj"), "/a/b.mtl");
    EXPECT_EQ(tvkRT_obj_material_path("/a/b.OBJ"), "/a/b.OBJ.mtl");
    EXPECT_EQ(tvkRT_obj_material_path("b"), "b.mtl");
    EXPECT_EQ(tvkRT_obj_material_path(".obj"), ".mtl");
}

TEST(ObjExport, WorldGeometryMaterialsAndRelativeIndicesReadBack)
{
    Scratch scratch;
    std::ofstream(scratch.file("parts.bip")) << kScene;
    ObjExportApi a;
    a.open(scratch.file("parts.bip"));
    const std::string path = scratch.file("out put.OBJ");
    a.api.export_obj(path.c_str());
    uint8_t paused = 0;
    a.api.context()->process_commands(a.api.scene(), nullptr, 0, paused);
    EXPECT_FALSE(a.api.context()->scene_operation.load());

    const Obj obj = parse_obj(read_text(path));
    EXPECT_EQ(obj.mtllib, "out put.OBJ.mtl"); // "mtllib" takes the name without its folder
    EXPECT_EQ(obj.materials, (std::vector<std::string>{"Paint", "Steel", "Paint", "Bare"}));
    // Plate 4 + Two 3 + Same 3 + Bare 3; the hidden object writes nothing.
    EXPECT_EQ(obj.v.size(), 13u);
    EXPECT_EQ(obj.vt.size(), 10u); // the triangles use records 0..9 of 12
    EXPECT_EQ(obj.vn.size(), 2u);
    ASSERT_EQ(obj.faces.size(), 5u);
    EXPECT_EQ(obj.face_forms, (std::vector<std::string>{"v/t/n", "v/t/n", "v", "v", "v"}));

    // The plate in world space: x scaled by 2, moved by 5; corners as the mesh orders them.
    const double world[4][3] = {{5, 0, 0}, {7, 0, 0}, {7, 1, 0}, {5, 1, 0}};
    const unsigned triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    const unsigned uv[2][3] = {{0, 5, 9}, {1, 2, 3}};
    const unsigned normals[2][3] = {{0, 0, 1}, {1, 1, 0}};
    // Normal (1, 0, 1) under a scale of 2 in x: (1/2, 0, 1) made unit length.
    const double slanted[3] = {0.5 / std::sqrt(1.25), 0.0, 1.0 / std::sqrt(1.25)};
    const double up[3] = {0, 0, 1};
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) {
            const Corner& c = obj.faces[size_t(f)][size_t(k)];
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(c.v[i], world[triangles[f][k]][i], 1e-5) << f << k;
                EXPECT_NEAR(c.vn[i], normals[f][k] == 0 ? slanted[i] : up[i], 1e-5) << f << k;
            }
            EXPECT_DOUBLE_EQ(c.vt[0], double(uv[f][k]));
        }
    // The other objects keep their own positions (indices count back from their own lists).
    EXPECT_DOUBLE_EQ(obj.faces[2][1].v[0], 1.0);
    EXPECT_DOUBLE_EQ(obj.faces[2][1].v[2], 3.0);
    EXPECT_DOUBLE_EQ(obj.faces[4][2].v[1], 1.0);
    EXPECT_DOUBLE_EQ(obj.faces[4][2].v[2], 5.0);

    const std::string mtl = read_text(scratch.file("out put.OBJ.mtl"));
    EXPECT_EQ(mtl, "# OBJ Material Export by Tarvik Vistrel\n"
                   "\nnewmtl Paint\nKd 0.8 0.1 0.2\nKs 0.9 0.9 0.9\n"
                   "\nnewmtl Steel\nKd 0.3 0.3 0.3\nKs 1 1 1\n"
                   "\nnewmtl Paint\nKd 0.8 0.1 0.2\nKs 0.9 0.9 0.9\n"
                   "\nnewmtl Bare\nKd 0.5 0.5 0.5\n");
}

TEST(ObjExport, FailuresKeepTheOldFilesAndSaySo)
{
    Scratch scratch;
    std::ofstream(scratch.file("parts.bip")) << kScene;
    ObjExportApi a;
    a.open(scratch.file("parts.bip"));
    EXPECT_FALSE(tvkRT_export_obj(a.api.scene(), nullptr, nullptr));
    EXPECT_NE(a.sink.texts("critical").find("Missing filename for obj export\n"), std::string::npos);

    // The material file's place is a folder: nothing is replaced.
    const std::string path = scratch.file("x.obj");
    std::ofstream(path) << "old";
    fs::create_directories(scratch.file("x.mtl"));
    std::ofstream(scratch.file("x.mtl/keep")) << "k";
    EXPECT_FALSE(tvkRT_export_obj(a.api.scene(), nullptr, path.c_str()));
    EXPECT_EQ(read_text(path), "old");
    EXPECT_EQ(read_text(scratch.file("x.mtl/keep")), "k");
    EXPECT_NE(a.sink.texts("critical").find("x.mtl"), std::string::npos);
}

// The OBJ and its MTL are one export: when the OBJ cannot replace its old file, the old MTL
// stays too (it is not left describing another export), no temporary file is left, and the
// scene keeps its modified mark, so quitting still asks for the edits. A good export then
// replaces both, and keeps the mark too: an export is no save.
TEST(ObjExport, APairThatCannotBeWrittenWholeLeavesBothOldFilesAndTheModifiedMark)
{
    Scratch scratch;
    std::ofstream(scratch.file("parts.bip")) << kScene;
    ObjExportApi a;
    a.open(scratch.file("parts.bip"));
    tvkRT_context& context = *a.api.context();
    auto run = [&] {
        uint8_t paused = 0;
        context.process_commands(a.api.scene(), nullptr, 0, paused);
    };
    // The OBJ's place is a folder: its rename is the step that fails, after the MTL's.
    const std::string obj = scratch.file("taken.obj");
    fs::create_directories(obj);
    std::ofstream(obj + "/inside") << "kept";
    std::ofstream(scratch.file("taken.mtl")) << "old materials";
    context.scene_modified = 1;
    a.api.export_obj(obj.c_str());
    run();
    EXPECT_EQ(context.scene_modified.load(), 1) << "a failed export is no save";
    EXPECT_FALSE(context.scene_operation.load());
    EXPECT_EQ(read_text(scratch.file("taken.mtl")), "old materials");
    EXPECT_EQ(read_text(obj + "/inside"), "kept");
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"parts.bip", "taken.mtl", "taken.obj"}));

    // The same with no MTL before: none is left behind either.
    fs::remove(scratch.file("taken.mtl"));
    a.api.export_obj(obj.c_str());
    run();
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"parts.bip", "taken.obj"}));

    const std::string good = scratch.file("good.obj");
    std::ofstream(good) << "old";
    std::ofstream(scratch.file("good.mtl")) << "old materials";
    a.api.export_obj(good.c_str());
    run();
    EXPECT_EQ(context.scene_modified.load(), 1) << "a good export is no save either";
    EXPECT_EQ(parse_obj(read_text(good)).mtllib, "good.mtl");
    EXPECT_NE(read_text(scratch.file("good.mtl")).find("newmtl Paint"), std::string::npos);
    EXPECT_EQ(scratch.entries(),
              (std::vector<std::string>{"good.mtl", "good.obj", "parts.bip", "taken.obj"}));

    // Only a save of the scene takes the mark away.
    a.api.save_scene(scratch.file("parts.bip").c_str());
    run();
    EXPECT_EQ(context.scene_modified.load(), 0);
}
