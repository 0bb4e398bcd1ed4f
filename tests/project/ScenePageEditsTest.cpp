// The scene page's edit actions over a fixture scene, with scripted prompts: the delete
// questions and what each answer leaves, visibility steps, groups, duplicates and materials.
#include "SceneTreeTestSupport.h"
#include "VAddToGroupDialog.h"
#include "VDragFormats.h"
#include "VScriptedPromptService.h"

#include "base/tvk_types.h"
#include "scene/tvk_group.h"
#include "scene/tvk_scene_builder.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>

#include <set>

namespace
{

// The fixture installs a scripted prompt service for its whole life. A test queues its replies in
// prompts.answers or prompts.texts, runs a page action and then reads prompts.log to see what was
// asked. Expected results are read back from the nodes by name, not from the tree rows.
class ScenePageEditsTest : public SceneTreeTest
{
  protected:
    // Two models, a scene set bound to "Studio", three animations linked by group 7, the free
    // camera and three cameras; "Camera 2" has a switch event.
    void buildScene()
    {
        fixture.group("Speaker", tvkGROUP_KEEP_ROW);
        // The number 7 is what links the three spins, although they sit in three different groups.
        // Slide is given no number, so it takes no part in the linked hiding.
        fixture.animation("rotation", "Spin A", 7);
        fixture.animation("translation", "Slide");
        fixture.instance("Woofer", "Paint");
        fixture.instance("Tweeter", "Metal");
        // The event is created while Speaker is still open, so it becomes a child of Speaker. It
        // refers to its cameras by name only, which is why it can come before the cameras are
        // added.
        switchEvent("Cut", "Camera 2");
        fixture.end();
        fixture.group("Stand", tvkGROUP_KEEP_ROW);
        fixture.animation("rotation", "Spin B", 7);
        // Feet is nested inside Stand, next to Base. This gives the tests a group with a subgroup,
        // needed for deleting through a parent, for show only and for moving a whole subtree.
        fixture.group("Feet", tvkGROUP_KEEP_ROW);
        fixture.animation("rotation", "Spin C", 7);
        fixture.instance("Foot", "Paint");
        fixture.end();
        fixture.instance("Base", "Paint");
        fixture.end();
        tvkGroup* set = fixture.group("Variant", tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, "Variant");
        fixture.instance("Grille", "Paint");
        fixture.end();
        tvkGroup* other = fixture.group("Other", tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, "Other");
        fixture.instance("Cover", "Paint");
        fixture.end();
        // Both sets are bound to the same camera by name, so the deletion question for Studio has
        // to list "Variant","Other".
        set->scene_set_camera = "Studio";
        other->scene_set_camera = "Studio";
        fixture.camera("active");
        fixture.camera("Camera 1");
        fixture.camera("Camera 2");
        fixture.camera("Studio");
        // The rebuild comes last because the builder has to hold the finished scene first.
        rebuild();
    }
    void switchEvent(const char* name, const char* from)
    {
        tvkScene_builder& b = fixture.builder();
        b.begin_animation("camera_switch_event", name);
        // A string parameter is passed as the address of a char pointer, not as the pointer
        // itself. That is why the target camera below needs its own local variable.
        b.set_parameter("camera1", tvkSTRING, &from);
        const char* to = "Camera 1";
        b.set_parameter("camera2", tvkSTRING, &to);
        b.end_animation();
    }
    void select(const QStringList& names)
    {
        // The current item is dropped along with the selection, so nothing from an earlier case
        // carries over and the selection is built from the given names alone, in the order given.
        tree()->clearSelection();
        tree()->setCurrentItem(nullptr);
        for (const QString& name : names) {
            VSceneTreeWidgetItem* item = row(name.toUtf8().constData());
            // A failed ASSERT returns from this helper only. The calling test still goes on with
            // whatever was selected up to then, so the first reported failure is the one to look
            // at.
            ASSERT_NE(item, nullptr) << name.toStdString();
            item->setSelected(true);
        }
    }
    // A node by name among the models and the cameras.
    VNode* anyNode(const char* name)
    {
        // Cameras are searched first, so a camera wins over a model node of the same name. The
        // result is null when neither search finds the name.
        if (VNode* found = manager.find_camera_node(name))
            return found;
        return rebuilt()->findByName(name);
    }
    // The names among `names` whose nodes are marked deleted.
    QStringList deletedAmong(const QStringList& names)
    {
        // The result keeps the order of the names passed in. A name that finds no node is left out
        // just like a node that is not deleted, so a misspelt name does not show up here.
        QStringList deleted;
        for (const QString& name : names)
            if (VNode* found = anyNode(name.toUtf8().constData()); found && found->deleted)
                deleted << name;
        return deleted;
    }
    QStringList hiddenAmong(const QStringList& names)
    {
        // This works as deletedAmong does, but reads each node's own hidden flag. A child under a
        // hidden group is listed only if its own flag is set.
        QStringList hidden;
        for (const QString& name : names)
            if (VNode* found = anyNode(name.toUtf8().constData()); found && found->hidden)
                hidden << name;
        return hidden;
    }

