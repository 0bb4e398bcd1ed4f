// Scene tree rows follow their node's marks: deleted rows hide, hidden nodes clear the box of
// checkable rows only, and kinds without a box never get one.
#include "SceneModelTestSupport.h"
#include "VSceneTreeHelpers.h"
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
    struct Case {
        int code;
        bool startHidden;
        Qt::CheckState startState;
        bool hidden;
        Qt::CheckState state;
    };
    const Case cases[] = {
        {7, false, Qt::Checked, true, Qt::Checked},    {8, true, Qt::Checked, false, Qt::Checked},
        {9, false, Qt::Checked, false, Qt::Unchecked}, {10, false, Qt::Unchecked, false, Qt::Checked},
        {3, false, Qt::Checked, false, Qt::Checked},   {11, false, Qt::Unchecked, false, Qt::Unchecked},
    };
    for (const Case& c : cases) {
        auto* item = new VSceneTreeWidgetItem(tree.invisibleRootItem(), node("Part"));
        ASSERT_TRUE(item->checkable);
        item->setHidden(c.startHidden);
        item->setCheckState(0, c.startState);
        item->nodeChanged(c.code);
        EXPECT_EQ(item->isHidden(), c.hidden) << c.code;
        EXPECT_EQ(item->checkState(0), c.state) << c.code;
    }
}

TEST_F(SceneTreeItemTest, KindsWithoutABoxNeverGetOne)
{
    VNode* camera = manager.find_camera_node("Free Camera");
    ASSERT_NE(camera, nullptr);
    // The colour animation is never given a row by the page; built anyway, it has no icon.
    for (VNode* bound : {camera, node("Colour")}) {
        auto* item = new VSceneTreeWidgetItem(tree.invisibleRootItem(), bound);
        EXPECT_FALSE(item->checkable);
        for (int code : {9, 10}) {
            item->nodeChanged(code);
            EXPECT_FALSE(item->data(0, Qt::CheckStateRole).isValid()) << bound->name.constData() << code;
        }
        EXPECT_EQ(bound->treeItem, item);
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
