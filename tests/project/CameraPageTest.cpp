// The project window's Camera page over a fixture scene: the list and the controls it shows,
// stepping through the cameras, adding, removing and renaming them, the lock, the view aids
// and a viewset whose environment changed.
#include "ContextTestSupport.h"
#include "SceneModelTestSupport.h"
#include "VCameraContext.h"
#include "VCameraListWidget.h"
#include "VCameraPage.h"
#include "VCameraProperties.h"
#include "VCheckBox.h"
#include "VComboBox.h"
#include "VDoubleSliderEdit.h"
#include "VPluginContext.h"
#include "VPluginInfo.h"
#include "VRealtimeContext.h"
#include "VScriptedPromptService.h"

#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{

// Runs the page on a fixture scene with a camera and a realtime context of its own, plugged into
// the inherited `context`. A test first builds the scene with cameras() and then the page with
// make(). rows() and row() read the page's list, so they need make() first, while activeName()
// asks the manager and does not.
class CameraPageTest : public SceneModelTest
{
  protected:
    CameraPageTest() : camera(context), realtime(context)
    {
        context->setCamera(&camera);
        context->setRealtime(&realtime);
        context->setCameraGridKind(0);
        context->setGroundGridVisible(false);
    }
    // The page goes first, while everything it uses is still there. The context's pointers are
    // then cleared before the members `camera` and `realtime` are destroyed, which happens after
    // this body.
    ~CameraPageTest() override
    {
        page.reset();
        context->setCamera(nullptr);
        context->setRealtime(nullptr);
    }

    // A model, the free camera and the named cameras; `active` becomes the active one.
    void cameras(std::initializer_list<const char*> names, const char* active = nullptr)
    {
        fixture.group("Model", tvkGROUP_KEEP_ROW);
        fixture.instance("Part");
        fixture.end();
        // The scene camera named "active" is the free camera; the list and the manager show it as
        // "Free Camera".
        fixture.camera("active");
        for (const char* name : names)
            fixture.camera(name);
        rebuild();
        if (active)
            manager.set_active_camera(manager.find_camera_node(active), true);
    }
    VCameraPage& make()
    {
        page = std::make_unique<VCameraPage>(context);
        // The active camera was chosen before the page existed, so the page is told about it by
        // hand.
        page->onCurrentCameraChanged();
        return *page;
    }
    QStringList rows() const
    {
        QStringList texts;
        for (int row = 0; row < page->cameraList()->count(); ++row)
            texts << page->cameraList()->item(row)->text();
        return texts;
    }
    QString activeName() const
    {
        return manager.active_camera() ? QString::fromUtf8(manager.active_camera()->name) : QString();
    }
    // The text must match whole and in the same case, including the unsaved suffix if the row
    // shows one; null when no row fits. Look the item up again after a change that rebuilds the
    // list, because the old item may be gone by then.
    QListWidgetItem* row(const QString& text) const
    {
        const QList<QListWidgetItem*> found = page->cameraList()->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.constFirst();
    }

    VCameraContext camera;
    VRealtimeContext realtime;
    VScriptedPromptService prompts;
    // Declared after `prompts`, so it is destroyed before the service it points to.
    VPromptServiceGuard promptGuard{&prompts};
    std::unique_ptr<VCameraPage> page;
};

} // namespace