    // The service must be declared before the guard that holds its address. Members are destroyed
    // in reverse order, so the guard goes first and never outlives the object it points to.
    VScriptedPromptService prompts;
    VPromptServiceGuard promptGuard{&prompts};
};

// These names are checked after each deletion case, so a node that goes along unexpectedly is
// noticed as well as one that stays. Nodes not listed here, such as Foot or Spin B, are not
// compared.
const QStringList kEveryName = {"Speaker", "Woofer", "Tweeter",  "Slide",    "Spin A", "Cut",
                                "Stand",   "Base",   "Camera 1", "Camera 2", "Studio", "Free Camera"};

// All cases run on one scene. Each confirmed deletion is undone at the end of its turn, so the
// next case starts from the full scene again, and that single undo is also the proof that the
// deletion was one step.
TEST_F(ScenePageEditsTest, DeleteAsksTheRightQuestionAndEachConfirmedDeletionIsOneUndoStep)
{
    buildScene();
    make();
    // A log entry holds the kind of prompt, its title and its text, so these strings pin the exact
    // wording as well as the choice of question.
    const QString part = "question: Remove part?: Are you sure you want to delete the part?";
    const QString parts = "question: Remove parts?: Are you sure you want to delete the parts?";
    const QString selected = "question: Delete selected: Are you sure you want to delete the selected nodes?";
    const QString animation = "question: Delete Animation?: Are you sure you want to delete the animation?";
    const QString events = "question: Delete Camera: Deleting this camera will also delete any events "
                           "associated with the camera.\nAre you sure you want to delete this camera?";
    const QString several =
        "question: Delete Camera: Deleting the selected nodes will also delete any events "
        "associated with the nodes and reset any scene set associations.\nAre you sure you "
        "want to delete the nodes?";
    const QString plain = "question: Delete Camera?: Are you sure you want to delete the camera?";
    const QString sets =
        "question: Delete Camera: The following scene set are using the camera \"Studio\":\n "
        "\"Variant\",\"Other\"\n Do you want to continue deleting the camera and removing the "
        "camera from the scene sets?";
    struct Case {
        QStringList chosen;
        // Replies are used up in order, one for each question. The free camera case has none
        // because no question is expected.
        std::deque<VPromptService::Button> answers;
        QStringList questions;
        // This holds everything that ends up deleted, including nodes that were not chosen, such
        // as the event that goes with its camera.
        QStringList deleted;
    };
    const auto yes = VPromptService::Yes;
    const auto no = VPromptService::No;
    // Cut switches from Camera 2 to Camera 1, and only the camera it starts from counts. Deleting
    // Camera 2 asks the events question and takes Cut along, while deleting Camera 1 alone asks
    // the plain question and leaves Cut in place.
    const Case cases[] = {
        {{"Woofer"}, {yes}, {part}, {"Woofer"}},
        {{"Woofer"}, {no}, {part}, {}},
        {{"Woofer", "Tweeter"}, {yes}, {parts}, {"Woofer", "Tweeter"}},
        {{"Woofer", "Slide"}, {yes}, {selected}, {"Woofer", "Slide"}},
        {{"Slide"}, {yes}, {animation}, {"Slide"}},
        {{"Free Camera"}, {}, {}, {}},
        {{"Camera 1"}, {yes}, {plain}, {"Camera 1"}},
        {{"Camera 2"}, {yes}, {events}, {"Cut", "Camera 2"}},
        {{"Camera 1", "Camera 2"}, {yes}, {several}, {"Cut", "Camera 1", "Camera 2"}},
        {{"Studio"}, {yes}, {sets}, {"Studio"}},
        {{"Studio"}, {no}, {sets}, {}},
        // The parts before the camera stay when the camera question is answered No.
        {{"Woofer", "Camera 2"}, {yes, no}, {selected, events}, {}},
        {{"Woofer", "Camera 2"}, {yes, yes}, {selected, events}, {"Woofer", "Cut", "Camera 2"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.chosen.join(", ").toStdString());
        select(test.chosen);
        // The log is emptied for each case, so the comparison below sees only the questions of
        // this deletion.
        prompts.log.clear();
        prompts.answers = test.answers;
        const int stepsBefore = undo.count();
        page->deleteAction();
        EXPECT_EQ(prompts.log, test.questions);
        QStringList expected = test.deleted;
        QStringList deleted = deletedAmong(kEveryName);
        // Both lists are sorted because the helper answers in the order of kEveryName, while a
        // case may list its nodes in another order.
        expected.sort();
        deleted.sort();
        EXPECT_EQ(deleted, expected);
        // After a real deletion no deleted row may stay selected. Where nothing is deleted the
        // selection is not checked.
        EXPECT_TRUE(sceneSelection().isEmpty() || test.deleted.isEmpty());
        // Only the confirmed deletion of Studio may clear the bindings. Every other case,
        // including the one where the Studio question is answered No, must leave both sets bound.
        if (test.chosen == QStringList{"Studio"} && !test.deleted.isEmpty())
            EXPECT_TRUE(manager.scene_sets_using_camera("Studio").isEmpty()) << "the sets lost the camera";
        else
            EXPECT_EQ(manager.scene_sets_using_camera("Studio"), (QStringList{"Variant", "Other"}))
                << "a refused deletion keeps the bindings";
        // A case that deletes nothing must record nothing, so there is no step of its own to undo
        // and the loop moves on.
        if (test.deleted.isEmpty()) {
            EXPECT_EQ(undo.count(), stepsBefore) << "nothing recorded";
            continue;
        }
        undo.undo();
        EXPECT_TRUE(deletedAmong(kEveryName).isEmpty()) << "one undo brings every node back";
        EXPECT_EQ(manager.scene_sets_using_camera("Studio"), (QStringList{"Variant", "Other"}));
        // The undo brings the camera nodes back. The camera list and the page's rows are then
        // refreshed so that the next case can select cameras by row again.
        manager.rebuild_camera_list();
        page->cameraListUpdated();
    }
}

TEST_F(ScenePageEditsTest, ADeletionLeavesNoPanelOnADeletedNode)
{
    buildScene();
    make();
    struct Case {
        const char* chosen;
        // Deleted through the page (after a Yes), or else this node elsewhere (an undo step,
        // the realtime view).
        const char* deletedElsewhere;
    };
    const Case cases[] = {
        {"Woofer", nullptr},
        {"Camera 1", nullptr},
        {"Woofer", "Woofer"},
        {"Foot", "Feet"}, // its group's row takes the row below it
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.chosen) + " / " +
                     (test.deletedElsewhere ? test.deletedElsewhere : "page"));
        select({test.chosen});
        // The panel must show the chosen node beforehand, otherwise the empty check after the
        // deletion would prove nothing.
        ASSERT_EQ(page->properties()->shownNodes(), QList<VNode*>{anyNode(test.chosen)});
        if (test.deletedElsewhere) {
            // Removing the node directly bypasses the page and its question, so no reply is queued
            // on this path.
            anyNode(test.deletedElsewhere)->remove(true, true);
        } else {
            prompts.answers = {VPromptService::Yes};
            page->deleteAction();
        }
        // Deleted nodes are only marked and can still be found by name. For Foot it is enough that
        // its group Feet is marked, because the part itself was not the node removed.
        ASSERT_TRUE(anyNode(test.chosen)->deleted ||
                    (test.deletedElsewhere && anyNode(test.deletedElsewhere)->deleted));
        EXPECT_TRUE(page->properties()->shownNodes().isEmpty());
        EXPECT_EQ(panelsOfUnselectedNodes(), QStringList());
        // Both ways of deleting are taken back with one undo, which restores the scene for the
        // next case.
        undo.undo();
        manager.rebuild_camera_list();
        page->cameraListUpdated();
    }
}

