// Materials over subtrees (apply, set, assign, replace, unlink, refresh, queries) and the
// render layers of instances (fold, set with undo, uses, shift after a delete).
#include "SceneModelTestSupport.h"

#include "tvkMaterial_manager.h"

#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

#include <QSignalSpy>

namespace
{

using NodeMaterials = SceneModelTest;

// Reads the engine's own copy of the id, so a test can tell it apart from the node's materialId
// when the two differ. front() needs at least one material entry on the object.
int materialOf(const tvkObject* object)
{
    return object->materials.front().material_id;
}

// The two failing calls leave different traces. An id that no material has changes nothing on the
// node, while -1 ("no material") also returns false but is still written to the node.
TEST_F(NodeMaterials, ApplyingAnUnknownOrNoMaterialFailsAndNoneShowsADash)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    tvkObject* part = fixture.instance("Part", "Red");
    fixture.end();
    rebuild();
    const int red = fixture.materialId("Red");
    EXPECT_FALSE(node("Part")->applyMaterial(4711, true, false));
    EXPECT_EQ(node("Part")->materialId, red);
    // The node now holds -1 and shows a dash, yet the engine object stays on Red: display and
    // engine part ways here by design of the call.
    EXPECT_FALSE(node("Part")->applyMaterial(-1, true, false));
    EXPECT_EQ(node("Part")->materialId, -1);
    EXPECT_EQ(node("Part")->materialText(), "-");
    EXPECT_EQ(materialOf(part), red) << "the engine keeps its material";
    EXPECT_EQ(undo.count(), 0);
}

// The path upwards is the point here: setting a material on Left must leave an ancestor alone if
// it already shows the same id, and turn it to -1 (mixed) if it shows another.
TEST_F(NodeMaterials, SetMaterialMarksAncestorsThatShowAnotherMaterialMixed)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.group("Left", tvkGROUP_KEEP_ROW);
    tvkObject* a = fixture.instance("A", "Red");
    fixture.end();
    fixture.group("Right", tvkGROUP_KEEP_ROW);
    fixture.instance("B", "Blue");
    fixture.end();
    fixture.end();
    rebuild();
    const int blue = fixture.materialId("Blue");
    EXPECT_EQ(node("Model")->materialId, -1);
    // Writing the fields directly changes what the nodes show and nothing in the engine. It
    // prepares an ancestor that already shows Blue while A below it is still Red.
    node("Right")->materialId = blue;
    node("Model")->materialId = blue;
    undo.beginGroup();
    node("Left")->setMaterial(blue, true, false);
    undo.endGroup();
    EXPECT_EQ(materialOf(a), blue);
    EXPECT_EQ(node("Left")->materialId, blue);
    EXPECT_EQ(node("Model")->materialId, blue) << "an ancestor already showing the id stays";

    const int red = fixture.materialId("Red");
    // Model shows Blue at this point and Left turns Red, so Model can no longer stand for one
    // material and falls back to -1.
    node("Left")->setMaterial(red, false, false);
    EXPECT_EQ(node("Model")->materialId, -1);
    EXPECT_EQ(node("Model")->materialText(), "-");

    // Undo of the first step puts the previous material back on the instance.
    undo.undo();
    EXPECT_EQ(materialOf(a), red);
}

// Part is the only instance on Red, so moving it to Blue leaves Red without a user. The manager
// then reports both ids: Blue as newly in the project and Red as gone.
TEST_F(NodeMaterials, LinkingMarksTheMaterialAndAnnouncesIt)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part", "Red");
    fixture.instance("Other", "Blue");
    fixture.end();
    rebuild();
    tvkMaterial_manager* materials = tvkMaterial_manager::create(context);
    // The spies have to exist before applyMaterial, since QSignalSpy records only what is emitted
    // after its construction.
    QSignalSpy added(materials, &tvkMaterial_manager::newInprojectMaterial);
    QSignalSpy gone(materials, &tvkMaterial_manager::materialDeleted);
    const int red = fixture.materialId("Red"), blue = fixture.materialId("Blue");
    ASSERT_TRUE(node("Part")->applyMaterial(blue, false, true));
    EXPECT_TRUE(tvk_material_get(fixture.scene(), blue)->flags & tvkMATERIAL_MARKED);
    ASSERT_EQ(added.count(), 1);
    // at(0).at(0) is the first argument of the first emission, here the material id.
    EXPECT_EQ(added.at(0).at(0).toInt(), blue);
    ASSERT_EQ(gone.count(), 1);
    EXPECT_EQ(gone.at(0).at(0).toInt(), red);
    context->setMaterialManager(nullptr); // the context owns and deletes it
}

