// The scene model over the real render API (commands run on the test's thread): group moves,
// resets, centring and their undo leave the node tree, the engine's groups and the saved
// scene in agreement; undo of a material assignment puts the material mapping back, so the
// saved scene is the one before the assignment.
#include "SceneModelTestSupport.h"

#include "VCameraContext.h"

#include "render_api/tvkRT_drained_api.h"
#include "tvkRT_init_parm.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_scene.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

tvkGroup* findGroup(tvkGroup* group, const std::string& name)
{
    if (!group)
        return nullptr;
    if (group->name == name)
        return group;
    for (tvkGroup_item* item = group->first; item; item = item->next)
        if (tvkGroup* found = findGroup(item->group, name))
            return found;
    return nullptr;
}

tvkMatrix matrixOf(const double m[16])
{
    tvkMatrix result;
    std::copy(m, m + 16, result.data());
    return result;
}

void expectNear(const tvkMatrix& a, const tvkMatrix& b, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.data()[i], b.data()[i], 1e-9) << what << ", element " << i;
}

tvkMatrix translation(double x, double y, double z)
{
    tvkMatrix m;
    m.translate(x, y, z);
    return m;
}

// A scene loaded into the real API, with the scene manager, undo and selection over it.
class EngineSceneTest : public testing::Test
{
  protected:
    void load(const char* scene)
    {
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(scene), 0);
        previousSelection = context->selection();
        previousTimeline = context->timeline();
        context->setRealtimeApi(&api);
        context->setUndo(&undo);
        context->setSelection(&selection);
        context->setTimeline(&timeline);
        context->setSceneManager(&manager);
        manager.set_render_api(&api);
        manager.rebuild_tree();
        ASSERT_FALSE(manager.top_nodes().empty());
    }
    void TearDown() override
    {
        undo.clear();
        selection.clear(false);
        manager.clear_nodes();
        context->setSceneManager(nullptr);
        context->setSelection(previousSelection);
        context->setTimeline(previousTimeline);
        context->setRealtimeApi(nullptr);
        context->setUndo(nullptr);
        api.wait_for_commands();
        api.exit();
    }

    VNode* node(const char* name) { return manager.top_nodes().front()->findByName(name); }

    // Saves the scene as the program does and returns the file's bytes.
    QByteArray saved(const QString& name)
    {
        const QString path = scratch.filePath(name);
        const QByteArray local = path.toLocal8Bit();
        api.save_scene(local.constData());
        api.wait_for_commands();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // The header's creation time differs between two saves a second apart: it is no part
        // of the scene.
        QByteArray text;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            if (!line.startsWith("// Created "))
                text += line;
        }
        return text;
    }

    MessageLog log;
    tvkRT_drained_api api;
    VContext* context = VContext::instance();
    VUndo undo{context};
    VSelection selection{context};
    VTimelineContext timeline{context};
    tvkScene_manager manager{context};
    VSelection* previousSelection = nullptr;
    VTimelineContext* previousTimeline = nullptr;
    QTemporaryDir scratch;
};

class GroupMoves : public EngineSceneTest
{
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(load(VISTREL_TEST_DATA "/groups.bip"));
        model = node("Model");
        ASSERT_NE(model, nullptr);
        ASSERT_NE(model->engineGroup(), nullptr);
    }

    // The node's local and world matrices against the engine group's, after the queue ran.
    void expectEngineAgrees(const char* step)
    {
        api.wait_for_commands();
        const tvkGroup* group = model->engineGroup();
        expectNear(matrixOf(group->local), model->localMatrix, step);
        expectNear(matrixOf(group->full), model->matrix, step);
    }

    // The model group's local transform as a fresh API reads it from the saved scene.
    tvkMatrix savedLocal(const QString& name)
    {
        saved(name);
        tvkRT_drained_api reader;
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        tvkMatrix local;
        EXPECT_EQ(reader.init(&parm), 0);
        const QByteArray path = scratch.filePath(name).toLocal8Bit();
        if (reader.load_scene(path.constData()) == 0)
            if (const tvkGroup* group =
                    findGroup(tvk_scene_hierarchy_get(reader.scene()), model->engineGroup()->name))
                local = matrixOf(group->local);
        reader.exit();
        return local;
    }

    VNode* model = nullptr;
};

TEST_F(GroupMoves, TwoMovesLeaveTreeEngineAndFileAtTheSum)
{
    ASSERT_TRUE(manager.transform_node(model, translation(1, 0, 0), false));
    ASSERT_TRUE(manager.transform_node(model, translation(1, 0, 0), true));
    expectNear(model->localMatrix, translation(2, 0, 0), "tree");
    expectEngineAgrees("two moves");
    expectNear(savedLocal(QStringLiteral("moved.bip")), translation(2, 0, 0), "saved file");
}

