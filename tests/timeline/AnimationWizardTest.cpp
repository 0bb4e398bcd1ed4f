// The animation wizard: the flow between its pages, the names and nodes it makes and removes,
// the model tree and camera list it offers, and the preview loop of the kind page.
#include "AnimationPanelFixture.h"

#include "VAnimationCameraWidget.h"
#include "VAnimationModelWidget.h"
#include "VAnimationPropertiesWidget.h"
#include "VAnimationTypeWidget.h"
#include "VAnimationWizard.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"

#include <QButtonGroup>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace
{

// Drives the wizard through its buttons and lists, as a user would, over a scene of its own; the
// base class's buildScene and panel stay unused. A test opens the wizard first, since the page
// getters read it, then chooses a kind, goes next, picks a target and goes next again, which makes
// the animation node.
class AnimationWizard : public AnimationPanelTest
{
  protected:
    // Runs ahead of the base destructor, so the wizard goes while the undo list and the render API
    // are still in place.
    ~AnimationWizard() override { wizard.reset(); }

    // "Body" (a model) with a turntable, three fades, a group "Hinge" holding the part "Pin",
    // and the part "Lid"; a second model "Stand" with the part "Base"; cameras "Free Camera",
    // "Cam" (with two orbits and a dolly) and "Camera 2".
    void buildWizardScene()
    {
        fixture.group("Body", tvkGROUP_KEEP_ROW);
        fixture.animation("turntable", "Spin");
        fixture.animation("fade", "Fade 1");
        fixture.animation("fade", "Fade 2");
        fixture.animation("fade", "Fade 3");
        fixture.group("Hinge", tvkGROUP_KEEP_ROW);
        fixture.instance("Pin", "Paint");
        fixture.end();
        fixture.instance("Lid", "Paint");
        fixture.end();
        fixture.group("Stand", tvkGROUP_KEEP_ROW);
        fixture.instance("Base", "Paint");
        fixture.end();
        fixture.camera("Free Camera");
        fixture.camera("Cam");
        fixture.camera("Camera 2");
        rebuild();
        VNode* cam = manager.find_camera_node("Cam");
        cam->addAnimation("orbit", "Around", false, false);
        cam->addAnimation("orbit", "Around again", false, false);
        cam->addAnimation("dolly", "Push", false, false);
        openWizard();
    }
    void openWizard()
    {
        // Called again, it builds the new wizard before the assignment destroys the old one, so
        // both exist for a moment.
        wizard = std::make_unique<VAnimationWizard>(context);
        wizard->show();
        QApplication::processEvents();
    }

    VAnimationTypeWidget* typePage() { return page<VAnimationTypeWidget>(VAnimationWizard::TypePage); }
    VAnimationModelWidget* modelPage() { return page<VAnimationModelWidget>(VAnimationWizard::ModelPage); }
    VAnimationCameraWidget* cameraPage()
    {
        return page<VAnimationCameraWidget>(VAnimationWizard::CameraPage);
    }
    // The page constants are used as indexes into the stacked widget. A page of another type at
    // that index gives null.
    template <typename Page> Page* page(int index)
    {
        return qobject_cast<Page*>(wizard->pages()->widget(index));
    }

    // Button ids are the kinds: 0 turntable, 1 translation, 2 rotation, 3 fade, 4 orbit, 5 dolly
    // and 6 inclination, as the installer table in the names test lists them.
    void chooseKind(int kind) { typePage()->kindButtons()->button(kind)->click(); }
    // A click on a disabled button does nothing, so next() without a valid choice leaves the
    // wizard on its page.
    void next() { wizard->nextButton()->click(); }
    void back() { wizard->backButton()->click(); }
    // The model tree's rows, depth shown by leading dots.
    QStringList modelRows()
    {
        QStringList rows;
        for (QTreeWidgetItemIterator it(modelPage()->modelTree()); *it; ++it) {
            // Counts the ancestors: "Pin" under "Hinge", "Body" and "Models" gets three dots, the
            // root none.
            int depth = 0;
            for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
                ++depth;
            rows << QString(depth, QLatin1Char('.')) + (*it)->text(0);
        }
        return rows;
    }
    // The text must match exactly one row, at whatever depth. A failed assert leaves only this
    // helper, not the test that called it.
    void pickModel(const QString& text)
    {
        QTreeWidget* tree = modelPage()->modelTree();
        const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        tree->setCurrentItem(found.front());
    }
    void pickCamera(const QString& text)
    {
        QListWidget* list = cameraPage()->cameraList();
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        list->setCurrentItem(found.front());
    }
    QStringList cameraRows()
    {
        QStringList rows;
        for (int i = 0; i < cameraPage()->cameraList()->count(); ++i)
            rows << cameraPage()->cameraList()->item(i)->text();
        return rows;
    }
    QStringList undoTexts()
    {
        QStringList texts;
        for (int i = 0; i < undo.count(); ++i)
            texts << VUndo::typeText(undo.element(i)->type);
        return texts;
    }

    std::unique_ptr<VAnimationWizard> wizard;
};

TEST_F(AnimationWizard, ATurntableMadeAgainAfterBackIsNumberedOnAndTheFirstIsRemoved)
{
    buildWizardScene();
    EXPECT_FALSE(wizard->backButton()->isVisible());
    EXPECT_FALSE(wizard->nextButton()->isEnabled());
    chooseKind(0);
    EXPECT_TRUE(wizard->nextButton()->isEnabled());
    next();
    ASSERT_EQ(wizard->currentPage(), VAnimationWizard::ModelPage);
    EXPECT_EQ(wizard->heading(), "Select Model to Animate");
    EXPECT_FALSE(wizard->nextButton()->isEnabled());
    // Picking is on while the model page is open and must be off again once the properties page is
    // reached.
    EXPECT_TRUE(context->nodePicking());
    pickModel("Body");
    EXPECT_EQ(selection.nodes(), std::vector<VNode*>{rebuilt()->findByName("Body")});
    next();
    ASSERT_EQ(wizard->currentPage(), VAnimationWizard::PropertiesPage);
    EXPECT_FALSE(context->nodePicking());
    VNode_animation* first = wizard->data()->animation;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "Body turntable 2"); // one turntable in the scene before
    EXPECT_EQ(wizard->nextButton()->text(), "Finish");
    auto* properties = page<VAnimationPropertiesWidget>(VAnimationWizard::PropertiesPage)->properties();
    EXPECT_EQ(properties->animationNode(), first);

    back();
    EXPECT_EQ(wizard->currentPage(), VAnimationWizard::ModelPage);
    next();
    VNode_animation* second = wizard->data()->animation;
    // The count goes on from the first node though that one was removed: 1 in the scene, 2 made
    // first, now 3.
    EXPECT_EQ(second->name, "Body turntable 3");
    // Removal marks the node instead of freeing it, so the old pointer can still be read; the undo
    // list holds the delete between the two additions.
    EXPECT_TRUE(first->deleted);
    EXPECT_EQ(properties->animationNode(), second);
    EXPECT_EQ(undoTexts(), QStringList({"Add animation", "Node delete", "Add animation"}));

    // Set up before the last click, as the signal comes during it. The result 1 is QDialog's
    // Accepted.
    QSignalSpy finished(wizard.get(), &QDialog::finished);
    next();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(second->deleted);
    EXPECT_EQ(second->parent, rebuilt()->findByName("Body"));
}