TEST_F(CameraPageTest, TheListShowsTheLiveCamerasWithTheActiveOneSelected)
{
    cameras({"Camera 1", "Gone", "Camera 2"}, "Camera 2");
    // Deleting only sets a flag: the node stays in the manager and can still be found, so the list
    // itself has to leave it out.
    manager.find_camera_node("Gone")->deleted = 1;
    make();
    EXPECT_EQ(rows(), (QStringList{"Free Camera", "Camera 1", "Camera 2"}));
    ASSERT_EQ(page->cameraList()->selectedItems().size(), 1);
    EXPECT_EQ(page->cameraList()->selectedItems().constFirst()->text(), "Camera 2");
    EXPECT_EQ(page->nameEdit()->text(), "Camera 2");
    // Only the free camera cannot be renamed in place.
    EXPECT_FALSE(row("Free Camera")->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(row("Camera 1")->flags() & Qt::ItemIsEditable);
}

TEST_F(CameraPageTest, TheFreeCameraCannotBeRenamedRemovedSavedOrReset)
{
    cameras({"Camera 1"});
    make();
    ASSERT_EQ(activeName(), "Free Camera");
    // Marked as changed so that Save and Reset are off because this is the free camera, not for
    // want of changes.
    camera.markModified();
    page->onCurrentCameraChanged();
    for (QWidget* control : std::initializer_list<QWidget*>{page->nameEdit(), page->removeButton(),
                                                            page->saveButton(), page->resetButton()})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();

    // No call to onCurrentCameraChanged() here: the page follows the activation itself. Activating
    // also drops the change mark, so it is set again below.
    manager.set_active_camera(manager.find_camera_node("Camera 1"), true);
    EXPECT_TRUE(page->nameEdit()->isEnabled());
    EXPECT_TRUE(page->removeButton()->isEnabled());
    EXPECT_FALSE(page->saveButton()->isEnabled()) << "activation clears the changes";
    camera.markModified();
    page->onCurrentCameraChanged();
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_TRUE(page->resetButton()->isEnabled());
    EXPECT_EQ(rows().at(1), "Camera 1" + VCameraListWidget::unsavedSuffix());
}

// The rows are 0 Free Camera, 1 Camera 1 and 2 Camera 2. Next from 2 wraps to 0, which is skipped,
// and lands on 1. Previous from 1 meets 0, skips it and wraps to 2; once more gives 1.
TEST_F(CameraPageTest, StepsWrapAndSkipTheFreeCamera)
{
    cameras({"Camera 1", "Camera 2"}, "Camera 2");
    make();
    page->nextCamera();
    EXPECT_EQ(activeName(), "Camera 1") << "past the end to row 0, which is the free camera";
    page->previousCamera();
    EXPECT_EQ(activeName(), "Camera 2") << "below row 1 is the free camera, then the last row";
    page->previousCamera();
    EXPECT_EQ(activeName(), "Camera 1");
}

TEST_F(CameraPageTest, StepsComeBackToTheOnlyCameraAndNeedTwoRows)
{
    cameras({"Camera 1"}, "Camera 1");
    make();
    // Activation in cameras() may already be recorded, so the count is compared with this start
    // value and not with 0.
    const std::size_t used = api.usedCameras.size();
    page->nextCamera();
    page->previousCamera();
    EXPECT_EQ(activeName(), "Camera 1");
    EXPECT_EQ(api.usedCameras.size(), used) << "no camera was switched";

    // Cuts the list down to one row that is not the free camera; a step then has nowhere to go.
    page->cameraList()->clear();
    page->cameraList()->addCameraListItem(manager.find_camera_node("Camera 1"));
    page->nextCamera();
    EXPECT_EQ(activeName(), "Camera 1");
}

TEST_F(CameraPageTest, ChoosingARowActivatesItsCamera)
{
    cameras({"Camera 1", "Camera 2"}, "Camera 1");
    make();
    // Selecting the row is enough to activate its camera. The list is rebuilt in response, so the
    // selected item is fetched anew instead of keeping the one from before.
    row("Camera 2")->setSelected(true);
    EXPECT_EQ(activeName(), "Camera 2");
    EXPECT_EQ(page->cameraList()->selectedItems().constFirst()->text(), "Camera 2") << "rebuilt";
    page->selectCamera(manager.find_camera_node("Free Camera"));
    EXPECT_EQ(activeName(), "Free Camera");
}

TEST_F(CameraPageTest, AddedCamerasAndViewsetsAreNumberedAndBecomeActive)
{
    cameras({"Camera 1"});
    make();
    page->onAddCamera();
    EXPECT_EQ(activeName(), "Camera 2") << "the first number tried is 1, which is taken";
    EXPECT_EQ(rows(), (QStringList{"Free Camera", "Camera 1", "Camera 2"}));
    EXPECT_FALSE(camera.isViewset());

    // The first viewset here is number 2, with no Viewset 1 in the scene: two named cameras exist
    // by now. With a single named camera it is Viewset 1, as the viewset test further down
    // expects.
    page->onAddViewset();
    EXPECT_EQ(activeName(), "Viewset 2");
    EXPECT_TRUE(camera.isViewset());
    ASSERT_FALSE(api.ownEnvironment.empty());
    EXPECT_EQ(api.ownEnvironment.back(), (std::pair<std::string, bool>{"Viewset 2", true}));

    // The refused add leaves the active camera alone, and the warning carries the bare base name
    // without a number. The environment mark is made only after a successful add, so one entry
    // remains.
    api.refuseSave = true;
    page->onAddViewset();
    EXPECT_EQ(activeName(), "Viewset 2");
    EXPECT_EQ(prompts.log, QStringList{"warning: Camera: Failed to add camera Viewset"});
    EXPECT_EQ(api.ownEnvironment.size(), 1u) << "nothing marked after a failed add";
}

TEST_F(CameraPageTest, RemovingACameraOfSceneSetsAsksAndUnbindsThem)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    fixture.end();
    // The sets are added as b, then A. Sorting by name, with or without regard to case, would put
    // A first, so the expected "b","A" shows that scene order is kept.
    tvkGroup* first = fixture.group("Variant b", tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, "b");
    fixture.instance("Pb");
    fixture.end();
    tvkGroup* second = fixture.group("Variant A", tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, "A");
    fixture.instance("PA");
    fixture.end();
    first->scene_set_camera = "Studio";
    second->scene_set_camera = "Studio";
    fixture.camera("active");
    fixture.camera("Studio");
    rebuild();
    manager.set_active_camera(manager.find_camera_node("Studio"), true);
    make();
    const QString question = "question: Delete Camera: The following scene set are using the camera "
                             "\"Studio\":\n \"b\",\"A\"\n Do you want to continue deleting the camera and "
                             "removing the camera from the scene sets?";

    // The answer No must leave both the camera and the bindings untouched, so the question has to
    // come before any change.
    prompts.answers = {VPromptService::No};
    page->onRemoveCamera();
    EXPECT_EQ(prompts.log, QStringList{question});
    EXPECT_EQ(manager.find_camera_node("Studio")->deleted, 0);
    EXPECT_EQ(manager.scene_sets_using_camera("Studio"), (QStringList{"b", "A"}));

    prompts.log.clear();
    prompts.answers = {VPromptService::Yes};
    page->onRemoveCamera();
    EXPECT_EQ(prompts.log, QStringList{question});
    EXPECT_EQ(manager.find_camera_node("Studio")->deleted, 1);
    EXPECT_TRUE(manager.scene_sets_using_camera("Studio").isEmpty());
    EXPECT_EQ(activeName(), "Free Camera");
    EXPECT_EQ(rows(), QStringList{"Free Camera"});
    // One undo has to bring back both the camera and the bindings. If the unbinding were a step of
    // its own, one of the two would still be missing here.
    undo.undo();
    EXPECT_EQ(manager.find_camera_node("Studio")->deleted, 0) << "the removal is one undo step";
    EXPECT_EQ(manager.scene_sets_using_camera("Studio"), (QStringList{"b", "A"}))
        << "undoing the removal binds the scene sets to the camera again";

    // Removing it once more unbinds them again, and that removal undoes the same way.
    manager.rebuild_camera_list();
    page->onCameraListUpdated();
    page->selectCamera(manager.find_camera_node("Studio"));
    prompts.log.clear();
    prompts.answers = {VPromptService::Yes};
    page->onRemoveCamera();
    EXPECT_EQ(prompts.log, QStringList{question});
    EXPECT_TRUE(manager.scene_sets_using_camera("Studio").isEmpty());
    undo.undo();
    EXPECT_EQ(manager.scene_sets_using_camera("Studio"), (QStringList{"b", "A"}));
}

