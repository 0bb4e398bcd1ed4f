// Scene tree rows follow what the scene-tree model says of their nodes: deleted rows hide,
// hidden nodes clear the box of checkable rows only, and kinds without a box never get one.
#include "SceneModelTestSupport.h"
#include "VSceneTreeHelpers.h"
#include "VSceneTreeModel.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"

#include "scene/tvk_group.h"

#include <QTreeWidget>

namespace
{

class SceneTreeItemTest : public SceneModelTest
{
  protected:
    void SetUp() override
    {
        fixture.group("Model", tvkGROUP_KEEP_ROW);
        fixture.animation("material_color", "Colour");
        fixture.instance("Part");
        fixture.end();
        fixture.camera("active");
        rebuild();
    }
    QTreeWidget tree;
};

} // namespace

TEST_F(SceneTreeItemTest, NodeChangesReachTheRow)
{
    using Model = VSceneTreeModel;
    struct Case {
        const char* what;
        uint8_t deleted;
        uint8_t hidden;
        QList<int> roles;
        bool rowHidden;
        Qt::CheckState state;
    };
    // Every row starts shown and checked (its node neither hidden nor deleted).
    const Case cases[] = {
        {"deleted", 1, 0, {Model::RowVisibleRole, Model::DeletedRole}, true, Qt::Checked},
        {"undeleted", 0, 0, {Model::RowVisibleRole, Model::DeletedRole}, false, Qt::Checked},
        {"hidden", 0, 1, {Qt::CheckStateRole, Model::HiddenRole}, false, Qt::Unchecked},
        {"hidden and deleted, told of the box only", 1, 1, {Qt::CheckStateRole}, false, Qt::Unchecked},
        {"deleted, told of nothing the row shows", 1, 1, {Model::AnimationGroupRole}, false, Qt::Checked},
        {"hidden, told of everything but visibility", 1, 1, {}, false, Qt::Unchecked},
    };
    for (const Case& c : cases) {
        node("Part")->deleted = node("Part")->hidden = 0;
        auto* item = new VSceneTreeWidgetItem(tree.invisibleRootItem(), node("Part"));
        ASSERT_TRUE(item->checkable);
        node("Part")->deleted = c.deleted;
        node("Part")->hidden = c.hidden;
        item->nodeChanged(Model::PartsColumn, c.roles);
        EXPECT_EQ(item->isHidden(), c.rowHidden) << c.what;
        EXPECT_EQ(item->checkState(0), c.state) << c.what;
    }
    node("Part")->deleted = node("Part")->hidden = 0;

    // The Materials column takes the material's name; a rename the name column.
    auto* item = new VSceneTreeWidgetItem(tree.invisibleRootItem(), node("Part"));
    item->setText(0, QString());
    item->setText(1, QString());
    item->nodeChanged(Model::MaterialsColumn, {Qt::DisplayRole});
    EXPECT_EQ(item->text(1), QStringLiteral("Paint"));
    EXPECT_EQ(item->text(0), QString()) << "the name column was not asked";
    node("Part")->rename("Panel");
    item->nodeChanged(Model::PartsColumn, {Qt::DisplayRole});
    EXPECT_EQ(item->text(0), QStringLiteral("Panel"));
}

