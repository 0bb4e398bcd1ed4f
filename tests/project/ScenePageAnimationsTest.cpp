// The scene page's animations and context menus over a fixture scene: default names from the
// scene's counters, camera activation, switch events, plain and linked pastes, unlinking,
// deletion questions and timeline deletions, and which menu entries a right click offers.
#include "SceneTreeTestSupport.h"
#include "VSceneTreeHelpers.h"
#include "VScriptedPromptService.h"
#include "VAnimationInfoTab.h"
#include "VElementSelectionDialog.h"
#include "VPropertiesTab.h"
#include "VTimelineContext.h"
#include "VUndo.h"

#include "base/tvk_ray.h"
#include "base/tvk_types.h"
#include "render_api/tvkShader_edit.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_group.h"
#include "scene/tvk_scene_builder.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QMenu>

#include <cstring>
#include <functional>

namespace
{

// Records every menu as its entries' paths ("Animation/Turntable"), a disabled entry with
// " (off)" after it, and triggers the entry whose path is `choice` when there is one.
class MenuPrompts : public VScriptedPromptService
{
  public:
    // Holds the last menu shown, since execMenu clears it first. A request that opens no menu
    // leaves the old entries standing, which is why menuAt also compares the menu count.
    QStringList entries;
    // A full path such as "Animation/Paste linked animation". It stays set until a test or menuAt
    // replaces it, so a later menu would trigger the same entry again.
    QString choice;
    int menus = 0;

    // Stands in for showing the menu: nothing pops up and no event loop runs. The chosen entry's
    // slots have finished by the time this returns, so a test can check their effects on its next
    // line.
    QAction* execMenu(QMenu* menu, const QPoint&) override
    {
        ++menus;
        entries.clear();
        QAction* chosen = nullptr;
        walk(menu, QString(), chosen);
        // Triggered after the walk, not inside it, so the recorded entries show the menu as it was
        // before the action changed anything and the slots cannot disturb the loop over the
        // actions.
        if (chosen)
            chosen->trigger();
        return chosen;
    }

  private:
    // Goes depth first and carries the path down in `prefix`: the entry "Turntable" in the submenu
    // "Animation" becomes "Animation/Turntable". `chosen` is one reference shared by all levels,
    // so with two equal paths the later one wins.
    void walk(QMenu* menu, const QString& prefix, QAction*& chosen)
    {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const QString path = prefix + action->text();
            // A submenu gets no entry of its own; it shows up as the prefix of its leaves. An
            // empty submenu therefore leaves no trace in the list.
            if (action->menu()) {
                walk(action->menu(), path + '/', chosen);
                continue;
            }
            // The suffix goes into the record but not into `path`. A test that looks for the plain
            // path thus also asserts that the entry is enabled.
            entries << (action->isEnabled() ? path : path + " (off)");
            if (path == choice && action->isEnabled())
                chosen = action;
        }
    }
};