TEST_F(CameraPageTest, DeletingFromTheContextMenuAsksAndReleasesTheBindingsOnlyAfterYes)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    fixture.end();
    tvkGroup* set = fixture.group("Variant b", tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, "b");
    fixture.instance("Pb");
    fixture.end();
    set->scene_set_camera = "Studio";
    fixture.camera("active");
    fixture.camera("Studio");
    rebuild();
    make();
    VCameraListWidget* list = page->cameraList();
    // The page is never shown, so the list gets a size and a layout by hand; visualItemRect()
    // needs them to give the row's place.
    list->resize(200, 120);
    list->doItemsLayout();
    const QRect studio = list->visualItemRect(row("Studio"));
    const QString question = "question: Delete Camera: The following scene set are using the camera "
                             "\"Studio\":\n \"b\"\n Do you want to continue deleting the camera and "
                             "removing the camera from the scene sets?";
    // Aimed at the Studio row while the free camera is the active one: the menu acts on the row
    // under the pointer.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, studio.center(),
                                list->mapToGlobal(studio.center()));
    // No keeps the camera and its binding.
    prompts.menuChoices = {3};
    prompts.answers = {VPromptService::No};
    QApplication::sendEvent(list->viewport(), &menuEvent);
    // Entries are counted from 0 with the separator included: Toggle Lock 0, Rename 1, separator
    // 2, Delete 3, which is why the scripted choice is 3.
    EXPECT_EQ(prompts.log, (QStringList{"menu: Toggle Lock | Rename |  | Delete", question}));
    EXPECT_EQ(manager.find_camera_node("Studio")->deleted, 0);
    EXPECT_EQ(manager.scene_sets_using_camera("Studio"), QStringList{"b"});

    prompts.log.clear();
    prompts.menuChoices = {3};
    prompts.answers = {VPromptService::Yes};
    QApplication::sendEvent(list->viewport(), &menuEvent);
    EXPECT_EQ(prompts.log, (QStringList{"menu: Toggle Lock | Rename |  | Delete", question}));
    EXPECT_EQ(manager.find_camera_node("Studio")->deleted, 1);
    EXPECT_TRUE(manager.scene_sets_using_camera("Studio").isEmpty());
    EXPECT_EQ(rows(), QStringList{"Free Camera"});
    undo.undo();
    EXPECT_EQ(manager.find_camera_node("Studio")->deleted, 0);
    EXPECT_EQ(manager.scene_sets_using_camera("Studio"), QStringList{"b"});
    page->onCameraListUpdated();

    prompts.log.clear();
    const QRect free = list->visualItemRect(row("Free Camera"));
    QContextMenuEvent freeEvent(QContextMenuEvent::Mouse, free.center(), list->mapToGlobal(free.center()));
    QApplication::sendEvent(list->viewport(), &freeEvent);
    EXPECT_EQ(prompts.log, QStringList{"menu: Toggle Lock"});
}