TEST_F(AnimationWizard, NamesFollowTheKindsCountsAndTheRootIsModels)
{
    buildWizardScene();
    // The camera kinds' counts differ, so the name tells which one numbered it.
    ASSERT_NE(manager.kind_counter("dolly"), manager.kind_counter("orbit"));
    // Worked out before any case runs. This holds because the cases draw on four different counts,
    // so a node made in one does not shift the number expected in another.
    const QString zoom = QString("Cam zoom %1").arg(manager.kind_counter("dolly") + 1);
    const QString inclination = QString("Cam inclination %1").arg(manager.kind_counter("orbit") + 1);
    struct Case {
        int kind;
        const char* target;
        bool camera;
        QString name;
    };
    const Case cases[] = {
        {3, "Lid", false, "Lid fade 4"},            // three fades before
        {0, "Models", false, "Models turntable 2"}, // the root of all models
        {5, "Cam", true, zoom},                     // numbered from the dolly count
        {6, "Cam", true, inclination},              // numbered from the orbit count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        openWizard();
        chooseKind(c.kind);
        next();
        if (c.camera)
            pickCamera(c.target);
        else
            pickModel(c.target);
        next();
        ASSERT_NE(wizard->data()->animation, nullptr);
        EXPECT_EQ(QString::fromUtf8(wizard->data()->animation->name), c.name);
        // Indexed by kind. The name shown may differ from the installer: kind 5 is named "zoom"
        // but uses "dolly".
        const char* installers[] = {"turntable", "translation", "rotation",   "fade",
                                    "orbit",     "dolly",       "inclination"};
        EXPECT_STREQ(wizard->data()->animation->installerName(), installers[c.kind]);
        wizard->cancel();
        EXPECT_TRUE(wizard->data()->animation == nullptr);
    }
}