// Tests fill the fixture and rebuild the nodes first, then call make() when they need the page.
// The helpers look up nodes and rows by name, so a name used twice in a scene needs a more exact
// lookup, as in UnlinkTest.
class ScenePageAnimationsTest : public SceneTreeTest
{
  protected:
    // "Speaker" (a model) with two translations and a rotation, parts "Woofer" and
    // "Tweeter", a light "Lamp"; a second model "Stand" with part "Base"; cameras "Camera 1",
    // "Camera 2" and "Camera 3".
    void buildScene()
    {
        fixture.group("Speaker", tvkGROUP_KEEP_ROW);
        // The tests count on these three animations: two translations and one rotation. "Spin 2"
        // is the sole rotation, so the number in a name and the counter of its kind differ here on
        // purpose of the later name checks.
        fixture.animation("translation", "Slide 1");
        fixture.animation("translation", "Slide 2");
        fixture.animation("rotation", "Spin 2");
        fixture.instance("Woofer", "Paint");
        fixture.instance("Tweeter", "Metal");
        fixture.light("Lamp");
        fixture.end();
        fixture.group("Stand", tvkGROUP_KEEP_ROW);
        fixture.instance("Base", "Paint");
        fixture.end();
        fixture.camera("Camera 1");
        fixture.camera("Camera 2");
        fixture.camera("Camera 3");
        rebuild();
    }
    VNode* cameraNode(const char* name) { return manager.find_camera_node(name); }
    // Searches the cameras, then the nodes below each camera, then the model tree, and returns the
    // first match. An animation under a camera is not reachable from rebuilt(), hence the middle
    // step.
    VNode* anyNode(const char* name)
    {
        if (VNode* found = manager.find_camera_node(name))
            return found;
        for (VNode* camera : manager.camera_nodes())
            if (VNode* found = camera->findByName(name))
                return found;
        return rebuilt()->findByName(name);
    }
    // A missing row is recorded as a failure but the test goes on, because the ASSERT macros work
    // only in functions returning void. The result can be null, so select() and childNames() test
    // it.
    VSceneTreeWidgetItem* need(const char* name)
    {
        VSceneTreeWidgetItem* item = row(name);
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // The page's add slots work on the current row, not on the selection, so tests of those slots
    // go through here instead of select().
    void makeCurrent(const char* name)
    {
        tree()->clearSelection();
        tree()->setCurrentItem(need(name));
    }
    void select(const QStringList& names)
    {
        tree()->clearSelection();
        // Clears the current row as well, so the test sees the effect of the selection alone.
        // Tests that need a current row afterwards must set it again after this call. An empty
        // list leaves nothing selected and nothing current.
        tree()->setCurrentItem(nullptr);
        for (const QString& name : names)
            if (VSceneTreeWidgetItem* item = need(name.toUtf8().constData()))
                item->setSelected(true);
    }
    // Where a row shows, its ancestors opened and the row scrolled into view.
    QPoint pointOf(QTreeWidgetItem* item)
    {
        // A row inside a collapsed parent has no visible rectangle, so each ancestor is opened
        // before the position is asked for.
        for (QTreeWidgetItem* up = item ? item->parent() : nullptr; up; up = up->parent())
            up->setExpanded(true);
        tree()->scrollToItem(item);
        // Lays the rows out at once. The view otherwise puts this off, and the rectangle below
        // could still describe the tree before it was expanded.
        tree()->doItemsLayout();
        return tree()->visualItemRect(item).center();
    }
    QPoint at(const char* name) { return pointOf(need(name)); }
    // Right click at the row, with whatever is selected now.
    QStringList menuAt(const char* name, const QString& choice = {})
    {
        prompts.choice = choice;
        // The count tells a menu that opened from one that did not. Without it, a right click
        // without a menu would return the entries of the menu before it.
        const int before = prompts.menus;
        page->treeContextMenu(at(name));
        return prompts.menus == before ? QStringList{"(no menu)"} : prompts.entries;
    }
    // Lists the direct children in row order and skips hidden ones. A deleted animation keeps its
    // row and is merely hidden, so it does not appear here.
    QStringList childNames(const char* name)
    {
        QStringList names;
        VSceneTreeWidgetItem* item = need(name);
        for (int i = 0; item && i < item->childCount(); ++i)
            if (!item->child(i)->isHidden())
                names << item->child(i)->text(0);
        return names;
    }
    // The names of every live animation node under the model root and the cameras, by group id.
    QMap<int, QStringList> animationsByGroup()
    {
        QMap<int, QStringList> groups;
        // A std::function rather than `auto`, because the lambda calls itself by name and must
        // have a declared type for that.
        std::function<void(VNode*)> walk = [&](VNode* node) {
            // Deleting marks a node and leaves it in the tree, so the flag has to be tested here.
            // Unlinked animations are kept too, under the key -1.
            if (node->type == NodeAnimation && !node->deleted)
                groups[node->animationGroupId()] << QString::fromUtf8(node->name);
            for (VNode* child : node->children)
                walk(child);
        };
        walk(rebuilt());
        for (VNode* camera : manager.camera_nodes())
            walk(camera);
        // Sorted so that a comparison does not depend on the order in which the walk meets the
        // nodes.
        for (QStringList& names : groups)
            names.sort();
        return groups;
    }
    // Reads a string parameter back from the engine's animation rather than from the node.
    // "(none)" means no string entry of that name, "(null)" an entry whose pointer is null, so a
    // failed comparison tells the two apart.
    QString stringParameter(VNode* node, const char* name)
    {
        tvkInstaller_edit* edit = tvkInstaller_edit::build(node->engineAnimation());
        QString text = QStringLiteral("(none)");
        if (edit)
            for (const tvkShader_edit_parm& entry : edit->entries)
                if (std::strcmp(entry.name, name) == 0 && entry.type == tvkSTRING) {
                    const char* value = nullptr;
                    // The entry's value is raw storage that holds a pointer to the characters.
                    // Copying its bytes gets the pointer out without reading the storage through
                    // another type.
                    std::memcpy(&value, entry.value, sizeof value);
                    text = QString::fromUtf8(value ? value : "(null)");
                }
        // `text` already owns a converted copy of the characters, so the edit can go before the
        // text is returned.
        delete edit;
        return text;
    }

    // Undo steps on the stack: the elements of one group make one step.
    int undoSteps()
    {
        VUndoStack* stack = undo.undoStack();
        int steps = 0;
        for (int i = 0; i < stack->size(); ++i) {
            const int group = stack->at(i)->groupId;
            // An element opens a new step when it has no group, is the first, or has another group
            // than its predecessor. Group ids 3, 3, -1, -1, 4 give 1 + 1 + 1 + 1 = 4 steps: the
            // pair of 3s counts once, each -1 counts for itself.
            if (group == -1 || i == 0 || stack->at(i - 1)->groupId != group)
                ++steps;
        }
        return steps;
    }

    // Must be declared before the guard. Members are destroyed in reverse order, so the guard,
    // which holds this object's address, goes first.
    MenuPrompts prompts;
    VPromptServiceGuard promptGuard{&prompts};
};

// ---------------------------------------------------------------- adding

TEST_F(ScenePageAnimationsTest, AddedAnimationsAreNamedFromTheCountersAtThatMoment)
{
    buildScene();
    make();
    // The starting numbers for the table below; if the fixture scene gains or loses an animation,
    // the expected names shift with it.
    ASSERT_EQ(manager.kind_counter("translation"), 2);
    ASSERT_EQ(manager.animation_node_count(), 3);
    // Each step adds one animation node; camera kinds take the count before their own node.
    struct Step {
        const char* row;
        void (VScenePage::*slot)();
        const char* expected;
    };
    // The order of the rows matters, since each added node moves the numbers of the later ones.
    // Starting with 3 nodes, the zoom comes after two additions and gets 5, the VR camera after
    // five and gets 8, the orbit after seven and gets 10. The translation and the rotation take
    // their own kind's counter plus one: 2 + 1 and 1 + 1.
    const Step steps[] = {
        {"Woofer", &VScenePage::add_translation, "Woofer translation 3"},
        {"Tweeter", &VScenePage::add_vrobject, "vr_object 1"},
        {"Camera 1", &VScenePage::add_camera_zoom, "Camera 1 zoom 5"},
        {"Speaker", &VScenePage::add_turntable, "Speaker turntable 1"},
        {"Tweeter", &VScenePage::add_rotation, "Tweeter rotation 2"},
        {"Camera 2", &VScenePage::add_vrcamera, "vr_camera 8"},
        {"Base", &VScenePage::add_fade, "Base fade 1"},
        {"Camera 3", &VScenePage::add_camera_orbit, "Camera 3 orbit 10"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.expected);
        makeCurrent(step.row);
        (page.get()->*step.slot)();
        EXPECT_TRUE(childNames(step.row).contains(QString::fromUtf8(step.expected)));
        // Adding moves the selection from the owner's row to the new animation's row, and nothing
        // else stays selected.
        EXPECT_EQ(treeSelection(), QStringList{QString::fromUtf8(step.expected)});
        VNode* added = anyNode(step.expected);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->parent, anyNode(step.row));
    }
    // The zoom made "Camera 1" active, the VR camera left it so; the orbit moved it on.
    EXPECT_EQ(manager.animation_node_count(), 11);
    EXPECT_EQ(manager.active_camera(), cameraNode("Camera 3"));
}

TEST_F(ScenePageAnimationsTest, CameraAnimationsActivateTheirCameraButAVrCameraDoesNot)
{
    buildScene();
    make();
    makeCurrent("Camera 1");
    page->add_camera_inclination();
    EXPECT_EQ(manager.active_camera(), cameraNode("Camera 1"));
    makeCurrent("Camera 2");
    page->add_vrcamera();
    EXPECT_EQ(manager.active_camera(), cameraNode("Camera 1"));
    // Shows that the VR camera was really added. Otherwise the unchanged active camera could just
    // as well come from a refused request.
    EXPECT_EQ(childNames("Camera 2").size(), 1);
}