// Pair shows the shared id as long as both children agree. Unlinking gives A and B two different
// new ids, so the group ends up mixed and the call returns -1 for it.
TEST_F(NodeMaterials, UnlinkingAGroupOfTwoSharingInstancesGivesEachItsOwnCopy)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.group("Pair", tvkGROUP_KEEP_ROW);
    tvkObject* a = fixture.instance("A", "Shared");
    tvkObject* b = fixture.instance("B", "Shared");
    fixture.end();
    fixture.end();
    rebuild();
    const int shared = fixture.materialId("Shared");
    ASSERT_EQ(node("Pair")->materialId, shared);
    // The group ties the elements of both instances together, which lets the single undo below put
    // A and B back on the shared material.
    undo.beginGroup();
    EXPECT_EQ(node("Pair")->unlinkMaterials(), -1);
    undo.endGroup();
    EXPECT_NE(materialOf(a), shared);
    EXPECT_NE(materialOf(b), shared);
    EXPECT_NE(materialOf(a), materialOf(b));
    EXPECT_EQ(node("A")->materialId, materialOf(a));
    EXPECT_EQ(node("Pair")->materialId, -1);
    EXPECT_EQ(node("Pair")->materialText(), "-");
    // One element per instance whose material changed; the group node adds none of its own.
    EXPECT_EQ(undo.count(), 2);
    EXPECT_EQ(undo.element(0)->type, UndoMaterialAssign);
    undo.undo();
    EXPECT_EQ(materialOf(a), shared);
    EXPECT_EQ(materialOf(b), shared);
}

// Runs the queries on one tree in sequence: the removal of Wheel and the final replace work on the
// state that the earlier steps left.
TEST_F(NodeMaterials, RefreshMakesAGroupWithAnAnimationMixedAndQueriesSeeLiveInstances)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.group("Moving", tvkGROUP_KEEP_ROW);
    fixture.instance("Wheel", "Rubber");
    fixture.animation("rotation", "Spin");
    fixture.end();
    fixture.instance("Body", "Paint");
    fixture.instance("Hood", "Paint");
    fixture.end();
    rebuild();
    const int rubber = fixture.materialId("Rubber"), paint = fixture.materialId("Paint");
    ASSERT_EQ(node("Moving")->materialId, rubber);
    // Wheel is the only instance in Moving, so the rebuild showed Rubber. The refresh counts the
    // animation beside it as a difference, stores -1 in the node and returns the same value.
    EXPECT_EQ(node("Moving")->refreshMaterialDisplay(), -1);
    EXPECT_EQ(node("Moving")->materialId, -1);

    std::vector<int> ids;
    node("Model")->collectMaterialIds(ids);
    // Ids come in tree order and duplicates stay: Wheel gives rubber, then Body and Hood give
    // paint twice.
    EXPECT_EQ(ids, (std::vector<int>{rubber, paint, paint}));
    EXPECT_TRUE(node("Model")->usesMaterialNamed("Rubber"));
    std::map<QByteArray, QByteArray> names;
    node("Model")->collectMaterialNames(names);
    // The map goes from material name to node name. Body comes before Hood, and the later node
    // does not overwrite the entry.
    EXPECT_EQ(names.at("Paint"), "Body") << "the first node keeps the key";

    // Wheel was the only user of Rubber. Once it is deleted the query skips it, although its node
    // can still be looked up.
    node("Wheel")->remove(true, false);
    EXPECT_FALSE(node("Model")->usesMaterialNamed("Rubber"));
    std::vector<VNode*> withPaint;
    node("Model")->collectNodesWithMaterial(withPaint, paint);
    EXPECT_EQ(withPaint, (std::vector<VNode*>{node("Body"), node("Hood")}));

    // Replace moves every node showing the old id, and assign-where-used stops at the top.
    node("Model")->replaceMaterial(paint, rubber, false);
    EXPECT_EQ(node("Hood")->materialId, rubber);
    EXPECT_EQ(node("Model")->materialId, -1) << "the mixed group is left alone";
}

// One row of the fold table: the layers of the instances in two sibling groups, and the value
// their parent must report. -1 means no layer and -2 means mixed.
struct LayerFold {
    int first;
    int second;
    int folded;
};