TEST_F(AnimationWizard, CancelRemovesTheNodeMadeAndBackFromAFadeGoesToTheModels)
{
    buildWizardScene();
    chooseKind(3);
    next();
    pickModel("Lid");
    next();
    VNode_animation* made = wizard->data()->animation;
    ASSERT_NE(made, nullptr);
    back();
    EXPECT_EQ(wizard->currentPage(), VAnimationWizard::ModelPage);
    QSignalSpy finished(wizard.get(), &QDialog::finished);
    // Cancelling from the model page, after going back, must still leave the node made on the way
    // marked as deleted.
    wizard->cancelButton()->click();
    EXPECT_TRUE(made->deleted);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
}

TEST_F(AnimationWizard, TheModelTreeListsWhatTheKindCanAnimate)
{
    buildWizardScene();
    chooseKind(0);
    next();
    // A turntable is offered the root and the models only, so "Hinge", "Pin" and "Lid" are missing
    // here.
    EXPECT_EQ(modelRows(), QStringList({"Models", ".Body", ".Stand"}));
    pickModel("Body");

    // Back to the kinds: a rotation moves groups and parts too, and the tree shows them.
    back();
    chooseKind(2);
    next();
    EXPECT_EQ(modelRows(),
              QStringList({"Models", ".Body", "..Hinge", "...Pin", "..Lid", ".Stand", "..Base"}));
    // "Body", picked for the turntable, does not carry over to the new kind; a fresh choice is
    // needed.
    EXPECT_FALSE(wizard->nextButton()->isEnabled());

    // A node the scene tree does not list gives its children to its parent.
    openWizard();
    // Cleared before the model page is entered. "Pin" then moves up from three dots to two, under
    // "Body".
    rebuilt()->findByName("Hinge")->shown = 0;
    chooseKind(1);
    next();
    EXPECT_EQ(modelRows(), QStringList({"Models", ".Body", "..Pin", "..Lid", ".Stand", "..Base"}));
}

TEST_F(AnimationWizard, AnEmptySceneOffersNothingToAnimate)
{
    ASSERT_TRUE(manager.top_nodes().empty());
    openWizard();
    chooseKind(0);
    next();
    // Without top nodes even the root row "Models" is absent.
    EXPECT_TRUE(modelRows().isEmpty());
    EXPECT_FALSE(wizard->nextButton()->isEnabled());
}

TEST_F(AnimationWizard, TheCameraPageOffersTheCamerasButNotTheFreeOne)
{
    buildWizardScene();
    // A model chosen first, then a camera kind: the camera list still fills.
    chooseKind(1);
    next();
    pickModel("Lid");
    back();
    chooseKind(4);
    next();
    ASSERT_EQ(wizard->currentPage(), VAnimationWizard::CameraPage);
    EXPECT_EQ(wizard->heading(), "Select Camera to Animate");
    EXPECT_EQ(cameraRows(), QStringList({"Free Camera", "Cam", "Camera 2"}));
    EXPECT_FALSE(wizard->nextButton()->isEnabled());

    // The row is listed but yields no target, so next stays disabled, while "Cam" enables it and
    // becomes the active camera.
    pickCamera("Free Camera");
    EXPECT_FALSE(wizard->nextButton()->isEnabled());
    EXPECT_EQ(wizard->data()->target, nullptr);
    pickCamera("Cam");
    EXPECT_TRUE(wizard->nextButton()->isEnabled());
    EXPECT_EQ(manager.active_camera(), manager.find_camera_node("Cam"));

    // The new camera comes last, appears once, and is target and active camera at once without
    // being picked.
    cameraPage()->addCameraButton()->click();
    const QString added = cameraRows().constLast();
    EXPECT_TRUE(added.startsWith("Camera "));
    EXPECT_EQ(cameraRows().count(added), 1);
    VNode* made = manager.find_camera_node(added.toUtf8());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(wizard->data()->target, made);
    EXPECT_EQ(manager.active_camera(), made);
    EXPECT_TRUE(wizard->nextButton()->isEnabled());
}