TEST_F(CameraPageTest, TheNameEditRefusesTakenAndEmptyNamesCaseSensitively)
{
    cameras({"Camera 1", "Camera 2"}, "Camera 2");
    make();
    struct Case {
        QString typed;
        QString expectedName;
        QString message;
    };
    // The cases run in order on the same camera. The first two are refused and leave Camera 2; the
    // third differs from Camera 1 only in case and is taken, because this edit compares exactly,
    // unlike the editor in the list.
    const Case cases[] = {
        {"Camera 1", "Camera 2", "warning: Camera Exists: Camera Camera 1 already exists."},
        {"   ", "Camera 2", "warning: Camera Name: Camera names cannot be empty."},
        {"camera 1", "camera 1", ""},
    };
    for (const Case& c : cases) {
        prompts.log.clear();
        page->nameEdit()->setText(c.typed);
        // setText() does not emit this signal, so the end of typing is played by hand.
        emit page->nameEdit()->editingFinished();
        EXPECT_EQ(activeName(), c.expectedName) << c.typed.toStdString();
        EXPECT_EQ(prompts.log, c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << c.typed.toStdString();
    }
    EXPECT_EQ(rows(), (QStringList{"Free Camera", "Camera 1", "camera 1"}));
}

TEST_F(CameraPageTest, TheNameEditSeesANameTakenByARowWithUnsavedChanges)
{
    cameras({"Camera 1", "Camera 2"}, "Camera 2");
    make();
    // The row of a camera with unsaved changes shows its name with the suffix.
    row("Camera 1")->setText("Camera 1" + VCameraListWidget::unsavedSuffix());
    // A comparison with the bare row texts would find no "Camera 1" here and let the duplicate
    // through.
    page->nameEdit()->setText("Camera 1");
    emit page->nameEdit()->editingFinished();
    EXPECT_EQ(activeName(), "Camera 2");
    EXPECT_EQ(prompts.log, QStringList{"warning: Camera Exists: Camera Camera 1 already exists."});
}

TEST_F(CameraPageTest, RenamingInPlaceTidiesSpacesAndRefusesOtherCamerasInAnyCase)
{
    cameras({"Camera 1", "Camera 2"}, "Camera 2");
    make();
    VCameraListWidget* list = page->cameraList();
    QAbstractItemDelegate* delegate = list->itemDelegate();
    const QModelIndex index = list->indexFromItem(row("Camera 2"));
    QLineEdit editor;

    // The in-place editor ignores case: "CAMERA 1" clashes with "Camera 1", though the name edit
    // would take it.
    editor.setText("CAMERA 1");
    delegate->setModelData(&editor, list->model(), index);
    EXPECT_EQ(activeName(), "Camera 2");
    EXPECT_EQ(prompts.log, QStringList{"warning: Camera Exists: Camera CAMERA 1 already exists."});

    // Outer spaces are cut and inner runs shrink to one, so this becomes "Studio left".
    editor.setText("  Studio   left  ");
    delegate->setModelData(&editor, list->model(), index);
    EXPECT_EQ(activeName(), "Studio left");
    // Pending events run first, so that a list refresh put off during the rename is done before
    // the rows are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), (QStringList{"Free Camera", "Camera 1", "Studio left"}));

    // The editor of a row with unsaved changes gets the name alone.
    camera.markModified();
    page->onCurrentCameraChanged();
    // The index is looked up again under the text with the suffix. The editor must not get that
    // suffix, or committing it would make it part of the name.
    const QModelIndex unsaved = list->indexFromItem(row("Studio left" + VCameraListWidget::unsavedSuffix()));
    ASSERT_TRUE(unsaved.isValid());
    delegate->setEditorData(&editor, unsaved);
    EXPECT_EQ(editor.text(), "Studio left");
}

TEST_F(CameraPageTest, ALockDisablesPositionLensAndFocusButNotTheListOrEffects)
{
    cameras({"Camera 1"}, "Camera 1");
    make();
    ASSERT_FALSE(camera.depthOfField());
    EXPECT_TRUE(page->focusDistanceEdit()->isEnabled()) << "depth of field off does not gate focus";
    EXPECT_TRUE(page->focusButton()->isEnabled());

    const QList<QWidget*> untouched = {page->cameraList(), page->nameEdit(), page->effectsBox(),
                                       page->effectsPanel()};
    // The effects controls may be on or off in this setup, so the state before the lock is kept
    // and compared instead of expecting a fixed one.
    QList<bool> before;
    for (QWidget* control : untouched)
        before << control->isEnabled();
    // Despite its name this toggles the lock: the first call locks, the second unlocks.
    page->onLockedChanged();
    EXPECT_TRUE(camera.isLocked());
    for (QWidget* control : std::initializer_list<QWidget*>{
             page->distanceEdit(), page->gridBox(), page->stayAboveGroundBox(), page->perspectiveButton(),
             page->orthographicButton(), page->focusDistanceEdit(), page->fStopEdit(), page->focusButton(),
             page->depthOfFieldBox()})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    for (int i = 0; i < untouched.size(); ++i)
        EXPECT_EQ(untouched[i]->isEnabled(), before[i]) << untouched[i]->metaObject()->className();
    // At least this one is known to be enabled, so the comparison above is not just between
    // disabled controls.
    EXPECT_TRUE(page->nameEdit()->isEnabled());

    page->onLockedChanged();
    EXPECT_FALSE(camera.isLocked());
    EXPECT_TRUE(page->distanceEdit()->isEnabled());
    EXPECT_TRUE(page->depthOfFieldBox()->isEnabled());
}

TEST_F(CameraPageTest, APressOnTheLockIconTogglesTheLock)
{
    cameras({"Camera 1"}, "Camera 1");
    make();
    VCameraListWidget* list = page->cameraList();
    list->resize(200, 120);
    list->doItemsLayout();
    const int lockWidth = list->lockPixmap().width();
    ASSERT_GT(lockWidth, 4);
    const int y = list->visualItemRect(row("Camera 1")).center().y();
    struct Case {
        int x;
        bool toggles;
    };
    // With the list 200 wide, x = 196 and the spot one pixel further from the edge than the icon's
    // width both hit, while 198, too close to the edge, and 20, far to the left, miss. The limits
    // are measured from the list's width.
    const Case cases[] = {{list->width() - 4, true},
                          {list->width() - lockWidth - 1, true},
                          {list->width() - 2, false},
                          {20, false}};
    for (const Case& c : cases) {
        // Each hit flips the lock and the state carries over, so the comparison is with the state
        // just before the press: locked after the first case, unlocked after the second.
        const bool before = camera.isLocked();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(c.x, y),
                          list->viewport()->mapToGlobal(QPointF(c.x, y)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &press);
        EXPECT_EQ(camera.isLocked() != before, c.toggles) << "x = " << c.x;
    }
}

TEST_F(CameraPageTest, GridKindsFollowTheBoxOrderAndUnknownKindsChangeNothing)
{
    cameras({});
    make();
    // The box index is not the grid kind: Halves sits at index 1 but stands for kind 3, while kind
    // 1 is Quarters. Passing the index on as the kind would choose the wrong grid.
    const int halves = page->gridBox()->findText("Halves");
    ASSERT_EQ(halves, 1);
    page->gridBox()->setCurrentIndex(halves);
    // setCurrentIndex() does not emit activated(), which is kept for the user's own choice, so it
    // is emitted by hand.
    emit page->gridBox()->activated(halves);
    EXPECT_EQ(context->cameraGridKind(), 3);
    page->selectCameraGrid(7);
    EXPECT_EQ(context->cameraGridKind(), 3);
    EXPECT_EQ(page->gridBox()->currentText(), "Halves");
    page->selectCameraGrid(1);
    EXPECT_EQ(context->cameraGridKind(), 1);
    EXPECT_EQ(page->gridBox()->currentText(), "Quarters");
}

TEST_F(CameraPageTest, GroundGridStayAboveGroundAndProjectionToggle)
{
    cameras({"Camera 1"}, "Camera 1");
    make();
    page->toggleGroundGrid();
    EXPECT_TRUE(context->groundGridVisible());
    EXPECT_TRUE(page->groundGridBox()->isChecked());
    page->groundGridBox()->click();
    EXPECT_FALSE(context->groundGridVisible()) << "the box writes the flag itself";

    page->toggleStayAboveGround();
    EXPECT_TRUE(camera.stayAboveGround());
    page->toggleStayAboveGround();
    EXPECT_FALSE(camera.stayAboveGround());

    ASSERT_FALSE(camera.isOrthographic());
    page->toggleOrthographic();
    EXPECT_TRUE(camera.isOrthographic());
    page->onCurrentCameraChanged();
    // The page is not shown, so isVisible() would be false either way; isHidden() tells whether
    // the edit itself was hidden.
    EXPECT_TRUE(page->focalLengthEdit()->isHidden());
    EXPECT_TRUE(page->fieldOfViewEdit()->isHidden());
    page->toggleOrthographic();
    EXPECT_FALSE(camera.isOrthographic());
    page->onCurrentCameraChanged();
    EXPECT_FALSE(page->focalLengthEdit()->isHidden());
}

TEST_F(CameraPageTest, AnEnvironmentChangeMarksTheActiveViewsetUnsavedOnce)
{
    cameras({"Camera 1"}, "Camera 1");
    make();
    // A plain camera is not marked.
    page->onUpdateViewset(QStringLiteral("plate.png"));
    EXPECT_EQ(page->cameraList()->currentItem()->text(), "Camera 1");
    EXPECT_FALSE(page->saveButton()->isEnabled());

    // The new viewset becomes active and starts without changes, so the mark below can come only
    // from the two environment calls.
    page->onAddViewset();
    ASSERT_EQ(activeName(), "Viewset 1");
    ASSERT_FALSE(page->saveButton()->isEnabled());
    page->onUpdateViewset();
    page->backplateVisibilityChanged(true);
    // Two changes came in, but the suffix must appear once: marking an already marked row again
    // would add a second.
    const QString marked = "Viewset 1" + VCameraListWidget::unsavedSuffix();
    EXPECT_EQ(page->cameraList()->currentItem()->text(), marked);
    EXPECT_TRUE(camera.isModified());
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_TRUE(page->resetButton()->isEnabled());
}

TEST_F(CameraPageTest, TypedValuesReachTheCameraBeyondTheSliderButNotBeyondTheTypedRange)
{
    cameras({"Camera 1"}, "Camera 1");
    make();
    // Types through the inner line edit, as a user would, so that the range check of the edit is
    // part of the test. An ASSERT in the lambda ends only the lambda.
    auto type = [](VDoubleSliderEdit* edit, const QString& text) {
        auto* field = edit->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setText(text);
        emit field->editingFinished();
    };
    type(page->distanceEdit(), "1000");
    EXPECT_NEAR(camera.distance(), 1000.0f, 0.01f) << "the slider ends at 100, the typed range does not";
    type(page->inclinationEdit(), "90");
    EXPECT_LE(camera.inclination(), 89.99f + 1e-3f);
    EXPECT_NEAR(camera.inclination(), 89.99f, 0.01f) << "typed values are held to -89.99 to 89.99";
}

// A focal length of 0 or less has no field of view (0 would make it 180 degrees): typed, it is
// refused and the field shows the camera's lens again; the camera itself refuses it too.
TEST_F(CameraPageTest, AFocalLengthOfZeroOrLessIsRefused)
{
    cameras({"Camera 1"}, "Camera 1");
    make();
    auto* field = page->focalLengthEdit()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    const auto type = [field](const QString& text) {
        field->setText(text);
        emit field->editingFinished();
    };
    // 36 mm frame: field of view = 2 atan(18 / focal length).
    const auto fieldOfViewOf = [](double focal) { return 2.0 * std::atan(18.0 / focal) * 180.0 / M_PI; };
    // With the formula above, 50 mm gives 2 atan(0.36), about 39.6 degrees, and the 2 mm used
    // further down gives 2 atan(9), about 167.3 degrees.
    type(QStringLiteral("50"));
    ASSERT_NEAR(camera.fieldOfView(), fieldOfViewOf(50.0), 1e-3);

    // The values cover 0 itself, a plain negative and one just below 0. After each the lens must
    // still be 50 mm.
    for (const char* refused : {"0", "-20", "-0.001"}) {
        SCOPED_TRACE(refused);
        type(QString::fromLatin1(refused));
        EXPECT_NEAR(camera.fieldOfView(), fieldOfViewOf(50.0), 1e-3);
        EXPECT_FLOAT_EQ(page->focalLengthEdit()->value(), camera.focalLength()) << "the field shows the lens";
        EXPECT_NE(field->text(), QString::fromLatin1(refused));
    }
    type(QStringLiteral("2"));
    EXPECT_NEAR(camera.fieldOfView(), fieldOfViewOf(2.0), 1e-3) << "a short lens below the slider is taken";

    // These go past the page straight to the camera, which has to refuse them itself; the 2 mm
    // lens from the step above stays.
    camera.setFocalLength(0.0f);
    camera.setFocalLengthKeepFraming(-35.0f);
    EXPECT_NEAR(camera.fieldOfView(), fieldOfViewOf(2.0), 1e-3);
}

TEST_F(CameraPageTest, TheViewOrientationBoxShowsTheChosenSideUntilTheCameraMoves)
{
    cameras({"Camera 1"}, "Camera 1");
    make();
    VComboBox* sides = page->viewOrientationBox();
    // A copy, since record() gives access to the live record and the comparison needs the old
    // bytes.
    const VCameraRecord before = camera.record();
    sides->setCurrentIndex(0);
    emit sides->activated(0);
    EXPECT_EQ(std::memcmp(&before, &camera.record(), sizeof before), 0) << "\"-\" changes nothing";

    const int top = sides->findText("Top");
    sides->setCurrentIndex(top);
    emit sides->activated(top);
    EXPECT_NEAR(camera.direction()[1], -1.0f, 1e-6f) << "looking down";
    EXPECT_EQ(sides->currentText(), "Top");
    // The change notice puts the box back to "-", because a camera that has moved need no longer
    // look along the chosen side.
    page->onCurrentCameraChanged();
    EXPECT_EQ(sides->currentText(), "-");
}

TEST_F(CameraPageTest, ReleasingAPickButtonWhileEditingBringsTheEditingControlBack)
{
    cameras({"Camera 1"}, "Camera 1");
    make();
    QSignalSpy shown(&realtime, &VRealtimeContext::showDoneControl);
    manager.set_camera_editing(true, true);
    ASSERT_EQ(shown.count(), 1);

    // The first click starts the pick and the second releases it. Together they bring the count
    // from 1 to 3, and the last control shown has to be the editing one, since its Done ends the
    // editing.
    page->lookAtButton()->click();
    EXPECT_EQ(realtime.clickMode(), ClickModeLookAt);
    page->lookAtButton()->click();
    EXPECT_EQ(realtime.clickMode(), ClickModeNone);
    ASSERT_EQ(shown.count(), 3);
    EXPECT_EQ(shown.last().at(0).toString(), "Editing Camera 1 camera");
    EXPECT_TRUE(manager.camera_editing());

    // Done on the editing control (no click mode was active) ends the editing.
    realtime.clearClickMode();
    page->doneClosed();
    EXPECT_FALSE(manager.camera_editing());
    EXPECT_FALSE(page->lookAtButton()->isChecked());
}

TEST_F(CameraPageTest, DoneAfterAFocusPickKeepsTheEditingAndShowsItsControlAgain)
{
    cameras({"Camera 1"}, "Camera 1");
    make();
    manager.set_camera_editing(true, false);
    page->focusButton()->click();
    ASSERT_EQ(realtime.clickMode(), ClickModeFocus);
    // Connected after the pick started, so the count covers only what Done shows.
    QSignalSpy shown(&realtime, &VRealtimeContext::showDoneControl);
    // The same two calls as at the end of the test above, but here a focus pick was still under
    // way, so Done ends the pick and not the editing.
    realtime.clearClickMode();
    page->doneClosed();
    EXPECT_TRUE(manager.camera_editing());
    EXPECT_FALSE(page->focusButton()->isChecked());
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), "Editing Camera 1 camera");
}