TEST_F(ScenePageEditsTest, SceneSetRowsGoToTheirOwnDeletionFirstAndTheDeleteKeyDeletes)
{
    buildScene();
    make();
    select({"Woofer"});
    VSceneTreeWidgetItem* set = nullptr;
    // The row is looked up under the scene sets item because the model group is called Variant
    // too, and a search by name alone would not say which of the two is meant.
    for (int i = 0; i < page->sceneSetsTopItem()->childCount(); ++i)
        if (page->sceneSetsTopItem()->child(i)->text(0) == "Variant")
            set = static_cast<VSceneTreeWidgetItem*>(page->sceneSetsTopItem()->child(i));
    ASSERT_NE(set, nullptr);
    // The set row is added to the selection without clearing it, so Woofer stays selected and the
    // deletion has to deal with both kinds of row.
    set->setSelected(true);
    // Two refusals are queued because saying No to the scene set must not end the action. The part
    // question still follows, worded for one part, so the set row is not counted as a part.
    prompts.answers = {VPromptService::No, VPromptService::No};
    page->deleteAction();
    ASSERT_EQ(prompts.log.size(), 2);
    EXPECT_TRUE(prompts.log.at(0).startsWith("question: Delete Scene Set"))
        << prompts.log.at(0).toStdString();
    EXPECT_EQ(prompts.log.at(1), "question: Remove part?: Are you sure you want to delete the part?");

    // The page's Delete key runs the same deletion.
    QShortcut* key = nullptr;
    for (QShortcut* shortcut : page->findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(QKeySequence::Delete))
            key = shortcut;
    ASSERT_NE(key, nullptr);
    select({"Tweeter"});
    prompts.log.clear();
    prompts.answers = {VPromptService::Yes};
    // Emitting the signal runs whatever is connected to the shortcut without needing a visible
    // window, keyboard focus or a real key event.
    emit key->activated();
    EXPECT_EQ(prompts.log, QStringList{"question: Remove part?: Are you sure you want to delete the part?"});
    // Tweeter alone is expected, which also shows that Woofer survived the refused deletion above.
    EXPECT_EQ(deletedAmong(kEveryName), QStringList{"Tweeter"});
}