TEST_F(ScenePageAnimationsTest, ALightAndAMissingCurrentRowGetNothing)
{
    buildScene();
    make();
    const int nodes = manager.animation_node_count();
    // Taken along with the node count so that a refused addition is also shown to leave no empty
    // step on the undo stack.
    const int stepsBefore = undoSteps();
    makeCurrent("Lamp");
    page->add_fade();
    // With no current row the page has no owner for the animation, so the request ends without
    // adding a node or an undo step.
    tree()->setCurrentItem(nullptr);
    page->add_turntable();
    EXPECT_EQ(manager.animation_node_count(), nodes);
    EXPECT_EQ(undoSteps(), stepsBefore);
    EXPECT_TRUE(childNames("Lamp").isEmpty());
}

TEST_F(ScenePageAnimationsTest, ASwitchEventLivesUnderTheModelRootAndNamesBothCameras)
{
    buildScene();
    make();
    makeCurrent("Camera 1");
    // An action without data names no target camera, and the slot must then add nothing. It comes
    // first, so the child list of "Camera 1" is still empty for the check.
    QAction noData;
    page->add_camera_switch_event(&noData);
    EXPECT_TRUE(childNames("Camera 1").isEmpty());

    QAction target(QStringLiteral("Camera 2"));
    target.setData(QStringLiteral("Camera 2"));
    // Read just before the second request, so the difference measured below belongs to that one
    // event.
    const int waits = api.waits;
    page->add_camera_switch_event(&target);
    VNode* event = rebuilt()->findByName("Camera 1 camera switch event");
    ASSERT_NE(event, nullptr);
    // Node and row have different parents here: the node hangs under the model root, while its row
    // is shown under the camera the event starts from. Code that goes from a row to its parent
    // node must not assume that the two trees match.
    EXPECT_EQ(event->parent, rebuilt());
    EXPECT_EQ(childNames("Camera 1"), QStringList{"Camera 1 camera switch event"});
    EXPECT_EQ(manager.active_camera(), cameraNode("Camera 1"));
    // camera1 is the current row's camera and camera2 the one named by the action.
    EXPECT_EQ(stringParameter(event, "camera1"), QStringLiteral("Camera 1"));
    EXPECT_EQ(stringParameter(event, "camera2"), QStringLiteral("Camera 2"));
    EXPECT_EQ(api.waits, waits + 1);
    // The edit the page asked for went back to the API.
    EXPECT_FALSE(api.freedEdits.empty());
}

// ---------------------------------------------------------------- copy, paste, unlink

TEST_F(ScenePageAnimationsTest, PastingLinkedGivesOneGroupAndPlainPastesRenumber)
{
    buildScene();
    make();
    // QIcon has no comparison of its own, so icons are compared by the pixels they give at one
    // fixed size.
    auto iconImage = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    const QImage plainRotation = iconImage(QIcon(QStringLiteral(":/ui/project/tree_rotation.png")));
    const QImage linkedRotation = iconImage(QIcon(QStringLiteral(":/ui/project/rotation_linked.png")));
    // If neither picture could be loaded, both images would be null and equal, and the icon checks
    // below would prove nothing.
    ASSERT_NE(plainRotation, linkedRotation);
    EXPECT_EQ(iconImage(need("Spin 2")->icon(0)), plainRotation);

    // Copy "Spin 2" at the menu position, then paste it linked onto both parts.
    tree()->clearSelection();
    // Nothing is selected beforehand, so the right click itself selects "Spin 2" and the copy
    // takes that animation.
    menuAt("Spin 2", "Copy animation");
    select({"Woofer", "Tweeter"});
    menuAt("Woofer", "Animation/Paste linked animation");
    const QMap<int, QStringList> groups = animationsByGroup();
    QStringList linked;
    // The id given to the new link is not fixed, so the names are gathered from all keys but -1,
    // which stands for no link.
    for (auto it = groups.begin(); it != groups.end(); ++it)
        if (it.key() != -1)
            linked += it.value();
    // Three names for two pastes: the copied original joins the link too and keeps its name, and
    // the linked copies take that name unchanged.
    EXPECT_EQ(linked, (QStringList{"Spin 2", "Spin 2", "Spin 2"}));
    EXPECT_EQ(childNames("Woofer"), QStringList{"Spin 2"});
    EXPECT_EQ(childNames("Tweeter"), QStringList{"Spin 2"});
    // Index 2 is "Spin 2", behind the two slides. Its icon was the plain one at the start, so this
    // shows that the row of the original is refreshed when a linked paste draws it into a link.
    EXPECT_EQ(iconImage(tree()->rowOf(rebuilt()->findByName("Speaker")->children[2])->icon(0)),
              linkedRotation);

    // A plain paste onto "Base": the copied name with its number replaced by rotations + 1,
    // not the target's name; three rotations exist now.
    ASSERT_EQ(manager.kind_counter("rotation"), 3);
    select({"Base"});
    page->pasteAnimation();
    EXPECT_EQ(childNames("Base"), QStringList{"Spin 4"});
    EXPECT_EQ(anyNode("Spin 4")->animationGroupId(), -1);
}

TEST_F(ScenePageAnimationsTest, AFailedPasteWarnsAndTheOthersGoOnInOneUndoStep)
{
    buildScene();
    make();
    tree()->clearSelection();
    menuAt("Slide 1", "Copy animation");
    // The light stands between two valid targets, so the check on "Base" shows that a refusal does
    // not end the loop over the selection.
    select({"Woofer", "Lamp", "Base"});
    const int steps = undoSteps();
    page->pasteAnimation();
    EXPECT_EQ(prompts.log.count(QStringLiteral("warning: Failed: Failed to paste animation to node.")), 1);
    EXPECT_EQ(childNames("Woofer").size(), 1);
    EXPECT_EQ(childNames("Base").size(), 1);
    // Two animations were added, yet undoSteps() rises by one, because the elements of one paste
    // share a group id on the undo stack.
    EXPECT_EQ(undoSteps(), steps + 1);
}

