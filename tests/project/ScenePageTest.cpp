// The Scene page over a hand-made fixture scene: the rows it builds for models, parts, lights,
// animations, cameras and scene sets; the three selections kept in step; the visibility boxes
// with undo; the refresh rules; and double clicks.
#include "SceneModelTestSupport.h"
#include "VCameraContext.h"
#include "VObjectProperties.h"
#include "VPropertiesTab.h"
#include "VRealtimeContext.h"
#include "VScenePage.h"
#include "VSceneTreeHelpers.h"
#include "VSceneTreeModel.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"

#include "base/tvk_types.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_scene_builder.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace
{

// Every test here calls buildScene() first, then creates the page, then acts on one side (a row, a
// node, the scene selection or the timeline) and checks that the other sides followed. The page is
// created late so that a test can choose when the tree is first filled. The fixture, manager,
// selection, timeline, undo and api objects are inherited.
class ScenePageTest : public SceneModelTest
{
  protected:
    // The base part is complete before these members are built, so its context can be handed to
    // both and then told where they are. This has to happen before a page exists, because the page
    // is given nothing but the context.
    ScenePageTest() : camera(context), realtime(context)
    {
        context->setCamera(&camera);
        context->setRealtime(&realtime);
    }
    // The order matters: the page goes first, while the contexts it works with are still alive.
    // Then the two pointers are taken back, because camera and realtime die with this class while
    // the base part, destroyed later, would still hold their addresses.
    ~ScenePageTest() override
    {
        page.reset();
        context->setCamera(nullptr);
        context->setRealtime(nullptr);
    }

    // Two models (one with a linked rotation and a colour animation), three parts, a light, a
    // scene set, a free camera that is a viewset, two cameras and a switch event from
    // "Camera 2".
    void buildScene()
    {
        fixture.group("Speaker", tvkGROUP_KEEP_ROW);
        fixture.animation("translation", "Slide");
        fixture.animation("rotation", "Spin A", 7);
        fixture.animation("material_color", "Colour");
        fixture.instance("Woofer", "Paint");
        fixture.instance("Tweeter", "Metal");
        switchEvent("Cut", "Camera 2");
        fixture.end();
        fixture.group("Stand", tvkGROUP_KEEP_ROW);
        fixture.animation("rotation", "Spin B", 7);
        fixture.light("Bulb", "Lamp");
        fixture.instance("Base", "Paint");
        fixture.end();
        fixture.group("Variant", tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, "Variant");
        fixture.instance("Grille", "Paint");
        fixture.end();
        fixture.camera("active", tvkCAMERA_VIEWSET);
        fixture.camera("Camera 1", tvkCAMERA_VIEWSET);
        fixture.camera("Camera 2");
        rebuild();
    }
    // Must be called while a group is open in the builder, as buildScene() does inside "Speaker".
    // A string parameter is passed as the address of a char pointer, so the second name needs a
    // variable of its own. The second camera is fixed to "Camera 1"; the caller chooses the first.
    void switchEvent(const char* name, const char* camera1)
    {
        tvkScene_builder& b = fixture.builder();
        b.begin_animation("camera_switch_event", name);
        b.set_parameter("camera1", tvkSTRING, &camera1);
        const char* other = "Camera 1";
        b.set_parameter("camera2", tvkSTRING, &other);
        b.end_animation();
    }
    // Needs a built scene. The tree is filled by hand because the page is not shown here, and a
    // hidden page puts its rebuild off until it is shown. The reference lasts until the page is
    // replaced or reset.
    VScenePage& make()
    {
        page = std::make_unique<VScenePage>(context);
        page->rebuildTree();
        return *page;
    }
    // Searches the name column at any depth, finds hidden rows too, and returns null when there is
    // no match. With several matches the first one wins, so the names in the test scene have to be
    // unique. The text is looked up at call time: after a rename the old name finds nothing.
    VSceneTreeWidgetItem* row(const char* name) const
    {
        const QList<QTreeWidgetItem*> found =
            page->tree()->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : static_cast<VSceneTreeWidgetItem*>(found.constFirst());
    }
    VNode* cameraNode(const char* name) { return manager.find_camera_node(name); }
    // Clicks a row's box as the user does: the new state arrives through itemChanged.
    void click(const char* name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        VSceneTreeWidgetItem* item = row(name);
        ASSERT_NE(item, nullptr) << name;
        // itemChanged carries no keyboard state, so the tree has to learn of the Alt key from a
        // key event sent before the box changes. Whatever modifier is asked for, the key pressed
        // is Alt.
        if (modifiers != Qt::NoModifier)
            QTest::keyPress(page->tree(), Qt::Key_Alt, modifiers);
        // Toggles from the current state, so two clicks in a row on a checked row first hide and
        // then show its node.
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        if (modifiers != Qt::NoModifier)
            QTest::keyRelease(page->tree(), Qt::Key_Alt, Qt::NoModifier);
    }
    // Sorted, so a comparison does not depend on the order of selecting: picking "Woofer" and then
    // "Base" gives Base, Woofer. The names are read from the nodes, so a renamed node appears
    // under its new name.
    QStringList selectedNames() const
    {
        QStringList names;
        for (VNode* node : selection.nodes())
            names << QString::fromUtf8(node->name);
        names.sort();
        return names;
    }
    // The row the tree knows for each node is a live row of the tree that names the node.
    void expectLinksValid()
    {
        // The rows now in the tree are gathered as addresses, so a row that a node remembers from
        // before a rebuild shows up as an address that is not in the set.
        std::set<QTreeWidgetItem*> rows;
        for (int i = 0; i < page->tree()->topLevelItemCount(); ++i)
            collect_tree_items(page->tree()->topLevelItem(i), rows);
        // A std::function, because the lambda has to call itself for the children. Nodes without a
        // row, such as the colour animation, are passed over, but their children are still
        // visited.
        std::function<void(VNode*)> walk = [&](VNode* node) {
            if (VSceneTreeWidgetItem* row = page->tree()->rowOf(node)) {
                EXPECT_TRUE(rows.count(row)) << node->name.constData() << " has a row that is gone";
                EXPECT_EQ(row->node, node) << node->name.constData();
            }
            for (VNode* child : node->children)
                walk(child);
        };
        for (VNode* top : manager.top_nodes())
            walk(top);
        // Cameras come in a list of their own, so their subtrees, with any animations below them,
        // are walked apart from the models.
        for (VNode* camera : manager.camera_nodes())
            walk(camera);
    }

    VCameraContext camera;
    VRealtimeContext realtime;
    std::unique_ptr<VScenePage> page;
};

// QIcon has no comparison, so both icons are drawn at 24 by 24 and their pixels compared. An empty
// path asks for no icon at all. The check on the expected pixmap makes a path that cannot be
// loaded fail, where two empty images would otherwise count as equal.
bool sameIcon(const QIcon& icon, const char* path)
{
    if (!*path)
        return icon.isNull();
    const QIcon expected(QString::fromLatin1(path));
    return !icon.isNull() && !expected.pixmap(24, 24).isNull() &&
           icon.pixmap(24, 24).toImage() == expected.pixmap(24, 24).toImage();
}

} // namespace