// The scene tree follows the scene-tree model: the new node's row goes first under its target's,
// which opens; the timeline's selection of the new animation is what selects that row.
TEST_F(AnimationWizard, TheNewNodeGetsASceneTreeRowUnderItsTarget)
{
    buildWizardScene();
    VSceneTreeWidget sceneTree(context);
    VNode* lid = rebuilt()->findByName("Lid");
    auto* lidRow = new VSceneTreeWidgetItem(&sceneTree, "Lid", QIcon(), lid);
    // An existing child tells insertion at the front from appending.
    new QTreeWidgetItem(lidRow, {"Old child"});
    chooseKind(2);
    next();
    pickModel("Lid");
    next();
    ASSERT_NE(wizard->data()->animation, nullptr);
    ASSERT_EQ(lidRow->childCount(), 2);
    // Only the new row has this type; the old child is a plain QTreeWidgetItem, so the cast relies
    // on the new row being first.
    auto* row = static_cast<VSceneTreeWidgetItem*>(lidRow->child(0));
    EXPECT_EQ(row->node, wizard->data()->animation);
    EXPECT_EQ(sceneTree.rowOf(wizard->data()->animation), row);
    EXPECT_TRUE(lidRow->isExpanded());
    EXPECT_EQ(timeline.selectedAnimations(), QList<VNode_animation*>{wizard->data()->animation});
}

TEST_F(AnimationWizard, WhileOpenTheTimelineStopsAnimationEdits)
{
    // Has to exist before the scene is built, as buildWizardScene opens the wizard and the first
    // signal, with true, comes then; hiding sends the second, with false.
    QSignalSpy removed(&timeline, &VTimelineContext::forceRemoveAnimationEdit);
    buildWizardScene();
    wizard->hide();
    ASSERT_EQ(removed.count(), 2);
    EXPECT_TRUE(removed.at(0).at(0).toBool());
    EXPECT_FALSE(removed.at(1).at(0).toBool());
}

TEST_F(AnimationWizard, ThePreviewLoopsOrSwingsAtItsEnds)
{
    struct Case {
        int kind;
        int startIndex;
        bool startForward;
        std::vector<int> shown;
        QSize frameSize;
    };
    // Each list of frames starts at startIndex. Kind 0 wraps from 19 to 0. Kinds 1 and 3 swing and
    // show the end frame twice when turning: 18, 19, 19, 18, or 1, 0, 0, 1. Kind 4 begins with
    // startForward false, yet goes from 19 to 0.
    const Case cases[] = {
        {0, 18, true, {18, 19, 0, 1}, QSize(128, 128)},
        {1, 17, true, {17, 18, 19, 19, 18, 17}, QSize(256, 128)},
        {3, 1, false, {1, 0, 0, 1}, QSize(128, 128)},
        {4, 19, false, {19, 0}, QSize(256, 128)}, // a loop always runs forward
    };
    buildWizardScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        chooseKind(c.kind);
        VAnimationTypeWidget* page = typePage();
        ASSERT_EQ(page->frameCount(), 20);
        EXPECT_TRUE(page->previewTimer()->isActive());
        EXPECT_EQ(page->previewTimer()->interval(), 100);
        // Index and direction are static and handed out by reference, so they outlast a change of
        // kind and must be set for each case.
        VAnimationTypeWidget::previewIndex() = c.startIndex;
        VAnimationTypeWidget::previewForward() = c.startForward;
        std::vector<int> shown;
        // The index is noted before the step that advances it. Events are not processed in this
        // loop, so the running timer adds no steps of its own.
        for (std::size_t tick = 0; tick < c.shown.size(); ++tick) {
            shown.push_back(VAnimationTypeWidget::previewIndex());
            page->animationPreview();
            EXPECT_EQ(page->previewLabel()->pixmap().size(), c.frameSize);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

} // namespace