TEST_F(ScenePageEditsTest, LinkedAnimationsHideTogetherAndShowOnlyIsOneStep)
{
    buildScene();
    make();
    const QStringList spins = {"Spin A", "Spin B", "Spin C"};
    select({"Spin A"});
    const int before = undo.count();
    page->hideAction();
    // Only Spin A is selected, yet all three are hidden because they share group number 7. No
    // sorting is needed, as the helper answers in the order of the list it is given.
    EXPECT_EQ(hiddenAmong(spins), spins);
    undo.undo();
    EXPECT_TRUE(hiddenAmong(spins).isEmpty()) << "the three were hidden in one undo step";
    // The count falls back after the undo, so it stands for the steps that can still be undone.
    EXPECT_EQ(undo.count(), before);

    select({"Spin A"});
    page->hideAction();
    select({"Spin A"});
    page->unhideAction();
    EXPECT_TRUE(hiddenAmong(spins).isEmpty());

    const QStringList models = {"Speaker", "Woofer", "Tweeter", "Stand", "Base", "Feet", "Foot"};
    select({"Base"});
    page->showOnlyAction();
    // Stand stays visible because it contains Base. Feet is a sibling of Base inside Stand, so it
    // is hidden, and Foot below it gets the flag as well.
    EXPECT_EQ(hiddenAmong(models), (QStringList{"Speaker", "Woofer", "Tweeter", "Feet", "Foot"}));
    undo.undo();
    EXPECT_TRUE(hiddenAmong(models).isEmpty()) << "show only is one undo step";

    select({"Speaker"});
    page->hideAction();
    page->showAllParts();
    EXPECT_TRUE(hiddenAmong(models).isEmpty());
}