class UnlinkTest : public ScenePageAnimationsTest
{
  protected:
    // Group 5 links two translations "Move 4"; group 6 links three fades "Fade 3".
    void buildLinks()
    {
        fixture.group("Speaker", tvkGROUP_KEEP_ROW);
        // The last argument is the link's id. Linked animations share their name but have
        // different owners, so "Move 4" occurs twice in this scene and "Fade 3" three times.
        fixture.animation("translation", "Move 4", 5);
        fixture.animation("fade", "Fade 3", 6);
        fixture.group("Left", tvkGROUP_KEEP_ROW);
        fixture.animation("translation", "Move 4", 5);
        fixture.animation("fade", "Fade 3", 6);
        fixture.instance("Woofer", "Paint");
        fixture.end();
        fixture.group("Right", tvkGROUP_KEEP_ROW);
        fixture.animation("fade", "Fade 3", 6);
        fixture.instance("Tweeter", "Paint");
        fixture.end();
        fixture.end();
        rebuild();
    }
    // Finds one member of a link by its owner, since the name alone is ambiguous. It looks at
    // direct children only, does not skip deleted ones, and returns null when there is no match.
    VNode* animationOf(const char* owner, const char* name)
    {
        for (VNode* child : anyNode(owner)->children)
            if (child->type == NodeAnimation && child->name == name)
                return child;
        return nullptr;
    }
    // Goes through the row of the given node instead of a name, which could hit another member of
    // the link. `choice` stays set afterwards, so a test that opens a further menu has to clear
    // it.
    void unlinkAt(VNode* node)
    {
        tree()->clearSelection();
        prompts.choice = QStringLiteral("Unlink animation");
        page->treeContextMenu(pointOf(tree()->rowOf(node)));
    }
    // Nodes marked as deleted are part of the result; the deletion test relies on this when it
    // still expects three fades after all of them are gone.
    std::vector<VNode*> linkedBy(int id)
    {
        std::vector<VNode*> nodes;
        manager.collect_animations(nodes, id, true);
        return nodes;
    }
};

TEST_F(UnlinkTest, UnlinkingOneOfTwoFreesBothAndRenumbersFromTheCounter)
{
    buildLinks();
    make();
    ASSERT_EQ(manager.kind_counter("translation"), 2);
    // Raises the counter from 2 to 6. The new number can then come from nowhere but the counter:
    // one more than the old name would give 5, one more than the link's size 3.
    for (int i = 0; i < 4; ++i)
        manager.increment_kind_counter("translation");
    VNode* own = animationOf("Speaker", "Move 4");
    VNode* partner = animationOf("Left", "Move 4");
    unlinkAt(own);
    EXPECT_EQ(own->animationGroupId(), -1);
    // A link with one member left is no link, so the partner is freed as well although it was not
    // clicked.
    EXPECT_EQ(partner->animationGroupId(), -1);
    // The unlinked animation takes the counter's value as its number, 6, and the counter then
    // stands at 7. The partner keeps its name, so the two can be told apart from now on.
    EXPECT_EQ(own->name, QByteArray("Move 6"));
    EXPECT_EQ(tree()->rowOf(own)->text(0), QStringLiteral("Move 6"));
    EXPECT_EQ(partner->name, QByteArray("Move 4"));
    EXPECT_EQ(manager.kind_counter("translation"), 7);
    EXPECT_TRUE(linkedBy(5).empty());
}

TEST_F(UnlinkTest, UnlinkingOneOfThreeLeavesTwoLinkedAndAFadeLosesItsNumber)
{
    buildLinks();
    make();
    VNode* own = animationOf("Speaker", "Fade 3");
    unlinkAt(own);
    EXPECT_EQ(own->animationGroupId(), -1);
    // For a fade the number is removed and none is put in its place; the blank before it stays, so
    // the name ends in a space.
    EXPECT_EQ(own->name, QByteArray("Fade "));
    const std::vector<VNode*> left = linkedBy(6);
    // Two members still make a link, so group 6 lives on with its names unchanged. A fatal check,
    // because the loop below would pass on an empty list.
    ASSERT_EQ(left.size(), 2u);
    for (VNode* node : left)
        EXPECT_EQ(node->name, QByteArray("Fade 3"));
    // An animation without a link offers no unlink entry.
    tree()->clearSelection();
    prompts.choice.clear();
    page->treeContextMenu(pointOf(tree()->rowOf(own)));
    EXPECT_FALSE(prompts.entries.contains(QStringLiteral("Unlink animation")));
}

// ---------------------------------------------------------------- deleting

