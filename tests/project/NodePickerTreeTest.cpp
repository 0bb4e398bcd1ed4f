// The node pickers' tree over a fixture scene: its rows must be what a walk over the nodes
// themselves gives for the same rule (a node without a row in the scene tree hands its place
// to its children), each row must carry its own node, and nodes left out take their subtree.
#include "SceneModelTestSupport.h"
#include "VNodePickerTree.h"
#include "VSceneTreeModel.h"

#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"

#include <QIcon>

#include <functional>

namespace
{

using Offer = VNodePickerTree::Offer;

class NodePickerTreeTest : public SceneModelTest
{
  protected:
    void SetUp() override
    {
        fixture.group("Speaker", tvkGROUP_KEEP_ROW);
        fixture.animation("translation", "Slide");
        fixture.instance("Woofer", "Paint");
        fixture.instance("Tweeter", "Metal");
        fixture.group("Grille", tvkGROUP_KEEP_ROW);
        fixture.instance("Mesh", "Metal");
        fixture.instance("Frame", "Metal");
        fixture.end();
        fixture.end();
        fixture.group("Stand", tvkGROUP_KEEP_ROW);
        fixture.instance("Base", "Paint");
        fixture.light("Bulb");
        fixture.end();
        fixture.camera("active", tvkCAMERA_ACTIVE);
        fixture.camera("Studio");
        rebuild();
    }

    // "Name(child,child)" of the rows below item.
    static QString rows(const QTreeWidgetItem* item)
    {
        QStringList texts;
        for (int i = 0; i < item->childCount(); ++i) {
            const QTreeWidgetItem* child = item->child(i);
            const QString below = rows(child);
            texts << child->text(0) + (below.isEmpty() ? QString() : '(' + below + ')');
        }
        return texts.join(',');
    }

    // The same from the nodes' own fields, by the rule the pickers had before they read the model.
    using NodeRule = std::function<Offer(const VNode*)>;
    static void walk(const VNode* node, const NodeRule& rule, QStringList& out)
    {
        const Offer offer = !node->shown || node->deleted ? Offer::Through : rule(node);
        if (offer == Offer::Skip)
            return;
        QStringList below;
        for (const VNode* child : node->children)
            walk(child, rule, offer == Offer::Row ? below : out);
        if (offer == Offer::Row)
            out << QString::fromUtf8(node->name) +
                       (below.isEmpty() ? QString() : '(' + below.join(',') + ')');
    }
    QString expected(const NodeRule& rule)
    {
        QStringList out;
        for (const VNode* child : rebuilt()->children)
            walk(child, rule, out);
        return out.join(',');
    }

    // Every row carries the node whose name it shows.
    static void expectRowsCarryTheirNodes(const QTreeWidgetItem* item)
    {
        for (int i = 0; i < item->childCount(); ++i) {
            const QTreeWidgetItem* child = item->child(i);
            const VNode* node = VNodePickerTree::nodeOf(child);
            ASSERT_NE(node, nullptr) << child->text(0).toStdString();
            EXPECT_EQ(child->text(0), QString::fromUtf8(node->name));
            expectRowsCarryTheirNodes(child);
        }
    }

    VNodePickerTree tree;
};

struct RuleCase {
    const char* what;
    std::function<Offer(int kind, int type)> offer;
};

const RuleCase kRules[] = {
    {"elements, nothing below other kinds",
     [](int kind, int) {
         return kind == DisplayModel || kind == DisplayGroup || kind == DisplayPart ? Offer::Row
                                                                                    : Offer::Skip;
     }},
    {"groups, the rest handing their place on",
     [](int, int type) { return type == NodeGroup ? Offer::Row : Offer::Through; }},
    {"everything", [](int, int) { return Offer::Row; }},
};

} // namespace

TEST_F(NodePickerTreeTest, RowsAreWhatAWalkOverTheNodesGivesForEachRule)
{
    // Marks the scene tree reads: a deleted part, a group without a row of its own.
    const struct {
        const char* what;
        std::function<void()> mark;
    } scenes[] = {
        {"as built", [] {}},
        {"Tweeter deleted", [this] { node("Tweeter")->deleted = 1; }},
        {"Grille without a row", [this] { node("Grille")->shown = 0; }},
    };
    for (const auto& scene : scenes) {
        scene.mark();
        for (const RuleCase& rule : kRules) {
            QTreeWidgetItem* models = tree.fillUnderModels(
                manager.tree_model(), "Models", QIcon(), [&rule](const QModelIndex& index) {
                    return rule.offer(VNodePickerTree::displayKind(index),
                                      index.data(VSceneTreeModel::NodeTypeRole).toInt());
                });
            ASSERT_NE(models, nullptr);
            EXPECT_EQ(VNodePickerTree::nodeOf(models), rebuilt()) << "the Models row carries the model root";
            EXPECT_EQ(tree.topLevelItemCount(), 1) << "no camera row";
            const QString want =
                expected([&rule](const VNode* n) { return rule.offer(n->displayKind(), n->type); });
            EXPECT_EQ(rows(models).toStdString(), want.toStdString()) << scene.what << ", " << rule.what;
            expectRowsCarryTheirNodes(models);
        }
    }
}

TEST_F(NodePickerTreeTest, ANodeWithoutARowHandsItsPlaceToItsChildren)
{
    // Written out by hand for one case, so the reference walk above is checked too.
    const auto groups = [](const QModelIndex& index) {
        return index.data(VSceneTreeModel::NodeTypeRole).toInt() == NodeGroup ? Offer::Row : Offer::Through;
    };
    node("Speaker")->shown = 0;
    QTreeWidgetItem* models = tree.fillUnderModels(manager.tree_model(), "Models", QIcon(), groups);
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(rows(models), QStringLiteral("Grille,Stand"));
}

TEST_F(NodePickerTreeTest, LeftOutNodesTakeTheirSubtreeWhateverTheRule)
{
    tree.leaveOut({node("Speaker")});
    node("Stand")->shown = 0; // a left-out node's mark does not bring its children back
    const auto all = [](const QModelIndex&) { return Offer::Row; };
    QTreeWidgetItem* models = tree.fillUnderModels(manager.tree_model(), "Models", QIcon(), all);
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(rows(models), QStringLiteral("Base,Bulb"));
    EXPECT_EQ(tree.rowOf(node("Base")), models->child(0));
    EXPECT_EQ(tree.rowOf(node("Woofer")), nullptr);
    models->child(1)->setSelected(true);
    EXPECT_EQ(tree.selectedNode(), node("Bulb"));
}
