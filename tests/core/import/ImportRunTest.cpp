// One import run over the real render API: material names of a collision, retained
// materials, scene units, the user's realtime settings kept across an import, sources without
// geometry, failed reads and scene-file checks, and the importer programs this build lacks.
#include "ImportBench.h"

#include "VImportMaterials.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "tvkRT_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace
{

// The boxes share one extent, 1 wide, 2 high and 1 deep, because the checks here concern names,
// settings and messages, not vertices.
const double kMin[3] = {0, 0, 0};
const double kMax[3] = {1, 2, 1};

// The starting record adds to the loaded scene and leaves its camera and environment alone. Tests
// change single fields on the copy they get back, so a new default here reaches each test that
// imports.
VImport_parm addRecord()
{
    VImport_parm parm;
    parm.keep_scene = true;
    parm.new_scene = false;
    parm.adjust_camera = parm.adjust_environment = false;
    return parm;
}

// The material names the objects of the last import use.
std::vector<std::string> importedMaterialNames(tvkScene* scene)
{
    // The walk yields one name per resolved material slot, so an object using a material twice
    // lists it twice. Callers compare with a one-element list, which also checks that the import
    // brought in a single slot.
    std::vector<std::string> names;
    std::vector<tvkGroup*> groups = {tvk_scene_hierarchy_last_import(scene)};
    // A stack replaces recursion. The last import may be null: the inner loop then has nothing to
    // visit and the result is an empty list.
    while (!groups.empty()) {
        tvkGroup* group = groups.back();
        groups.pop_back();
        for (tvkGroup_item* it = group ? group->first : nullptr; it; it = it->next) {
            if (it->group)
                groups.push_back(it->group);
            if (it->object)
                for (const tvkMaterial_slot& slot : it->object->materials)
                    if (tvkMaterial* m = tvk_material_get(scene, slot.material_id))
                        names.push_back(m->name);
        }
    }
    return names;
}

} // namespace