TEST_F(ScenePageEditsTest, AddToGroupMovesTheTopMostNodesAndListsNoMovedSubtree)
{
    buildScene();
    make();
    // Base lies inside Stand, so Stand is the only top-most node of this selection and the only
    // one that should be moved.
    select({"Stand", "Base"});
    QStringList listed;
    bool newGroupTried = false;
    // This callback stands in for running the dialog, and its return value is the dialog result.
    // The first run creates a group and cancels, the second accepts. It captures locals by
    // reference, so it must not be called after the test ends.
    page->runAddToGroupDialog = [&](VAddToGroupDialog& dialog) {
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
            listed << item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i));
        };
        // The tree is listed before the new group is made, so Rack cannot appear in the list. The
        // walk names a parent before its children, which gives Models and then Speaker.
        walk(dialog.groupTree()->topLevelItem(0));
        QTreeWidgetItem* speaker = dialog.groupTree()->topLevelItem(0)->child(0);
        dialog.groupTree()->clearSelection();
        // Speaker is the only selected row, so it is both the parent for the new group and the
        // target of the accepted move.
        speaker->setSelected(true);
        if (!newGroupTried) {
            newGroupTried = true;
            prompts.texts = {QString("Rack")};
            dialog.newGroupClicked();
            return int(QDialog::Rejected);
        }
        return int(QDialog::Accepted);
    };
    page->addToGroup();
    // Stand and Feet are missing because a group cannot be moved into itself or into its own
    // subtree. The groups of the two scene sets are not offered either.
    EXPECT_EQ(listed, (QStringList{"Models", "Speaker"}))
        << "the moved group and everything below it are left out";
    EXPECT_EQ(nodeText(rebuilt()->findByName("Speaker")).count("Rack"), 1)
        << "the new group stays after Cancel";
    EXPECT_EQ(rebuilt()->findByName("Stand")->parent, rebuilt()) << "a cancelled dialog moves nothing";

    select({"Stand", "Base"});
    listed.clear();
    page->addToGroup();
    VNode* stand = rebuilt()->findByName("Stand");
    EXPECT_EQ(QString::fromUtf8(stand->parent->name), "Speaker");
    // Base was selected too, but it must keep Stand as its parent. Moving both nodes separately
    // would have flattened the group and put Base directly under Speaker.
    EXPECT_EQ(QString::fromUtf8(rebuilt()->findByName("Base")->parent->name), "Stand")
        << "the part moved with its group, not on its own";
    undo.undo();
    EXPECT_EQ(rebuilt()->findByName("Stand")->parent, rebuilt()) << "the move is one undo step";
}

TEST_F(ScenePageEditsTest, ANewSubGroupNeedsOneRowAndANameThatIsNotBlank)
{
    buildScene();
    make();
    // The message capture has to exist before the action runs, since the refusal for two rows is
    // reported only as a debug message and not as a prompt.
    QtMessages messages;
    select({"Woofer", "Tweeter"});
    page->addNewGroup();
    EXPECT_TRUE(prompts.log.isEmpty());
    EXPECT_TRUE(messages.debugs.contains("can only add a group to a single node."));

    select({"Speaker"});
    prompts.texts = {QString("   ")};
    // The whole node text is compared, so a group added anywhere in the models would be noticed,
    // whatever its name.
    const QString before = nodeText(rebuilt());
    page->addNewGroup();
    EXPECT_EQ(nodeText(rebuilt()), before);

    prompts.texts = {QString(" Box ")};
    page->addNewGroup();
    // The spaces around the name are kept. Blankness only decides whether a name is accepted:
    // three spaces are refused, while " Box " goes through unchanged.
    VNode* group = rebuilt()->findByName(" Box ");
    ASSERT_NE(group, nullptr) << "the name is used as typed";
    EXPECT_EQ(QString::fromUtf8(group->parent->name), "Speaker");
    EXPECT_EQ(treeSelection(), QStringList{" Box "});
}