// The tree of the page knows each node's row while the row lives, and follows the model.
TEST_F(SceneTreeItemTest, TheTreeKnowsEachNodesRowWhileTheRowLives)
{
    VSceneTreeWidget sceneTree(context);
    auto* model = new VSceneTreeWidgetItem(&sceneTree, QStringLiteral("Model"), QIcon(), node("Model"));
    auto* part = new VSceneTreeWidgetItem(model, node("Part"));
    EXPECT_EQ(sceneTree.rowOf(node("Model")), model);
    EXPECT_EQ(sceneTree.rowOf(node("Part")), part);
    EXPECT_EQ(sceneTree.rowAbove(node("Part")), model);

    // Taken out, the row is nobody's; put back, it is the node's again.
    model->removeChild(part);
    EXPECT_EQ(sceneTree.rowOf(node("Part")), nullptr);
    model->addChild(part);
    EXPECT_EQ(sceneTree.rowOf(node("Part")), part);
    // A newer row for the node is its row; destroyed, it leaves none behind.
    auto* newer = new VSceneTreeWidgetItem(model, node("Part"));
    EXPECT_EQ(sceneTree.rowOf(node("Part")), newer);
    delete newer;
    EXPECT_EQ(sceneTree.rowOf(node("Part")), nullptr);
    // Rows destroyed with their parent's row let go too.
    part = new VSceneTreeWidgetItem(model, node("Part"));
    delete model;
    EXPECT_EQ(sceneTree.rowOf(node("Model")), nullptr);
    EXPECT_EQ(sceneTree.rowOf(node("Part")), nullptr);

    // The scene model's own changes reach the row; its rebuild leaves rows without nodes.
    model = new VSceneTreeWidgetItem(&sceneTree, QStringLiteral("Model"), QIcon(), node("Model"));
    part = new VSceneTreeWidgetItem(model, node("Part"));
    node("Part")->hide(true, false);
    EXPECT_EQ(part->checkState(0), Qt::Unchecked);
    node("Part")->remove(true, false);
    EXPECT_TRUE(part->isHidden());
    rebuild();
    EXPECT_EQ(part->node, nullptr);
    EXPECT_EQ(model->node, nullptr);
    EXPECT_EQ(sceneTree.rowOf(node("Part")), nullptr);
}

TEST_F(SceneTreeItemTest, KindsWithoutABoxNeverGetOne)
{
    VNode* camera = manager.find_camera_node("Free Camera");
    ASSERT_NE(camera, nullptr);
    // The colour animation is never given a row by the page; built anyway, it has no icon.
    for (VNode* bound : {camera, node("Colour")}) {
        auto* item = new VSceneTreeWidgetItem(tree.invisibleRootItem(), bound);
        EXPECT_FALSE(item->checkable);
        for (uint8_t hidden : {1, 0}) {
            bound->hidden = hidden;
            item->nodeChanged(VSceneTreeModel::PartsColumn,
                              {Qt::CheckStateRole, VSceneTreeModel::HiddenRole});
            EXPECT_FALSE(item->data(0, Qt::CheckStateRole).isValid()) << bound->name.constData() << hidden;
        }
    }
    EXPECT_TRUE(scene_node_icon(node("Colour")).isNull());
}

TEST_F(SceneTreeItemTest, HelpersWalkTheSubtree)
{
    auto* model = new VSceneTreeWidgetItem(tree.invisibleRootItem(), node("Model"));
    auto* part = new VSceneTreeWidgetItem(model, node("Part"));
    auto* other = new VSceneTreeWidgetItem(tree.invisibleRootItem(), QStringLiteral("Other"), QIcon());
    EXPECT_TRUE(is_descendant_item(model, part));
    EXPECT_FALSE(is_descendant_item(model, model));
    EXPECT_FALSE(is_descendant_item(part, model));
    EXPECT_FALSE(is_descendant_item(other, part));

    expand_item_recursive(model);
    EXPECT_TRUE(model->isExpanded());
    collapse_item_recursive(model);
    EXPECT_FALSE(model->isExpanded());

    model->setSelected(true);
    part->setSelected(true);
    deselect_child_items(model);
    EXPECT_TRUE(model->isSelected());
    EXPECT_FALSE(part->isSelected());

    set_material_text(model, node("Part")->materialId + 100, QStringLiteral("Other"));
    EXPECT_EQ(part->text(1), "Paint") << "no row uses that material";
    set_material_text(part, node("Part")->materialId, QStringLiteral("Renamed"));
    EXPECT_EQ(part->text(1), "Renamed");
    EXPECT_EQ(model->text(1), "Paint") << "rows above the one given keep their text";

    node("Part")->deleted = 1;
    hide_removed_items(tree.invisibleRootItem());
    EXPECT_TRUE(part->isHidden());
    EXPECT_FALSE(model->isHidden());

    std::set<QTreeWidgetItem*> items;
    collect_tree_items(model, items);
    EXPECT_EQ(items, (std::set<QTreeWidgetItem*>{model, part}));
    node("Part")->deleted = 0;
}