// The returned number is the one put into the name, or 0 when the wanted name is free and stays as
// it is. A number already in the wanted name is dropped before counting: "Gold #7" is taken, so
// the search starts at "Gold #1" instead of going on to "Gold #8". "Chrome" and "Chrome #1" are
// both taken, which leaves "Chrome #2".
TEST(ImportRun, UniqueMaterialNamesNumberTheCollision)
{
    ImportBench bench;
    bench.load(boxObject("A", kMin, kMax, "Paint", 1) + boxObject("B", kMin, kMax, "Gold #7", 2) +
               boxObject("C", kMin, kMax, "Part #", 3) + boxObject("D", kMin, kMax, "Chrome #1", 4) +
               boxObject("E", kMin, kMax, "Chrome", 5));
    const struct {
        const char* wanted;
        const char* name;
        int number;
    } cases[] = {
        {"Paint", "Paint #1", 1},   {"Gold #7", "Gold #1", 1}, {"Part #", "Part #1", 1},
        {"Chrome", "Chrome #2", 2}, {"Fresh", "Fresh", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        std::string name;
        EXPECT_EQ(make_unique_material_name(bench.scene(), c.wanted, name), c.number);
        EXPECT_EQ(name, c.name);
    }
}

// The same file is read twice into one scene. The first pass finds "Paint" taken and makes "Paint
// #1"; that copy stays, so the second pass has to arrive at "Paint #2". The expected names
// therefore depend on their order.
TEST(ImportRun, CollidingMaterialsAreCopiedUnderNewNamesAndUsedByTheImport)
{
    ImportBench bench;
    bench.load(boxObject("Scene box", kMin, kMax, "Paint", 1));
    const std::string path = bench.write("part.bip", boxObject("Part", kMin, kMax, "Paint", 1));
    const char* expected[] = {"Paint #1", "Paint #2"};
    for (const char* name : expected) {
        SCOPED_TRACE(name);
        VImport_parm parm = addRecord();
        ASSERT_TRUE(bench.import(parm, path));
        EXPECT_NE(tvk_material_find(bench.scene(), name), nullptr);
        // Finding the new material in the scene is not enough: the imported object must also refer
        // to it and not to the scene's "Paint".
        EXPECT_EQ(importedMaterialNames(bench.scene()), std::vector<std::string>{name});
    }
    // The scene's list of extra materials must be empty once the imports are done.
    EXPECT_TRUE(tvk_extra_materials_get(bench.scene()).empty());
}

// With retain_materials set, a name collision means reuse: the part takes the scene's "Paint", and
// neither a copy nor a "Paint #1" appears. This is the counterpart of the copying case above.
TEST(ImportRun, RetainedMaterialsAreTheScenesOwn)
{
    ImportBench bench;
    bench.load(boxObject("Scene box", kMin, kMax, "Paint", 1));
    // Counted after the load, so that the scene's own materials are included and an added copy
    // would show as a difference.
    const int before = tvk_material_count(bench.scene());
    const std::string path = bench.write("part.bip", boxObject("Part", kMin, kMax, "Paint", 1));
    VImport_parm parm = addRecord();
    parm.retain_materials = true;
    ASSERT_TRUE(bench.import(parm, path));
    EXPECT_EQ(tvk_material_count(bench.scene()), before);
    EXPECT_EQ(importedMaterialNames(bench.scene()), std::vector<std::string>{"Paint"});
}

// unit_scale is the length of one model unit in metres, while the setting read back is its
// reciprocal: 1 / 0.0254 = 39.37008 units per metre. Both are floats, hence the tolerance.
TEST(ImportRun, UnitScaleSetsModelUnitsPerMetre)
{
    ImportBench bench;
    bench.load("");
    VImport_parm parm = addRecord();
    parm.keep_scene = false;
    parm.unit_scale = 0.0254f;
    ASSERT_TRUE(bench.importOutput(parm, "part.obj", boxObject("Part", kMin, kMax, "Paint", 1)));
    tvkRT_settings units{};
    ASSERT_TRUE(bench.api->get_settings(&units, RTSET_EXTRA, RTX_SCENE_UNITS));
    EXPECT_NEAR(units.extra.f, 39.37008f, 1e-4f);
}

// Scene and source carry different values for the same settings, so the result tells whose value
// won: units 2 and matrix scale 3 from the scene, 5 and 2 from the source.
TEST(ImportRun, AnExistingSceneKeepsItsSettingsAndANewSceneTakesTheSources)
{
    const std::string scene =
        "module \"tvkrtopt.so\" {\n  \"realtime_trace_level\" int 3\n  \"fps\" float 30\n"
        "  \"meter_scale\" float 2\n"
        "  \"import_transform\" matrix 3 0 0 0 0 3 0 0 0 0 3 0 0 0 0 1\n}\n";
    const std::string source =
        "module \"tvkrtopt.so\" {\n  \"realtime_trace_level\" int 9\n  \"fps\" float 12\n"
        "  \"meter_scale\" float 5\n"
        "  \"import_transform\" matrix 2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1\n}\n" +
        boxObject("Part", kMin, kMax, "Paint", 1);
    const struct {
        bool keepScene;
        float units;
        double transformScale;
    } cases[] = {{true, 2.0f, 3.0}, {false, 5.0f, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keepScene);
        // Each case gets its own bench, since an import that replaces the settings would otherwise
        // spoil the starting point of the next case.
        ImportBench bench;
        bench.load(scene);
        VImport_parm parm = addRecord();
        parm.keep_scene = c.keepScene;
        parm.new_scene = !c.keepScene;
        ASSERT_TRUE(bench.import(parm, bench.write("part.bip", source)));
        tvkRT_settings units{};
        ASSERT_TRUE(bench.api->get_settings(&units, RTSET_EXTRA, RTX_SCENE_UNITS));
        EXPECT_FLOAT_EQ(units.extra.f, c.units);
        tvkRT_settings transform{};
        ASSERT_TRUE(bench.api->get_settings(&transform, RTSET_IMPORT_TRANSFORM, RTX_NONE));
        // Element 0 is the first diagonal entry of the matrix, which holds its uniform scale.
        EXPECT_DOUBLE_EQ(transform.import_transform[0], c.transformScale);
    }
}

// The extension of parm.file selects the advice in the message, while the quoted name passed to
// run_import opens it. Calling run_import directly with a stream in memory means that neither
// model.obj nor shape.3dm has to exist.
TEST(ImportRun, ASourceWithoutGeometryIsAnError)
{
    const struct {
        const char* file;
        const char* hint;
    } cases[] = {
        {"model.obj", " does not contain 3d geometry.\nYou may need to export polygonal data"},
        {"shape.3dm", " does not contain 3d geometry.\nInside Rhino, please select View/Shaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ImportBench bench;
        bench.load("");
        VImport_parm parm = addRecord();
        parm.file = c.file;
        // The run target supplies the record and the render API, so it is set before run_import.
        bench.manager.set_run_target(&parm, bench.api);
        // The text is well-formed but holds just a camera, so the failure comes from the lack of
        // geometry. fmemopen reads from this buffer, which has to stay alive and unchanged until
        // the stream is closed.
        std::string text = "camera \"Only\" {\n  \"position\" vector 0 1 -5\n}\n";
        FILE* stream = fmemopen(text.data(), text.size(), "rb");
        ASSERT_NE(stream, nullptr);
        bench.api->lock();
        EXPECT_FALSE(bench.manager.run_import("\"model\"", stream));
        bench.api->unlock();
        std::fclose(stream);
        QString error;
        ASSERT_TRUE(bench.manager.error_text(error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("\"model\"") + QString::fromUtf8(c.hint)))
            << error.toStdString();
        EXPECT_TRUE(error.endsWith(QString::fromUtf8(tvkImport_manager::support_address())));
    }
}

// Three different failures keep their own messages: a scene that breaks off inside two open
// blocks, a text that is no scene, and a path that was never written.
TEST(ImportRun, ScenesThatCannotBeReadAreErrors)
{
    ImportBench bench;
    bench.load("");
    const std::string truncated = bench.write("truncated.bip", "group \"Cut\" {\n  object \"Half\" {\n");
    const std::string junk = (bench.folder / "junk.bip").string();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the import opens it.
    std::ofstream(junk) << "this is no scene file at all, only words\n";
    const std::string missing = (bench.folder / "missing.bip").string();
    const struct {
        const std::string& path;
        std::string message;
    } cases[] = {
        {truncated, "Failed reading " + truncated},
        {junk, junk + " is not a valid BIP file"},
        {missing, "Cannot open " + missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        VImport_parm parm = addRecord();
        EXPECT_FALSE(bench.import(parm, c.path));
        QString error;
        ASSERT_TRUE(bench.manager.error_text(error));
        EXPECT_EQ(error.toStdString(), c.message);
        // A failed read must not look like a cancel, which callers can tell apart through this
        // flag.
        EXPECT_FALSE(bench.manager.was_cancelled());
    }
}

// The importer folder holds no programs, so the name in the error shows which one was chosen. The
// two .asm files share an extension and differ in content, yet lead to different programs;
// "MODEL.STP" shows that the case of the extension does not matter.
TEST(ImportRun, ProgramFormatsEndWithTheImporterThatCannotStart)
{
    ImportBench bench;
    bench.load("");
    // An application folder without any importer program.
    bench.manager.set_importer_folder(bench.folder.string());
    const std::string ole = (bench.folder / "ole.asm").string();
    // The explicit length is needed because the literal contains zero bytes, at the first of which
    // a plain C string would end.
    std::ofstream(ole, std::ios::binary) << std::string("\xD0\xCF\x11\xE0\x00\x00\x00\x00", 8);
    const std::string proe = (bench.folder / "proe.asm").string();
    std::ofstream(proe) << "ProE assembly";
    const std::string reinstall =
        std::string("Please reinstall Vistrel or contact ") + tvkImport_manager::support_address() + ".";
    // Sources other than the two .asm files are never created: the start of the program fails
    // first, so no message about a missing source appears.
    const struct {
        std::string path;
        const char* program;
        std::string hint;
    } cases[] = {
        // Programs this system ships, missing here: the installation is broken.
        {proe, "tarvik_geometry", reinstall},
        {(bench.folder / "mesh.obj").string(), "tarvik_geometry_obj", reinstall},
        {(bench.folder / "MODEL.STP").string(), "tarvik_geometry", reinstall},
        // Programs it does not ship: the format is not imported by this version.
        {ole, "tarvik_geometry_se", "This version cannot import .asm files."},
        {(bench.folder / "part.sldprt").string(), "tarvik_geometry_sw",
         "This version cannot import .sldprt files."},
        {(bench.folder / "house.skp").string(), "tarvik_geometry_sketchup",
         "This version cannot import .skp files."},
    };
    bench.manager.set_use_dedicated_importer(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        VImport_parm parm = addRecord();
        EXPECT_FALSE(bench.import(parm, c.path));
        QString error;
        ASSERT_TRUE(bench.manager.error_text(error));
        EXPECT_EQ(error.toStdString(),
                  std::string("Cannot start importer (") + c.program + ") (error code -1)\n" + c.hint);
    }
}