TEST_F(UnlinkTest, DeletingAsksOnceAndATimelineDeletionTakesTheWholeLinkInOneStep)
{
    buildLinks();
    make();
    struct Case {
        QStringList chosen;
        QString question;
    };
    // The question's wording follows the number of chosen animations: singular for one, plural for
    // two.
    const Case cases[] = {
        {{"Move 4"}, "question: Remove animation?: Are you sure you want to delete the animation?"},
        {{"Move 4", "Fade 3"},
         "question: Remove animations?: Are you sure you want to delete the animations?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question.toStdString());
        select(c.chosen);
        // The answer is queued before the call, as deleteAnimationAction() asks and gets its reply
        // within it. With No nothing is deleted, so the second case starts from the same scene.
        prompts.answers = {VPromptService::No};
        page->deleteAnimationAction();
        EXPECT_EQ(prompts.log.constLast(), c.question);
    }
    EXPECT_FALSE(animationOf("Speaker", "Move 4")->deleted);

    // Yes: the two chosen rows go in one undo step.
    select({"Move 4"});
    VNode* move = animationOf("Speaker", "Move 4");
    prompts.answers = {VPromptService::Yes};
    const int steps = undoSteps();
    page->deleteAnimationAction();
    // Deletion sets a flag and hides the row. The node itself stays, so `move` remains a valid
    // pointer and undo has something to bring back.
    EXPECT_TRUE(move->deleted);
    EXPECT_TRUE(tree()->rowOf(move)->isHidden());
    EXPECT_EQ(undoSteps(), steps + 1);

    // The timeline deleted one of the three linked fades (its announcement reaches the page):
    // all three go, one undo brings them back.
    VNode_animation* fade = VNode_animation::from(animationOf("Right", "Fade 3"));
    // Emitted by hand, with one member of the link as its argument; the page has to find the other
    // two itself.
    emit timeline.timelineDeleted(fade);
    for (VNode* node : linkedBy(6))
        EXPECT_TRUE(node->deleted) << node->parent->name.constData();
    // Keeps the loop above honest: with an empty list it would have checked nothing.
    EXPECT_EQ(linkedBy(6).size(), 3u);
    // Two steps since the start: the confirmed deletion and the one that answered the timeline's
    // signal. The three fades share the second step, so the single undo below restores them
    // together.
    EXPECT_EQ(undoSteps(), steps + 2);
    undo.undo();
    for (VNode* node : linkedBy(6))
        EXPECT_FALSE(node->deleted) << node->parent->name.constData();
}

// ---------------------------------------------------------------- context menus

class ContextMenuTest : public ScenePageAnimationsTest
{
  protected:
    // The scene of the other tests with a turntable on "Stand", a fade on "Base" and an orbit
    // on "Camera 2".
    void buildMenuScene()
    {
        fixture.group("Speaker", tvkGROUP_KEEP_ROW);
        fixture.animation("translation", "Slide 1");
        fixture.instance("Woofer", "Paint");
        fixture.instance("Tweeter", "Metal");
        fixture.light("Lamp");
        fixture.end();
        fixture.group("Stand", tvkGROUP_KEEP_ROW);
        fixture.animation("turntable", "Twirl");
        fixture.group("Legs", tvkGROUP_KEEP_ROW);
        fixture.animation("fade", "Glow");
        fixture.instance("Base", "Paint");
        fixture.end();
        fixture.end();
        fixture.camera("Camera 1");
        fixture.camera("Camera 2");
        fixture.camera("Camera 3");
        rebuild();
        // Added to the node after rebuild(), because the camera node has to exist first. A failure
        // here leaves this helper but does not stop the test that called it.
        ASSERT_NE(cameraNode("Camera 2")->addAnimation("orbit", "Turn", false, false), nullptr);
    }
    // Keeps the prefix on the entries it returns, so expected lists spell out full paths. With a
    // trailing slash in the prefix, entries outside that submenu are left out.
    static QStringList under(const QStringList& entries, const QString& prefix)
    {
        QStringList found;
        for (const QString& entry : entries)
            if (entry.startsWith(prefix))
                found << entry;
        return found;
    }
};

TEST_F(ContextMenuTest, TheGeneralMenuOffersWhatTheSelectionAllows)
{
    buildMenuScene();
    make();
    struct Case {
        const char* name;
        const char* copied; // animation put on the clipboard first, or null
        QStringList chosen; // selected rows; empty: the clicked row alone
        const char* clicked;
        // Compared as whole strings: an entry that is there but disabled reads "… (off)", so it
        // does not satisfy this list and does not violate `absent` under its plain name.
        QStringList present;
        QStringList absent;
    };
    // What a camera in the selection takes away from the menu, even when the row clicked is a
    // part.
    const QStringList modelOnly = {"Material/Unlink material", "Visibility/Show only", "Move",
                                   "Add to Group"};
    // The offers follow the kind of row: a turntable can be added to a model but not to a part,
    // and a copied turntable can be pasted by the same rule. With several parts selected, the
    // entries for adding a new animation disappear.
    const Case cases[] = {
        {"one model",
         nullptr,
         {"Stand"},
         "Stand",
         {"Animation/Turntable", "Animation/Translation", "Animation/Fade", "Pattern", "Duplicate", "Look At",
          "Add Sub-Group"},
         {"Animation/Paste animation"}},
        {"one part",
         nullptr,
         {"Base"},
         "Base",
         {"Animation/Translation", "Animation/Rotation", "Material/Edit material", "Duplicate"},
         {"Animation/Turntable", "Pattern", "Add Sub-Group"}},
        {"two parts",
         nullptr,
         {"Woofer", "Tweeter"},
         "Woofer",
         {"Material/Link material", "Visibility/Hide", "Duplicate"},
         {"Animation/Translation", "Look At", "Material/Link material (off)", "Material/Edit material"}},
        {"translation copied, two parts",
         "Slide 1",
         {"Woofer", "Tweeter"},
         "Woofer",
         {"Animation/Paste animation", "Animation/Paste linked animation"},
         {"Animation/Unlink animation"}},
        {"turntable copied, model", "Twirl", {"Speaker"}, "Speaker", {"Animation/Paste animation"}, {}},
        {"turntable copied, part", "Twirl", {"Woofer"}, "Woofer", {}, {"Animation/Paste animation"}},
        {"camera among parts",
         nullptr,
         {"Woofer", "Camera 1"},
         "Woofer",
         {"Delete", "Collapse All"},
         modelOnly + QStringList{"Duplicate", "Material/Change material type"}},
        {"models row among parts",
         nullptr,
         {"Woofer", "Models"},
         "Woofer",
         {"Material/Unlink material"},
         {"Add to Group"}},
        {"light", nullptr, {"Lamp"}, "Lamp", {"Animation/Translation", "Duplicate"}, {"Pattern"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null leaves the clipboard as the case before it did, so the order of the cases
        // matters: the first one expects no paste entry and has to run before anything is copied.
        if (c.copied)
            manager.copy_animation(anyNode(c.copied));
        select(c.chosen);
        const QStringList entries = menuAt(c.clicked);
        for (const QString& entry : c.present)
            EXPECT_TRUE(entries.contains(entry))
                << entry.toStdString() << " in " << entries.join(", ").toStdString();
        for (const QString& entry : c.absent)
            EXPECT_FALSE(entries.contains(entry)) << entry.toStdString();
    }
    // Pasting onto two parts leaves only the paste entries in the submenu.
    manager.copy_animation(anyNode("Slide 1"));
    select({"Woofer", "Tweeter"});
    EXPECT_EQ(under(menuAt("Woofer"), "Animation/"),
              (QStringList{"Animation/Paste animation", "Animation/Paste linked animation"}));
}

TEST_F(ContextMenuTest, ARightClickSelectsAnUnselectedRowAndEmptySpaceShowsNothing)
{
    buildMenuScene();
    make();
    select({});
    const QStringList entries = menuAt("Woofer");
    EXPECT_EQ(treeSelection(), QStringList{"Woofer"});
    EXPECT_TRUE(entries.contains(QStringLiteral("Material/Edit material")));
    // at() works the point out anew after the menu has closed. The two agree only if opening the
    // menu did not move the rows.
    EXPECT_EQ(page->lastMenuPosition(), at("Woofer"));

    select({});
    const int menus = prompts.menus;
    // A point just above the bottom edge of the viewport, below the last row of this small scene.
    // No row there means no menu and no change to the selection.
    page->treeContextMenu(QPoint(5, tree()->viewport()->height() - 2));
    EXPECT_EQ(prompts.menus, menus);
    EXPECT_TRUE(treeSelection().isEmpty());
}

TEST_F(ContextMenuTest, HideFollowsTheBoxOfTheLastSelectedRowThatHasOne)
{
    buildMenuScene();
    make();
    // "Woofer" is still checked and "Tweeter" is not. Both clicks in this test land on "Woofer",
    // so the change in the result comes from the last selected row and not from the clicked one.
    need("Tweeter")->setCheckState(0, Qt::Unchecked);
    select({"Woofer", "Tweeter"});
    EXPECT_TRUE(menuAt("Woofer").contains(QStringLiteral("Visibility/Hide (off)")));
    need("Tweeter")->setCheckState(0, Qt::Checked);
    // The boxes are now the other way round: the last selected row is checked, so Hide is enabled
    // although the clicked row is hidden already.
    need("Woofer")->setCheckState(0, Qt::Unchecked);
    select({"Woofer", "Tweeter"});
    EXPECT_TRUE(menuAt("Woofer").contains(QStringLiteral("Visibility/Hide")));
}

TEST_F(ContextMenuTest, TopRowsAndAnimationsHaveMenusOfTheirOwn)
{
    buildMenuScene();
    make();
    select({"Models"});
    // Compares the whole list, so an added, missing or moved entry fails. The animation kinds
    // stand at the top level here, without the "Animation/" submenu that models and parts have.
    EXPECT_EQ(menuAt("Models"), (QStringList{"Turntable", "Translation", "Rotation", "Fade", "Collapse All",
                                             "Collapse", "Expand", "Add Sub-Group"}));
    // Set after the page was made: the flag is read when the menu is built, so the next right
    // click already shows the extra entry.
    configuration.experimental = true;
    EXPECT_TRUE(menuAt("Models").contains(QStringLiteral("VistrelVR Object")));
    select({"Cameras"});
    EXPECT_EQ(menuAt("Cameras"),
              (QStringList{"Add camera", "Add viewset", "Collapse All", "Collapse", "Expand"}));
    select({"Slide 1"});
    // There is no unlink entry, since "Slide 1" belongs to no link.
    EXPECT_EQ(menuAt("Slide 1"),
              (QStringList{"Edit animation", "Copy animation", "Hide", "Unhide", "Delete"}));

    // The Turntable entry of the Models row adds to the model root, which is current.
    select({"Models"});
    // select() left no current row, and the entry adds to the current one. Without this line the
    // click would have no owner to add to.
    tree()->setCurrentItem(need("Models"));
    menuAt("Models", "Turntable");
    // The root is reached as the parent of "Speaker". The new animation stands in front of the
    // models among the root's children.
    EXPECT_EQ(anyNode("Speaker")->parent->children.front()->type, NodeAnimation);
}

TEST_F(ContextMenuTest, TheCameraMenuFollowsActivationClipboardAndEditing)
{
    buildMenuScene();
    make();
    VNode* first = cameraNode("Camera 1");
    // Another camera is made active first, so that the menu of "Camera 1" has a reason to offer
    // activation and no reason to offer the lock.
    manager.set_active_camera(cameraNode("Camera 3"), true);
    select({"Camera 1"});
    QStringList entries = menuAt("Camera 1");
    EXPECT_TRUE(entries.contains(QStringLiteral("Set as active camera")));
    // The submenu lists the other cameras and leaves out the clicked one; the active camera is a
    // valid target too.
    EXPECT_EQ(under(entries, "Camera Switch Event/"),
              (QStringList{"Camera Switch Event/Camera 2", "Camera Switch Event/Camera 3"}));
    EXPECT_FALSE(entries.contains(QStringLiteral("Lock camera")));

    // Copied fade: no paste; copied orbit: paste.
    manager.copy_animation(anyNode("Glow"));
    EXPECT_FALSE(menuAt("Camera 1").contains(QStringLiteral("Paste animation")));
    // The first child is the orbit "Turn" that buildMenuScene() added.
    manager.copy_animation(cameraNode("Camera 2")->children.front());
    EXPECT_TRUE(menuAt("Camera 1").contains(QStringLiteral("Paste animation")));

    // Active: the lock entry toggles the lock; under edit the lock entry is off.
    manager.set_active_camera(first, true);
    select({"Camera 1"});
    // Read beforehand, because the entry's text depends on the state: a locked camera offers
    // "Unlock camera", an unlocked one "Lock camera".
    const bool locked = first->isLocked();
    // The returned entries were recorded before the chosen one ran, so they describe the menu with
    // the old lock state, while isLocked() below gives the new one.
    entries = menuAt("Camera 1", locked ? "Unlock camera" : "Lock camera");
    EXPECT_FALSE(entries.contains(QStringLiteral("Set as active camera")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Save camera")));
    EXPECT_EQ(first->isLocked(), !locked);
    manager.set_camera_editing(true, false);
    // The same order applies here: the list still contains "Exit camera edit", although choosing
    // it has ended the editing by the time it is checked.
    entries = menuAt("Camera 1", "Exit camera edit");
    EXPECT_TRUE(entries.contains(QStringLiteral("Exit camera edit")));
    // Either text is accepted, since the lock was toggled above from a state that the test does
    // not fix. What counts is that the entry is disabled during editing.
    EXPECT_TRUE(entries.contains(QStringLiteral("Lock camera (off)")) ||
                entries.contains(QStringLiteral("Unlock camera (off)")))
        << entries.join(", ").toStdString();
    EXPECT_FALSE(manager.camera_editing());

    // A switch event chosen in the submenu goes under the camera.
    select({"Camera 1"});
    // The event starts from the current row's camera, and select() has just cleared the current
    // row.
    tree()->setCurrentItem(need("Camera 1"));
    menuAt("Camera 1", "Camera Switch Event/Camera 2");
    EXPECT_TRUE(childNames("Camera 1").contains(QStringLiteral("Camera 1 camera switch event")));
}

TEST_F(ContextMenuTest, TheOnlyNamedCameraHasNoSwitchTargetAndTheActiveFreeCameraNoMenu)
{
    fixture.group("Speaker", tvkGROUP_KEEP_ROW);
    fixture.instance("Woofer", "Paint");
    fixture.end();
    fixture.camera("active");
    fixture.camera("Camera 1");
    rebuild();
    make();
    select({"Camera 1"});
    // The free camera does not count as a target, so nothing is left to switch to and a disabled
    // "None" fills the submenu.
    EXPECT_TRUE(menuAt("Camera 1").contains(QStringLiteral("Camera Switch Event/None (off)")));
    VNode* freeCamera = cameraNode("Free Camera");
    ASSERT_NE(freeCamera, nullptr);
    manager.set_active_camera(freeCamera, true);
    select({"Free Camera"});
    // The marker means that execMenu was not called at all, which differs from a menu without
    // entries. Once another camera is active, activation is the one entry this row offers.
    EXPECT_EQ(menuAt("Free Camera"), QStringList{"(no menu)"});
    manager.set_active_camera(cameraNode("Camera 1"), true);
    select({"Free Camera"});
    EXPECT_EQ(menuAt("Free Camera"), QStringList{"Set as active camera"});
}

// ---------------------------------------------------------------- the animation panel

TEST_F(UnlinkTest, TheAnimationPanelRenamesOnceAndDeletesEachShownAnimationOnce)
{
    buildLinks();
    make();
    VAnimationInfoTab* tab = page->properties()->animationInfo();
    ASSERT_NE(tab, nullptr);
    VNode_animation* move = VNode_animation::from(animationOf("Speaker", "Move 4"));
    VNode_animation* fade = VNode_animation::from(animationOf("Speaker", "Fade 3"));

    // Two animations chosen in the tree: the panel shows them with Delete alone.
    select({});
    // Selected through their nodes, because both names occur more than once in the tree.
    tree()->rowOf(move)->setSelected(true);
    tree()->rowOf(fade)->setSelected(true);
    // Fatal, since the button pressed below acts on exactly these two animations.
    ASSERT_EQ(tab->shownAnimations(), (QList<VNode_animation*>{move, fade}));
    EXPECT_EQ(page->properties()->tabs()->tabText(0), QStringLiteral("Animation"));
    EXPECT_TRUE(tab->nameField()->isHidden());
    EXPECT_TRUE(tab->timelineButton()->isHidden());
    EXPECT_FALSE(tab->removeButton()->isHidden());

    const int steps = undoSteps();
    tab->removeButton()->click();
    EXPECT_TRUE(move->deleted);
    EXPECT_TRUE(fade->deleted);
    // The panel makes one undo step per animation, unlike a paste onto several targets, which
    // makes one step for all of them.
    EXPECT_EQ(undoSteps(), steps + 2);
    // A second press finds nothing left to remove.
    tab->deleteClicked();
    EXPECT_EQ(undoSteps(), steps + 2);
    undo.undo();
    // One undo restores exactly one of the two. Which one comes first is left open, so the flags
    // are only required to differ.
    EXPECT_NE(bool(move->deleted), bool(fade->deleted));
    undo.undo();
    EXPECT_FALSE(move->deleted);
    EXPECT_FALSE(fade->deleted);
}

TEST_F(UnlinkTest, TheAnimationPanelNameFollowsTypingAndTimelineRenames)
{
    buildLinks();
    make();
    VAnimationInfoTab* tab = page->properties()->animationInfo();
    VNode_animation* move = VNode_animation::from(animationOf("Speaker", "Move 4"));
    VNode_animation* fade = VNode_animation::from(animationOf("Speaker", "Fade 3"));
    // Given to the panel directly, without a selection in the tree. With a single animation the
    // name field is shown, which stays hidden for two.
    tab->setAnimations({move});
    EXPECT_FALSE(tab->nameField()->isHidden());
    EXPECT_EQ(tab->nameField()->text(), QStringLiteral("Move 4"));

    const int steps = undoSteps();
    tab->nameField()->setText(QStringLiteral("  Lift   up "));
    // setText() does not count as finished editing in Qt, so the slot is called by hand. Blanks at
    // both ends go and inner runs shrink to one: "  Lift   up " becomes "Lift up".
    tab->nameEditUpdated();
    EXPECT_EQ(move->name, QByteArray("Lift up"));
    EXPECT_EQ(undoSteps(), steps + 1);
    // Blanks alone would leave an empty name. The panel refuses it, keeps the node's name and puts
    // that name back into the field.
    tab->nameField()->setText(QStringLiteral("   "));
    tab->nameEditUpdated();
    EXPECT_EQ(tab->nameField()->text(), QStringLiteral("Lift up"));
    EXPECT_EQ(move->name, QByteArray("Lift up"));

    // A rename of an animation that the panel does not show must leave the field alone; the rename
    // of the shown one below must reach it.
    timeline.renameAnimation(fade, QStringLiteral("Glow"));
    EXPECT_EQ(tab->nameField()->text(), QStringLiteral("Lift up"));
    timeline.renameAnimation(move, QStringLiteral("Raise"));
    EXPECT_EQ(tab->nameField()->text(), QStringLiteral("Raise"));

    int shown = 0;
    QObject::connect(page.get(), &VScenePage::showTimeline, [&shown] { ++shown; });
    // Opening the timeline is no edit of the scene, so the number of undo steps must be the same
    // after the click.
    const int before = undoSteps();
    tab->timelineButton()->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(undoSteps(), before);
}

// ---------------------------------------------------------------- the element dialog

class ElementDialogTest : public ScenePageAnimationsTest
{
  protected:
    void buildElements()
    {
        fixture.group("Speaker", tvkGROUP_KEEP_ROW);
        fixture.animation("rotation", "Spin");
        // The engine objects of both parts are kept because a click in the view is simulated by
        // what the ray hit, and that is an engine object rather than a node.
        woofer = fixture.instance("Woofer", "Paint");
        fixture.light("Lamp");
        fixture.group("Legs", tvkGROUP_KEEP_ROW);
        foot = fixture.instance("Foot", "Paint");
        fixture.end();
        fixture.end();
        fixture.camera("Camera 1");
        rebuild();
    }
    // Writes a row and its children as one string, so a single comparison covers names, nesting
    // and order: a model with the part "Woofer" and the group "Legs" holding "Foot" reads
    // "Speaker(Woofer,Legs(Foot))".
    static QString itemText(const QTreeWidgetItem* item)
    {
        QString text = item->text(0);
        if (item->childCount() == 0)
            return text;
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children << itemText(item->child(i));
        return text + '(' + children.join(',') + ')';
    }
    QString dialogTree(const VElementSelectionDialog& dialog)
    {
        QStringList tops;
        for (int i = 0; i < dialog.elementTree()->topLevelItemCount(); ++i)
            tops << itemText(dialog.elementTree()->topLevelItem(i));
        return tops.join(';');
    }
    // A click in the view that hits object.
    void clickOn(VElementSelectionDialog& dialog, tvkObject* object)
    {
        ray.hit_object = object;
        api.hitX = 40;
        api.hitY = 30;
        // The API object keeps the address, so the ray is a member of the fixture and outlives
        // this call.
        api.hit.ray = &ray;
        VRealtimeImageClickData data;
        // A hit is clicked at (40,30), the point prepared above. With a null object the click goes
        // to (1,1), away from that point, and the ray carries no object either.
        data.position = QPoint(object ? 40 : 1, object ? 30 : 1);
        dialog.pickPivot(ClickModeHelperObject, data);
    }

    tvkObject* woofer = nullptr;
    tvkObject* foot = nullptr;
    tvkRay ray;
};

TEST_F(ElementDialogTest, TheTreeListsModelsGroupsAndPartsAndTheCurrentNodeIsShown)
{
    buildElements();
    VNode* current = node("Woofer");
    // Constructing the dialog is enough to start the choice: it selects the given node in the
    // scene, turns pivot selection on and switches the view's click mode, all without show().
    VElementSelectionDialog dialog(context, current);
    // The root's row holds the model; the light and the animation are left out.
    EXPECT_TRUE(dialogTree(dialog).contains(QStringLiteral("Speaker(Woofer,Legs(Foot))")));
    EXPECT_FALSE(dialogTree(dialog).contains(QStringLiteral("Lamp")));
    EXPECT_FALSE(dialogTree(dialog).contains(QStringLiteral("Spin")));
    EXPECT_EQ(sceneSelection(), QStringList{"Woofer"});
    EXPECT_TRUE(context->pivotSelectionActive());
    EXPECT_EQ(realtime.clickMode(), ClickModeHelperObject);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Pivot Selection"));
}

TEST_F(ElementDialogTest, ClicksInTheViewChooseTheListedElementOrItsParent)
{
    buildElements();
    // Made while "Foot" is still listed. The tree is filled at construction, so the second dialog,
    // made after the change, is the one that lacks the part.
    VElementSelectionDialog dialog(context, nullptr);
    // "Foot" stops being listed: a click on it stands for its group "Legs".
    node("Foot")->shown = 0;
    VElementSelectionDialog narrowed(context, nullptr);
    clickOn(narrowed, foot);
    ASSERT_EQ(narrowed.elementTree()->selectedItems().size(), 1);
    EXPECT_EQ(narrowed.elementTree()->selectedItems().constFirst()->text(0), QStringLiteral("Legs"));
    // The scene's selection follows the row chosen in the dialog, so the group is selected in
    // place of the part that was hit.
    EXPECT_EQ(sceneSelection(), QStringList{"Legs"});
    // A click on the background changes nothing.
    clickOn(narrowed, nullptr);
    EXPECT_EQ(sceneSelection(), QStringList{"Legs"});
    EXPECT_EQ(narrowed.elementTree()->selectedItems().constFirst()->text(0), QStringLiteral("Legs"));
    // A listed part is chosen as it is.
    clickOn(dialog, woofer);
    EXPECT_EQ(dialog.elementTree()->selectedItems().constFirst()->text(0), QStringLiteral("Woofer"));
    EXPECT_EQ(sceneSelection(), QStringList{"Woofer"});
}

TEST_F(ElementDialogTest, TheButtonsEndTheChoiceAsTheyShould)
{
    buildElements();
    struct Case {
        QDialogButtonBox::StandardButton button;
        int emissions;      // nodeSelected emitted
        const char* chosen; // the node it carried (null for none)
        QStringList selectionAfter;
    };
    const Case cases[] = {
        {QDialogButtonBox::Ok, 1, "Woofer", {}},
        {QDialogButtonBox::Cancel, 0, nullptr, {"Woofer"}},
        {QDialogButtonBox::Reset, 1, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.button));
        VElementSelectionDialog dialog(context, nullptr);
        int emitted = 0;
        // A marker address that is compared and not dereferenced. It differs from null, so a Reset
        // that emits null can be told from a signal that did not arrive.
        VNode* carried = reinterpret_cast<VNode*>(1);
        QObject::connect(&dialog, &VElementSelectionDialog::nodeSelected, [&](VNode* chosen) {
            ++emitted;
            carried = chosen;
        });
        // Selecting the row already selects the node in the scene, before any button is pressed;
        // the buttons then decide what remains of it.
        VElementSelectionDialog::findItem(node("Woofer"), dialog.elementTree()->topLevelItem(0))
            ->setSelected(true);
        EXPECT_EQ(sceneSelection(), QStringList{"Woofer"});
        dialog.buttons()->button(c.button)->click();
        EXPECT_EQ(emitted, c.emissions);
        if (c.emissions) {
            EXPECT_EQ(carried, c.chosen ? node(c.chosen) : nullptr);
        }
        // Cancel leaves the scene's selection as it was at that moment, while Ok and Reset clear
        // it.
        EXPECT_EQ(sceneSelection(), c.selectionAfter);
        // Each of the three buttons has to end the mode; otherwise later clicks in the view would
        // still count as a choice of pivot.
        EXPECT_FALSE(context->pivotSelectionActive());
        EXPECT_EQ(realtime.clickMode(), ClickModeNone);
    }
}

TEST_F(ElementDialogTest, ARebuildOfTheNodesEndsTheDialogAsCancel)
{
    buildElements();
    // Switched off first so that both changes can be seen: the dialog turns the display on while
    // it is open and has to put back the earlier state when it ends.
    context->setSceneSelectionShown(false);
    VElementSelectionDialog dialog(context, node("Woofer"));
    int emitted = 0;
    QObject::connect(&dialog, &VElementSelectionDialog::nodeSelected, [&emitted] { ++emitted; });
    dialog.show();
    EXPECT_TRUE(context->sceneSelectionShown());
    // The dialog's rows and its current node refer to nodes that a rebuild replaces. It therefore
    // empties the tree, drops the current node and closes, and it emits nothing because no choice
    // was made.
    manager.rebuild_tree();
    EXPECT_EQ(dialog.elementTree()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.currentNode(), nullptr);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(context->sceneSelectionShown());
    EXPECT_FALSE(context->pivotSelectionActive());
    EXPECT_EQ(emitted, 0);
    // A later click in the view no longer reaches it.
    VRealtimeImageClickData data;
    // Sent through the view's own signal and not through pickPivot(), since the point is whether
    // the dialog still listens.
    emit realtime.imageClicked(ClickModeHelperObject, data);
    EXPECT_EQ(dialog.elementTree()->selectedItems().size(), 0);
}

TEST(CenterWidgetOver, TheCentresMeetByIntegerHalves)
{
    QWidget reference;
    // Odd sizes on purpose: with even ones, rounding in the halves would not show. The height of
    // 201 gives the centre row 100, and the widget's 21 rows give the offset 10.
    reference.setGeometry(100, 50, 301, 201);
    QWidget moved;
    moved.resize(41, 21);
    center_widget_over(&moved, &reference);
    // Rect (0,0)-(300,200): centre (150,100) in the reference, (250,150) globally before the
    // window frame; the widget's corner lies 20 and 10 (integer halves) before it.
    const QPoint centre = reference.mapToGlobal(QPoint(150, 100));
    // Both sides are global: `moved` has no parent, so its pos() is a screen position, and
    // mapToGlobal() gives the reference's centre in the same coordinates.
    EXPECT_EQ(moved.pos(), centre - QPoint(20, 10));
}

} // namespace
