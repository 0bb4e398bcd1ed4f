// Unit tests of the scene tree's drag and drop handlers; the user's drag is tested in
// tests/acceptance/SceneTreeDragTest.cpp.
// Dragging inside the scene tree, with the drag events sent by the test while the tree's drag
// runs: where a drop lands, node moves with their undo step, the hierarchy warning, refused
// drags (foreign data, rows gone in a rebuild), and animation copies and linked pastes.
#include "SceneTreeTestSupport.h"
#include "VHierarchyWarningDialog.h"
#include "VSceneTreeHelpers.h"
#include "VSceneTreeModel.h"

#include "base/tvk_types.h"
#include "scene/tvk_group.h"
#include "scene/tvk_scene_builder.h"

#include <QCheckBox>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIODevice>
#include <QIcon>
#include <QImage>
#include <QMimeData>

#include <functional>

namespace
{

// The format name under which the tree's own node moves travel. The test with foreign data uses it
// so that a refusal cannot be explained by an unknown format.
const char kNodeMove[] = "DRAG_NODE_MOVE";

// A whole drag runs inside one call: drag() selects rows, installs a runner and calls beginDrag(),
// and the runner passes the drag's data to a callback. The callback sends enter, move and drop
// events to the viewport, so the test checks the tree while the drag is still running. The warning
// dialog is answered from the fields below.
class SceneTreeDragDropTest : public SceneTreeTest
{
  protected:
    SceneTreeDragDropTest()
    {
        // With this runner no modal window opens that would block the test. It counts the dialog,
        // notes its title, sets the box and returns the chosen answer, all from the fields of the
        // running fixture.
        VHierarchyWarningDialog::setRunner([this](VHierarchyWarningDialog& dialog) {
            ++warnings;
            warningTitle = dialog.windowTitle();
            dialog.doNotShowBox()->setChecked(tickDoNotShow);
            return answer;
        });
    }
    // The runner is shared by all dialogs and captures this fixture, so it is removed before the
    // fixture dies; a later dialog would otherwise write into a destroyed object.
    ~SceneTreeDragDropTest() override { VHierarchyWarningDialog::setRunner({}); }