// The camera properties panel works over the same scenes.
using CameraPropertiesTest = CameraPageTest;

// The tests of this group share the page fixture but never call make(), so `page` stays null and
// rows() and row() must not be used in them.
TEST_F(CameraPropertiesTest, TheButtonsFollowTheCameraAndMakeActiveHidesItself)
{
    cameras({"Camera 1"}, "Camera 1");
    VCameraProperties panel(context);
    panel.setCamera(manager.find_camera_node("Free Camera"));
    EXPECT_FALSE(panel.nameEdit()->isEnabled());
    EXPECT_TRUE(panel.deleteButton()->isHidden());
    EXPECT_FALSE(panel.makeActiveButton()->isHidden());
    EXPECT_FALSE(panel.settingsButton()->isHidden());

    panel.setCamera(manager.find_camera_node("Camera 1"));
    EXPECT_TRUE(panel.nameEdit()->isEnabled());
    EXPECT_FALSE(panel.deleteButton()->isHidden());
    EXPECT_TRUE(panel.makeActiveButton()->isHidden()) << "the active camera";

    // The panel goes back to the free camera, which is not active, so the button is there to be
    // clicked; once clicked it hides without another setCamera().
    panel.setCamera(manager.find_camera_node("Free Camera"));
    panel.makeActiveButton()->click();
    EXPECT_EQ(activeName(), "Free Camera");
    EXPECT_TRUE(panel.makeActiveButton()->isHidden());

    std::vector<VNode*> edited;
    QObject::connect(&camera, &VCameraContext::editCamera, &panel,
                     [&edited](VNode* node) { edited.push_back(node); });
    panel.settingsButton()->click();
    EXPECT_EQ(edited, std::vector<VNode*>{manager.find_camera_node("Free Camera")});
}