// Every step of a sequence keeps the three in step; the file saved at the end holds the
// tree's local matrix.
TEST_F(GroupMoves, ResetsCentresComponentsAndUndosKeepEverythingInStep)
{
    const struct {
        const char* step;
        std::function<void()> run;
    } steps[] = {
        {"move", [&] { manager.transform_node(model, translation(0.5, 2, -1), false); }},
        {"reset", [&] { manager.reset_transforms({model}); }},
        {"undo of the reset", [&] { undo.undo(); }},
        {"centre and snap", [&] { ASSERT_TRUE(manager.place_nodes({model}, true, true)); }},
        {"components",
         [&] {
             const double ratios[3] = {1, 1, 1}, turn[3] = {0, 30, 0}, move[3] = {3, 0, 1};
             ASSERT_TRUE(manager.set_node_transform_components(model, ratios, turn, move, 2.0f));
         }},
        {"undo of the centring", [&] { undo.undo(); }},
        {"second move", [&] { manager.transform_node(model, translation(-1, 0, 0), true); }},
    };
    for (const auto& step : steps) {
        step.run();
        expectEngineAgrees(step.step);
    }
    expectNear(savedLocal(QStringLiteral("steps.bip")), model->localMatrix, "saved file");

    // A reset saves the moved group at identity, not at the inverse of its move.
    manager.reset_transforms({model});
    expectEngineAgrees("final reset");
    expectNear(savedLocal(QStringLiteral("reset.bip")), tvkMatrix(), "saved after reset");
}

// Looking at an object aims the camera at the centre of its world bounds: the pair of parts
// spans x 0..2, y 0..1 at z 0 in groups.bip; a node without geometry changes nothing.
TEST_F(GroupMoves, LookAtObjectAimsAtTheCentreOfItsBounds)
{
    VCameraContext camera(context);
    context->setCamera(&camera);
    camera.lookAtObject(node("Pair"));
    const VCameraRecord aimed = camera.record();
    context->setCamera(nullptr);
    EXPECT_TRUE(aimed.hasLookAt);
    EXPECT_NEAR(aimed.lookAt[0], 1.0, 1e-6);
    EXPECT_NEAR(aimed.lookAt[1], 0.5, 1e-6);
    EXPECT_NEAR(aimed.lookAt[2], 0.0, 1e-6);

    VCameraContext untouched(context);
    context->setCamera(&untouched);
    const VCameraRecord before = untouched.record();
    untouched.lookAtObject(nullptr);
    EXPECT_EQ(untouched.record().hasLookAt, before.hasLookAt);
    context->setCamera(nullptr);
}

// Assigning a material records in the API's material mapping what the slot's first material
// became; undoing the assignment must take that record back with it.
class MaterialAssignUndo : public EngineSceneTest
{
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(load(VISTREL_TEST_DATA "/mat.bip")); }

    tvkRT_material_map mapping()
    {
        api.wait_for_commands();
        tvkRT_material_map map;
        api.get_material_mapping(map);
        return map;
    }
};

TEST_F(MaterialAssignUndo, UndoRestoresTheMappingAndTheSavedScene)
{
    constexpr int kRedPlastic = 1, kLacquer = 2, kPart1 = 5001;
    const struct {
        const char* how;
        std::function<VNode*()> assign;
        bool sameFile; // a copy made on the way stays in the scene
    } cases[] = {
        {"one object", [&] { return manager.assign_material(kLacquer, kPart1, false, false, true, false); },
         true},
        {"every object sharing it",
         [&] { return manager.assign_material(kLacquer, kPart1, false, false, true, true); }, true},
        {"a fresh copy", [&] { return manager.assign_material_copy(kLacquer, kPart1, false, true); }, false},
    };
    const QByteArray before = saved(QStringLiteral("before.bip"));
    ASSERT_TRUE(mapping().empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_NE(c.assign(), nullptr);
        ASSERT_FALSE(mapping().empty()) << "the assignment is recorded";
        undo.undo();
        EXPECT_EQ(mapping(), tvkRT_material_map()) << "no entry is left behind";
        EXPECT_EQ(node("Part 1")->materialId, kRedPlastic);
        if (c.sameFile) {
            EXPECT_EQ(saved(QStringLiteral("after.bip")).toStdString(), before.toStdString());
        }
    }

    // Two assignments in a row, then two undos: the mapping of the first stays until its own
    // undo.
    ASSERT_NE(manager.assign_material(kLacquer, kPart1, false, false, true, false), nullptr);
    const tvkRT_material_map first = mapping();
    ASSERT_NE(manager.assign_material(kRedPlastic, 5002, false, false, true, false), nullptr);
    undo.undo();
    EXPECT_EQ(mapping(), first);
    undo.undo();
    EXPECT_TRUE(mapping().empty());
}

} // namespace