    // Three models (one with an animation and a group of its own, one with a turntable and a
    // light), and two cameras, the first with a dolly animation.
    void buildScene()
    {
        fixture.group("Speaker", tvkGROUP_KEEP_ROW);
        fixture.animation("translation", "Slide");
        fixture.instance("Woofer", "Paint");
        fixture.instance("Tweeter", "Metal");
        fixture.group("Cone", tvkGROUP_KEEP_ROW);
        fixture.instance("Dome", "Paint");
        fixture.end();
        fixture.end();
        fixture.group("Stand", tvkGROUP_KEEP_ROW);
        fixture.animation("turntable", "Turn");
        fixture.instance("Base", "Paint");
        fixture.light("Bulb", "Lamp");
        fixture.end();
        fixture.group("Box", tvkGROUP_KEEP_ROW);
        fixture.instance("Lid", "Paint");
        fixture.end();
        fixture.camera("Camera 1");
        fixture.camera("Camera 2");
        rebuild();
        // The dolly is added after rebuild() because it is attached to a node, and the camera
        // nodes exist only from then on. "Camera 1" is then made active, which leaves "Camera 2"
        // as the inactive target for the camera test.
        ASSERT_NE(manager.find_camera_node("Camera 1")->addAnimation("dolly", "Zoom", false, false), nullptr);
        manager.set_active_camera(manager.find_camera_node("Camera 1"), true);
    }
    // Fixes which groups are open, because the place of a drop depends on it: "Speaker" and
    // "Stand" are open, "Cone" and "Box" closed. The explicit layout gives the rows their
    // rectangles before anything is painted. It has to be called again after a rebuild, which
    // creates new rows.
    void layOut()
    {
        row("Speaker")->setExpanded(true);
        row("Cone")->setExpanded(false);
        row("Stand")->setExpanded(true);
        row("Box")->setExpanded(false);
        page->camerasTopItem()->setExpanded(true);
        tree()->doItemsLayout();
    }
    // A point on a row at a fraction of its height.
    QPoint at(const char* name, double fraction = 0.2) const
    {
        // A row inside a collapsed parent has an empty rectangle, which makes the point (5, 0). A
        // test that aims at such a row has to open its parent and lay the tree out first. With a
        // row 20 pixels high, a fraction of 0.8 gives a point 16 pixels below its top.
        const QRect rect = tree()->visualItemRect(row(name));
        return QPoint(rect.left() + 5, rect.top() + int(fraction * rect.height()));
    }
    // Selects the rows and starts their drag; `during` runs while it runs, with its data.
    bool drag(const QStringList& names, Qt::KeyboardModifiers modifiers,
              const std::function<void(QMimeData*)>& during = {})
    {
        // The selection decides what is dragged; the first name merely supplies the starting
        // point. That is why "Dome" can be dragged while its group "Cone" is closed.
        tree()->clearSelection();
        for (const QString& name : names)
            row(name.toUtf8().constData())->setSelected(true);
        tree()->setDragRunner([&during](QDrag* running, Qt::DropActions) {
            if (during)
                during(running->mimeData());
        });
        bool passOn = false;
        const QPoint start = names.isEmpty() ? QPoint() : at(names.front().toUtf8().constData());
        // False means that no drag was started, in which case the callback has not run either.
        // Variables filled by the callback therefore need start values that would make the test
        // fail.
        return tree()->beginDrag(start, modifiers, passOn);
    }
    bool enter(QMimeData* data, const QPoint& point)
    {
        QDragEnterEvent event(point, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // Set to refused first, so that a true result can come only from a handler that accepted
        // the event.
        event.setAccepted(false);
        QApplication::sendEvent(tree()->viewport(), &event);
        return event.isAccepted();
    }
    // A drag enters the viewport before it moves there: Qt delivers moves and drops only to the
    // widget that took the enter.
    bool move(QMimeData* data, const QPoint& point)
    {
        enter(data, point);
        QDragMoveEvent event(point, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(false);
        QApplication::sendEvent(tree()->viewport(), &event);
        return event.isAccepted();
    }
    // Does not send a move first, so a test can check that the drop handler refuses by itself,
    // even after a move was turned down.
    bool drop(QMimeData* data, const QPoint& point)
    {
        QDropEvent event(QPointF(point), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton,
                         Qt::NoModifier);
        event.setAccepted(false);
        QApplication::sendEvent(tree()->viewport(), &event);
        return event.isAccepted();
    }
    // Drags the rows onto a point and drops them there.
    bool dragAndDrop(const QStringList& names, const char* target, double fraction,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Stays false when the drag does not start or the move is refused, so a true result means
        // that every stage was accepted.
        bool dropped = false;
        drag(names, modifiers, [&](QMimeData* data) {
            enter(data, at(target, fraction));
            if (move(data, at(target, fraction)))
                dropped = drop(data, at(target, fraction));
        });
        return dropped;
    }
    // models() reads the rows and modelNodes() the nodes, both written as name(child,child). A
    // test compares the two because a move could change one side and leave the other behind.
    QString models() const { return rowText(page->modelsTopItem()); }
    QString modelNodes() { return nodeText(rebuilt()); }
    VNode* cameraNode(const char* name) { return manager.find_camera_node(name); }

    int warnings = 0;
    QString warningTitle;
    // Read each time the dialog opens, so a test can change the answer and the tick between two
    // drops.
    int answer = QDialog::Accepted;
    bool tickDoNotShow = false;
};

bool sameRowIcon(const QIcon& icon, const char* path)
{
    const QIcon expected{QString::fromLatin1(path)};
    return !icon.isNull() && icon.pixmap(24, 24).toImage() == expected.pixmap(24, 24).toImage();
}

} // namespace

TEST_F(SceneTreeDragDropTest, TheDropPlaceFollowsTheRowKindAndThePointerHeight)
{
    buildScene();
    make();
    layOut();
    struct Case {
        const char* dragged;
        const char* over;
        double fraction;
        const char* target;
        const char* after; // null: the first place
    };
    // The cases with "Box" test both sides of the limit: at 0.55 the target is "Box" itself with
    // nothing before the new row, at 0.8 the target is the parent, Models, and the row goes after
    // "Box". "Speaker" is open and takes the drop inside even at 0.8.
    const Case cases[] = {
        // A collapsed group: its upper 60 % goes inside, the rest after it.
        {"Dome", "Box", 0.2, "Box", nullptr},
        {"Dome", "Box", 0.55, "Box", nullptr},
        {"Dome", "Box", 0.8, "Models", "Box"},
        {"Lid", "Cone", 0.2, "Cone", nullptr},
        {"Lid", "Cone", 0.8, "Speaker", "Cone"},
        // An expanded group always takes the drop inside.
        {"Lid", "Speaker", 0.8, "Speaker", nullptr},
        {"Lid", "Stand", 0.8, "Stand", nullptr},
        // Parts and animations mean after them.
        {"Lid", "Woofer", 0.2, "Speaker", "Woofer"},
        {"Lid", "Slide", 0.2, "Speaker", "Slide"},
        {"Box", "Turn", 0.9, "Stand", "Turn"},
        // An animation-only drag goes into any row that is no animation.
        {"Slide", "Woofer", 0.8, "Woofer", nullptr},
        {"Slide", "Stand", 0.8, "Stand", nullptr},
        {"Slide", "Turn", 0.2, "Stand", "Turn"},
    };
    // The cases share one scene, because each drag stops after the move and drops nothing, so the
    // rows keep their places for the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dragged) + " over " + c.over + " at " + std::to_string(c.fraction));
        bool accepted = false;
        VSceneTreeWidgetItem* target = nullptr;
        VSceneTreeWidgetItem* after = nullptr;
        ASSERT_TRUE(drag({c.dragged}, Qt::NoModifier, [&](QMimeData* data) {
            EXPECT_TRUE(enter(data, at(c.over, c.fraction)));
            accepted = move(data, at(c.over, c.fraction));
            // Read while the drag runs, since the tree forgets the place as soon as it ends.
            target = tree()->dropTarget();
            after = tree()->dropAfter();
        }));
        EXPECT_TRUE(accepted);
        EXPECT_EQ(target, row(c.target));
        EXPECT_EQ(after, c.after ? row(c.after) : nullptr);
        EXPECT_EQ(tree()->dropTarget(), nullptr) << "the place goes with the drag";
    }
}

TEST_F(SceneTreeDragDropTest, TheDropMarkerIsDrawnInTheHighlightColour)
{
    buildScene();
    make();
    layOut();
    QImage shot;
    drag({"Lid"}, Qt::NoModifier, [&](QMimeData* data) {
        ASSERT_TRUE(move(data, at("Woofer")));
        // The picture is taken inside the drag for the same reason: the marker is gone afterwards.
        shot = tree()->viewport()->grab().toImage();
    });
    const QRect woofer = tree()->visualItemRect(row("Woofer"));
    const QColor highlight = tree()->palette().color(QPalette::Highlight);
    // The line along the bottom of the row it goes after, and the dot left of it.
    EXPECT_EQ(shot.pixelColor(woofer.center().x(), woofer.bottom()), highlight);
    EXPECT_EQ(shot.pixelColor(woofer.left() - 5, woofer.bottom()), highlight);
    // "Lid" is the selected row, not "Woofer". The highlight colour near the top of this row would
    // therefore mean that the whole row was filled and not just the line along its bottom.
    EXPECT_NE(shot.pixelColor(woofer.center().x(), woofer.top() + 2), highlight);
}

TEST_F(SceneTreeDragDropTest, PartsMovedIntoAGroupAreOneUndoStep)
{
    buildScene();
    make();
    layOut();
    const QString rowsBefore = models();
    const QString nodesBefore = modelNodes();
    const int undoBefore = undo.count();
    api.calls.clear();
    ASSERT_TRUE(dragAndDrop({"Woofer", "Tweeter"}, "Box", 0.2));
    // The closed "Box" takes the parts at its first place, so both stand before "Lid", and they
    // keep the order they had in "Speaker".
    const QString moved = "Models(Speaker(Slide,Cone(Dome)),Stand(Turn,Base,Bulb),Box(Woofer,Tweeter,Lid))";
    EXPECT_EQ(models(), moved);
    // The node tree's root has a name of its own, so it is put in place of "Models". The
    // replacement works on a copy because replace() changes the string it is called on.
    EXPECT_EQ(modelNodes(), QString(moved).replace("Models", QString::fromUtf8(rebuilt()->name)));
    // rfind() with position 0 matches just at the start, so this counts the calls that begin with
    // "move ".
    EXPECT_EQ(std::count_if(api.calls.begin(), api.calls.end(),
                            [](const std::string& call) { return call.rfind("move ", 0) == 0; }),
              2)
        << "the engine moved both";
    // Each part pushes a command of its own, so the count rises by two, but the one undo() below
    // takes both back. The warning, too, comes once for the drop and not once per part.
    EXPECT_EQ(undo.count(), undoBefore + 2);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(warningTitle, "Change Scene Hierarchy");

    undo.undo();
    EXPECT_EQ(models(), rowsBefore) << "each row after its former previous sibling";
    EXPECT_EQ(modelNodes(), nodesBefore);
    EXPECT_EQ(undo.count(), undoBefore);
}

TEST_F(SceneTreeDragDropTest, AGroupDraggedWithItsOwnPartMovesAlone)
{
    buildScene();
    make();
    layOut();
    // Both rows are selected, but "Woofer" already travels inside "Speaker". Moving it separately
    // as well would pull it out of its group and place it directly in "Box".
    ASSERT_TRUE(dragAndDrop({"Woofer", "Speaker"}, "Box", 0.2));
    EXPECT_EQ(models(), "Models(Stand(Turn,Base,Bulb),Box(Speaker(Slide,Woofer,Tweeter,Cone(Dome)),Lid))");
    EXPECT_EQ(node("Woofer")->parent, node("Speaker"));
    EXPECT_EQ(node("Speaker")->parent, node("Box"));
}

TEST_F(SceneTreeDragDropTest, TheHierarchyWarningGuardsMovesOfNodesButNotOfAnimations)
{
    buildScene();
    make();
    layOut();
    const QString before = modelNodes();
    const int undoBefore = undo.count();

    answer = QDialog::Rejected;
    EXPECT_FALSE(dragAndDrop({"Woofer"}, "Box", 0.2));
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(modelNodes(), before) << "Cancel changes nothing";
    EXPECT_EQ(undo.count(), undoBefore) << "and pushes nothing";
    EXPECT_TRUE(configuration.warningChangeSceneHierarchy);

    // An animation at 0.8 still goes into the closed "Box", where a part would land after it; a
    // drag of animations alone ignores the pointer height there.
    answer = QDialog::Accepted;
    ASSERT_TRUE(dragAndDrop({"Slide"}, "Box", 0.8));
    EXPECT_EQ(warnings, 1) << "animations alone never ask";
    EXPECT_EQ(node("Slide")->parent, node("Box"));

    tickDoNotShow = true;
    ASSERT_TRUE(dragAndDrop({"Woofer"}, "Box", 0.2));
    EXPECT_EQ(warnings, 2);
    // Ticking the box clears the flag in the configuration, so the next drop goes through without
    // the dialog and the count stays at 2.
    EXPECT_FALSE(configuration.warningChangeSceneHierarchy) << "the box silences it";
    ASSERT_TRUE(dragAndDrop({"Tweeter"}, "Box", 0.2));
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(node("Tweeter")->parent, node("Box"));
}

TEST_F(SceneTreeDragDropTest, AnimationsDroppedOnAnInactiveCameraMakeItActive)
{
    buildScene();
    make();
    layOut();
    // "Zoom" lies under "Camera 1", which layOut() leaves as it is. It is opened here and laid out
    // again so that the drag starts from a visible row.
    row("Camera 1")->setExpanded(true);
    tree()->doItemsLayout();
    ASSERT_EQ(manager.active_camera(), cameraNode("Camera 1"));
    ASSERT_TRUE(dragAndDrop({"Zoom"}, "Camera 2", 0.8));
    EXPECT_EQ(manager.active_camera(), cameraNode("Camera 2"));
    ASSERT_NE(row("Zoom"), nullptr);
    EXPECT_EQ(row("Zoom")->parent(), row("Camera 2"));
    EXPECT_EQ(cameraNode("Camera 2")->children.front()->name, QByteArray("Zoom"));
    EXPECT_EQ(warnings, 0);
}

TEST_F(SceneTreeDragDropTest, DragsThatMayNotMoveAreRefused)
{
    buildScene();
    make();
    layOut();
    // Created before the refused drags, since the reason for each refusal is read from the
    // messages it collects.
    QtMessages messages;
    // Rows that start no drag at all.
    EXPECT_FALSE(drag({"Models"}, Qt::NoModifier));
    EXPECT_TRUE(messages.debugs.contains("Cannot move any items without parents in the hierarchy."));
    // A part and a camera are different kinds of node and cannot share a drag.
    EXPECT_FALSE(drag({"Woofer", "Camera 2"}, Qt::NoModifier));
    EXPECT_TRUE(messages.debugs.contains("Can only move nodes of the same type"));

    // Drags that start but find no place.
    struct Case {
        const char* dragged;
        const char* over;
    };
    // Each pair breaks a rule of its own: a camera onto a camera, a group onto itself, onto its
    // own part or onto its own subgroup, and a part onto the Cameras heading. The middle three
    // would make a node its own descendant.
    const Case refused[] = {
        {"Camera 2", "Camera 1"}, {"Speaker", "Speaker"}, {"Speaker", "Woofer"},
        {"Speaker", "Cone"},      {"Lid", "Cameras"},
    };
    const QString before = modelNodes();
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.dragged) + " over " + c.over);
        // Both start as true, so a callback that never ran would fail the checks below.
        bool moved = true;
        bool dropped = true;
        ASSERT_TRUE(drag({c.dragged}, Qt::NoModifier, [&](QMimeData* data) {
            moved = move(data, at(c.over, 0.2));
            EXPECT_EQ(tree()->dropTarget(), nullptr);
            // Sent although the move was refused: the drop handler has to turn it down without
            // relying on the move before it.
            dropped = drop(data, at(c.over, 0.2));
        }));
        EXPECT_FALSE(moved);
        EXPECT_FALSE(dropped);
    }
    EXPECT_EQ(modelNodes(), before);
    EXPECT_EQ(warnings, 0);
}