// Materials: a rack of four parts sharing "Paint", a part of its own material and an empty group.
class ScenePageMaterialsTest : public ScenePageEditsTest
{
  protected:
    void buildRack()
    {
        fixture.group("Rack", tvkGROUP_KEEP_ROW);
        // Four parts share one material, so a test can change some of them and use the others to
        // see that the shared material was not replaced everywhere.
        for (const char* name : {"P1", "P2", "P3", "P4"})
            fixture.instance(name, "Paint");
        fixture.end();
        fixture.group("Lid", tvkGROUP_KEEP_ROW);
        fixture.instance("L1", "Metal");
        fixture.end();
        // This group is closed straight away and has no part below it, which makes it a row that
        // no material can be applied to.
        fixture.group("Spare", tvkGROUP_KEEP_ROW);
        fixture.end();
        fixture.camera("active");
        rebuild();
    }
    // The centre of a row, its parents expanded.
    QPoint pointOn(const char* name)
    {
        VSceneTreeWidgetItem* item = row(name);
        // A row under a collapsed parent has no visible rectangle, so every ancestor is expanded
        // before the position is asked for.
        for (QTreeWidgetItem* up = item ? item->parent() : nullptr; up; up = up->parent())
            up->setExpanded(true);
        // The view would otherwise lay out its rows later, and the rectangle could still be the
        // one from before the expansion.
        tree()->doItemsLayout();
        const QPoint at = tree()->visualItemRect(item).center();
        // Looking the point up again confirms that it hits the intended row. A wrong point would
        // make a drop test check some other node.
        EXPECT_EQ(tree()->sceneItemAt(at), item) << name;
        return at;
    }
    // The node is looked up anew on each call, so the id read is the current one. The name must
    // exist, because the result is used without a null check.
    int materialOf(const char* name) { return rebuilt()->findByName(name)->materialId; }
    std::set<int> materialsOf(const QStringList& names)
    {
        // The size of the set tells how materials are shared: four parts give 1 when they share
        // one material and 4 when each has its own.
        std::set<int> ids;
        for (const QString& name : names)
            ids.insert(materialOf(name.toUtf8().constData()));
        return ids;
    }
    // Drag data of one material id string, as the material views write it.
    static std::unique_ptr<QMimeData> materialDrag(const char* format, const QString& id)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(QLatin1String(format), VDragFormats::encodeStrings({id}));
        return data;
    }
    // Drops the data on the named row.
    bool drop(QMimeData* data, const char* onto)
    {
        const QPoint at = pointOn(onto);
        QDropEvent event(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // The event starts out ignored, so an accepted event afterwards can only be the work of
        // dropMaterial. The event does not own the data, which stays with the caller.
        event.ignore();
        page->dropMaterial(&event);
        return event.isAccepted();
    }
};

TEST_F(ScenePageMaterialsTest, PasteGivesTheChosenPartsOneNewSharedMaterialInOneStep)
{
    buildRack();
    make();
    const int paint = fixture.materialId("Paint");
    const int metal = fixture.materialId("Metal");
    context->setCopiedMaterialId(metal);
    select({"P1", "P2", "P3"});
    const int before = undo.count();
    page->pasteAction();
    const std::set<int> pasted = materialsOf({"P1", "P2", "P3"});
    ASSERT_EQ(pasted.size(), 1u) << "one material shared by the three";
    EXPECT_NE(*pasted.begin(), metal) << "a copy, not the copied material itself";
    EXPECT_NE(*pasted.begin(), paint);
    // P4 used the same material as the three but was not selected, so the paste must give the
    // chosen parts a new id and not alter the shared assignment.
    EXPECT_EQ(materialOf("P4"), paint);
    undo.undo();
    EXPECT_EQ(materialsOf({"P1", "P2", "P3"}), std::set<int>{paint}) << "one undo step";
    EXPECT_EQ(undo.count(), before);

    // A copy that cannot be made (no such material) changes nothing.
    context->setCopiedMaterialId(9999);
    page->pasteAction();
    EXPECT_EQ(materialsOf({"P1", "P2", "P3"}), std::set<int>{paint});
    EXPECT_EQ(undo.count(), before);
    context->setCopiedMaterialId(-1);
}