// The order of the groups matters. With {-3, 2} the leading group without an instance is passed
// over and the result is 2; with {2, -3} the trailing one counts as different and the result is
// -2. No layer is a value like the others, so {-1, 0} is mixed too.
TEST_F(NodeMaterials, RenderLayerFoldTable)
{
    // -3 stands for "no instance": a group holding only an animation.
    const LayerFold cases[] = {{2, 2, 2}, {2, 3, -2}, {-3, 2, 2}, {2, -3, -2}, {-1, -1, -1}, {-1, 0, -2}};
    for (const LayerFold& fold : cases) {
        // Each case gets its own scene and API, which live for one pass of the loop only.
        SceneFixture scene;
        SceneModelApi layerApi(scene);
        manager.set_render_api(&layerApi);
        scene.group("Model", tvkGROUP_KEEP_ROW);
        // An entry stays null for the group that holds only an animation, and the loop that sets
        // the layers skips it.
        tvkObject* parts[2] = {nullptr, nullptr};
        const int layers[2] = {fold.first, fold.second};
        for (int i = 0; i < 2; ++i) {
            scene.group(i == 0 ? "G0" : "G1", tvkGROUP_KEEP_ROW);
            if (layers[i] == -3)
                scene.animation("rotation", "Alone");
            else
                parts[i] = scene.instance(i == 0 ? "P0" : "P1");
            scene.end();
        }
        scene.end();
        scene.finish();
        for (int i = 0; i < 2; ++i)
            if (parts[i])
                tvk_object_render_layer_set(scene.scene(), parts[i]->id, layers[i]);
        manager.rebuild_tree();
        VNode* model = manager.top_nodes().front()->findByName("Model");
        EXPECT_EQ(model->rawRenderLayer(), fold.folded) << fold.first << ", " << fold.second;
        // The nodes were built from this pass's scene, so they are cleared before that scene is
        // destroyed at the closing brace.
        manager.clear_nodes();
    }
    // The manager outlives the loop and must not keep a pointer to the last, already destroyed
    // layerApi.
    manager.set_render_api(&api);
}

// A layer number is an index into api.layers. Deleting layer 1 therefore takes One off its layer
// (-1) and moves Two from 2 to 1, while Zero stays on 0.
TEST_F(NodeMaterials, LayersAreSetWithUndoShiftedAfterADeleteAndQueried)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    tvkObject* zero = fixture.instance("Zero");
    tvkObject* one = fixture.instance("One");
    tvkObject* two = fixture.instance("Two");
    fixture.end();
    rebuild();
    tvkScene* scene = fixture.scene();
    // -1 asks whether any instance is on a layer at all, so it is false until the first one is
    // set.
    EXPECT_FALSE(node("Model")->usesRenderLayer(-1));
    node("Zero")->setRenderLayer(0);
    node("One")->setRenderLayer(1);
    node("Two")->setRenderLayer(2);
    EXPECT_TRUE(node("Model")->usesRenderLayer(-1)) << "some instance is on a layer";
    EXPECT_TRUE(node("Model")->usesRenderLayer(1));
    EXPECT_FALSE(node("Model")->usesRenderLayer(3));
    EXPECT_EQ(undo.count(), 3);
    // Starts the count afresh, so that the two elements checked below come from the delete alone.
    undo.clear();

    api.layers = {"a", "b", "c"};
    ASSERT_TRUE(manager.delete_render_layer(1));
    EXPECT_EQ(tvk_object_render_layer_get(scene, zero->id), 0);
    EXPECT_EQ(tvk_object_render_layer_get(scene, one->id), -1);
    EXPECT_EQ(tvk_object_render_layer_get(scene, two->id), 1);
    EXPECT_EQ(api.layers, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(undo.count(), 2) << "one element per moved instance";
    undo.undo();
    EXPECT_EQ(tvk_object_render_layer_get(scene, two->id), 2);

    // Setting the layer a subtree already has records nothing.
    node("Model")->setRenderLayer(5);
    // Taken after the first call, which does change the layers, so the comparison covers the
    // repeated call only. Layer 5 has no name in api.layers, and the setter takes it all the same.
    const int before = undo.count();
    node("Model")->setRenderLayer(5);
    EXPECT_EQ(undo.count(), before);
    EXPECT_EQ(node("Model")->renderLayer(), 5);
}

} // namespace