TEST_F(CameraPropertiesTest, RenamingSkipsDeletedCamerasAndRefusesLiveOnesExactly)
{
    cameras({"Camera 1", "Old", "Camera 2"});
    manager.find_camera_node("Old")->deleted = 1;
    VCameraProperties panel(context);
    VNode* second = manager.find_camera_node("Camera 2");
    panel.setCamera(second);
    QSignalSpy listed(&camera, &VCameraContext::cameraListUpdated);
    struct Case {
        QString typed;
        QByteArray name;
        QString message;
    };
    // The cases run in order on one node. "  Camera 2 " trims to the present name, so nothing is
    // renamed and the text stays as typed. "camera 1" differs from "Camera 1" in case and is
    // taken; "Old" is free because its camera is deleted.
    const Case cases[] = {
        {"  Camera 2 ", "Camera 2", ""},
        {"Camera 1", "Camera 2", "warning: Camera Exists: Camera Camera 1 already exists."},
        {"", "Camera 2", "warning: Name: Please specify a valid name for the object."},
        {"camera 1", "camera 1", ""},
        {"Old", "Old", ""},
    };
    for (const Case& c : cases) {
        prompts.log.clear();
        panel.nameEdit()->setText(c.typed);
        emit panel.nameEdit()->editingFinished();
        EXPECT_EQ(second->name, c.name) << c.typed.toStdString();
        EXPECT_EQ(panel.nameEdit()->text(), c.message.isEmpty() ? c.typed : QString::fromUtf8(c.name))
            << "a refused name gives the old one back";
        EXPECT_EQ(prompts.log, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    // Five cases, two real renames: to "camera 1" and to "Old". The unchanged name and the two
    // refused ones send no update.
    EXPECT_EQ(listed.count(), 2) << "one list update per rename";
}

TEST_F(CameraPropertiesTest, DeletingAsksForBoundSceneSetsAndThenClearsThePanel)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    fixture.end();
    tvkGroup* set = fixture.group("Variant b", tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, "b");
    fixture.instance("Pb");
    fixture.end();
    set->scene_set_camera = "Studio";
    fixture.camera("active");
    fixture.camera("Studio");
    rebuild();
    VCameraProperties panel(context);
    panel.setCamera(manager.find_camera_node("Studio"));
    QSignalSpy cleared(&panel, &VCameraProperties::showModelProperties);

    prompts.answers = {VPromptService::No};
    panel.deleteButton()->click();
    EXPECT_EQ(manager.find_camera_node("Studio")->deleted, 0);
    EXPECT_EQ(cleared.count(), 0);

    prompts.answers = {VPromptService::Yes};
    panel.deleteButton()->click();
    // The log is not cleared in between, so it holds both questions, and the last belongs to Yes.
    EXPECT_EQ(prompts.log.size(), 2);
    EXPECT_TRUE(prompts.log.constLast().contains("\"b\""));
    EXPECT_EQ(manager.find_camera_node("Studio")->deleted, 1);
    EXPECT_TRUE(manager.scene_sets_using_camera("Studio").isEmpty());
    EXPECT_EQ(cleared.count(), 1);
}

TEST_F(CameraPageTest, EnvironmentEditorsHandOverTheirEditsBeforeTheCameraChanges)
{
    // Builds a plugin folder with one real library in its 64 subfolder, where loadPlugins() is
    // expected to find it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PluginStateServices services;
    services.config.pluginFolder = folder.path();
    VContextServices::install(&services);
    const QString library = folder.filePath(QStringLiteral("64/libhdrieditor.so"));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("64"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/libhdrieditor.so"), library));
    {
        // The block ends the plugin context's life before the services are taken away below.
        VPluginContext plugins(context);
        plugins.loadPlugins();
        ASSERT_EQ(plugins.pluginsOfType(PluginTypeEnvironment, true).size(), 1);
        context->setPlugins(&plugins);
        auto pluginLog = [&library]() -> QStringList* {
            // QLibrary objects for the same path share one loaded library, so this reaches the log
            // that the plugin in use writes to. Null when the symbol is not there.
            QLibrary loaded(library);
            auto log = reinterpret_cast<QStringList* (*)()>(loaded.resolve("testPluginLog"));
            return log ? log() : nullptr;
        };
        cameras({"Camera 1", "Camera 2"}, "Camera 1");
        make();

        page->nextCamera();
        ASSERT_EQ(activeName(), "Camera 2");
        QStringList* log = pluginLog();
        ASSERT_NE(log, nullptr);
        const int commit = log->indexOf(QStringLiteral("commit"));
        ASSERT_GE(commit, 0) << log->join('\n').toStdString();
        // The search starts at the commit, so the check is on the order: edits are handed over
        // first and the window closes afterwards. Without such an entry indexOf() gives -1 and the
        // check fails.
        EXPECT_GT(log->indexOf(QStringLiteral("closeWindow"), commit), commit);

        // A new viewset takes the edits; the editor's window stays open.
        log->clear();
        page->onAddViewset();
        EXPECT_TRUE(log->contains(QStringLiteral("commit")));
        EXPECT_FALSE(log->contains(QStringLiteral("closeWindow")));
        // Page and context let go of the plugins before `plugins` leaves its scope.
        page.reset();
        context->setPlugins(nullptr);
    }
    // `services` is a local object, so its pointer must not outlive this test.
    VContextServices::install(nullptr);
}