TEST_F(SceneTreeDragDropTest, NodeDataFromElsewhereIsNeverTakenForRows)
{
    buildScene();
    make();
    layOut();
    const QString before = modelNodes();
    // The worst bytes: a live node, as the format names it.
    QByteArray payload;
    {
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_8);
        stream << quint64(VSceneTreeModel::dragIdentity(node("Woofer")));
    }
    // Three kinds of content: one that looks genuine and names a live node, one with 3 bytes, too
    // short for the 8 of a quint64, and one with 64 bytes, which holds far more than one number.
    // None may be read as a row.
    const QByteArray payloads[] = {payload, QByteArray("\x01\x02\x03", 3), QByteArray(64, '\xff')};
    for (const QByteArray& bytes : payloads) {
        QMimeData foreign;
        foreign.setData(kNodeMove, bytes);
        EXPECT_FALSE(enter(&foreign, at("Box")));
        EXPECT_FALSE(move(&foreign, at("Box")));
        EXPECT_FALSE(drop(&foreign, at("Box")));
        // Not even while a drag of the tree's own runs.
        drag({"Lid"}, Qt::NoModifier, [&](QMimeData*) {
            // The running drag carries "Lid" in a different data object. It is therefore not
            // enough that some drag of the tree is under way; the data in the event has to be the
            // data of that drag.
            EXPECT_FALSE(move(&foreign, at("Stand")));
            EXPECT_FALSE(drop(&foreign, at("Stand")));
        });
    }
    EXPECT_EQ(modelNodes(), before);
    EXPECT_EQ(warnings, 0);
}