TEST_F(ScenePageTest, EveryKindOfNodeGetsItsRowIconAndBox)
{
    buildScene();
    make();
    struct Row {
        const char* text;
        const char* parent;
        const char* material;
        const char* icon;
        // -1 no box, 0 unchecked, 1 checked
        int box;
    };
    // The material column follows one rule for models: the name is shown when all parts share it.
    // "Speaker" holds Paint and Metal and gets "-", while "Stand" has the single part "Base" and
    // gets Paint. Animations and cameras show "-", and the headings and the scene set rows leave
    // the column empty.
    const Row rows[] = {
        {"Models", nullptr, "", ":/ui/project/models.png", -1},
        {"Speaker", "Models", "-", ":/ui/project/model.png", 1},
        {"Slide", "Speaker", "-", ":/ui/project/tree_translation.png", 1},
        {"Spin A", "Speaker", "-", ":/ui/project/rotation_linked.png", 1},
        {"Woofer", "Speaker", "Paint", ":/ui/project/geometry.png", 1},
        {"Tweeter", "Speaker", "Metal", ":/ui/project/geometry.png", 1},
        // The light is no part: the parts' one material names the model.
        {"Stand", "Models", "Paint", ":/ui/project/model.png", 1},
        {"Spin B", "Stand", "-", ":/ui/project/rotation_linked.png", 1},
        {"Bulb", "Stand", "Lamp", ":/ui/project/light.png", 1},
        {"Base", "Stand", "Paint", ":/ui/project/geometry.png", 1},
        {"Cameras", nullptr, "", ":/ui/project/camera_icon_inactive.png", -1},
        // A viewset named "Free Camera" keeps the plain camera mark; it is the active camera.
        {"Free Camera", "Cameras", "-", ":/ui/project/project_camera_icon_active.png", -1},
        {"Camera 1", "Cameras", "-", ":/ui/project/viewset_icon_inactive.png", -1},
        {"Camera 2", "Cameras", "-", ":/ui/project/project_camera_icon_inactive.png", -1},
        {"Cut", "Camera 2", "-", ":ui/project/animation_switch_icon.png", 1},
        {"Scene Sets", nullptr, "", ":ui/project/sceneset_icon_inactive.png", -1},
        {"Default", "Scene Sets", "", ":ui/project/scene_sceneset_icon_active.png", -1},
        {"Variant", "Scene Sets", "", ":ui/project/scene_sceneset_icon_inactive.png", -1},
    };
    for (const Row& expected : rows) {
        SCOPED_TRACE(expected.text);
        // Searched here directly and not through row(), which would hide a duplicate by returning
        // the first match.
        const QList<QTreeWidgetItem*> found =
            page->tree()->findItems(QString::fromUtf8(expected.text), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << "one row each";
        auto* item = static_cast<VSceneTreeWidgetItem*>(found.constFirst());
        EXPECT_FALSE(item->isHidden());
        EXPECT_EQ(item->parent() ? item->parent()->text(0).toStdString() : std::string(),
                  expected.parent ? std::string(expected.parent) : std::string());
        EXPECT_EQ(item->text(1).toStdString(), expected.material);
        EXPECT_TRUE(sameIcon(item->icon(0), expected.icon)) << expected.icon;
        // Qt draws a box when the check state role holds a value. checkState() alone cannot tell
        // the cases apart, since it answers Unchecked for a row without a box as well.
        const bool hasBox = item->data(0, Qt::CheckStateRole).isValid();
        EXPECT_EQ(hasBox, expected.box >= 0);
        EXPECT_EQ(item->checkable, expected.box >= 0);
        if (expected.box >= 0) {
            EXPECT_EQ(item->checkState(0), expected.box ? Qt::Checked : Qt::Unchecked);
        }
        // The headings need not name a node, so the link back from node to row is checked just for
        // rows that have one.
        if (item->node) {
            EXPECT_EQ(page->tree()->rowOf(item->node), item) << "the tree knows the node's row";
        }
    }
    // The colour animation has no row; the switch event sits only under "Camera 2"; the set's
    // part is listed but hidden while the default arrangement shows.
    EXPECT_EQ(row("Colour"), nullptr);
    // The event was created inside "Speaker" but is listed under the camera it names first, so a
    // second row below the model would be a mistake.
    EXPECT_EQ(page->tree()->findItems("Cut", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
    ASSERT_NE(row("Grille"), nullptr);
    EXPECT_TRUE(row("Grille")->isHidden());
    EXPECT_EQ(page->tree()->topLevelItemCount(), 3);
    EXPECT_TRUE(page->tree()->selectedItems().isEmpty());
    // Every switch event's parameters read for the cameras were given back.
    ASSERT_FALSE(api.madeEdits.empty());
    // The assertion before this loop keeps it from passing over an empty list. Each edit handle
    // that was made must turn up among the freed ones.
    for (tvkInstaller_edit* edit : api.madeEdits)
        EXPECT_NE(std::find(api.freedEdits.begin(), api.freedEdits.end(), edit), api.freedEdits.end());
}

TEST_F(ScenePageTest, CameraStateAndIconsFollowTheCameraFlags)
{
    buildScene();
    make();
    manager.set_active_camera(cameraNode("Camera 1"), true);
    // The manager changes the flags and the page is told by hand, so the icons compared next are
    // the result of this one call.
    page->cameraListUpdated();
    EXPECT_TRUE(sameIcon(row("Camera 1")->icon(0), ":/ui/project/viewset_icon_active.png"));
    manager.set_active_camera(cameraNode("Camera 2"), true);
    page->cameraListUpdated();
    // Activating "Camera 2" has to turn the mark of "Camera 1" off as well. The two also use
    // different pictures: "Camera 1" is a viewset, "Camera 2" a plain project camera.
    EXPECT_TRUE(sameIcon(row("Camera 1")->icon(0), ":/ui/project/viewset_icon_inactive.png"));
    EXPECT_TRUE(sameIcon(row("Camera 2")->icon(0), ":/ui/project/project_camera_icon_active.png"));
}

TEST_F(ScenePageTest, IconsAreSetOnTheNameColumnWithoutItemChanged)
{
    buildScene();
    make();
    QSignalSpy changes(page->tree(), &QTreeWidget::itemChanged);
    // The second argument is 1, yet the icon must land in column 0 and leave column 1 empty.
    // Setting an icon on a tree item normally emits itemChanged, the signal through which box
    // clicks arrive, so an update that let it out could be mistaken for a click.
    set_item_icon_silently(row("Woofer"), 1, QIcon(QStringLiteral(":/ui/project/light.png")));
    EXPECT_TRUE(sameIcon(row("Woofer")->icon(0), ":/ui/project/light.png"));
    EXPECT_TRUE(row("Woofer")->icon(1).isNull());
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ScenePageTest, UncheckingAPartHidesItAndOneUndoBringsItBack)
{
    buildScene();
    make();
    VNode* woofer = node("Woofer");
    const int objectId = woofer->objectId;
    // Emptied after the build, so that the comparison below sees the engine calls of this one
    // click and can demand exactly one.
    api.calls.clear();
    click("Woofer");
    EXPECT_TRUE(woofer->hidden);
    EXPECT_EQ(api.calls, std::vector<std::string>{"hide " + std::to_string(objectId)});
    EXPECT_EQ(row("Woofer")->checkState(0), Qt::Unchecked);
    // A single undo has to reverse three things: the node's flag, the engine's state and the box
    // in the row.
    undo.undo();
    EXPECT_FALSE(woofer->hidden);
    EXPECT_EQ(api.calls.back(), "show " + std::to_string(objectId));
    EXPECT_EQ(row("Woofer")->checkState(0), Qt::Checked) << "the row follows the undo";

    // Checking it again after a hide shows it.
    click("Woofer");
    click("Woofer");
    EXPECT_FALSE(woofer->hidden);
}

TEST_F(ScenePageTest, AltClickShowsThatNodeAloneInOneUndoStep)
{
    buildScene();
    make();
    // The box itself goes from checked to unchecked here, but with Alt held that means "show this
    // alone", so "Woofer" must end visible with its box checked again. "Speaker" stays because it
    // contains "Woofer"; "Stand" contains nothing that is shown and goes.
    click("Woofer", Qt::AltModifier);
    const auto shown = [&](const char* name) { return !node(name)->hidden; };
    EXPECT_TRUE(shown("Woofer"));
    EXPECT_TRUE(shown("Speaker")) << "its ancestors stay visible";
    EXPECT_FALSE(shown("Tweeter"));
    EXPECT_FALSE(shown("Base"));
    EXPECT_FALSE(shown("Stand"));
    EXPECT_EQ(row("Woofer")->checkState(0), Qt::Checked);
    EXPECT_EQ(row("Tweeter")->checkState(0), Qt::Unchecked);
    undo.undo();
    for (const char* name : {"Woofer", "Tweeter", "Base", "Bulb"})
        EXPECT_TRUE(shown(name)) << name << ": one undo step brings everything back";
}

TEST_F(ScenePageTest, HidingOneLinkedAnimationHidesTheOther)
{
    buildScene();
    make();
    QSignalSpy timelineChanges(&timeline, &VTimelineContext::timelineChanged);
    // "Spin A" and "Spin B" sit in different models but were created with the same number, 7,
    // which links them. "Slide" was created without one and so must not follow.
    click("Spin B");
    EXPECT_TRUE(node("Spin A")->hidden);
    EXPECT_TRUE(node("Spin B")->hidden);
    EXPECT_EQ(row("Spin A")->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(node("Slide")->hidden) << "an animation of its own stays";
    // Two nodes changed, but the timeline is told once.
    EXPECT_EQ(timelineChanges.count(), 1);
    undo.undo();
    EXPECT_FALSE(node("Spin A")->hidden);
    EXPECT_FALSE(node("Spin B")->hidden);
    click("Spin A");
    // The first click hides the pair and the second shows it again; the result is read from "Spin
    // B", which was not clicked.
    click("Spin A");
    EXPECT_FALSE(node("Spin B")->hidden) << "showing is linked too";
}

TEST_F(ScenePageTest, TheTreeSelectionReachesTheSceneAndTheTimeline)
{
    buildScene();
    make();
    row("Woofer")->setSelected(true);
    row("Base")->setSelected(true);
    row("Slide")->setSelected(true);
    // One tree selection is split by kind: the parts go to the scene selection and the animation
    // goes to the timeline, neither appearing in the other.
    EXPECT_EQ(selectedNames(), (QStringList{"Base", "Woofer"}));
    EXPECT_EQ(selectedNodes(timeline), std::vector<VNode*>{node("Slide")});

    // The Models row stands for the whole scene: nothing is selected in it.
    page->modelsTopItem()->setSelected(true);
    // "Woofer" and "Base" were not deselected beforehand, so the Models row empties the scene
    // selection even when part rows are selected together with it.
    EXPECT_TRUE(selectedNames().isEmpty());

    page->tree()->clearSelection();
    EXPECT_TRUE(selectedNames().isEmpty());
    EXPECT_TRUE(timeline.selectedAnimations().isEmpty());

    // A camera goes into neither list.
    row("Camera 2")->setSelected(true);
    EXPECT_TRUE(selectedNames().isEmpty());
}

TEST_F(ScenePageTest, TheSceneAndTheTimelineSelectionsReachTheTree)
{
    buildScene();
    make();
    // Selecting the node selects its row, and the row's own signal then comes back to the scene
    // selection. That echo must neither drop the node nor add it a second time.
    selection.add(node("Tweeter"), true);
    EXPECT_TRUE(row("Tweeter")->isSelected());
    EXPECT_EQ(selectedNames(), QStringList{"Tweeter"}) << "the echo leaves the scene selection as it was";
    EXPECT_TRUE(node("Tweeter")->selected);
    selection.clear(true);
    EXPECT_TRUE(page->tree()->selectedItems().isEmpty());

    // The same round trip from the timeline: the row is selected, and the animation is still the
    // only one selected there afterwards.
    timeline.setSelectedAnimations({VNode_animation::from(node("Slide"))});
    ASSERT_EQ(page->tree()->selectedItems().size(), 1);
    EXPECT_EQ(page->tree()->selectedItems().constFirst(), row("Slide"));
    EXPECT_EQ(selectedNodes(timeline), std::vector<VNode*>{node("Slide")});
}

// A part picked in the view (the view clears the scene selection, then adds the part) is the one
// the properties show and rename, not the row the tree showed before.
TEST_F(ScenePageTest, APartSelectedInTheViewIsTheOneThePropertiesEdit)
{
    buildScene();
    make();
    VNode* woofer = node("Woofer");
    VNode* tweeter = node("Tweeter");
    QLineEdit* name = page->properties()->objectProperties()->nameEdit();
    row("Woofer")->setSelected(true);
    // Confirms that the properties really were bound to "Woofer", so the check after the change of
    // selection can catch an editor that kept its old node.
    ASSERT_EQ(name->text(), QStringLiteral("Woofer"));

    // Clearing and adding are two separate changes, and the tree and the properties have to follow
    // both. If they stopped after the first, the name typed below would go to the wrong part.
    selection.clear(true);
    selection.add(tweeter, true);
    EXPECT_EQ(page->tree()->selectedItems(), QList<QTreeWidgetItem*>{row("Tweeter")});
    EXPECT_EQ(name->text(), QStringLiteral("Tweeter"));
    // setText() does not emit editingFinished, so the end of the edit is signalled by hand. The
    // rename must reach "Tweeter" and leave "Woofer" alone.
    name->setText(QStringLiteral("Dome"));
    emit name->editingFinished();
    EXPECT_EQ(tweeter->name, QByteArray("Dome"));
    EXPECT_EQ(woofer->name, QByteArray("Woofer"));
    EXPECT_EQ(selectedNames(), QStringList{"Dome"}) << "the echo leaves the scene selection as it was";

    // Nothing picked: the properties show the model, not the part picked last.
    selection.clear(true);
    EXPECT_TRUE(page->tree()->selectedItems().isEmpty());
    EXPECT_TRUE(page->properties()->shownNodes().isEmpty());
}

TEST_F(ScenePageTest, ARenameOnTheTimelineShowsInTheRow)
{
    buildScene();
    make();
    // The row is fetched before the rename because row() searches by text and would no longer find
    // "Slide" afterwards.
    VSceneTreeWidgetItem* slide = row("Slide");
    ASSERT_NE(slide, nullptr);
    timeline.renameAnimation(VNode_animation::from(node("Slide")), QStringLiteral("Glide"));
    EXPECT_EQ(slide->text(0), QStringLiteral("Glide"));
}

TEST_F(ScenePageTest, RequestsOfTheViewShowTheSceneSelection)
{
    buildScene();
    make();
    QSignalSpy shown(page.get(), &VScenePage::showPage);
    row("Woofer")->setSelected(true);
    emit realtime.showInSceneTree(nullptr);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(row("Woofer")->isSelected()) << "a null node changes nothing else";

    // Naming a node replaces the selection, so "Woofer" must be gone from both the tree and the
    // scene.
    emit realtime.showInSceneTree(node("Base"));
    EXPECT_EQ(shown.count(), 2);
    EXPECT_EQ(page->tree()->selectedItems(), QList<QTreeWidgetItem*>{row("Base")});
    EXPECT_EQ(selectedNames(), QStringList{"Base"});

    // setSelected() adds to what is selected, so "Base" stays and two nodes are selected when the
    // request arrives. Showing them must not lose one on the way.
    row("Tweeter")->setSelected(true);
    emit realtime.showSelectionInSceneTree();
    EXPECT_EQ(shown.count(), 3);
    EXPECT_EQ(selectedNames(), (QStringList{"Base", "Tweeter"})) << "the same nodes end selected";
    EXPECT_EQ(page->tree()->selectedItems().size(), 2);
}

TEST_F(ScenePageTest, ARebuildLeavesNoLinkToAGoneRowAndNothingSelected)
{
    buildScene();
    make();
    // Something is selected first, so that the empty selections after the rebuild prove that it
    // let go of them.
    row("Woofer")->setSelected(true);
    ASSERT_FALSE(selectedNames().isEmpty());
    // The model goes: its rows go with the rebuild.
    node("Stand")->remove(false, true);
    page->rebuildTree();
    expectLinksValid();
    // The removed node can still be looked up by name, so it outlives its row. It must therefore
    // answer with null and not with the address of the deleted row.
    EXPECT_EQ(page->tree()->rowOf(node("Stand")), nullptr);
    EXPECT_EQ(page->tree()->rowOf(node("Base")), nullptr);
    EXPECT_EQ(row("Stand"), nullptr);
    EXPECT_TRUE(page->tree()->selectedItems().isEmpty());
    EXPECT_TRUE(selectedNames().isEmpty());
    EXPECT_TRUE(timeline.selectedAnimations().isEmpty());

    // Hiding the gone model through the scene must not reach a destroyed row.
    node("Stand")->hide(false, true);
    node("Stand")->show(false, true);
}

TEST_F(ScenePageTest, NodesRebuiltByTheSceneManagerLeaveNoRowBehind)
{
    buildScene();
    make();
    // This pointer stays valid across the manager's rebuild because the page still owns the row.
    // It is not used after the page's own rebuild, which deletes the old rows.
    VSceneTreeWidgetItem* oldWoofer = row("Woofer");
    manager.rebuild_tree();
    // The page has not rebuilt yet: its rows forgot their nodes and are hidden.
    EXPECT_EQ(oldWoofer->node, nullptr);
    EXPECT_TRUE(oldWoofer->isHidden());
    click("Tweeter"); // a stray click finds no node
    page->rebuildTree();
    expectLinksValid();
    ASSERT_NE(row("Woofer"), nullptr);
    // The node is looked up again, since the manager's rebuild replaced the nodes.
    EXPECT_EQ(row("Woofer")->node, node("Woofer"));
}

TEST_F(ScenePageTest, AHiddenPageRebuildsOnceWhenShown)
{
    buildScene();
    // Created directly, because make() would fill the tree at once and leave nothing to put off.
    page = std::make_unique<VScenePage>(context);
    ASSERT_TRUE(page->isTreeDirty());
    // Two updates while hidden may leave no more than one rebuild pending.
    emit context->sceneUpdated();
    emit context->sceneUpdated();
    EXPECT_EQ(page->tree()->topLevelItemCount(), 0) << "no rebuild while hidden";
    // A rebuild clears the scene selection, so this signal serves to count rebuilds. The spy is
    // attached after the updates and thus counts just what show() sets off.
    QSignalSpy cleared(&selection, &VSelection::nodesClear);
    page->show();
    EXPECT_FALSE(page->isTreeDirty());
    EXPECT_EQ(page->tree()->topLevelItemCount(), 3);
    EXPECT_EQ(cleared.count(), 1) << "one rebuild";
    EXPECT_TRUE(context->sceneSelectionShown());
    page->hide();
    EXPECT_FALSE(context->sceneSelectionShown());
}

TEST_F(ScenePageTest, DoubleClicksOpenWhatTheRowStandsFor)
{
    buildScene();
    make();
    page->itemDoubleClick(row("Camera 1"));
    EXPECT_EQ(manager.active_camera(), cameraNode("Camera 1"));

    QSignalSpy edits(&realtime, &VRealtimeContext::editMaterial);
    page->itemDoubleClick(row("Woofer"));
    // The count is asserted before the arguments are read, as at(0) on an empty spy would be out
    // of range. The signal carries the material id first and the object id second.
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(0).toInt(), node("Woofer")->materialId);
    EXPECT_EQ(edits.at(0).at(1).toInt(), node("Woofer")->objectId);

    QSignalSpy timelines(page.get(), &VScenePage::showTimeline);
    page->itemDoubleClick(row("Slide"));
    EXPECT_EQ(timelines.count(), 1);
    // Still one from the part: a double click on an animation opens the timeline and no material.
    EXPECT_EQ(edits.count(), 1);

    ASSERT_FALSE(row("Speaker")->isHidden());
    page->itemDoubleClick(row("Variant"));
    EXPECT_EQ(manager.active_scene_set(), QByteArray("Variant"));
    // The set's part shows in the tree, the default arrangement's models do not.
    EXPECT_FALSE(row("Grille")->isHidden());
    EXPECT_TRUE(row("Speaker")->isHidden());
    EXPECT_TRUE(row("Stand")->isHidden());
    page->itemDoubleClick(row("Default"));
    EXPECT_TRUE(row("Grille")->isHidden());
    EXPECT_FALSE(row("Speaker")->isHidden());
}

TEST_F(ScenePageTest, ADoubleClickOnEmptySpaceEmitsNothing)
{
    buildScene();
    make();
    // The geometry tests below need a shown page with a real height: 600 pixels leave free space
    // under the last row.
    page->resize(400, 600);
    page->show();
    std::vector<VSceneTreeWidgetItem*> opened;
    QObject::connect(page->tree(), &VSceneTreeWidget::itemDoubleClick,
                     [&opened](VSceneTreeWidgetItem* item) { opened.push_back(item); });
    const auto doubleClick = [&](const QPoint& at) {
        // Sent to the viewport, because that is the widget that receives the mouse events of a
        // scroll area, and the position is given in its coordinates.
        QMouseEvent event(QEvent::MouseButtonDblClick, at, page->tree()->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page->tree()->viewport(), &event);
    };
    // The rows get their places before the first paint.
    page->tree()->doItemsLayout();
    // Three pixels above the lower edge. The assertion after it makes sure that no row lies there,
    // or the test would prove nothing.
    const QPoint below(20, page->tree()->viewport()->height() - 3);
    ASSERT_EQ(page->tree()->itemAt(below), nullptr);
    doubleClick(below);
    EXPECT_TRUE(opened.empty());
    // The same event on a row must get through; this shows that the silence before came from the
    // empty place and not from the way the event was sent.
    doubleClick(page->tree()->visualItemRect(row("Speaker")).center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front()->text(0).toStdString(), "Speaker");
}

TEST_F(ScenePageTest, RowsFollowMaterialMovesAndCopiedAnimations)
{
    buildScene();
    make();
    // A changed material: the Materials column is written again from the model.
    VNode* woofer = node("Woofer");
    // Changes the node alone; the row keeps its old text until the tree model is notified on the
    // next line.
    woofer->materialId = node("Tweeter")->materialId;
    manager.tree_model()->materialChanged(woofer);
    EXPECT_EQ(row("Woofer")->text(1), "Metal");

    // A node moved elsewhere (an undo puts it back in its old place) takes its row along,
    // after the row of the sibling before it.
    VNode::moveTo(woofer, node("Stand"), node("Bulb"));
    ASSERT_EQ(row("Woofer")->parent(), row("Stand"));
    EXPECT_EQ(row("Stand")->indexOfChild(row("Woofer")), row("Stand")->indexOfChild(row("Bulb")) + 1);
    // The row has to be moved and not copied, so the old parent may no longer contain it.
    EXPECT_EQ(row("Speaker")->indexOfChild(row("Woofer")), -1);

    // A copied animation gets a row under its parent's, which opens.
    collapse_item_recursive(row("Speaker"));
    // "Speaker" was collapsed just before, so finding it open below can only be the work of the
    // copy.
    VNode* copy = node("Slide")->cloneAnimationBeside(-1);
    ASSERT_NE(copy, nullptr);
    // Looked up through the node and not by name, since the source row is in the tree as well and
    // could match.
    VSceneTreeWidgetItem* copyRow = page->tree()->rowOf(copy);
    ASSERT_NE(copyRow, nullptr);
    EXPECT_EQ(copyRow->parent(), row("Speaker"));
    EXPECT_EQ(copyRow->node, copy);
    EXPECT_TRUE(row("Speaker")->isExpanded());
    EXPECT_TRUE(node("Speaker")->isExpanded()) << "the node remembers the opened row";
    expectLinksValid();
}
