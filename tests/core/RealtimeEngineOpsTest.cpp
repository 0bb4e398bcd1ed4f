// The engine work behind the realtime view's drops and menu, over a copy of tests/data/textured.bip with
// the real render API: material variants that keep a part's maps, library-material checks,
// and the two diagnostic probes of a pixel.
#include "SceneModelTestSupport.h"
#include "VContext.h"
#include "VRealtimeEngineOps.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"

#include "render_api/tvkRT_drained_api.h"
#include "render_api/tvkRT_probe_ray.h"
#include "tvkRT_init_parm.h"
#include "tvkRT_pick.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"

#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// Material ids of textured.bip; the test's copy gives Steel a colour map of its own.
constexpr int kWoodPlastic = 2; // tvk_plastic, diffuse "wood.png"; the Box wears it
constexpr int kSteel = 3;       // tvk_metal, colour "steel.png" in the copy
constexpr int kBoxObject = 4097;

class RealtimeEngineOpsTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_TRUE(scratch.isValid());
        ASSERT_EQ(api.load_scene(QFile::encodeName(sceneCopy()).constData()), 0);
        ASSERT_EQ(api.setup_scene(true), 0);
        context->setRealtimeApi(&api);
        context->setUndo(&undo);
        materials = tvkMaterial_manager::create(context);
    }
    void TearDown() override
    {
        undo.clear();
        context->setMaterialManager(nullptr);
        context->setRealtimeApi(nullptr);
        context->setUndo(nullptr);
        api.wait_for_commands();
        api.exit();
    }

    // textured.bip with Steel's colour map on a file of its own.
    QString sceneCopy()
    {
        QFile source(VISTREL_TEST_DATA "/textured.bip");
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray text = source.readAll();
        const qsizetype steel = text.indexOf("#define material \"Steel\"");
        const qsizetype wood = text.indexOf("\"wood.png\"", steel);
        EXPECT_GT(steel, 0);
        EXPECT_GT(wood, steel);
        text.replace(wood, 10, "\"steel.png\"");
        const QString path = scratch.filePath("textured.bip");
        QFile copy(path);
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(text);
        return path;
    }
    // The image file of a material's colour map ("" without one), read back through a
    // manager of its own.
    QString colourMap(int materialId)
    {
        api.wait_for_commands(); // edits still queued reach the scene first
        tvkMaterial_manager reader(context, &api);
        reader.edit_material(materialId, -1);
        const QString path = reader.color_map.enabled ? reader.color_map.path : QString();
        reader.release_edits();
        return path;
    }
    // A pixel whose primary ray hits the object, found by scanning the view.
    bool pixelOn(int objectId, int& px, int& py)
    {
        int width = 0, height = 0;
        api.get_resolution(&width, &height);
        for (py = height / 4; py < height; py += 4)
            for (px = 0; px < width; px += 4) {
                tvkRT_pick pick;
                if (api.pick(px, py, &pick) && pick.object_id == objectId)
                    return true;
            }
        return false;
    }
    std::string infos() const
    {
        std::string all;
        for (const std::string& text : log.infos)
            all += text;
        return all;
    }

    QTemporaryDir scratch;
    MessageLog log;
    tvkRT_drained_api api;
    VContext* context = VContext::instance();
    VUndo undo{context};
    tvkMaterial_manager* materials = nullptr;
};

} // namespace

TEST_F(RealtimeEngineOpsTest, AnAltVariantTakesThePartsMapsAndLeavesTheDraggedMaterialAlone)
{
    ASSERT_TRUE(colourMap(kWoodPlastic).endsWith("wood.png"));
    ASSERT_TRUE(colourMap(kSteel).endsWith("steel.png"));
    const int materialsBefore = tvk_material_count(api.scene());

    const int variant = VRealtimeEngineOps::materialVariant(context, kSteel, kWoodPlastic, true, false);
    ASSERT_NE(variant, -1);
    EXPECT_NE(variant, kSteel);
    EXPECT_EQ(tvk_material_count(api.scene()), materialsBefore + 1);
    EXPECT_TRUE(colourMap(variant).endsWith("wood.png")) << colourMap(variant).toStdString();
    EXPECT_TRUE(colourMap(kSteel).endsWith("steel.png"));
    EXPECT_EQ(tvk_material_get(api.scene(), variant)->name, "Steel #1");

    // Labels only: the maps stay the dragged material's own.
    const int labelsOnly = VRealtimeEngineOps::materialVariant(context, kSteel, kWoodPlastic, false, true);
    ASSERT_NE(labelsOnly, -1);
    EXPECT_TRUE(colourMap(labelsOnly).endsWith("steel.png"));

    // A material the scene does not have has no variant.
    EXPECT_EQ(VRealtimeEngineOps::materialVariant(context, 9999, kWoodPlastic, true, true), -1);
    EXPECT_FALSE(VRealtimeEngineOps::materialExists(context, 9999));
    EXPECT_TRUE(VRealtimeEngineOps::materialExists(context, kSteel));
}

TEST_F(RealtimeEngineOpsTest, OnlyMaterialsWithTheLibraryFlagCountAsLibraryMaterials)
{
    tvkMaterial* steel = tvk_material_get(api.scene(), kSteel);
    EXPECT_FALSE(VRealtimeEngineOps::isLibraryMaterial(context, kSteel));
    steel->flags |= tvkMATERIAL_LIBRARY;
    EXPECT_TRUE(VRealtimeEngineOps::isLibraryMaterial(context, kSteel));
    EXPECT_FALSE(VRealtimeEngineOps::isLibraryMaterial(context, -1));
}

TEST_F(RealtimeEngineOpsTest, TheProbesNameTheHitPartAndOnlyANurbsPartIsDumped)
{
    int px = 0, py = 0;
    ASSERT_TRUE(pixelOn(kBoxObject, px, py));
    VRealtimeEngineOps::logProbe(context, px, py);
    EXPECT_NE(infos().find("HIT OBJECT IS Box"), std::string::npos) << infos();
    EXPECT_NE(infos().find("HIT MATERIAL IS Red Plastic"), std::string::npos) << infos();
    EXPECT_NE(infos().find("COLOR IS "), std::string::npos);
    // The probe was closed again: another one can open.
    EXPECT_EQ(tvkRT_end_probe_ray(&api), 0);

    log.infos.clear();
    VRealtimeEngineOps::dumpNurbs(context, px, py);
    EXPECT_EQ(infos(), "Object is not NURBS\n");

    tvkObject* box = tvk_object_from_id(api.scene(), kBoxObject);
    ASSERT_NE(box, nullptr);
    box->flags |= tvkOBJECT_NURBS;
    log.infos.clear();
    VRealtimeEngineOps::dumpNurbs(context, px, py);
    ASSERT_GE(log.infos.size(), 3u);
    EXPECT_EQ(log.infos[0], "Dumping NURBS data\n");
    EXPECT_EQ(log.infos[1].rfind("NURBS object Box (id 4097", 0), 0u) << log.infos[1];
    EXPECT_EQ(tvkRT_end_probe_ray(&api), 0);

    // The background is not NURBS either.
    log.infos.clear();
    VRealtimeEngineOps::dumpNurbs(context, 0, 0);
    EXPECT_EQ(infos(), "Object is not NURBS\n");
}