TEST_F(SceneTreeDragDropTest, ARowRemovedByARebuildDuringTheDragRefusesTheDrop)
{
    buildScene();
    make();
    layOut();
    const QString before = modelNodes();
    bool movedAfter = true;
    bool droppedAfter = true;
    drag({"Woofer"}, Qt::NoModifier, [&](QMimeData* data) {
        // The first move must be accepted, so that the tree really holds a drop place when the
        // rows are taken away.
        ASSERT_TRUE(move(data, at("Box")));
        // The scene changes inside the drag's own event loop.
        page->rebuildTree();
        // The new rows have neither the expansion nor the rectangles of the old ones, and without
        // them the next point would not lie on "Box".
        layOut();
        EXPECT_EQ(tree()->dropTarget(), nullptr) << "the marker let go of the old row";
        tree()->viewport()->grab(); // paints without the old rows
        movedAfter = move(data, at("Box"));
        // The drag still refers to the old "Woofer" row. A new row with the same name exists by
        // now, but the drop must not fall back on it.
        droppedAfter = drop(data, at("Box"));
    });
    EXPECT_FALSE(movedAfter);
    EXPECT_FALSE(droppedAfter);
    EXPECT_EQ(modelNodes(), before);
    EXPECT_EQ(warnings, 0);
}

