// The scene-tree model over fixture scenes: Qt's model tester watches every change the scene
// model makes, and a proxy that knows the tree only from the model's announcements must end
// with the same rows as the nodes themselves. The roles say what the scene tree shows.
#include "QtMessages.h"
#include "SceneModelTestSupport.h"
#include "VSceneTreeModel.h"

#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_scene.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <functional>

namespace
{

class SceneTreeModelTest : public SceneModelTest
{
  protected:
    SceneTreeModelTest() : model(manager.tree_model())
    {
        proxy.setSourceModel(model);
        // Built over the empty model: from here on it knows the tree only from the signals.
        tester = std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    // "Name(child,child)" of every top row, read through the proxy.
    QString proxyRows(const QModelIndex& parent = QModelIndex()) const
    {
        QStringList rows;
        for (int r = 0; r < proxy.rowCount(parent); ++r) {
            const QModelIndex at = proxy.index(r, 0, parent);
            const QString below = proxyRows(at);
            rows << at.data().toString() + (below.isEmpty() ? QString() : '(' + below + ')');
        }
        return rows.join(',');
    }
    // The same read from the nodes: the model roots, then the cameras.
    QString nodeRows() const
    {
        const std::function<QString(const VNode*)> text = [&text](const VNode* node) {
            QStringList children;
            for (const VNode* child : node->children)
                children << text(child);
            const QString name = QString::fromUtf8(node->name);
            return children.isEmpty() ? name : name + '(' + children.join(',') + ')';
        };
        QStringList rows;
        for (const VNode* top : manager.top_nodes())
            rows << text(top);
        for (const VNode* camera : manager.camera_nodes())
            rows << text(camera);
        return rows.join(',');
    }
    void expectInStep(const char* after)
    {
        EXPECT_EQ(proxyRows().toStdString(), nodeRows().toStdString()) << after;
        EXPECT_EQ(messages.warnings, QStringList()) << after << ": the model tester's complaints";
    }
    QVariant role(const char* name, int role, int column = VSceneTreeModel::PartsColumn)
    {
        return model->indexOf(node(name), column).data(role);
    }

    // The tester reports what it finds wrong as warnings.
    QtMessages messages;
    VSceneTreeModel* model;
    QSortFilterProxyModel proxy;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

void buildSpeaker(SceneFixture& fixture)
{
    fixture.group("Speaker", tvkGROUP_KEEP_ROW);
    fixture.animation("translation", "Slide");
    fixture.instance("Woofer", "Paint");
    fixture.instance("Tweeter", "Metal");
    fixture.group("Grille", tvkGROUP_KEEP_ROW);
    fixture.instance("Mesh", "Metal");
    fixture.end();
    fixture.end();
    fixture.group("Stand", tvkGROUP_KEEP_ROW);
    fixture.instance("Base", "Paint");
    fixture.light("Bulb");
    fixture.end();
    fixture.camera("active", tvkCAMERA_ACTIVE);
    fixture.camera("Studio");
}

} // namespace

TEST_F(SceneTreeModelTest, EveryChangeOfTheTreeReachesTheViewsInStep)
{
    buildSpeaker(fixture);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    rebuild();
    EXPECT_EQ(resets.count(), 1) << "one reset for a whole rebuild";
    ASSERT_FALSE(nodeRows().isEmpty());
    expectInStep("the rebuild");

    // New nodes: a group goes first, an animation after the other animations.
    ASSERT_NE(node("Stand")->addGroup("Shelf"), nullptr);
    expectInStep("a new group");
    ASSERT_NE(node("Speaker")->addAnimation("rotation", "Spin", true, false), nullptr);
    ASSERT_NE(node("Base")->addAnimation("fade", "Appear", true, false), nullptr);
    expectInStep("new animations");
    ASSERT_NE(node("Slide")->cloneAnimationBeside(-1), nullptr);
    ASSERT_NE(node("Spin")->cloneAnimationMirrored(0.0f, 4.0f, -1), nullptr);
    expectInStep("copied animations");

    // Moves: to another parent, back, up and down among siblings, and to where it already is.
    VNode::moveTo(node("Tweeter"), node("Stand"), node("Base"));
    expectInStep("a move to another parent");
    VNode::moveTo(node("Tweeter"), node("Speaker"), nullptr);
    expectInStep("a move back, first");
    VNode::moveTo(node("Tweeter"), node("Speaker"), node("Grille"));
    expectInStep("a move down among its siblings");
    VNode::moveTo(node("Tweeter"), node("Speaker"), node("Grille"));
    expectInStep("a move to its own place");
    ASSERT_TRUE(node("Speaker")->reorderChild(node("Spin"), nullptr));
    expectInStep("an animation put first");
    EXPECT_FALSE(node("Speaker")->reorderChild(node("Base"), nullptr)) << "not a child";

    // Cameras come and go at the end of the top rows.
    ASSERT_NE(manager.add_camera("Camera", true), nullptr);
    expectInStep("a new camera");
    tvk_camera_get(fixture.scene(), "Studio")->flags |= tvkCAMERA_UNLISTED;
    QSignalSpy removed(model, &QAbstractItemModel::rowsAboutToBeRemoved);
    manager.rebuild_camera_list();
    EXPECT_EQ(removed.count(), 1);
    expectInStep("a camera that left the list");

    // Undo of all of it, then a rebuild over the changed engine scene.
    while (undo.count() > 0)
        undo.undo();
    expectInStep("the undos");
    rebuild();
    expectInStep("a second rebuild");
}

TEST_F(SceneTreeModelTest, RolesSayWhatTheRowsShowAndChangesAreAnnounced)
{
    using Model = VSceneTreeModel;
    buildSpeaker(fixture);
    rebuild();
    EXPECT_EQ(role("Woofer", Qt::DisplayRole), QStringLiteral("Woofer"));
    EXPECT_EQ(role("Woofer", Qt::DisplayRole, Model::MaterialsColumn), QStringLiteral("Paint"));
    EXPECT_EQ(role("Speaker", Qt::DisplayRole, Model::MaterialsColumn), QStringLiteral("-"))
        << "two materials below";
    EXPECT_EQ(role("Woofer", Model::DisplayKindRole).toInt(), int(DisplayPart));
    EXPECT_EQ(role("Bulb", Model::IconPathRole), QStringLiteral(":/ui/project/light.png"));
    EXPECT_EQ(role("Slide", Model::IconPathRole), QStringLiteral(":/ui/project/tree_translation.png"));
    EXPECT_EQ(role("Woofer", Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_TRUE(role("Woofer", Model::RowVisibleRole).toBool());
    EXPECT_EQ(role("Woofer", Model::NodeRole).value<VNode*>(), node("Woofer"));
    VNode* studio = manager.find_camera_node("Studio");
    ASSERT_NE(studio, nullptr);
    EXPECT_FALSE(model->indexOf(studio).data(Qt::CheckStateRole).isValid()) << "cameras have no box";
    EXPECT_FALSE(model->indexOf(studio).parent().isValid()) << "a camera is a top row";

    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    const auto lastChange = [&changes]() {
        const QList<QVariant> change = changes.takeLast();
        return std::make_pair(Model::nodeAt(change.at(0).toModelIndex()), change.at(2).value<QList<int>>());
    };
    node("Woofer")->hide(true, false);
    EXPECT_EQ(role("Woofer", Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(lastChange(),
              std::make_pair(node("Woofer"), QList<int>{Qt::CheckStateRole, Model::HiddenRole}));
    node("Woofer")->remove(true, false);
    EXPECT_FALSE(role("Woofer", Model::RowVisibleRole).toBool());
    EXPECT_EQ(lastChange().second, (QList<int>{Model::RowVisibleRole, Model::DeletedRole}));
    node("Woofer")->rename("Driver");
    EXPECT_EQ(lastChange(), std::make_pair(node("Driver"), QList<int>{Qt::DisplayRole}));
    node("Slide")->setAnimationGroupId(7);
    EXPECT_EQ(role("Slide", Model::IconPathRole), QStringLiteral(":/ui/project/translation_linked.png"));
    EXPECT_TRUE(lastChange().second.contains(Qt::DecorationRole));

    // A drag names nodes by numbers that only live nodes answer to.
    EXPECT_EQ(model->nodeByDragIdentity(Model::dragIdentity(node("Mesh"))), node("Mesh"));
    EXPECT_EQ(model->nodeByDragIdentity(Model::dragIdentity(studio)), studio);
    int notANode = 0;
    EXPECT_EQ(model->nodeByDragIdentity(quint64(reinterpret_cast<quintptr>(&notANode))), nullptr);
    EXPECT_EQ(model->nodeByDragIdentity(0), nullptr);
}
