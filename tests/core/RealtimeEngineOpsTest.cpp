// The engine work behind the realtime view's drops and menu, over tests/data/textured.bip with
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
#include "render/tvk_render_state.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// Material ids and the texture files of textured.bip.
constexpr int kGround = 1;     // tvk_ground over "tiles.png"
constexpr int kRedPlastic = 2; // tvk_plastic, diffuse "wood.png"; the Box wears it
constexpr int kBoxObject = 4097;

class RealtimeEngineOpsTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(VISTREL_TEST_DATA "/textured.bip"), 0);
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

    // The image file of a material's colour map ("" without one), read back through a
    // manager of its own.
    QString colourMap(int materialId)
    {
        tvkMaterial_manager reader(context, &api);
        reader.edit_material(materialId, -1);
        const QString path = reader.color_map.enabled ? reader.color_map.path : QString();
        reader.release_edits();
        return path;
    }
    // The view pixel the world point projects to.
    void pixelOf(double x, double y, double z, int& px, int& py)
    {
        const double point[3] = {x, y, z};
        double fx = -1, fy = -1;
        ASSERT_TRUE(tvk_pixel_location(api.scene(), point, &fx, &fy));
        px = int(std::floor(fx));
        py = int(std::floor(fy));
    }
    std::string infos() const
    {
        std::string all;
        for (const std::string& text : log.infos)
            all += text;
        return all;
    }

    MessageLog log;
    tvkRT_drained_api api;
    VContext* context = VContext::instance();
    VUndo undo{context};
    tvkMaterial_manager* materials = nullptr;
};

} // namespace

TEST_F(RealtimeEngineOpsTest, AnAltVariantTakesThePartsMapsAndLeavesTheDraggedMaterialAlone)
{
    const QString groundMap = colourMap(kGround);
    ASSERT_TRUE(colourMap(kRedPlastic).endsWith("wood.png"));
    ASSERT_FALSE(groundMap.endsWith("wood.png"));
    const int materialsBefore = tvk_material_count(api.scene());

    const int variant = VRealtimeEngineOps::materialVariant(context, kGround, kRedPlastic, true, false);
    ASSERT_NE(variant, -1);
    EXPECT_NE(variant, kGround);
    EXPECT_EQ(tvk_material_count(api.scene()), materialsBefore + 1);
    EXPECT_TRUE(colourMap(variant).endsWith("wood.png"));
    EXPECT_EQ(colourMap(kGround), groundMap);

    // Labels only: the maps stay the dragged material's own.
    const int labelsOnly = VRealtimeEngineOps::materialVariant(context, kGround, kRedPlastic, false, true);
    ASSERT_NE(labelsOnly, -1);
    EXPECT_EQ(colourMap(labelsOnly), groundMap);

    // A material the scene does not have has no variant.
    EXPECT_EQ(VRealtimeEngineOps::materialVariant(context, 9999, kRedPlastic, true, true), -1);
    EXPECT_FALSE(VRealtimeEngineOps::materialExists(context, 9999));
    EXPECT_TRUE(VRealtimeEngineOps::materialExists(context, kGround));
}

TEST_F(RealtimeEngineOpsTest, OnlyMaterialsWithTheLibraryFlagCountAsLibraryMaterials)
{
    tvkMaterial* ground = tvk_material_get(api.scene(), kGround);
    EXPECT_FALSE(VRealtimeEngineOps::isLibraryMaterial(context, kGround));
    ground->flags |= tvkMATERIAL_LIBRARY;
    EXPECT_TRUE(VRealtimeEngineOps::isLibraryMaterial(context, kGround));
    EXPECT_FALSE(VRealtimeEngineOps::isLibraryMaterial(context, -1));
}

TEST_F(RealtimeEngineOpsTest, TheProbesNameTheHitPartAndOnlyANurbsPartIsDumped)
{
    int px = 0, py = 0;
    pixelOf(-0.8, 0.5, -0.5, px, py); // the middle of the box's front face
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