TEST_F(SceneTreeDragDropTest, AltDragsCopyOneAnimationIntoTheClipboard)
{
    buildScene();
    make();
    layOut();
    // The clipboard gets known content first, so the next check can tell "left alone" from
    // "emptied" or "replaced".
    ASSERT_TRUE(manager.copy_animation(node("Turn")));
    // Two animations: nothing, the clipboard keeps what it held.
    EXPECT_FALSE(drag({"Slide", "Turn"}, Qt::AltModifier));
    EXPECT_EQ(manager.copied_animation()->name, QByteArray("Turn"));

    struct Case {
        Qt::KeyboardModifiers modifiers;
        const char* format;
    };
    // Alt alone makes a copy and Ctrl with Alt a linked copy. The clipboard receives the same
    // animation in both cases, so the format name is what tells the drop which of the two is
    // meant.
    const Case cases[] = {
        {Qt::AltModifier, "DRAG_ANIMATION_NODE_COPY"},
        {Qt::ControlModifier | Qt::AltModifier, "DRAG_ANIMATION_NODE_LINK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Filled anew in each round; without this the second round would find the "Slide" left by
        // the first and pass without testing anything.
        ASSERT_TRUE(manager.copy_animation(node("Turn")));
        QStringList formats;
        // The list of formats is copied out inside the callback, because the data belongs to the
        // drag.
        EXPECT_TRUE(drag({"Slide"}, c.modifiers, [&](QMimeData* data) { formats = data->formats(); }));
        EXPECT_EQ(formats, QStringList{c.format});
        EXPECT_EQ(manager.copied_animation()->name, QByteArray("Slide")) << "the dragged one replaced it";
    }
}

TEST_F(SceneTreeDragDropTest, ATurntableGoesOnlyOnModelsAndTheModelsUnderIt)
{
    buildScene();
    make();
    layOut();
    // "Dome" is one of the targets and has a rectangle only while "Cone" is open.
    row("Cone")->setExpanded(true);
    tree()->doItemsLayout();
    struct Case {
        const char* over;
        bool accepted;
    };
    // "Speaker" and "Box" lie directly under Models and accept the turntable. "Cone" is a group
    // too, but sits inside "Speaker" and is refused, just like parts and cameras.
    const Case cases[] = {
        {"Models", true}, {"Speaker", true}, {"Box", true},   {"Woofer", false},
        {"Base", false},  {"Cone", false},   {"Dome", false}, {"Camera 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.over);
        // Starts as the opposite of what is expected, so the case fails if the callback does not
        // run.
        bool accepted = !c.accepted;
        ASSERT_TRUE(drag({"Turn"}, Qt::AltModifier, [&](QMimeData* data) {
            // The enter is accepted over refused rows as well; whether the turntable may land
            // there is decided by the move.
            EXPECT_TRUE(enter(data, at(c.over)));
            accepted = move(data, at(c.over));
        }));
        EXPECT_EQ(accepted, c.accepted);
    }
    // A translation goes on parts and on cameras alike.
    for (const char* over : {"Woofer", "Camera 2"}) {
        bool accepted = false;
        drag({"Slide"}, Qt::AltModifier, [&](QMimeData* data) { accepted = move(data, at(over)); });
        EXPECT_TRUE(accepted) << over;
    }
}

TEST_F(SceneTreeDragDropTest, DroppedAnimationCopiesTakeTheirPlaceAndLinkedOnesMarkTheSource)
{
    buildScene();
    make();
    layOut();
    // The unlinked icon is confirmed first, so the change to the linked one further down is known
    // to come from the paste.
    ASSERT_TRUE(sameRowIcon(row("Slide")->icon(0), ":/ui/project/tree_translation.png"));

    // A linked copy on a group goes first under it; the source row shows the linked form.
    ASSERT_TRUE(dragAndDrop({"Slide"}, "Box", 0.2, Qt::ControlModifier | Qt::AltModifier));
    VNode* box = node("Box");
    ASSERT_EQ(box->children.size(), 2u);
    VNode* linked = box->children.front();
    EXPECT_EQ(linked->type, NodeAnimation);
    // Linking gives the source and the copy one shared group id. The value -1 stands for an
    // animation without links, so equality alone would also hold for two unlinked ones.
    EXPECT_EQ(linked->animationGroupId(), node("Slide")->animationGroupId());
    EXPECT_NE(linked->animationGroupId(), -1);
    // The row must be at the same place as the node, and the next line checks the link in the
    // other direction, from node to row.
    EXPECT_EQ(static_cast<VSceneTreeWidgetItem*>(row("Box")->child(0))->node, linked);
    EXPECT_EQ(tree()->rowOf(linked), row("Box")->child(0));
    EXPECT_TRUE(sameRowIcon(row("Slide")->icon(0), ":/ui/project/translation_linked.png"));
    EXPECT_EQ(warnings, 0);

    // A copy dropped on an animation row goes right after it, in the nodes and in the rows.
    ASSERT_TRUE(dragAndDrop({"Slide"}, "Turn", 0.2, Qt::AltModifier));
    VNode* stand = node("Stand");
    // "Turn", "Base" and "Bulb" plus the copy. The copy is then taken by its index, as its name
    // may equal that of its source.
    ASSERT_EQ(stand->children.size(), 4u);
    EXPECT_EQ(stand->children[0], node("Turn"));
    VNode* copy = stand->children[1];
    EXPECT_EQ(copy->type, NodeAnimation);
    // "Slide" belongs to a link group by now, but a plain copy must not inherit it.
    EXPECT_EQ(copy->animationGroupId(), -1);
    EXPECT_EQ(static_cast<VSceneTreeWidgetItem*>(row("Stand")->child(1))->node, copy);
    EXPECT_EQ(row("Stand")->child(0), row("Turn"));
}

TEST_F(SceneTreeDragDropTest, AFailedPasteIsLoggedAndClosesItsUndoGroup)
{
    buildScene();
    make();
    layOut();
    QtMessages messages;
    const QString before = modelNodes();
    // A light carries no animation.
    EXPECT_FALSE(dragAndDrop({"Slide"}, "Bulb", 0.2, Qt::AltModifier));
    // The message shows that the paste was tried: dragAndDrop() drops only after an accepted move,
    // so the false result came from the drop itself.
    EXPECT_TRUE(messages.warnings.contains("Pasted animation node is NULL?!?"));
    // No undo group may stay open after the failure, since commands pushed later would otherwise
    // join it.
    EXPECT_EQ(undo.currentGroupId(), -1);
    EXPECT_EQ(modelNodes(), before);
}

TEST(SceneTreeDragOrder, RowsAreOrderedByParentAndIndexThenReversed)
{
    QTreeWidget tree;
    auto* a = new VSceneTreeWidgetItem(&tree, "A", QIcon());
    auto* b = new VSceneTreeWidgetItem(&tree, "B", QIcon());
    VSceneTreeWidgetItem* a1 = new VSceneTreeWidgetItem(a, "a1", QIcon());
    VSceneTreeWidgetItem* a2 = new VSceneTreeWidgetItem(a, "a2", QIcon());
    VSceneTreeWidgetItem* a3 = new VSceneTreeWidgetItem(a, "a3", QIcon());
    VSceneTreeWidgetItem* b1 = new VSceneTreeWidgetItem(b, "b1", QIcon());
    VSceneTreeWidgetItem* b2 = new VSceneTreeWidgetItem(b, "b2", QIcon());
    QStringList names;
    // The rows are passed in mixed order, so the result cannot simply be the input turned round.
    for (VSceneTreeWidgetItem* item : order_items_by_tree({a3, b2, a1, b1, a2}))
        names << item->text(0);
    // Last row first suits inserting at one fixed place: putting "a2" there and then "a1" at the
    // same place leaves them as a1, a2.
    EXPECT_EQ(names, (QStringList{"b2", "b1", "a3", "a2", "a1"}));
}

TEST_F(SceneTreeDragDropTest, TheDragPictureShowsAtMostTwentyRows)
{
    fixture.group("Shelf", tvkGROUP_KEEP_ROW);
    for (int i = 0; i < 25; ++i)
        fixture.instance(("Part " + std::to_string(i)).c_str(), "Paint");
    fixture.end();
    rebuild();
    make();
    const auto picture = [&](int count) {
        tree()->clearSelection();
        for (int i = 0; i < count; ++i)
            row(("Part " + std::to_string(i)).c_str())->setSelected(true);
        bool passOn = false;
        // prepareDrag() yields the picture without starting a drag, so no runner is needed.
        return tree()->prepareDrag(QPoint(), Qt::NoModifier, passOn).pixmap.toImage();
    };
    const auto bandHasInk = [](const QImage& image, int band) {
        for (int y = band * 20; y < band * 20 + 20; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    return true;
        return false;
    };
    const QImage three = picture(3);
    // Three rows of 20 pixels give 60. With 25 rows selected the picture stops at 20 of them,
    // which gives 400.
    EXPECT_EQ(three.size(), QSize(200, 60));
    const QImage many = picture(25);
    EXPECT_EQ(many.size(), QSize(200, 400));
    for (int band = 0; band < 20; ++band)
        EXPECT_TRUE(bandHasInk(many, band)) << "row " << band;
}

TEST_F(SceneTreeDragDropTest, CameraSwitchEventsAreLeftOutOfADrag)
{
    fixture.group("Rig", tvkGROUP_KEEP_ROW);
    tvkScene_builder& builder = fixture.builder();
    builder.begin_animation("camera_switch_event", "Cut");
    // The event names its cameras before they are created further down. The names are connected by
    // the time rebuild() is done, since "Cut" has a row afterwards.
    const char* from = "Camera 2";
    builder.set_parameter("camera1", tvkSTRING, &from);
    const char* to = "Camera 1";
    builder.set_parameter("camera2", tvkSTRING, &to);
    builder.end_animation();
    fixture.instance("Knob", "Paint");
    fixture.end();
    fixture.camera("Camera 1");
    fixture.camera("Camera 2");
    rebuild();
    make();
    ASSERT_NE(row("Cut"), nullptr);
    QtMessages messages;
    const auto dragged = [&](const QStringList& names, bool& passOn) {
        tree()->clearSelection();
        for (const QString& name : names)
            row(name.toUtf8().constData())->setSelected(true);
        return tree()->prepareDrag(QPoint(), Qt::NoModifier, passOn);
    };
    bool passOn = false;
    const VSceneTreeDrag both = dragged({"Cut", "Knob"}, passOn);
    EXPECT_EQ(both.items, QList<VSceneTreeWidgetItem*>{row("Knob")});
    // Compared as a whole list, so a second message from the same drag would fail as well. It is
    // checked before the next drag can add messages of its own.
    EXPECT_EQ(messages.warnings, QStringList{"Removing camera switch event from drag and drop item list."});
    const VSceneTreeDrag alone = dragged({"Cut"}, passOn);
    EXPECT_EQ(alone.mimeData, nullptr) << "nothing is left to drag";
    EXPECT_TRUE(passOn) << "the tree's own handling runs instead";
    EXPECT_FALSE(tree()->isLeftButtonDown());
}