TEST_F(ScenePageMaterialsTest, UnlinkGivesEachPartItsOwnMaterialAndLinkSharesTheFirst)
{
    buildRack();
    make();
    const QStringList parts = {"P1", "P2", "P3", "P4"};
    // Only the group row is selected, and the action has to reach the four parts below it.
    select({"Rack"});
    page->unlinkMaterialAction();
    EXPECT_EQ(materialsOf(parts).size(), 4u);
    undo.undo();
    EXPECT_EQ(materialsOf(parts).size(), 1u) << "one undo step";

    // L1 is selected first although its group comes after Rack in the scene. Linking therefore has
    // to go by the order of selection: all three take Metal from L1, not Paint from P1.
    select({"L1", "P1", "P2"});
    page->linkMaterialAction();
    EXPECT_EQ(materialsOf({"L1", "P1", "P2"}), std::set<int>{fixture.materialId("Metal")});
    EXPECT_EQ(materialOf("P3"), fixture.materialId("Paint"));
    select({"L1"});
    const int before = undo.count();
    page->linkMaterialAction();
    EXPECT_EQ(undo.count(), before) << "one row links nothing";
}

TEST_F(ScenePageMaterialsTest, DropsGoToTheSelectionAndRefuseIdsThatNameNoMaterial)
{
    buildRack();
    make();
    const int paint = fixture.materialId("Paint");
    const int metal = fixture.materialId("Metal");
    // A library material dropped on an unselected part goes to the selected ones, as one copy.
    select({"P1", "P2"});
    auto library = materialDrag(VDragFormats::MaterialData, QString::number(metal));
    // P4 only receives the drop. Since P1 and P2 are selected, they get the material and P4 keeps
    // its own.
    EXPECT_TRUE(drop(library.get(), "P4"));
    const std::set<int> dropped = materialsOf({"P1", "P2"});
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_NE(*dropped.begin(), metal);
    EXPECT_EQ(materialOf("P4"), paint);

    // An in-project material keeps its id; with nothing selected it goes to the row under it.
    select({});
    auto inProject = materialDrag(VDragFormats::InprojectMaterialData, QString::number(metal));
    EXPECT_TRUE(drop(inProject.get(), "P3"));
    EXPECT_EQ(materialOf("P3"), metal);
    EXPECT_EQ(materialOf("P4"), paint);

    const int before = undo.count();
    // An id must be a plain number that names an existing material. "12abc" has trailing letters,
    // " 3" starts with a space, and 9999 is a number without a material. Both drag formats have to
    // refuse them, with no undo step recorded.
    for (const QString& bad : {QString("12abc"), QString("9999"), QString(" 3"), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        auto data = materialDrag(VDragFormats::InprojectMaterialData, bad);
        EXPECT_FALSE(drop(data.get(), "P4"));
        auto libraryData = materialDrag(VDragFormats::MaterialData, bad);
        EXPECT_FALSE(drop(libraryData.get(), "P4"));
    }
    EXPECT_EQ(materialOf("P4"), paint);
    EXPECT_EQ(undo.count(), before);
}

TEST_F(ScenePageMaterialsTest, AMaterialDragIsRefusedOverAnEmptyGroupAndACamera)
{
    buildRack();
    make();
    // The page is told about the cameras first so that the free camera has a row to drag over.
    page->cameraListUpdated();
    auto data = materialDrag(VDragFormats::MaterialData, QString::number(fixture.materialId("Metal")));
    struct Case {
        const char* row;
        bool accepted;
    };
    // Rack is accepted because it has parts below it that can take the material. Spare has none
    // and a camera carries no material, so both are refused.
    const Case cases[] = {{"Spare", false}, {"Rack", true}, {"P1", true}, {"Free Camera", false}};
    for (const Case& test : cases) {
        // The row is checked with ASSERT before its position is computed, so a missing row stops
        // the test instead of passing a null item to the tree.
        ASSERT_NE(row(test.row), nullptr) << test.row;
        const QPoint at = pointOn(test.row);
        QDragMoveEvent event(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // As with the drop, the event begins as ignored, so a handler that does nothing counts as
        // a refusal.
        event.ignore();
        page->dragMaterialMove(&event);
        EXPECT_EQ(event.isAccepted(), test.accepted) << test.row;
    }
}

} // namespace
