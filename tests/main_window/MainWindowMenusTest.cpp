// The menu bar over the real window: entries and their order, texts and check marks read
// afresh when a menu opens, and what the entries change.
#include "MainWindowTestSupport.h"

#include "VCameraContext.h"
#include "VCreateSceneSetDialog.h"
#include "VCameraPage.h"
#include "VComboBox.h"
#include "VCentralWidget.h"
#include "VCheckBox.h"
#include "VDoubleSliderEdit.h"
#include "VGrabCADUploadDialog.h"
#include "VLibraryListWidget.h"
#include "VLibraryPage.h"
#include "VLibraryWindow.h"
#include "VMainToolBar.h"
#include "VMainToolButton.h"
#include "VHelpWiring.h"
#include "VHotkeyDialog.h"
#include "VEditWiring.h"
#include "VMenu.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VMoveTool.h"
#include "VNode.h"
#include "VOptionsToolBar.h"
#include "VProjectWindow.h"
#include "VMaterialTemplateDialog.h"
#include "QueueMessages.h"
#include "VQueueProgressDialog.h"
#include "VRealtimeNetworkDialog.h"
#include "VRenderContext.h"
#include "VRenderDialog.h"
#include "VRender_parm.h"
#include "VScenePage.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "VSceneUnitsDialog.h"
#include "VSelection.h"
#include "VSettingsPage.h"
#include "VTimelineContext.h"
#include "VTimelineWindow.h"
#include "VUndo.h"
#include "VVRWizard.h"
#include "RecordingApi.h"
#include "tvkRT_api.h"
#include "render_api/tvkRT_api_base.h"
#include "tvkRT_settings.h"
#include "tvkScene_manager.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QDesktopServices>
#include <QFile>
#include <QLibrary>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "defs/tvk_options.h"
#include "scene/tvk_group.h"
#include "scene/tvk_scene.h"

namespace
{

// Matches the menu bar action's full text, mnemonic ampersand included: "&File" finds the menu and
// "File" gives null. Actions without a submenu are skipped. The menu stays owned by the window.
// Many callers pass the result straight on to entry(), which needs a real menu, so the title must
// be spelled as the window shows it.
QMenu* topMenu(QMainWindow& window, const QString& title)
{
    for (QAction* action : window.menuBar()->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

// Returns the first action whose text is exactly the given one, ellipsis and ampersand included;
// the menu must not be null. Some texts change at run time ("Undo" becomes "Undo - Material
// change", "Show Fullscreen" becomes "Show normal"), so tests fetch such an action once and keep
// the pointer instead of looking it up again.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The menu's entries as shown, "-" for a separator.
QStringList entryTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Searches the window's whole object tree and ignores whether a shortcut is enabled, so it also
// finds the twin shortcuts that rest while the menu bar is shown. A menu entry with the same key
// is a QAction and is not found here.
QShortcut* shortcutFor(QMainWindow& window, const QKeySequence& key)
{
    for (QShortcut* shortcut : window.findChildren<QShortcut*>())
        if (shortcut->key() == key)
            return shortcut;
    return nullptr;
}

// Emits the signal instead of popping the menu up: the handlers that refresh texts, check marks
// and lists run at once, with no popup window and no event loop. Checks on a menu's state are made
// after this call, since the handlers bring that state up to date.
void open(QMenu* menu)
{
    emit menu->aboutToShow();
}

// Records the URLs handed to the desktop.
class UrlRecorder : public QObject
{
    Q_OBJECT

  public slots:
    // QDesktopServices calls this slot by its name through the meta-object. That is why the class
    // carries Q_OBJECT and why the source includes MainWindowMenusTest.moc further down; without
    // either the handler could not be called.
    void openUrl(const QUrl& url) { urls << url; }

  public:
    // Kept in the order of opening; the web page test relies on that for its first and last
    // address.
    QList<QUrl> urls;
};

} // namespace

class MainWindowMenusTest : public MainWindowTest
{
  protected:
    // The fixture is copied under another name and the window starts on the copy. ASSERT_TRUE in a
    // helper leaves the helper and not the test that called it, so after a failed start the test
    // body would still go on.
    void startOnBox()
    {
        start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"))));
        ASSERT_TRUE(window);
    }
    // The host's test plug-ins, in a plug-in folder of this test.
    QString installPlugins(const QStringList& names)
    {
        const QString folder = scratch.filePath(QStringLiteral("plugins"));
        // The libraries go into a "64" subfolder, while services.pluginFolder names the folder
        // above it. Tests that open a library again to read its log therefore add "/64/" to the
        // returned folder. Each caller installs its plug-ins before it starts the window.
        QDir().mkpath(folder + QStringLiteral("/64"));
        for (const QString& name : names)
            EXPECT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/") + name,
                                    folder + QStringLiteral("/64/") + name));
        services.pluginFolder = folder;
        return folder;
    }
    tvkRT_api* api() const { return context->realtimeApi(); }
    // Asks the engine for the fields named in the mask, so a test must read no others from the
    // result. Values kept under RTSET_EXTRA need a selector such as RTX_NURBS instead of RTX_NONE
    // and are read with get_settings directly. After a change that travels as a render command,
    // call wait_for_commands() first.
    tvkRT_settings settings(tvkRT_settings_mask mask) const
    {
        tvkRT_settings values{};
        EXPECT_TRUE(api()->get_settings(&values, mask, RTX_NONE));
        return values;
    }
};

// Whole lists of texts are compared, separators included, so an entry that is missing, added or
// moved fails the test, and not just a renamed one.
TEST_F(MainWindowMenusTest, TheMenusAndTheFileEntriesComeInTheirOrder)
{
    startOnBox();
    QStringList titles;
    for (QAction* action : window->menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "Environment", "&Camera", "&Render", "Settings", "&View",
                                   "Window", "&Help"}));

    QMenu* file = topMenu(*window, QStringLiteral("&File"));
    ASSERT_NE(file, nullptr);
    // Without plug-in entries each insertion point leaves only its separator.
    EXPECT_EQ(entryTexts(file), (QStringList{"&New...", "&Import...", "-", "&Open...", "Open Recent", "-",
                                             "&Save", "Save As...", "Save Package...", "-",
                                             "Revision Manager...", "-", "Export", "-", "-", "E&xit"}));
    EXPECT_EQ(entry(file, QStringLiteral("Save As..."))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    QMenu* exportMenu = entry(file, QStringLiteral("Export"))->menu();
    ASSERT_NE(qobject_cast<VMenu*>(exportMenu), nullptr);
    // As a child of the File menu the submenu is deleted together with it.
    EXPECT_EQ(exportMenu->parent(), file);
    EXPECT_EQ(entryTexts(exportMenu),
              (QStringList{"&Export to OBJ...", "&Export to ZPR...", "&Export to STL..."}));
    EXPECT_NE(entry(topMenu(*window, QStringLiteral("&View")), QStringLiteral("Stereoscopic Settings...")),
              nullptr);
    EXPECT_NE(entry(topMenu(*window, QStringLiteral("Window")), QStringLiteral("Stylesheet Editor...")),
              nullptr);
    EXPECT_NE(qobject_cast<VMenu*>(entry(file, QStringLiteral("Open Recent"))->menu()), nullptr);
    QMenu* edit = topMenu(*window, QStringLiteral("&Edit"));
    QAction* undo = entry(edit, QStringLiteral("Undo"));
    ASSERT_NE(undo, nullptr);
    // With the application context Ctrl+Z also works while another of the program's windows has
    // the focus, such as a floating dock. The default context would limit it to the main window.
    EXPECT_EQ(undo->shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_NE(entry(edit, QStringLiteral("Preferences...")), nullptr);
}

TEST_F(MainWindowMenusTest, PlugInItemsGoToTheirInsertionPointsWhateverCameBefore)
{
    const QString folder =
        installPlugins({QStringLiteral("libmenufirst.so"), QStringLiteral("libmenusecond.so")});
    startOnBox();
    // The item of point 1 brings two separators; the item of point 2 still finds its point.
    EXPECT_EQ(entryTexts(topMenu(*window, QStringLiteral("&File"))), (QStringList{"&New...",
                                                                                  "&Import...",
                                                                                  "-",
                                                                                  "First item",
                                                                                  "-",
                                                                                  "-",
                                                                                  "&Open...",
                                                                                  "Open Recent",
                                                                                  "Second item",
                                                                                  "-",
                                                                                  "&Save",
                                                                                  "Save As...",
                                                                                  "Save Package...",
                                                                                  "-",
                                                                                  "Revision Manager...",
                                                                                  "-",
                                                                                  "Export",
                                                                                  "-",
                                                                                  "-",
                                                                                  "E&xit"}));
    // The items the plug-ins do not keep are deleted after each of the seven points.
    QLibrary library(folder + QStringLiteral("/64/libmenusecond.so"));
    // The library is already loaded by the program; opening the same file again gives the same
    // loaded copy, so the function returns the log the running plug-in writes. The cast must match
    // the exported signature: no arguments, returning a pointer to a QStringList. The log belongs
    // to this one plug-in, so deletions of the other plug-in's items are not in the count.
    auto log = reinterpret_cast<QStringList* (*)()>(library.resolve("testPluginLog"));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log()->count(QStringLiteral("menu item deleted")), 7);
}

TEST_F(MainWindowMenusTest, AnItemForAnyPositionIsInsertedUpToTheLastPoint)
{
    // Its position (0) matches no point; one action shows once, so each insertion moves it on
    // and it ends at point 7, after "Exit" and without a separator of the menu's own.
    installPlugins({QStringLiteral("libmenuevery.so")});
    startOnBox();
    const QStringList texts = entryTexts(topMenu(*window, QStringLiteral("&File")));
    EXPECT_EQ(texts.count(QStringLiteral("Every point")), 1);
    // Comparing the last two texts pins the end of the menu: a separator between "E&xit" and the
    // item, or anything behind the item, would shift the pair and fail.
    EXPECT_EQ(texts.mid(texts.size() - 2), (QStringList{"E&xit", "Every point"}));
}

TEST_F(MainWindowMenusTest, PlugInItemsOfAKindOpenTheUploadOrSendTheLibrarysSelection)
{
    const QString folder =
        installPlugins({QStringLiteral("libmenuupload.so"), QStringLiteral("libmenusend.so")});
    const QString hdr = scratch.filePath(QStringLiteral("resources/Vistrel 5/Environments/studio.hdr"));
    // The image is in the Environments folder before the window starts, and it is the one file the
    // page is to list. The wait for a count of 1 and the use of item(0) further down depend on
    // that.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/../../samples/studio.hdr"), hdr));
    startOnBox();
    QMenu* file = topMenu(*window, QStringLiteral("&File"));
    QAction* upload = entry(file, QStringLiteral("Upload item"));
    QAction* send = entry(file, QStringLiteral("Send item"));
    ASSERT_NE(upload, nullptr);
    ASSERT_NE(send, nullptr);

    // Kind 1 opens the renderings upload dialog over the window.
    QString opened;
    // trigger() does not return until the modal dialog is closed, so the answer has to be queued
    // first: the zero timer fires inside the dialog's own event loop. If no upload dialog is up by
    // then, the text stays empty and the comparison after the trigger fails.
    QTimer::singleShot(0, [&opened] {
        if (auto* dialog = qobject_cast<VGrabCADUploadDialog*>(QApplication::activeModalWidget())) {
            opened = dialog->parentWidget() ? dialog->parentWidget()->metaObject()->className() : QString();
            dialog->reject();
        }
    });
    upload->trigger();
    EXPECT_EQ(opened, QStringLiteral("VMainWindow"));

    // Kind 2 hands the paths of the library page's selected items to its own plug-in only.
    auto* dock = window->findChild<VLibraryWindow*>();
    ASSERT_NE(dock, nullptr);
    dock->showPage(VLibraryWindow::Environments);
    VLibraryPage* page = dock->libraryPage(VLibraryWindow::Environments);
    ASSERT_NE(page, nullptr);
    // Both conditions are needed: the row can be there while the page is still working on its
    // thumbnail.
    ASSERT_TRUE(
        QTest::qWaitFor([page] { return page->list()->count() == 1 && !page->isBusy(); }, kLoadTimeoutMs));
    page->list()->item(0)->setSelected(true);
    // Opens the named plug-in's library again and returns a copy of its log as it is now, so it
    // has to be called after the action under test. If the function is not found, the marker text
    // "no log" shows up in the failure message instead of an empty list.
    auto logOf = [&folder](const QString& name) {
        QLibrary library(folder + QStringLiteral("/64/") + name);
        auto log = reinterpret_cast<QStringList* (*)()>(library.resolve("testPluginLog"));
        return log ? *log() : QStringList{QStringLiteral("no log")};
    };
    send->trigger();
    const QStringList sent = logOf(QStringLiteral("libmenusend.so"));
    // The count must be exactly 1: one trigger is one event, even though the menu offered the
    // plug-in several insertion points.
    EXPECT_EQ(sent.count(QStringLiteral("handleEvent 0")), 1) << sent.join(",").toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("selected ") + QFileInfo(hdr).absoluteFilePath()))
        << sent.join(",").toStdString();
    EXPECT_FALSE(logOf(QStringLiteral("libmenuupload.so")).contains(QStringLiteral("handleEvent 0")));
}

TEST_F(MainWindowMenusTest, UndoNamesTheNewestEditAndIsDisabledWithoutOne)
{
    startOnBox();
    QMenu* edit = topMenu(*window, QStringLiteral("&Edit"));
    // Taken by its position, as the first entry of the menu, because its text is what changes in
    // this test.
    QAction* undo = edit->actions().constFirst();
    context->undo()->clear();
    open(edit);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_FALSE(undo->isEnabled());

    // A step without data is enough: the entry's text comes from the step's type, here "Material
    // change". The step is not undone in this test, so the missing data does not matter.
    context->undo()->beginGroup();
    context->undo()->push(UndoMaterialChange, 0, nullptr);
    context->undo()->endGroup();
    open(edit);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo - Material change"));
    EXPECT_TRUE(undo->isEnabled());
}

TEST_F(MainWindowMenusTest, BackgroundChecksFollowTheSceneAndTheEntriesSwitchIt)
{
    startOnBox();
    QMenu* background =
        entry(topMenu(*window, QStringLiteral("Environment")), QStringLiteral("Background"))->menu();
    ASSERT_NE(background, nullptr);
    QAction* environment = entry(background, QStringLiteral("Lighting Environment"));
    QAction* color = entry(background, QStringLiteral("Color"));
    QAction* backplate = entry(background, QStringLiteral("Backplate Image"));
    VRenderContext* render = context->renderContext();
    // The two flags joined with | give an integer, and C++ does not turn that back into the enum
    // by itself, hence the cast.
    const tvkRT_settings_mask both = tvkRT_settings_mask(RTSET_BACKPLATE_VISIBLE | RTSET_ENVIRONMENT_VISIBLE);

    struct Case {
        bool environmentShown, backplateShown;
        bool environmentChecked, colorChecked, backplateChecked;
    };
    // The four combinations of the two switches are all there. The entries are not exclusive: with
    // both shown, "Lighting Environment" and "Backplate Image" are both checked. "Color" is
    // checked in the one case where neither is shown.
    for (const Case& c : {Case{true, false, true, false, false}, Case{true, true, true, false, true},
                          Case{false, true, false, false, true}, Case{false, false, false, true, false}}) {
        render->setEnvironmentVisible(c.environmentShown);
        render->setBackplateVisible(c.backplateShown);
        // The two setters send their change to the engine as commands. The menu reads the engine's
        // state when it opens, so opening it before the commands are done could show the check
        // marks of the case before.
        api()->wait_for_commands();
        open(background);
        EXPECT_EQ(environment->isChecked(), c.environmentChecked) << c.environmentShown << c.backplateShown;
        EXPECT_EQ(color->isChecked(), c.colorChecked) << c.environmentShown << c.backplateShown;
        EXPECT_EQ(backplate->isChecked(), c.backplateChecked) << c.environmentShown << c.backplateShown;
    }

    // "Backplate Image" leaves the environment background as it was; "Color" turns both off.
    render->setEnvironmentVisible(true);
    render->setBackplateVisible(false);
    backplate->trigger();
    api()->wait_for_commands();
    tvkRT_settings now = settings(both);
    EXPECT_TRUE(now.backplate_visible);
    EXPECT_TRUE(now.environment_visible);
    color->trigger();
    api()->wait_for_commands();
    now = settings(both);
    EXPECT_FALSE(now.backplate_visible);
    EXPECT_FALSE(now.environment_visible);
    // Starts from the state "Color" left, with both off: the entry turns the environment on and
    // the backplate stays off.
    environment->trigger();
    api()->wait_for_commands();
    now = settings(both);
    EXPECT_FALSE(now.backplate_visible);
    EXPECT_TRUE(now.environment_visible);
}

TEST_F(MainWindowMenusTest, OneBackgroundEntryIsOneUndoStepBackToTheBackgroundBefore)
{
    startOnBox();
    QMenu* background =
        entry(topMenu(*window, QStringLiteral("Environment")), QStringLiteral("Background"))->menu();
    ASSERT_NE(background, nullptr);
    VRenderContext* render = context->renderContext();
    VUndo* undo = context->undo();
    const tvkRT_settings_mask both = tvkRT_settings_mask(RTSET_BACKPLATE_VISIBLE | RTSET_ENVIRONMENT_VISIBLE);

    struct Case {
        bool environmentShown, backplateShown;
        const char* entryText;
    };
    // "Color" from both shown has two settings to switch off, while "Color" from one shown changes
    // a single one. "Lighting Environment" from the backplate alone starts with the environment
    // off. In each case one undo must bring back exactly the two starting values.
    for (const Case& c : {Case{false, true, "Lighting Environment"}, Case{true, true, "Color"},
                          Case{true, false, "Color"}, Case{false, true, "Color"}}) {
        SCOPED_TRACE(c.entryText);
        render->setEnvironmentVisible(c.environmentShown);
        api()->wait_for_commands();
        render->setBackplateVisible(c.backplateShown);
        api()->wait_for_commands();
        // Drops whatever steps the setup may have pushed. Only then does a count of 0 after a
        // single undo prove that the entry made one step and not two.
        undo->clear();
        entry(background, QString::fromLatin1(c.entryText))->trigger();
        api()->wait_for_commands();
        undo->undo();
        api()->wait_for_commands();
        const tvkRT_settings now = settings(both);
        EXPECT_EQ(now.environment_visible != 0, c.environmentShown);
        EXPECT_EQ(now.backplate_visible != 0, c.backplateShown);
        EXPECT_EQ(undo->count(), 0) << "the entry's change is one step";
    }
}

TEST_F(MainWindowMenusTest, CamerasListsTheLiveCamerasAndActivatesTheChosenOne)
{
    startOnBox();
    tvkScene_manager* scene = context->sceneManager();
    VNode* front = scene->add_camera("Front", false);
    VNode* gone = scene->add_camera("Gone", false);
    VNode* side = scene->add_camera("Side", false);
    ASSERT_TRUE(front && gone && side);
    // A deleted camera is flagged and stays in camera_nodes(), so that list still holds "Gone".
    // The menu has to leave it out itself, as the loop building the expected texts does.
    gone->deleted = 1;
    scene->set_active_camera(front, true);

    QMenu* cameras = entry(topMenu(*window, QStringLiteral("&Camera")), QStringLiteral("Cameras"))->menu();
    open(cameras);
    QStringList listed;
    QStringList checked;
    for (QAction* action : cameras->actions()) {
        listed << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->isChecked())
            checked << action->text();
    }
    // The expected rows are read from the scene and not written out, because its camera list holds
    // more than the cameras added here, such as the free camera. The menu must show them in the
    // scene's order, behind the stepping entry and a separator.
    QStringList expected = {"Next Camera", "-"};
    for (VNode* node : scene->camera_nodes())
        if (!node->deleted)
            expected << QString::fromUtf8(node->name);
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(listed.contains(QStringLiteral("Gone")));
    // Compared as a whole list, so a second checked camera would fail as well.
    EXPECT_EQ(checked, QStringList{QStringLiteral("Front")});
    EXPECT_EQ(cameras->actions().constFirst()->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_N));

    entry(cameras, QStringLiteral("Side"))->trigger();
    EXPECT_EQ(scene->active_camera(), side);
}

TEST_F(MainWindowMenusTest, CameraEntriesReachTheCameraPage)
{
    startOnBox();
    VCameraPage* page = child<VCameraPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(child<VProjectWindow>()->page(VProjectWindow::Camera), page);
    QMenu* camera = topMenu(*window, QStringLiteral("&Camera"));
    EXPECT_EQ(entryTexts(camera), (QStringList{"Cameras", "Lock Camera", "-", "Add Camera", "Add Viewset",
                                               "-", "Perspective", "Orthographic", "-", "Stay Above Ground",
                                               "-", "Grid", "Ground Grid", "-", "Match Backplate..."}));
    tvkScene_manager* scene = context->sceneManager();
    VCameraContext* lens = context->camera();
    scene->set_active_camera(scene->add_camera("Studio", false), true);

    // A locked camera keeps its projection: both entries are disabled while it is locked.
    open(camera);
    EXPECT_FALSE(entry(camera, "Lock Camera")->isChecked());
    EXPECT_TRUE(entry(camera, "Perspective")->isEnabled());
    EXPECT_TRUE(entry(camera, "Perspective")->isChecked());
    entry(camera, "Orthographic")->trigger();
    EXPECT_TRUE(lens->isOrthographic());
    entry(camera, "Lock Camera")->trigger();
    EXPECT_TRUE(lens->isLocked());
    // Enabled states and check marks are refreshed as the menu opens. Without this call the checks
    // that follow would look at the state from before the lock.
    open(camera);
    EXPECT_TRUE(entry(camera, "Lock Camera")->isChecked());
    EXPECT_TRUE(entry(camera, "Orthographic")->isChecked());
    EXPECT_FALSE(entry(camera, "Perspective")->isEnabled());
    EXPECT_FALSE(entry(camera, "Orthographic")->isEnabled());
    // The lock does not disable its own entry. It must stay usable, since a disabled action
    // ignores trigger() and the camera could not be unlocked from here.
    entry(camera, "Lock Camera")->trigger();
    open(camera);
    EXPECT_TRUE(entry(camera, "Perspective")->isEnabled());

    // Stay above ground and the ground grid flip and show their state.
    const bool ground = context->groundGridVisible();
    // The ground grid may start on or off, so the test remembers the state and expects the
    // opposite. "Stay Above Ground" is expected to be on after one trigger, which means it has to
    // start off.
    entry(camera, "Ground Grid")->trigger();
    entry(camera, "Stay Above Ground")->trigger();
    open(camera);
    EXPECT_EQ(context->groundGridVisible(), !ground);
    EXPECT_EQ(entry(camera, "Ground Grid")->isChecked(), !ground);
    EXPECT_TRUE(lens->stayAboveGround());
    EXPECT_TRUE(entry(camera, "Stay Above Ground")->isChecked());

    // A camera to edit opens the Camera page with that camera active.
    VNode* studio = scene->find_camera_node("Studio");
    // The free camera is made active first, so that "Studio" being active afterwards can only come
    // from the editCamera signal.
    scene->set_active_camera(scene->free_camera_node(), true);
    emit lens->editCamera(studio);
    EXPECT_EQ(child<VProjectWindow>()->currentPage(), int(VProjectWindow::Camera));
    EXPECT_EQ(scene->active_camera(), studio);

    entry(camera, "Add Camera")->trigger();
    // Only the start of the name is compared, as the rest of it is chosen by the program.
    EXPECT_TRUE(scene->active_camera() && scene->active_camera()->name.startsWith("Camera "));
    entry(camera, "Add Viewset")->trigger();
    EXPECT_TRUE(scene->active_camera() && scene->active_camera()->name.startsWith("Viewset "));
    EXPECT_TRUE(lens->isViewset());
}

TEST_F(MainWindowMenusTest, TheGridMenuChecksTheKindAndNoneForAnUnknownOne)
{
    startOnBox();
    QMenu* grid = entry(topMenu(*window, QStringLiteral("&Camera")), QStringLiteral("Grid"))->menu();
    EXPECT_EQ(entryTexts(grid), (QStringList{"None", "Halves", "Thirds", "Quarters"}));
    auto checkedEntries = [grid] {
        QStringList checked;
        for (QAction* action : grid->actions())
            if (action->isChecked())
                checked << action->text();
        return checked;
    };
    // The stored numbers do not follow the order of the menu: 0 is "None", 1 "Quarters", 2
    // "Thirds" and 3 "Halves". A number outside this range, such as 7 or -1, leaves every entry
    // unchecked instead of falling back to "None".
    const struct {
        int kind;
        QStringList checked;
    } cases[] = {{3, {"Halves"}}, {1, {"Quarters"}}, {0, {"None"}}, {7, {}}, {-1, {}}};
    for (const auto& c : cases) {
        context->setCameraGridKind(c.kind);
        open(grid);
        EXPECT_EQ(checkedEntries(), c.checked) << c.kind;
    }
    entry(grid, "Thirds")->trigger();
    EXPECT_EQ(context->cameraGridKind(), 2);
    // The menu and the box on the Camera page show the same setting, so a choice in the menu must
    // also move the box.
    EXPECT_EQ(child<VCameraPage>()->gridBox()->currentText(), "Thirds");
}

TEST_F(MainWindowMenusTest, NextCameraWrapsPastTheFreeCameraAndNeedsTwoCameras)
{
    startOnBox();
    tvkScene_manager* scene = context->sceneManager();
    QShortcut* shiftN = shortcutFor(*window, QKeySequence(Qt::SHIFT | Qt::Key_N));
    ASSERT_NE(shiftN, nullptr);
    QMenu* cameras = entry(topMenu(*window, QStringLiteral("&Camera")), QStringLiteral("Cameras"))->menu();
    // Looks the entry up anew on each call. The list can be made again when the menu opens, and a
    // kept pointer could then refer to an entry that is gone.
    auto nextEntry = [cameras] { return cameras->actions().constFirst(); };

    // The free camera alone (or no other live camera): nothing happens.
    std::vector<VNode*> live;
    for (VNode* node : scene->camera_nodes())
        if (!node->deleted)
            live.push_back(node);
    // Applies when the scene starts with fewer than two live cameras; with more, stepping would
    // rightly change the camera and there is nothing to check here.
    if (live.size() < 2) {
        VNode* before = scene->active_camera();
        nextEntry()->trigger();
        EXPECT_EQ(scene->active_camera(), before);
    }

    VNode* first = scene->add_camera("First", false);
    VNode* second = scene->add_camera("Second", false);
    ASSERT_TRUE(first && second);
    scene->set_active_camera(second, true);
    // With the menu bar shown the entry has the key and the shortcut rests.
    open(cameras);
    EXPECT_FALSE(shiftN->isEnabled());
    EXPECT_TRUE(nextEntry()->isEnabled());
    // The last row wraps to the first listed camera that is not the free camera.
    VNode* wrapped = nullptr;
    // Works out the expected camera by the rule itself: the first in the scene's order that is
    // neither deleted nor the free camera. If the fixture brings a camera of its own, that one is
    // found before "First".
    for (VNode* node : scene->camera_nodes())
        if (!node->deleted && node->name != "Free Camera" && !wrapped)
            wrapped = node;
    // Guards the step below: "Second" has to be the last row, or going on from it would not wrap
    // at all.
    ASSERT_EQ(scene->camera_nodes().back(), second);
    nextEntry()->trigger();
    EXPECT_EQ(scene->active_camera(), wrapped);

    // Without the menu bar the twin shortcut takes the key, also for an entry made anew.
    window->setMenuBarShown(false);
    // Opening the menu makes the list again while the menu bar is hidden. The new entry has to
    // come up disabled too, or the entry and the shortcut would both claim Shift+N.
    open(cameras);
    EXPECT_TRUE(shiftN->isEnabled());
    EXPECT_FALSE(nextEntry()->isEnabled());
    scene->set_active_camera(first, true);
    // Emitting the signal runs the connected slot whether or not the shortcut is enabled, so the
    // enabled state is checked on its own just before. "Second" follows "First" directly in the
    // list, so this step does not wrap.
    emit shiftN->activated();
    EXPECT_EQ(scene->active_camera(), second);
    window->setMenuBarShown(true);
    EXPECT_FALSE(shiftN->isEnabled());
    EXPECT_TRUE(nextEntry()->isEnabled());

    // The options toolbar steps both ways.
    emit window->optionsToolBar()->previousCamera();
    EXPECT_EQ(scene->active_camera(), first);
    emit window->optionsToolBar()->nextCamera();
    EXPECT_EQ(scene->active_camera(), second);
}

TEST_F(MainWindowMenusTest, SceneSetsAreListedInStringOrderWithTheActiveOneChecked)
{
    startOnBox();
    tvkScene_manager* scene = context->sceneManager();
    // The names differ in letter case and are added out of order. String order compares character
    // codes, so "A" (65) comes before "a" (97) and "b" (98), which is the order expected below. An
    // order ignoring case could not tell "A" and "a" apart.
    for (const char* name : {"b", "A", "a"})
        ASSERT_TRUE(scene->add_scene_set(name));
    scene->activate_scene_set("a");
    ASSERT_EQ(scene->active_scene_set(), QByteArray("a"));

    QMenu* sets = entry(topMenu(*window, QStringLiteral("&View")), QStringLiteral("Scene Sets"))->menu();
    open(sets);
    EXPECT_EQ(entryTexts(sets), (QStringList{"Next Scene Set", "Previous Scene Set", "A", "a", "b"}));
    EXPECT_EQ(entry(sets, QStringLiteral("Next Scene Set"))->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_M));
    EXPECT_TRUE(entry(sets, QStringLiteral("a"))->isChecked());
    // An inactive set's entry is not checkable at all, which is more than being unchecked. The
    // check mark belongs to the active set alone.
    EXPECT_FALSE(entry(sets, QStringLiteral("A"))->isCheckable());
    // Opened again, the list is made afresh and the stepping entries stay.
    open(sets);
    EXPECT_EQ(entryTexts(sets), (QStringList{"Next Scene Set", "Previous Scene Set", "A", "a", "b"}));

    entry(sets, QStringLiteral("b"))->trigger();
    EXPECT_EQ(scene->active_scene_set(), QByteArray("b"));
}

TEST_F(MainWindowMenusTest, RenderAndViewEntriesFollowAndChangeTheirState)
{
    startOnBox();
    QMenu* render = topMenu(*window, QStringLiteral("&Render"));
    QAction* pause = entry(render, QStringLiteral("Pause Realtime Render"));
    VRenderContext* renderContext = context->renderContext();
    ASSERT_FALSE(renderContext->isPaused());
    pause->trigger();
    EXPECT_TRUE(renderContext->isPaused());
    open(render);
    EXPECT_TRUE(pause->isChecked());
    pause->trigger();
    EXPECT_FALSE(renderContext->isPaused());

    QMenu* view = topMenu(*window, QStringLiteral("&View"));
    VConfigurationContext* configuration = this->configuration();
    // The switches are set behind the menu's back; the check marks can be right only if the menu
    // reads them when it opens.
    configuration->enableHeadsupDisplay = false;
    configuration->showLightSources = true;
    open(view);
    QAction* headUp = entry(view, QStringLiteral("Heads-Up Display"));
    QAction* lights = entry(view, QStringLiteral("Show Light Sources"));
    EXPECT_FALSE(headUp->isChecked());
    EXPECT_TRUE(lights->isChecked());
    // Counts the requests to draw the display again. Switching the heads-up display must ask for
    // one. Switching the light sources must not add another through this signal, so the count is
    // still 1 at the end.
    QSignalSpy redraws(renderContext, &VRenderContext::update_display);
    headUp->trigger();
    EXPECT_TRUE(configuration->enableHeadsupDisplay);
    EXPECT_EQ(redraws.count(), 1);
    lights->trigger();
    EXPECT_FALSE(configuration->showLightSources);
    EXPECT_EQ(redraws.count(), 1);
}

TEST_F(MainWindowMenusTest, SettingsEntriesGoThroughTheSettingsPageAndShowTheEngineState)
{
    startOnBox();
    QMenu* settingsMenu = topMenu(*window, QStringLiteral("Settings"));
    ASSERT_NE(settingsMenu, nullptr);
    EXPECT_EQ(entryTexts(settingsMenu),
              (QStringList{"Resolution Presets", "Lock Aspect", "Lock Resolution", "-", "Self Shadows",
                           "Global Illumination", "Ground Illumination", "Focused Caustics", "Render NURBS",
                           "Motion Blur"}));
    VSettingsPage* page = child<VSettingsPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(child<VProjectWindow>()->page(VProjectWindow::Settings), page);

    // The box has no NURBS parts: nothing to switch.
    ASSERT_EQ(context->sceneManager()->special_count(), 0);
    QAction* nurbs = entry(settingsMenu, QStringLiteral("Render NURBS"));
    open(settingsMenu);
    EXPECT_FALSE(nurbs->isEnabled());

    // The fixture's own value is the starting point, and the checks compare with its opposite, so
    // the test holds for either start value.
    const bool sharp = settings(tvkRT_settings_mask(RTSET_SHARP_SHADOWS)).sharp_shadows != 0;
    QAction* selfShadows = entry(settingsMenu, QStringLiteral("Self Shadows"));
    open(settingsMenu);
    EXPECT_EQ(selfShadows->isChecked(), sharp);
    // One click has to arrive in four places: the engine's setting, the box on the Settings page,
    // the undo list and, once the menu is opened again, the entry's own check mark.
    selfShadows->trigger();
    api()->wait_for_commands();
    EXPECT_EQ(settings(tvkRT_settings_mask(RTSET_SHARP_SHADOWS)).sharp_shadows != 0, !sharp);
    EXPECT_EQ(page->selfShadowsBox()->isChecked(), !sharp);
    EXPECT_EQ(context->undo()->topType(), int(UndoSettings));
    open(settingsMenu);
    EXPECT_EQ(selfShadows->isChecked(), !sharp);

    QAction* motionBlur = entry(settingsMenu, QStringLiteral("Motion Blur"));
    motionBlur->trigger();
    tvkRT_settings blur{};
    // Motion blur is one of the values behind RTSET_EXTRA: the third argument selects which one is
    // read, and a switch is returned in extra.b.
    api()->get_settings(&blur, tvkRT_settings_mask(RTSET_EXTRA), RTX_MOTION_BLUR);
    EXPECT_EQ(blur.extra.b != 0, motionBlur->isChecked());
    EXPECT_EQ(page->motionBlurBox()->isChecked(), motionBlur->isChecked());

    QAction* lockAspect = entry(settingsMenu, QStringLiteral("Lock Aspect"));
    const bool keep = context->keepAspect();
    // trigger() first flips the check mark and then reports the new state. The mark is therefore
    // set to the real state beforehand: with the aspect kept, checked becomes unchecked and the
    // lock goes off. setChecked() by itself does not send the triggered signal.
    lockAspect->setChecked(keep);
    lockAspect->trigger();
    EXPECT_EQ(context->keepAspect(), !keep);
    EXPECT_EQ(settings(tvkRT_settings_mask(RTSET_KEEP_ASPECT)).keep_aspect != 0, !keep);
    EXPECT_EQ(page->lockAspectBox()->isChecked(), !keep);

    // A preset of the window's menu resizes the view through the page.
    QMenu* presets = entry(settingsMenu, QStringLiteral("Resolution Presets"))->menu();
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->actions().size(), 25);
    entry(presets, QStringLiteral("640 x 480"))->trigger();
    EXPECT_EQ(window->centralView()->size(), QSize(640, 480));
    EXPECT_TRUE(context->keepAspect());
    // The ratio is height divided by width: 480 / 640 = 0.75. A preset also turns the aspect lock
    // on, as the line above expects.
    EXPECT_DOUBLE_EQ(context->aspectRatio(), 0.75);

    // Locking the resolution pins the view to it; unlocking releases it.
    QAction* lockResolution = entry(settingsMenu, QStringLiteral("Lock Resolution"));
    // The mark is cleared first, so that the first trigger locks and the second one unlocks.
    lockResolution->setChecked(false);
    lockResolution->trigger();
    EXPECT_TRUE(context->resolutionLocked());
    // The lock shows as the view's minimum size. It takes the 640 x 480 of the preset chosen just
    // before and goes back to 0 x 0 when the lock is released.
    EXPECT_EQ(window->centralView()->minimumSize(), QSize(640, 480));
    lockResolution->trigger();
    EXPECT_FALSE(context->resolutionLocked());
    EXPECT_EQ(window->centralView()->minimumSize(), QSize(0, 0));

    // N switches NURBS rendering over; the menu entry and the page follow the engine.
    auto engineNurbs = [this] {
        tvkRT_settings value{};
        api()->get_settings(&value, tvkRT_settings_mask(RTSET_EXTRA), RTX_NURBS);
        return value.extra.b != 0;
    };
    // The box has no NURBS parts, so the flag is set by hand to give the scene something to
    // switch.
    context->sceneManager()->nurbs_data = true;
    const bool before = engineNurbs();
    QShortcut* toggle = shortcutFor(*window, QKeySequence(Qt::Key_N));
    ASSERT_NE(toggle, nullptr);
    emit toggle->activated();
    EXPECT_EQ(engineNurbs(), !before);
    EXPECT_EQ(nurbs->isChecked(), !before);
    EXPECT_EQ(page->renderNurbsBox()->isChecked(), !before);
    // The second press must bring back the value from before, which shows that the key flips the
    // state and does not merely set it.
    emit toggle->activated();
    EXPECT_EQ(engineNurbs(), before);
    EXPECT_EQ(nurbs->isChecked(), before);
}

TEST_F(MainWindowMenusTest, ImageAdjustmentsOfTheSettingsPageReachLoadedEnvironmentPlugIns)
{
    const QString folder = installPlugins({QStringLiteral("libenvironment.so")});
    startOnBox();
    // Counts how often the plug-in logged the given call. The result is -1 when its log cannot be
    // reached, which the ASSERT_GE below turns into a clear failure instead of a comparison of
    // meaningless numbers.
    auto calls = [&folder](const QString& call) {
        QLibrary library(folder + QStringLiteral("/64/libenvironment.so"));
        auto log = reinterpret_cast<QStringList* (*)()>(library.resolve("testPluginLog"));
        return log ? log()->count(call) : -1;
    };
    // The plug-in may already have received values while the window started, so the test compares
    // with these counts and not with zero.
    const int gammaCalls = calls(QStringLiteral("setValue 258"));
    const int brightnessCalls = calls(QStringLiteral("setValue 259"));
    ASSERT_GE(gammaCalls, 0);
    VSettingsPage* page = child<VSettingsPage>();
    // Sets the number in the field and then emits the signal by hand, in place of a user finishing
    // an edit; the page passes the value on in response to it.
    page->brightnessEdit()->updateValue(1.5f);
    emit page->brightnessEdit()->valueUpdated();
    api()->wait_for_commands();
    EXPECT_FLOAT_EQ(settings(tvkRT_settings_mask(RTSET_IMAGE_ADJUST)).brightness, 1.5f);
    // Both calls are expected once more although just the brightness was changed: the image
    // adjustments are sent to the plug-in together.
    EXPECT_EQ(calls(QStringLiteral("setValue 258")), gammaCalls + 1);
    EXPECT_EQ(calls(QStringLiteral("setValue 259")), brightnessCalls + 1);
    // Other settings are not the plug-ins' business.
    page->setDetailedShadows(!page->selfShadowsBox()->isChecked());
    EXPECT_EQ(calls(QStringLiteral("setValue 258")), gammaCalls + 1);
}

TEST_F(MainWindowMenusTest, ShiftSpacePlaysTheTimelineUnlessPausedAndPauseStopsIt)
{
    start(optionsFor(copyFixture(QStringLiteral("matanim.bip"), QStringLiteral("anim.bip"))));
    ASSERT_TRUE(window);
    VTimelineContext* timeline = context->timeline();
    ASSERT_NE(timeline, nullptr);
    // "To blue" starts at 2 s and lasts 1 s; the camera switches are instants at 1 and 2 s.
    EXPECT_FLOAT_EQ(timeline->endTime(), 3.0f);
    EXPECT_FLOAT_EQ(timeline->effectiveWorkAreaEnd(), 3.0f);

    QShortcut* play = shortcutFor(*window, QKeySequence(Qt::SHIFT | Qt::Key_Space));
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(play->isEnabled());
    // The two spies count over the whole first half of the test. A press that is ignored must
    // leave them unchanged, which playing() alone would not show.
    QSignalSpy started(timeline, &VTimelineContext::playbackStarted);
    QSignalSpy stopped(timeline, &VTimelineContext::playbackStopped);
    emit play->activated();
    EXPECT_TRUE(timeline->playing());
    EXPECT_EQ(started.count(), 1);
    emit play->activated();
    EXPECT_FALSE(timeline->playing());
    EXPECT_EQ(stopped.count(), 1);

    // Pausing while playing stops playback; while paused Shift+Space does nothing.
    emit play->activated();
    ASSERT_TRUE(timeline->playing());
    QAction* pause =
        entry(topMenu(*window, QStringLiteral("&Render")), QStringLiteral("Pause Realtime Render"));
    // Playback is running here, so pausing has to stop it as well: the stop count goes from 1 to 2
    // without a press of Shift+Space.
    pause->trigger();
    EXPECT_TRUE(context->renderContext()->isPaused());
    EXPECT_FALSE(timeline->playing());
    EXPECT_EQ(stopped.count(), 2);
    emit play->activated();
    EXPECT_FALSE(timeline->playing());
    // Still 2, from the two presses that started playback; the press made while paused adds none.
    EXPECT_EQ(started.count(), 2);
    pause->trigger();
    ASSERT_FALSE(context->renderContext()->isPaused());

    // The scene names no frame rate: it plays at the renderer's 25 frames a second, where a
    // work area of 0.5 frames does not play and one of 1.5 frames does.
    ASSERT_DOUBLE_EQ(timeline->fps(), 25.0);
    // At 25 frames a second 0.02 s is 0.02 x 25 = 0.5 frames, and the 0.06 s below is 1.5 frames.
    // Less than a whole frame gives nothing to play, so the key is ignored.
    timeline->setWorkAreaEnd(0.02f);
    emit play->activated();
    EXPECT_FALSE(timeline->playing());
    timeline->setWorkAreaEnd(0.06f);
    emit play->activated();
    EXPECT_TRUE(timeline->playing());
    emit play->activated();
    // An end beyond the timeline's follows the timeline's end again.
    timeline->setWorkAreaEnd(10.0f);
    // The value stored is the marker kRootEnd and not 10, and effectiveWorkAreaEnd() resolves the
    // marker to the timeline's end, 3 s. Code that needs a time has to ask for the effective end.
    EXPECT_FLOAT_EQ(timeline->workAreaEnd(), VTimelineContext::kRootEnd);
    EXPECT_FLOAT_EQ(timeline->effectiveWorkAreaEnd(), 3.0f);
}

TEST_F(MainWindowMenusTest, AnAnimatedScenePlaysAtItsRateAndASaveKeepsTheStoppedTime)
{
    start(optionsFor(copyFixture(QStringLiteral("timeline.bip"), QStringLiteral("timeline.bip"))));
    ASSERT_TRUE(window);
    VTimelineContext* timeline = context->timeline();
    // The scene asks for 30 frames a second and was saved at 1.5 s of its 3 s spin.
    EXPECT_DOUBLE_EQ(timeline->fps(), 30.0);
    EXPECT_FLOAT_EQ(timeline->endTime(), 3.0f);
    EXPECT_FLOAT_EQ(timeline->currentSec(), 1.5f);
    // A clock in milliseconds that the test moves by hand, so the result does not depend on how
    // fast the machine is. The callback holds its own share of the number, which keeps it valid
    // for as long as the timeline keeps the callback, also after this function has returned.
    auto clock = std::make_shared<qint64>(0);
    timeline->setClock([clock] { return *clock; });

    QShortcut* play = shortcutFor(*window, QKeySequence(Qt::SHIFT | Qt::Key_Space));
    ASSERT_NE(play, nullptr);
    emit play->activated();
    ASSERT_TRUE(timeline->playing());
    *clock += 500;
    // Runs the timer's slot at once by name instead of waiting for a real tick. The scene was
    // loaded at 1.5 s and the clock moved by 500 ms, so playback arrives at 2.0 s, still inside
    // the 3 s of the timeline.
    QMetaObject::invokeMethod(timeline, "onPlaybackTimerTimeout");
    emit play->activated();
    ASSERT_FALSE(timeline->playing());
    EXPECT_FLOAT_EQ(timeline->currentSec(), 2.0f);
    // The stopped time must also reach the render output's settings, since the save checked below
    // takes it from the scene and not from the timeline's display.
    EXPECT_FLOAT_EQ(context->renderContext()->renderOutput()->animation_set_time, 2.0f);

    // The saved scene carries the stopped time as its render time.
    const QString saved = scratch.filePath(QStringLiteral("saved.bip"));
    ASSERT_TRUE(context->sceneManager()->save_scene(saved.toUtf8().constData()));
    api()->wait_for_commands();
    // Saving leaves work behind for the engine; the file is read once the engine is idle again.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !api()->is_busy(); }, kLoadTimeoutMs));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The scene file is searched line by line for the setting's quoted name. The value is the last
    // word of that line once the spacing is simplified, so the check does not depend on
    // indentation or on what stands between.
    const auto line = std::find_if(lines.begin(), lines.end(), [](const QByteArray& text) {
        return text.contains("\"animation_set_time\"");
    });
    ASSERT_NE(line, lines.end());
    EXPECT_FLOAT_EQ(line->simplified().split(' ').last().toFloat(), 2.0f) << line->toStdString();
}

TEST_F(MainWindowMenusTest, WindowEntriesToggleTheToolbarsAndOpenPages)
{
    startOnBox();
    QMenu* windowMenu = topMenu(*window, QStringLiteral("Window"));
    EXPECT_EQ(entryTexts(windowMenu),
              (QStringList{"Show Toolbar", "Show Ribbon", "-", "Enable Docking", "Dock Windows", "-",
                           "Vistrel Cloud...", "-", "Project", "Library", "Animation...", "VistrelVR...", "-",
                           "Material Templates...", "-", "Stylesheet Editor..."}));
    QAction* showToolbar = entry(windowMenu, QStringLiteral("Show Toolbar"));
    QAction* showRibbon = entry(windowMenu, QStringLiteral("Show Ribbon"));
    // Remembers whether the toolbar is shown, as the entry toggles it. Both the bar and the check
    // mark must then have the opposite value.
    const bool toolbarShown = window->mainToolBar()->isVisible();
    showToolbar->trigger();
    EXPECT_EQ(window->mainToolBar()->isVisible(), !toolbarShown);
    EXPECT_EQ(showToolbar->isChecked(), !toolbarShown);

    ASSERT_TRUE(showRibbon->isChecked());
    showRibbon->trigger();
    EXPECT_FALSE(window->optionsToolBar()->isVisible());
    EXPECT_FALSE(configuration()->showOptionsToolbar);

    QMenu* project = entry(windowMenu, QStringLiteral("Project"))->menu();
    EXPECT_EQ(entryTexts(project), (QStringList{"Project...", "Scene...", "Material...", "Environment...",
                                                "Camera...", "Realtime Settings..."}));
    EXPECT_EQ(project->actions().constFirst()->shortcut(), QKeySequence(Qt::Key_Space));
    // The first entry toggles the whole project window, in contrast to the page entries below it,
    // which open it on their page.
    const bool projectShown = child<VProjectWindow>()->isVisible();
    project->actions().constFirst()->trigger();
    EXPECT_EQ(child<VProjectWindow>()->isVisible(), !projectShown);
    // "Materials..." has its own slot and key; the submenu's page handler leaves it alone. Of
    // the library window's pages only Colors is not built: its entry is disabled and opens
    // nothing; the image pages' entries open the window on their page; M is the entry's twin
    // while the menu bar is hidden.
    QMenu* library = entry(windowMenu, QStringLiteral("Library"))->menu();
    EXPECT_EQ(entryTexts(library), (QStringList{"Library...", "Materials...", "Colors...", "Environments...",
                                                "Backplates...", "Textures..."}));
    QAction* materials = entry(library, QStringLiteral("Materials..."));
    EXPECT_EQ(materials->shortcut(), QKeySequence(Qt::Key_M));
    // The entry carries no data, and that is how the submenu's handler tells it from a page entry.
    // Giving it data would make both handlers act on one click.
    EXPECT_FALSE(materials->data().isValid());
    QShortcut* m = shortcutFor(*window, QKeySequence(Qt::Key_M));
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->isEnabled());
    VLibraryWindow* libraryDock = child<VLibraryWindow>();
    // The dock is hidden first, so that its being visible after "Library..." is the entry's doing.
    libraryDock->hide();
    for (QAction* action : library->actions())
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    entry(library, QStringLiteral("Library..."))->trigger();
    EXPECT_TRUE(libraryDock->isVisible());
    materials->trigger(); // shown and in front: hidden
    EXPECT_FALSE(libraryDock->isVisible());
    materials->trigger();
    EXPECT_TRUE(libraryDock->isVisible());
    window->setMenuBarShown(false);
    EXPECT_TRUE(m->isEnabled());
    window->setMenuBarShown(true);
    EXPECT_FALSE(m->isEnabled());
    EXPECT_TRUE(materials->isEnabled());
    const QList<QPair<QString, int>> imagePages = {
        {QStringLiteral("Colors..."), VLibraryWindow::Colors},
        {QStringLiteral("Environments..."), VLibraryWindow::Environments},
        {QStringLiteral("Backplates..."), VLibraryWindow::Backplates},
        {QStringLiteral("Textures..."), VLibraryWindow::Textures}};
    for (const auto& [text, key] : imagePages) {
        // Hidden again before each entry: the entry has to bring the window up as well as change
        // its page.
        libraryDock->hide();
        entry(library, text)->trigger();
        EXPECT_TRUE(libraryDock->isVisible()) << text.toStdString();
        EXPECT_EQ(libraryDock->currentPageKey(), key) << text.toStdString();
    }

    // Hidden first for the same reason: a page entry must open the window and not just switch the
    // page inside a hidden one.
    child<VProjectWindow>()->hide();
    entry(project, QStringLiteral("Realtime Settings..."))->trigger();
    EXPECT_TRUE(child<VProjectWindow>()->isVisible());
    EXPECT_EQ(child<VProjectWindow>()->currentPage(), int(VProjectWindow::Settings));
    EXPECT_TRUE(child<VSettingsPage>()->isVisible());
}

TEST_F(MainWindowMenusTest, TheManualOpensAsALocalFileUrlAndVMenuReportsItsEntries)
{
    startOnBox();
    UrlRecorder recorder;
    // Takes the place of the desktop for "file" addresses, so that no viewer starts. The handler
    // is removed again before the first ASSERT, because a failed ASSERT returns from the test and
    // the recorder, a local object, would be gone while still registered.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "openUrl");
    QMenu* help = topMenu(*window, QStringLiteral("&Help"));
    entry(help, QStringLiteral("Manual..."))->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(recorder.urls.size(), 1);
    const QUrl url = recorder.urls.constFirst();
    EXPECT_TRUE(url.isLocalFile());
    // "file://" and an absolute path; the space stays a space in the path.
    EXPECT_TRUE(url.toString().startsWith(QStringLiteral("file:///")));
    EXPECT_TRUE(QDir::isAbsolutePath(url.toLocalFile()));
    EXPECT_EQ(url.toLocalFile(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/Vistrel 5 - Manual.pdf"));

    VMenu menu(QStringLiteral("Test"));
    QAction* first = menu.addAction(QStringLiteral("first"));
    QAction* second = menu.addAction(QStringLiteral("second"));
    menu.popup(QPoint(0, 0));
    // The menu has to be on the screen before actionGeometry() is used, as the entries' rectangles
    // come from its layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QSignalSpy shown(&menu, &VMenu::showTooltip);
    QSignalSpy hidden(&menu, &VMenu::hideTooltip);
    // Sends the move straight to the menu without touching the real mouse pointer, so the entry
    // under the point is the one the event names.
    auto moveTo = [&menu](const QPoint& point) {
        QMouseEvent move(QEvent::MouseMove, point, menu.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&menu, &move);
    };
    const QRect firstRect = menu.actionGeometry(first);
    moveTo(firstRect.center());
    // A second move inside the same entry. Three moves reach the menu but two reports are
    // expected: one when the first entry is entered and one for the second entry.
    moveTo(firstRect.center() + QPoint(1, 0));
    moveTo(menu.actionGeometry(second).center());
    ASSERT_EQ(shown.count(), 2);
    EXPECT_EQ(shown.at(0).at(0).value<QAction*>(), first);
    EXPECT_EQ(shown.at(1).at(0).value<QAction*>(), second);
    // Going from one entry to the next does not report a hidden tooltip; that signal comes once,
    // when the menu itself is hidden.
    EXPECT_EQ(hidden.count(), 0);
    menu.hide();
    EXPECT_EQ(hidden.count(), 1);
    // Opened again, the entry reported last is reported again.
    menu.popup(QPoint(0, 0));
    moveTo(menu.actionGeometry(second).center());
    EXPECT_EQ(shown.count(), 3);
}

TEST_F(MainWindowMenusTest, HelpOpensTheHotKeyCardOnceAndTheAboutPictureOverTheWindow)
{
    startOnBox();
    QMenu* help = topMenu(*window, QStringLiteral("&Help"));
    EXPECT_EQ(entryTexts(help),
              (QStringList{"Manual...", "Online Manual...", "Hot Keys Overview...", "-", "Learning", "-",
                           "Disclaimers...", "-", "Check for Updates...", "-", "Log...", "About..."}));
    EXPECT_EQ(entryTexts(entry(help, QStringLiteral("Learning"))->menu()),
              (QStringList{"Tutorials...", "Webinars...", "Quicktips..."}));
    QAction* hotkeys = entry(help, QStringLiteral("Hot Keys Overview..."));
    EXPECT_EQ(hotkeys->shortcut(), QKeySequence(Qt::Key_K));
    // The card does not exist until it is first asked for. The later triggers must toggle this
    // same object, which is why its pointer is compared each time.
    ASSERT_EQ(child<VHotkeyDialog>(), nullptr);
    hotkeys->trigger();
    VHotkeyDialog* card = child<VHotkeyDialog>();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    // There is one widget between the card and the main window, so the window is the parent's
    // parent.
    EXPECT_EQ(card->parentWidget()->parentWidget(), window.get());
    hotkeys->trigger();
    EXPECT_EQ(child<VHotkeyDialog>(), card);
    EXPECT_FALSE(card->isVisible());
    hotkeys->trigger();
    EXPECT_EQ(child<VHotkeyDialog>(), card);
    EXPECT_TRUE(card->isVisible());

    QRect aboutGeometry;
    // The About picture is modal and holds up trigger() until it is closed, so its place is read
    // and the dialog is closed from a timer that fires inside its event loop. With no dialog up
    // the rectangle stays empty and the size check fails.
    QTimer::singleShot(0, [&aboutGeometry] {
        if (QWidget* about = QApplication::activeModalWidget()) {
            aboutGeometry = about->geometry();
            about->close();
        }
    });
    entry(help, QStringLiteral("About..."))->trigger();
    const QRect frame = window->geometry();
    // The picture sits centred on the window. A QRect's right edge is left + width - 1, so half
    // the extent is (630 - 1) / 2 = 314 across and (370 - 1) / 2 = 184 down, in whole numbers;
    // these are the offsets taken from the window's centre below.
    EXPECT_EQ(aboutGeometry.size(), QSize(630, 370));
    EXPECT_EQ(aboutGeometry.topLeft(),
              QPoint((frame.left() + frame.right()) / 2 - 314, (frame.top() + frame.bottom()) / 2 - 184));
}

TEST_F(MainWindowMenusTest, TheWebEntriesOpenTheProductsOwnPagesOnePageEach)
{
    startOnBox();
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "openUrl");
    QMenu* help = topMenu(*window, QStringLiteral("&Help"));
    QMenu* learning = entry(help, QStringLiteral("Learning"))->menu();
    entry(help, QStringLiteral("Online Manual..."))->trigger();
    for (const char* text : {"Tutorials...", "Webinars...", "Quicktips..."})
        entry(learning, QLatin1String(text))->trigger();
    // Called directly on the wiring, as the Help menu has no entry for this page.
    wiring<VHelpWiring>()->quickstart();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    ASSERT_EQ(recorder.urls.size(), 5);
    // The paths are collected in a set: five opened addresses must leave five different paths, so
    // two entries leading to one page would be noticed.
    QSet<QString> distinct;
    for (const QUrl& url : recorder.urls) {
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(url.host(), QStringLiteral("www.vistrel.com"));
        distinct.insert(url.path());
    }
    EXPECT_EQ(distinct.size(), 5);
    EXPECT_EQ(recorder.urls.constFirst(), VHelpWiring::webPageUrl(VHelpWiring::WebPage::OnlineManual));
    EXPECT_EQ(recorder.urls.constLast(), VHelpWiring::webPageUrl(VHelpWiring::WebPage::Quickstart));
}

TEST_F(MainWindowMenusTest, TheRenderDialogIsMadeOnFirstUseAndSharedByEveryEntry)
{
    startOnBox();
    QMenu* render = topMenu(*window, QStringLiteral("&Render"));
    EXPECT_EQ(entryTexts(render),
              (QStringList{"Pause Realtime Render", "Performance Mode", "-", "Save Screenshot", "-",
                           "Realtime Network", "-", "Add to Queue", "Render..."}));
    QAction* renderEntry = entry(render, QStringLiteral("Render..."));
    EXPECT_EQ(renderEntry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    QAction* queueEntry = entry(render, QStringLiteral("Add to Queue"));
    EXPECT_EQ(queueEntry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
    EXPECT_TRUE(renderEntry->isEnabled());
    EXPECT_TRUE(queueEntry->isEnabled());
    // The dialog must not be made when the window starts. The pointer found after the first
    // trigger is then compared again and again to show that no entry makes a second one.
    ASSERT_EQ(child<VRenderDialog>(), nullptr);

    // Render... makes the dialog and shows it; again hides it.
    renderEntry->trigger();
    VRenderDialog* dialog = child<VRenderDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), window.get());
    EXPECT_TRUE(dialog->isVisible());
    renderEntry->trigger();
    EXPECT_EQ(child<VRenderDialog>(), dialog);
    EXPECT_FALSE(dialog->isVisible());
    // The main toolbar's button opens it too.
    emit window->mainToolBar()->render();
    EXPECT_TRUE(dialog->isVisible());

    // Its signals reach the main toolbar and the scene icon.
    VMainToolButton* renderButton = window->mainToolBar()->button(VMainToolBar::RenderButton);
    // The dialog's signals are emitted by hand, so the check is about the connection to the
    // toolbar button and does not depend on the dialog being shown or hidden.
    emit dialog->opened();
    EXPECT_TRUE(renderButton->isChecked());
    emit dialog->closed();
    EXPECT_FALSE(renderButton->isChecked());
    tvkScene* scene = context->realtimeApi()->scene();
    // A one-byte icon is stored first, so that the icon read back afterwards can only be the newly
    // saved one.
    tvk_icon_set(scene, reinterpret_cast<const unsigned char*>("x"), 1);
    emit dialog->saveIconData();
    int size = 0;
    const unsigned char* icon = tvk_icon_get(scene, &size);
    ASSERT_GT(size, 9);
    // The grabbed view as PNG behind the leading '0'.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(icon), 5), QByteArray("0\x89PNG"));

    // Ctrl+P: the entry's twin shortcut reaches the same slot (it is off while the menu bar
    // shows the entry).
    QShortcut* ctrlP = shortcutFor(*window, QKeySequence(Qt::CTRL | Qt::Key_P));
    ASSERT_NE(ctrlP, nullptr);
    EXPECT_FALSE(ctrlP->isEnabled());
    // The signal is emitted although the shortcut is disabled, which still runs its slot. The
    // dialog was visible, so reaching the same toggle hides it.
    emit ctrlP->activated();
    EXPECT_FALSE(dialog->isVisible());

    // The turntable wizard is made over the same dialog (the network dialog's own test answers
    // its queue connection).
    entry(topMenu(*window, QStringLiteral("Window")), QStringLiteral("VistrelVR..."))->trigger();
    EXPECT_EQ(child<VRenderDialog>(), dialog);
}

TEST_F(MainWindowMenusTest, TheTurntableWizardAndTheTemplateEditorAreMadeOnceAndToggled)
{
    startOnBox();
    QMenu* windowMenu = topMenu(*window, QStringLiteral("Window"));
    QAction* vrEntry = entry(windowMenu, QStringLiteral("VistrelVR..."));
    ASSERT_NE(vrEntry, nullptr);
    EXPECT_EQ(vrEntry->shortcut(), QKeySequence(Qt::Key_V));
    QAction* templatesEntry = entry(windowMenu, QStringLiteral("Material Templates..."));
    ASSERT_NE(templatesEntry, nullptr);
    // The template editor's entry is on.
    EXPECT_TRUE(templatesEntry->isEnabled());

    // The wizard needs the render dialog: the first use (the menu entry) makes both.
    EXPECT_TRUE(vrEntry->isEnabled());
    vrEntry->trigger();
    auto* wizard = qobject_cast<VVRWizard*>(child<VVRWizard>());
    ASSERT_NE(wizard, nullptr);
    // The wizard works with the render dialog, so asking for the wizard alone must make that
    // dialog too.
    EXPECT_NE(child<VRenderDialog>(), nullptr);
    EXPECT_EQ(wizard->parentWidget(), window.get());
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->currentIndex(), VVRWizard::StartPage);
    QShortcut* v = shortcutFor(*window, QKeySequence(Qt::Key_V));
    ASSERT_NE(v, nullptr);
    // The menu entry carries the key while the menu bar shows.
    EXPECT_FALSE(v->isEnabled());
    vrEntry->trigger();
    EXPECT_FALSE(wizard->isVisible());
    // The options toolbar's VistrelVR button and V's shortcut reach the same slot; a hidden
    // wizard opens again on its first page.
    wizard->show();
    // Moves the wizard off its first page before it is hidden. Without this the later check for
    // the start page would hold even if nothing were reset.
    wizard->next();
    wizard->hide();
    emit window->optionsToolBar()->vr();
    EXPECT_EQ(child<VVRWizard>(), wizard);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->currentIndex(), VVRWizard::StartPage);
    // The wizard is visible at this point, so the shortcut's signal hides it: all ways in share
    // one toggle.
    emit v->activated();
    EXPECT_FALSE(wizard->isVisible());

    ASSERT_EQ(child<VMaterialTemplateDialog>(), nullptr);
    templatesEntry->trigger();
    QWidget* editor = child<VMaterialTemplateDialog>();
    ASSERT_NE(dynamic_cast<VMaterialTemplateDialog*>(editor), nullptr);
    EXPECT_EQ(editor->parentWidget(), window.get());
    EXPECT_TRUE(editor->isVisible());
    // Later uses show the same editor again; it is not toggled away.
    editor->hide();
    emit window->optionsToolBar()->showMaterialTemplate();
    EXPECT_EQ(child<VMaterialTemplateDialog>(), editor);
    EXPECT_TRUE(editor->isVisible());
    // Triggered while the editor is visible, which is where a toggle would hide it; it has to
    // stay.
    templatesEntry->trigger();
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(MainWindowMenusTest, TheNetworkDialogIsMadeOnceAndHandsItsSessionToTheRenderContext)
{
    startOnBox();
    // Nobody answers on the queue's socket.
    QTemporaryDir noQueue;
    ASSERT_TRUE(noQueue.isValid());
    qputenv(QueueMessage::ServerPathVariable, noQueue.filePath(QStringLiteral("queue")).toUtf8());
    // The queue connection dialog shows its failure until the user closes it.
    QTimer user;
    // The timer repeats, since the dialog's close button appears once the connection attempt has
    // failed and not at a known moment. It fires inside the dialog's event loop while trigger() is
    // still waiting, and on each tick it looks for the dialog anew.
    QObject::connect(&user, &QTimer::timeout, &user, [] {
        auto* progress = qobject_cast<VQueueProgressDialog*>(QApplication::activeModalWidget());
        if (progress && progress->closeButton()->isVisible())
            progress->closeButton()->click();
    });
    user.start(10);
    QAction* network = entry(topMenu(*window, QStringLiteral("&Render")), QStringLiteral("Realtime Network"));
    EXPECT_TRUE(network->isEnabled());
    EXPECT_EQ(child<VRealtimeNetworkDialog>(), nullptr);
    network->trigger();
    VRealtimeNetworkDialog* dialog = child<VRealtimeNetworkDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), window.get());
    // Without a network queue the request for the clusters closes it again.
    EXPECT_FALSE(dialog->isVisible());
    network->trigger();
    EXPECT_EQ(child<VRealtimeNetworkDialog>(), dialog);
    EXPECT_FALSE(dialog->isVisible());
    // The timer and the environment variable are both taken back, as the variable belongs to the
    // process and would otherwise reach the tests that run later.
    user.stop();
    qunsetenv(QueueMessage::ServerPathVariable);

    VRenderContext* render = context->renderContext();
    tvkRT_api* local = render->currentApi();
    // A stand-alone API object on the stack. The render context uses it while the session runs, so
    // the session has to be ended before this function returns.
    RecordingApi remote;
    emit dialog->networkRTSessionStarted(&remote);
    EXPECT_TRUE(render->networkSession());
    EXPECT_EQ(render->currentApi(), &remote);
    EXPECT_EQ(remote.starts, 1);
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Network Realtime Rendering Enabled")));
    emit dialog->networkRTSessionEnded();
    EXPECT_FALSE(render->networkSession());
    // After the session the very same local API has to be current again, not a new one.
    EXPECT_EQ(render->currentApi(), local);
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("Network")));
}

namespace
{

// Every row of the Scene page, depth first, each text indented by its depth.
QStringList treeRows(VScenePage* page)
{
    QStringList rows;
    // A lambda cannot call itself by name, so it is stored in a std::function and captured by
    // reference. It visits the tree's items and not what is visible, so collapsed rows are listed
    // too.
    const std::function<void(QTreeWidgetItem*, int)> add = [&](QTreeWidgetItem* item, int depth) {
        rows << QString(depth, QLatin1Char(' ')) + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            add(item->child(i), depth + 1);
    };
    for (int i = 0; i < page->tree()->topLevelItemCount(); ++i)
        add(page->tree()->topLevelItem(i), 0);
    return rows;
}

// The first part (an instance) under the Models row.
VNode* firstPart(tvkScene_manager* scene)
{
    // Goes depth first and gives back the first instance it meets, the node itself before its
    // children. Null means that the branch has none.
    const std::function<VNode*(VNode*)> find = [&](VNode* node) -> VNode* {
        if (node->type == NodeInstance)
            return node;
        for (VNode* child : node->children)
            if (VNode* part = find(child))
                return part;
        return nullptr;
    };
    // The first top node is the one behind the "Models" row. An empty scene gives null, which the
    // callers check before using the part.
    return scene->top_nodes().empty() ? nullptr : find(scene->top_nodes().front());
}

// The API of a realtime network session as the program's is: every call reaches the local API,
// whose scene it renders (on the slaves).
class SessionOverLocalApi : public tvkRT_api_base
{
  public:
    // The base class is handed the local API and passes the calls on to it. The two methods
    // overridden below are the exception: starting and stopping the session must not start or stop
    // the local renderer.
    explicit SessionOverLocalApi(tvkRT_api* local) : tvkRT_api_base(local) {}
    int start_rendering() override { return 1; }
    void stop_rendering() override {}
};

QStringList sceneSetRows(VScenePage* page)
{
    QStringList rows;
    // A page whose tree has no scene set row gives an empty list instead of a failure here.
    VSceneTreeWidgetItem* sets = page->sceneSetsTopItem();
    for (int i = 0; sets && i < sets->childCount(); ++i)
        rows << sets->child(i)->text(0);
    return rows;
}

} // namespace

TEST_F(MainWindowMenusTest, TheScenePageStepsThroughTheSetsLeavingDefaultOnly)
{
    startOnBox();
    VScenePage* page = child<VScenePage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(child<VProjectWindow>()->page(VProjectWindow::Scene), page);
    tvkScene_manager* scene = context->sceneManager();
    struct Case {
        const char* active; // "" for none ("Default")
        int direction;      // +1 next, -1 previous
        const char* expected;
    };
    auto run = [&](const std::vector<Case>& cases) {
        // The sets were added behind the page's back, as a scene load would: it rebuilds.
        emit context->sceneUpdated();
        for (const Case& step : cases) {
            // The empty string stands for "Default" in the table, and the scene takes a null name
            // for that. Each case sets its own starting point, so the order of the cases does not
            // matter.
            scene->activate_scene_set(*step.active ? step.active : nullptr);
            step.direction > 0 ? page->nextSceneSet() : page->previousSceneSet();
            EXPECT_EQ(scene->active_scene_set(), QByteArray(step.expected))
                << "from '" << step.active << "' by " << step.direction;
        }
    };
    // Default alone: next changes nothing, previous activates Default again.
    run({{"", 1, ""}, {"", -1, ""}});
    EXPECT_EQ(sceneSetRows(page), QStringList{"Default"});
    QStringList tops;
    for (int i = 0; i < page->tree()->topLevelItemCount(); ++i)
        tops << page->tree()->topLevelItem(i)->text(0);
    EXPECT_EQ(tops, (QStringList{"Models", "Cameras", "Scene Sets"}));

    // One set: both steps stay on it.
    ASSERT_TRUE(scene->add_scene_set("A"));
    run({{"A", 1, "A"}, {"A", -1, "A"}, {"", 1, "A"}, {"", -1, "A"}});

    // Three sets: the ends wrap among the sets, never back to Default.
    ASSERT_TRUE(scene->add_scene_set("B"));
    ASSERT_TRUE(scene->add_scene_set("C"));
    // Taken from "Default", next enters at the first set (A) and previous at the last one (C).
    // Between the sets the steps follow the list and wrap: C goes on to A, and A goes back to C.
    run({{"C", 1, "A"}, {"A", -1, "C"}, {"A", 1, "B"}, {"B", -1, "A"}, {"", 1, "A"}, {"", -1, "C"}});
    EXPECT_EQ(sceneSetRows(page), (QStringList{"Default", "A", "B", "C"}));
}

TEST_F(MainWindowMenusTest, AHiddenScenePageRebuildsBeforeItStepsAndAnUndoneDeletionComesLast)
{
    startOnBox();
    VScenePage* page = child<VScenePage>();
    tvkScene_manager* scene = context->sceneManager();
    for (const char* name : {"b", "A", "a"})
        ASSERT_TRUE(scene->add_scene_set(name));
    scene->activate_scene_set(nullptr);
    // With the project window hidden the page is hidden too, and then a scene update merely marks
    // the tree as out of date. The step below must rebuild first, or it would move through rows
    // that lack the three new sets.
    child<VProjectWindow>()->hide();
    emit context->sceneUpdated();
    EXPECT_TRUE(page->isTreeDirty());
    page->nextSceneSet();
    EXPECT_FALSE(page->isTreeDirty());
    EXPECT_EQ(sceneSetRows(page), (QStringList{"Default", "A", "a", "b"}));
    EXPECT_EQ(scene->active_scene_set(), QByteArray("A"));

    // Shown, the page rebuilds at once.
    child<VProjectWindow>()->open(VProjectWindow::Scene);
    ASSERT_TRUE(page->isVisible());
    emit context->sceneUpdated();
    EXPECT_FALSE(page->isTreeDirty());
    EXPECT_TRUE(context->sceneSelectionShown());

    // A deleted set brought back by undo is listed last until the next rebuild.
    ASSERT_TRUE(scene->delete_scene_set("a"));
    // The update rebuilds the rows without "a". The undo below then adds the restored set to these
    // rows without rebuilding, and so it ends up behind "b" and not in its sorted place.
    emit context->sceneUpdated();
    EXPECT_EQ(sceneSetRows(page), (QStringList{"Default", "A", "b"}));
    scene->activate_scene_set("b");
    context->undo()->undo();
    EXPECT_EQ(sceneSetRows(page), (QStringList{"Default", "A", "b", "a"}));
    EXPECT_EQ(scene->active_scene_set(), QByteArray("b"));
    // Steps follow the rows as shown: from "b" to the restored "a" at the end, and from there
    // round to "A". With sorted rows, next from "b" would have gone straight to "A".
    page->nextSceneSet();
    EXPECT_EQ(scene->active_scene_set(), QByteArray("a"));
    page->nextSceneSet();
    EXPECT_EQ(scene->active_scene_set(), QByteArray("A"));
    child<VProjectWindow>()->hide();
    EXPECT_FALSE(context->sceneSelectionShown());
}

// A realtime network session renders the scene the tree shows: the tree keeps every row, the
// undo steps stay, during the session and after it.
TEST_F(MainWindowMenusTest, ANetworkSessionKeepsEveryRowOfTheTreeAndTheUndoSteps)
{
    startOnBox();
    VScenePage* page = child<VScenePage>();
    ASSERT_NE(page, nullptr);
    child<VProjectWindow>()->open(VProjectWindow::Scene);
    emit context->sceneUpdated();
    const QStringList rows = treeRows(page);
    VNode* part = firstPart(context->sceneManager());
    ASSERT_NE(part, nullptr);
    ASSERT_NE(page->tree()->rowOf(part), nullptr) << rows.join('|').toStdString();
    context->undo()->clear();
    // Hiding the part pushes one undo step. The step refers to that node, so it remains usable
    // only if the session leaves the nodes in place.
    part->hide(false, true);
    ASSERT_EQ(context->undo()->count(), 1);

    VRenderContext* render = context->renderContext();
    tvkRT_api* local = render->currentApi();
    SessionOverLocalApi remote(local);
    // The slot is called directly, without the network dialog. The object lives on this function's
    // stack, so the session is ended below before the function returns.
    render->onNetworkRTSessionStarted(&remote);
    ASSERT_EQ(render->currentApi(), &remote);
    EXPECT_EQ(treeRows(page), rows) << "while the session runs";
    EXPECT_NE(page->tree()->rowOf(part), nullptr);
    EXPECT_EQ(context->undo()->count(), 1);
    render->onNetworkRTSessionEnded();
    ASSERT_EQ(render->currentApi(), local);
    EXPECT_EQ(treeRows(page), rows) << "after the session";
    EXPECT_EQ(context->undo()->count(), 1);
    context->undo()->undo();
    EXPECT_EQ(part->hidden, 0) << "the step taken before the session is undone";
}

TEST_F(MainWindowMenusTest, SceneSetRowsAreActivatedRenamedAndDeletedFromTheirMenu)
{
    startOnBox();
    VScenePage* page = child<VScenePage>();
    tvkScene_manager* scene = context->sceneManager();
    for (const char* name : {"A", "B"})
        ASSERT_TRUE(scene->add_scene_set(name));
    scene->activate_scene_set("A");
    child<VProjectWindow>()->open(VProjectWindow::Scene);
    emit context->sceneUpdated();
    // The rows under a collapsed item have no place on the screen. The menu is opened by position,
    // so the branch has to be open for visualItemRect() to give a usable rectangle.
    page->sceneSetsTopItem()->setExpanded(true);
    // Finds a row by its current text each time it is needed, because renaming, deleting and
    // rebuilding change the rows and a kept pointer could be out of date.
    auto row = [page](const QString& text) -> QTreeWidgetItem* {
        for (int i = 0; i < page->sceneSetsTopItem()->childCount(); ++i)
            if (page->sceneSetsTopItem()->child(i)->text(0) == text)
                return page->sceneSetsTopItem()->child(i);
        return nullptr;
    };
    auto rightClick = [page, &row](const QString& text) {
        QTreeWidgetItem* item = row(text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        page->treeContextMenu(page->tree()->visualItemRect(item).center());
    };

    // "Default" can only be made active; a set's row also renames and deletes.
    prompts.menuChoices = {0};
    rightClick(QStringLiteral("Default"));
    EXPECT_EQ(prompts.log.constLast(), QStringLiteral("menu: Make Scene Set Active"));
    EXPECT_EQ(scene->active_scene_set(), QByteArray());
    prompts.menuChoices = {0};
    rightClick(QStringLiteral("B"));
    // The prompt log shows separators as empty texts, and they count as positions: 0 makes the set
    // active, 2 renames it and 4 deletes it. The numbers put into menuChoices below are these
    // positions.
    EXPECT_EQ(prompts.log.constLast(),
              QStringLiteral("menu: Make Scene Set Active |  | Rename Scene Set |  | Delete Scene Set"));
    EXPECT_EQ(scene->active_scene_set(), QByteArray("B"));

    // Renaming: another set's name or "Default" in any letter case is refused; the set's own
    // name in other letters is taken, simplified, and the active set follows it.
    const QString taken = QStringLiteral(
        "information: Add Scene Set: Scene set name already exists. Please choose another name.");
    struct Rename {
        const char* current;
        const char* typed;
        QStringList rows;
        bool refused;
    };
    // "a" collides with the set "A" and "DEFAULT" with the built-in row, since letter case is
    // ignored in the comparison. "  b " is trimmed to "b", which differs from the set's own name
    // "B" by case alone and is therefore accepted.
    for (const Rename& rename :
         {Rename{"B", "a", {"Default", "A", "B"}, true}, Rename{"B", "DEFAULT", {"Default", "A", "B"}, true},
          Rename{"B", "  b ", {"Default", "A", "b"}, false}}) {
        prompts.log.clear();
        prompts.menuChoices = {2};
        prompts.texts = {QString::fromLatin1(rename.typed)};
        rightClick(QLatin1String(rename.current));
        EXPECT_EQ(sceneSetRows(page), rename.rows) << rename.typed;
        EXPECT_EQ(prompts.log.contains(taken), rename.refused) << rename.typed;
    }
    EXPECT_EQ(scene->active_scene_set(), QByteArray("b"));
    page->nextSceneSet();
    EXPECT_EQ(scene->active_scene_set(), QByteArray("A"));
    emit page->tree()->itemDoubleClick(static_cast<VSceneTreeWidgetItem*>(row(QStringLiteral("b"))));
    EXPECT_EQ(scene->active_scene_set(), QByteArray("b"));

    // Deleting the active set asks first; No keeps it, Yes leaves "Default" active.
    prompts.log.clear();
    prompts.menuChoices = {4};
    prompts.answers = {VPromptService::No};
    rightClick(QStringLiteral("b"));
    EXPECT_EQ(prompts.log.constLast(),
              QStringLiteral("question: Delete Scene Set: Do you want to delete the scene set?"));
    EXPECT_EQ(sceneSetRows(page), (QStringList{"Default", "A", "b"}));
    prompts.menuChoices = {4};
    prompts.answers = {VPromptService::Yes};
    rightClick(QStringLiteral("b"));
    EXPECT_EQ(sceneSetRows(page), (QStringList{"Default", "A"}));
    EXPECT_EQ(scene->active_scene_set(), QByteArray());
    // The names are read from the scene as well: the row being gone from the tree does not prove
    // that the set itself was deleted.
    std::set<QByteArray> names;
    scene->scene_set_names(names);
    EXPECT_EQ(names, std::set<QByteArray>{"A"});

    // Several rows: one question, "Default" skipped.
    prompts.log.clear();
    prompts.answers = {VPromptService::Yes};
    QList<VSceneTreeWidgetItem*> rows{static_cast<VSceneTreeWidgetItem*>(row(QStringLiteral("Default"))),
                                      static_cast<VSceneTreeWidgetItem*>(row(QStringLiteral("A")))};
    page->deleteSceneSet(rows);
    // Two rows were passed but the log has one entry, so the question is asked once for all of
    // them and not row by row.
    EXPECT_EQ(prompts.log.size(), 1);
    EXPECT_EQ(sceneSetRows(page), QStringList{"Default"});
}

TEST_F(MainWindowMenusTest, AddingASceneSetAsksItsNameAndCameraAndMakesItActive)
{
    startOnBox();
    VScenePage* page = child<VScenePage>();
    tvkScene_manager* scene = context->sceneManager();
    ASSERT_TRUE(scene->add_scene_set("A"));
    ASSERT_NE(scene->add_camera("Front", false), nullptr);
    VNode* gone = scene->add_camera("Gone", false);
    ASSERT_NE(gone, nullptr);
    gone->deleted = 1;
    child<VProjectWindow>()->open(VProjectWindow::Scene);
    emit context->sceneUpdated();
    page->tree()->clearSelection();

    QStringList offered;
    bool blankKeptOpen = false;
    bool defaultKeptOpen = false;
    bool takenKeptOpen = false;
    // The dialog is modal, so all attempts are made from one timer call inside its event loop. A
    // refused accept() leaves it visible, which is recorded after each try. The last accept() has
    // to succeed, as nothing else here closes the dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<VCreateSceneSetDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        for (int i = 0; i < dialog->cameraBox()->count(); ++i)
            offered << dialog->cameraBox()->itemText(i);
        dialog->nameEdit()->setText(QStringLiteral("   "));
        dialog->accept();
        blankKeptOpen = dialog->isVisible();
        dialog->nameEdit()->setText(QStringLiteral(" dEfault "));
        dialog->accept();
        defaultKeptOpen = dialog->isVisible();
        // Differs from the existing set "A" by letter case alone, which is enough to be refused.
        dialog->nameEdit()->setText(QStringLiteral("a"));
        dialog->accept();
        takenKeptOpen = dialog->isVisible();
        // The extra spaces are there to be removed: both ends are trimmed and the inner run
        // becomes one space, which gives "Show room".
        dialog->nameEdit()->setText(QStringLiteral("  Show   room "));
        dialog->cameraBox()->setCurrentIndex(dialog->cameraBox()->findText(QStringLiteral("Front")));
        dialog->accept();
    });
    prompts.menuChoices = {0};
    page->treeContextMenu(page->tree()->visualItemRect(page->sceneSetsTopItem()).center());

    EXPECT_TRUE(prompts.log.contains(QStringLiteral("menu: Add Scene Set")));
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(offered.constFirst(), QStringLiteral("None"));
    EXPECT_TRUE(offered.contains(QStringLiteral("Front")));
    EXPECT_FALSE(offered.contains(QStringLiteral("Gone")));
    EXPECT_TRUE(blankKeptOpen);
    EXPECT_TRUE(defaultKeptOpen);
    EXPECT_TRUE(takenKeptOpen);
    // Two messages for three refusals: "Default" and the taken name are reported, while a blank
    // name keeps the dialog open without this message.
    EXPECT_EQ(prompts.log.count(QStringLiteral(
                  "information: Add Scene Set: Scene set name already exists. Please choose another name.")),
              2);
    // Made, bound to its camera, listed and active; its camera is the view's.
    EXPECT_EQ(sceneSetRows(page), (QStringList{"Default", "A", "Show room"}));
    EXPECT_TRUE(page->sceneSetsTopItem()->isExpanded());
    EXPECT_EQ(scene->active_scene_set(), QByteArray("Show room"));
    EXPECT_STREQ(scene->scene_set_camera("Show room"), "Front");
    ASSERT_NE(scene->active_camera(), nullptr);
    EXPECT_EQ(scene->active_camera()->name, QByteArray("Front"));
}

TEST_F(MainWindowMenusTest, ShiftMTheMenuAndTheToolbarStepTheSceneSetsWithWrap)
{
    startOnBox();
    tvkScene_manager* scene = context->sceneManager();
    for (const char* name : {"b", "A", "a"})
        ASSERT_TRUE(scene->add_scene_set(name));
    // The sets were added directly to the scene; the signal lets the page know, so that the steps
    // go through the new rows.
    emit context->sceneUpdated();
    scene->activate_scene_set(nullptr);
    QMenu* sets = entry(topMenu(*window, QStringLiteral("&View")), QStringLiteral("Scene Sets"))->menu();
    QAction* next = entry(sets, QStringLiteral("Next Scene Set"));
    QAction* previous = entry(sets, QStringLiteral("Previous Scene Set"));
    QShortcut* shiftM = shortcutFor(*window, QKeySequence(Qt::SHIFT | Qt::Key_M));
    ASSERT_TRUE(next && previous && shiftM);
    // The window holds the key, so that it works while the project window is hidden.
    EXPECT_EQ(shiftM->parent(), window.get());
    EXPECT_FALSE(shiftM->isEnabled());

    // The whole walk is none to "A", "a", "b" and round to "A", then backwards round to "b" and on
    // to "a". Each step comes from a different source (menu, toolbar, shortcut), which shows that
    // they share one position in the list.
    next->trigger();
    EXPECT_EQ(scene->active_scene_set(), QByteArray("A"));
    emit window->optionsToolBar()->nextSceneSet();
    EXPECT_EQ(scene->active_scene_set(), QByteArray("a"));
    // Presentation mode hides the menu bar and the project window; Shift+M steps on.
    window->showPresentationMode();
    EXPECT_TRUE(shiftM->isEnabled());
    EXPECT_FALSE(child<VProjectWindow>()->isVisible());
    emit shiftM->activated();
    EXPECT_EQ(scene->active_scene_set(), QByteArray("b"));
    emit shiftM->activated();
    EXPECT_EQ(scene->active_scene_set(), QByteArray("A"));
    window->showPresentationMode();
    EXPECT_FALSE(shiftM->isEnabled());
    previous->trigger();
    EXPECT_EQ(scene->active_scene_set(), QByteArray("b"));
    emit window->optionsToolBar()->previousSceneSet();
    EXPECT_EQ(scene->active_scene_set(), QByteArray("a"));
    // The stepping entries are not taken for sets by the list's handler.
    open(sets);
    // Emits the menu's own signal and not the action's, so just the handler of the list runs. It
    // has to ignore the stepping entry: the active set stays "a".
    emit sets->triggered(next);
    EXPECT_EQ(scene->active_scene_set(), QByteArray("a"));
}

TEST_F(MainWindowMenusTest, TheOptionsToolbarFollowsTheWindowsCommands)
{
    startOnBox();
    VOptionsToolBar* options = window->optionsToolBar();
    emit shortcutFor(*window, QKeySequence(Qt::CTRL | Qt::Key_F3))->activated();
    EXPECT_EQ(options->cameraModes()->checkedId(), int(CameraDolly));
    emit shortcutFor(*window, QKeySequence(Qt::SHIFT | Qt::Key_P))->activated();
    EXPECT_TRUE(options->pause()->isChecked());
    // The box for the cores is locked while rendering is paused.
    EXPECT_FALSE(options->coresBox()->isEnabled());
    emit shortcutFor(*window, QKeySequence(Qt::SHIFT | Qt::Key_P))->activated();
    EXPECT_FALSE(options->pause()->isChecked());
    // The scene is not linked to another application.
    EXPECT_FALSE(options->linkToolAction()->isVisible());
    // The main toolbar's project button follows the project window it opens.
    VMainToolBar* bar = window->mainToolBar();
    child<VProjectWindow>()->hide();
    EXPECT_FALSE(bar->button(VMainToolBar::ProjectButton)->isChecked());
    bar->button(VMainToolBar::ProjectButton)->click();
    EXPECT_TRUE(child<VProjectWindow>()->isVisible());
    EXPECT_TRUE(bar->button(VMainToolBar::ProjectButton)->isChecked());
}

TEST_F(MainWindowMenusTest, PresentationModeHidesTheBarsHandsKeysToShortcutsAndRestores)
{
    startOnBox();
    QAction* fullscreen = entry(topMenu(*window, QStringLiteral("&View")), QStringLiteral("Show Fullscreen"));
    QAction* showToolbar = entry(topMenu(*window, QStringLiteral("Window")), QStringLiteral("Show Toolbar"));
    QShortcut* f = shortcutFor(*window, QKeySequence(Qt::Key_F));
    QShortcut* t = shortcutFor(*window, QKeySequence(Qt::Key_T));
    QShortcut* shadows = shortcutFor(*window, QKeySequence(Qt::Key_S));
    ASSERT_TRUE(fullscreen && showToolbar && f && t && shadows);
    // With the menu bar shown the entries own the keys; untwinned shortcuts are always on.
    EXPECT_FALSE(f->isEnabled());
    EXPECT_FALSE(t->isEnabled());
    EXPECT_TRUE(shadows->isEnabled());
    // The window is shown on purpose, so that its being hidden in presentation mode is a change
    // the test can see.
    child<VProjectWindow>()->show();
    ASSERT_TRUE(window->mainToolBar()->isVisible());
    ASSERT_TRUE(window->optionsToolBar()->isVisible());

    window->showPresentationMode();
    EXPECT_TRUE(context->presentationMode());
    EXPECT_FALSE(window->menuBar()->isVisible());
    EXPECT_FALSE(window->mainToolBar()->isVisible());
    EXPECT_FALSE(window->optionsToolBar()->isVisible());
    EXPECT_FALSE(showToolbar->isChecked());
    EXPECT_FALSE(child<VProjectWindow>()->isVisible());
    EXPECT_FALSE(child<VLibraryWindow>()->isVisible());
    EXPECT_TRUE(f->isEnabled());
    EXPECT_FALSE(fullscreen->isEnabled());
    EXPECT_EQ(fullscreen->text(), QStringLiteral("Show normal"));

    // Escape leaves it: bars back, keys back to the entries, the docks stay hidden.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(context->presentationMode());
    EXPECT_TRUE(window->menuBar()->isVisible());
    EXPECT_TRUE(window->mainToolBar()->isVisible());
    EXPECT_TRUE(showToolbar->isChecked());
    EXPECT_TRUE(window->optionsToolBar()->isVisible());
    EXPECT_FALSE(child<VProjectWindow>()->isVisible());
    EXPECT_FALSE(f->isEnabled());
    EXPECT_TRUE(fullscreen->isEnabled());
    EXPECT_EQ(fullscreen->text(), QStringLiteral("Show Fullscreen"));

    // F in presentation mode goes to plain full screen with the menu bar; Escape then does nothing.
    window->showPresentationMode();
    // F takes over here because its menu entry is disabled while the menu bar is hidden. It leaves
    // presentation mode but stays in full screen, so the entry still reads "Show normal".
    emit f->activated();
    EXPECT_FALSE(context->presentationMode());
    EXPECT_TRUE(context->fullScreen());
    EXPECT_TRUE(window->menuBar()->isVisible());
    EXPECT_EQ(fullscreen->text(), QStringLiteral("Show normal"));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(context->fullScreen());
    window->showFullscreen();
    EXPECT_FALSE(context->fullScreen());
}

TEST_F(MainWindowMenusTest, BarsHiddenBeforePresentationModeStayHiddenAfterIt)
{
    startOnBox();
    // The two bars are hidden in different ways, one through the window's toggle and one directly,
    // and neither may be brought back when presentation mode ends.
    window->toggleToolbar();
    window->optionsToolBar()->hide();
    ASSERT_FALSE(window->mainToolBar()->isVisible());
    window->showPresentationMode();
    // The same call enters and leaves the mode, so the second one ends it.
    window->showPresentationMode();
    EXPECT_FALSE(context->presentationMode());
    EXPECT_FALSE(window->mainToolBar()->isVisible());
    EXPECT_FALSE(window->optionsToolBar()->isVisible());
    EXPECT_TRUE(window->menuBar()->isVisible());
}

TEST_F(MainWindowMenusTest, ShortcutsSwitchCameraModesAndRenderToggles)
{
    startOnBox();
    VCameraContext* camera = context->camera();
    struct Case {
        QKeySequence key;
        VCameraMoveMode mode;
    };
    for (const Case& c : {Case{QKeySequence(Qt::CTRL | Qt::Key_F2), CameraPan},
                          Case{QKeySequence(Qt::CTRL | Qt::Key_F3), CameraDolly},
                          Case{QKeySequence(Qt::CTRL | Qt::Key_F1), CameraTumble}}) {
        // Made anew for each case, so it counts the signals of one key press; exactly one is
        // expected, carrying the new mode.
        QSignalSpy modes(camera, &VCameraContext::cameraLeftButtonMode);
        emit shortcutFor(*window, c.key)->activated();
        EXPECT_EQ(camera->leftButtonMode(), c.mode);
        ASSERT_EQ(modes.count(), 1);
        EXPECT_EQ(modes.at(0).at(0).value<VCameraMoveMode>(), c.mode);
    }

    VRenderContext* render = context->renderContext();
    const bool sharp = render->sharpShadows();
    emit shortcutFor(*window, QKeySequence(Qt::Key_S))->activated();
    api()->wait_for_commands();
    EXPECT_EQ(render->sharpShadows(), !sharp);

    const tvkRT_settings_mask both = tvkRT_settings_mask(RTSET_BACKPLATE_VISIBLE | RTSET_ENVIRONMENT_VISIBLE);
    // The three keys are checked in a chain: C turns the environment off, B then shows the
    // backplate without bringing the environment back, and E brings the environment back and turns
    // the backplate off.
    emit shortcutFor(*window, QKeySequence(Qt::Key_C))->activated();
    api()->wait_for_commands();
    EXPECT_FALSE(settings(both).environment_visible);
    emit shortcutFor(*window, QKeySequence(Qt::Key_B))->activated();
    api()->wait_for_commands();
    EXPECT_TRUE(settings(both).backplate_visible);
    EXPECT_FALSE(settings(both).environment_visible);
    emit shortcutFor(*window, QKeySequence(Qt::Key_E))->activated();
    api()->wait_for_commands();
    EXPECT_FALSE(settings(both).backplate_visible);
    EXPECT_TRUE(settings(both).environment_visible);
}

namespace
{

// What the units dialog showed, and the answer given to it once it is up.
struct UnitsDialogAnswer {
    // This field is the input, set before the dialog opens; the fields below are filled in from
    // the dialog.
    enum Choice { Convert, Correlate, Cancel } choice = Convert;
    QString label;
    QStringList options;
    // Stays false if no units dialog was the active modal window, so callers test it before they
    // trust the texts.
    bool shown = false;
};

// Has to be called before the entry is triggered, because the dialog then blocks until it is
// answered. The answer is captured by reference and must live until the timer has fired.
void answerUnitsDialog(UnitsDialogAnswer& answer)
{
    QTimer::singleShot(0, [&answer] {
        auto* dialog = qobject_cast<VSceneUnitsDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer.shown = true;
        answer.label = dialog->labelText();
        answer.options = dialog->optionTexts();
        if (answer.choice == UnitsDialogAnswer::Cancel) {
            dialog->reject();
            return;
        }
        if (answer.choice == UnitsDialogAnswer::Correlate)
            dialog->chooseCorrelate();
        // "Convert" needs no click of its own: accept() takes the option the dialog starts with,
        // and "Correlate" is chosen explicitly above.
        dialog->accept();
    });
}

} // namespace

class SceneUnitsTest : public MainWindowMenusTest
{
  protected:
    void SetUp() override
    {
        MainWindowMenusTest::SetUp();
        startOnBox();
        unitsMenu =
            entry(topMenu(*window, QStringLiteral("&Edit")), QStringLiteral("Set Scene Units"))->menu();
        ASSERT_NE(unitsMenu, nullptr);
    }
    // Writes the factor straight to the engine, past the menu and its dialog. The factor is the
    // number of units in a metre: 1 for metres, 100 for centimetres, 1000 for millimetres.
    void setUnits(float factor)
    {
        tvkRT_settings units{};
        units.extra.f = factor;
        api()->set_settings(&units, RTSET_EXTRA, RTX_SCENE_UNITS);
        api()->wait_for_commands();
    }
    float units() const
    {
        tvkRT_settings values{};
        api()->get_settings(&values, RTSET_EXTRA, RTX_SCENE_UNITS);
        return values.extra.f;
    }
    // The uniform scale of the scene's first model group.
    double modelScale() const
    {
        // Nodes without an engine group are skipped. The scale is the first element of the group's
        // local matrix, which equals the uniform scale as long as the group is not rotated.
        for (VNode* node : context->sceneManager()->top_nodes().front()->children)
            if (tvkGroup* group = node->engineGroup())
                return group->local[0];
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded by hand and a dummy value is returned.
        ADD_FAILURE() << "no model group";
        return 0.0;
    }
    // Queues the answer and then triggers the entry. trigger() comes back after the dialog is
    // closed, so the answer is filled in by the time it is returned, and the wait lets the engine
    // finish the change.
    UnitsDialogAnswer choose(const QString& unit, UnitsDialogAnswer::Choice choice)
    {
        UnitsDialogAnswer answer;
        answer.choice = choice;
        answerUnitsDialog(answer);
        entry(unitsMenu, unit)->trigger();
        api()->wait_for_commands();
        return answer;
    }
    QStringList checkedUnits()
    {
        open(unitsMenu);
        QStringList checked;
        for (QAction* action : unitsMenu->actions())
            if (action->isChecked())
                checked << action->text();
        return checked;
    }

    // Owned by the main window; set once the window has started.
    QMenu* unitsMenu = nullptr;
};

TEST_F(SceneUnitsTest, TheSubmenuChecksTheSceneUnitOrNone)
{
    EXPECT_EQ(entryTexts(unitsMenu), (QStringList{"Meter", "Inches", "Centimeter", "Millimeter", "Feet"}));
    struct Case {
        float factor;
        QStringList checked;
    };
    // 100.00005 still counts as centimetres, so the comparison allows a small error. 12 fits none
    // of the five units and 0 means no unit is set; both leave all entries unchecked.
    for (const Case& c :
         {Case{1.0f, {"Meter"}}, Case{39.37008f, {"Inches"}}, Case{100.00005f, {"Centimeter"}},
          Case{1000.0f, {"Millimeter"}}, Case{3.28084f, {"Feet"}}, Case{12.0f, {}}, Case{0.0f, {}}}) {
        setUnits(c.factor);
        EXPECT_EQ(checkedUnits(), c.checked) << c.factor;
    }
}

TEST_F(SceneUnitsTest, OptionTextsNameBothUnitsAndTheFactor)
{
    struct Case {
        float from;
        const char* to;
        QStringList options;
        bool question;
    };
    const QString correlatePrefix = QStringLiteral("Correlate scene units (For instance, ");
    // The number shown is the new factor divided by the old one: 1 / 1000 = 0.001, 3.28084 /
    // 39.37008 = 0.0833333 and 100 / 12 = 8.33333. With a factor of 0 there is nothing to divide
    // by, so just the correlate option is offered and the question about converting is left out.
    for (const Case& c :
         {Case{1.0f,
               "Centimeter",
               {"Convert scene units (For instance, 1m becomes 100cm)",
                "Correlate scene units (For instance, 1m becomes 1cm)"},
               true},
          Case{1000.0f,
               "Meter",
               {"Convert scene units (For instance, 1mm becomes 0.001m)",
                "Correlate scene units (For instance, 1mm becomes 1m)"},
               true},
          Case{39.37008f,
               "Feet",
               {"Convert scene units (For instance, 1\" becomes 0.0833333')",
                "Correlate scene units (For instance, 1\" becomes 1')"},
               true},
          Case{12.0f,
               "Centimeter",
               {"Convert scene units (For instance, 1 units becomes 8.33333cm)",
                "Correlate scene units (For instance, 1 units becomes 1cm)"},
               true},
          Case{
              0.0f, "Meter", {"Correlate scene units (For instance, 1 undefined unit becomes 1m)"}, false}}) {
        setUnits(c.from);
        // The dialog is cancelled, as the test wants its texts. The factor must then be the one
        // set before, which is checked at the end of each case.
        const UnitsDialogAnswer answer = choose(QLatin1String(c.to), UnitsDialogAnswer::Cancel);
        ASSERT_TRUE(answer.shown);
        EXPECT_EQ(answer.options, c.options) << c.from << c.to;
        EXPECT_EQ(answer.label.contains(QStringLiteral("Do you want to convert")), c.question) << c.from;
        // Cancel changes nothing.
        EXPECT_FLOAT_EQ(units(), c.from);
    }
}

TEST_F(SceneUnitsTest, ConversionsScaleTheSceneAndUndoOneByOne)
{
    setUnits(1.0f);
    tvkRT_settings sizes{};
    const tvkRT_settings_mask sizeMask = tvkRT_settings_mask(RTSET_ENVIRONMENT_SIZE | RTSET_GROUND_SIZE);
    api()->get_settings(&sizes, sizeMask, RTX_NONE);
    const float ground = sizes.ground_size;
    const float environment = sizes.environment_size;
    const double scale = modelScale();
    // Emptied after the setup, so that the count of 2 further down consists of the two
    // conversions.
    context->undo()->clear();

    ASSERT_TRUE(choose(QStringLiteral("Centimeter"), UnitsDialogAnswer::Convert).shown);
    EXPECT_FLOAT_EQ(units(), 100.0f);
    EXPECT_NEAR(modelScale(), scale * 100.0, 1e-6 * scale * 100.0);
    api()->get_settings(&sizes, sizeMask, RTX_NONE);
    EXPECT_FLOAT_EQ(sizes.ground_size, ground * 100.0f);
    EXPECT_FLOAT_EQ(sizes.environment_size, environment * 100.0f);
    EXPECT_FLOAT_EQ(static_cast<tvkOptions*>(tvk_info(api()->scene(), tvkINFO_OPTIONS))->scene_scale, 10.0f);

    ASSERT_TRUE(choose(QStringLiteral("Millimeter"), UnitsDialogAnswer::Convert).shown);
    // The second conversion goes from 100 to 1000 units a metre and so multiplies by 10. Together
    // with the first one that makes 1000 times the starting scale.
    EXPECT_NEAR(modelScale(), scale * 1000.0, 1e-6 * scale * 1000.0);
    // Two steps, each undone on its own.
    ASSERT_EQ(context->undo()->count(), 2);
    EXPECT_EQ(context->undo()->topText(), QStringLiteral("Convert scene units"));
    // Takes back the second conversion alone: the factor returns to 100 and not to 1. The next
    // undo returns to 1 and restores the ground and environment sizes.
    context->undo()->undo();
    api()->wait_for_commands();
    EXPECT_FLOAT_EQ(units(), 100.0f);
    EXPECT_NEAR(modelScale(), scale * 100.0, 1e-5 * scale * 100.0);
    ASSERT_EQ(context->undo()->count(), 1);
    context->undo()->undo();
    api()->wait_for_commands();
    EXPECT_FLOAT_EQ(units(), 1.0f);
    EXPECT_NEAR(modelScale(), scale, 1e-5 * scale);
    api()->get_settings(&sizes, sizeMask, RTX_NONE);
    EXPECT_FLOAT_EQ(sizes.ground_size, ground);
    EXPECT_FLOAT_EQ(sizes.environment_size, environment);
    EXPECT_EQ(context->undo()->count(), 0);
}

// A conversion is one more step: the tree keeps every row (a hidden part can still be shown
// from it), the steps before stay undoable, and undoing the conversion leaves the tree whole.
TEST_F(SceneUnitsTest, AConversionKeepsEveryRowOfTheTreeAndTheStepsBeforeIt)
{
    setUnits(1.0f);
    VScenePage* page = child<VScenePage>();
    ASSERT_NE(page, nullptr);
    child<VProjectWindow>()->open(VProjectWindow::Scene);
    emit context->sceneUpdated();
    const QStringList rows = treeRows(page);
    // More than three rows means that there are rows below the three top ones ("Models", "Cameras"
    // and "Scene Sets"); otherwise comparing the tree before and after would say little.
    ASSERT_GT(rows.size(), 3) << rows.join('|').toStdString();
    tvkScene_manager* scene = context->sceneManager();
    VNode* part = firstPart(scene);
    ASSERT_NE(part, nullptr);
    const double scale = modelScale();
    context->undo()->clear();
    // Hiding makes the first undo step. It must survive the conversion, so the count goes from 1
    // to 2 and both steps can be taken back in turn.
    part->hide(false, true);
    ASSERT_EQ(context->undo()->count(), 1);

    ASSERT_TRUE(choose(QStringLiteral("Millimeter"), UnitsDialogAnswer::Convert).shown);
    EXPECT_NEAR(modelScale(), scale * 1000.0, 1e-6 * scale * 1000.0);
    EXPECT_EQ(treeRows(page), rows);
    EXPECT_NE(page->tree()->rowOf(part), nullptr) << "the hidden part keeps its row";
    EXPECT_EQ(context->undo()->count(), 2);
    // The nodes carry the engine's new placement.
    for (VNode* model : scene->top_nodes().front()->children)
        if (tvkGroup* group = model->engineGroup())
            for (int i = 0; i < 16; ++i) {
                // All 16 elements are compared, the local matrix with the group's local one and
                // the world matrix with its full one. A node left with its old placement would be
                // out of step with the engine.
                EXPECT_DOUBLE_EQ(model->localMatrix.data()[i], group->local[i]) << i;
                EXPECT_DOUBLE_EQ(model->matrix.data()[i], group->full[i]) << i;
            }

    context->undo()->undo();
    api()->wait_for_commands();
    EXPECT_FLOAT_EQ(units(), 1.0f);
    EXPECT_NEAR(modelScale(), scale, 1e-5 * scale);
    EXPECT_EQ(treeRows(page), rows);
    ASSERT_EQ(context->undo()->count(), 1);
    context->undo()->undo();
    EXPECT_EQ(part->hidden, 0) << "the step taken before the conversion is undone";
    EXPECT_EQ(context->undo()->count(), 0);
}

TEST_F(SceneUnitsTest, CorrelatingRelabelsWithoutScaling)
{
    setUnits(1.0f);
    const double scale = modelScale();
    context->undo()->clear();
    ASSERT_TRUE(choose(QStringLiteral("Inches"), UnitsDialogAnswer::Correlate).shown);
    EXPECT_FLOAT_EQ(units(), 39.37008f);
    // Compared without the wider tolerance of the conversion tests, since correlating must not
    // touch the model's matrix at all; just the unit's factor changes.
    EXPECT_DOUBLE_EQ(modelScale(), scale);
    EXPECT_EQ(context->undo()->topText(), QStringLiteral("Correlate scene units"));
    context->undo()->undo();
    api()->wait_for_commands();
    EXPECT_FLOAT_EQ(units(), 1.0f);
}

TEST_F(MainWindowMenusTest, ClearGeometryAnsweredNoKeepsTheSceneAndYesEmptiesIt)
{
    startOnBox();
    QAction* clear = entry(topMenu(*window, QStringLiteral("&Edit")), QStringLiteral("Clear Geometry"));
    ASSERT_NE(clear, nullptr);
    tvkScene_manager* scene = context->sceneManager();
    // Counts the children of the first top node, so there has to be a top node. After the
    // clearing, the last check therefore tests for an empty list before it calls this.
    auto modelCount = [scene] { return scene->top_nodes().front()->children.size(); };
    const std::size_t models = modelCount();
    ASSERT_GT(models, 0u);
    // A step placed here as a marker: it must still be there after "No" and be gone after "Yes",
    // because clearing the geometry empties the undo list.
    context->undo()->beginGroup();
    context->undo()->push(UndoResolution, 0, nullptr);
    context->undo()->endGroup();

    prompts.answers.push_back(VPromptService::No);
    clear->trigger();
    EXPECT_EQ(modelCount(), models);
    EXPECT_EQ(context->undo()->count(), 1);

    prompts.answers.push_back(VPromptService::Yes);
    clear->trigger();
    EXPECT_EQ(context->undo()->count(), 0);
    EXPECT_TRUE(scene->top_nodes().empty() || modelCount() == 0);
}

TEST_F(MainWindowMenusTest, AddGeometryListsBackdropsFirstAndGivesEightModelsCtrlDigits)
{
    const QString root = scratch.filePath(QStringLiteral("resources/Vistrel 5"));
    const QString models = root + QStringLiteral("/Models");
    // A folder with a model's extension must not be listed as a model, just as notes.txt must not
    // be.
    QDir().mkpath(models + QStringLiteral("/folder.obj"));
    QStringList files{QStringLiteral("backdrop_plain.obj"), QStringLiteral("Backdrop_Studio.OBJ"),
                      QStringLiteral("notes.txt")};
    // Ten models, even numbers as .obj and odd ones as .bip, so both formats are covered and there
    // are two more than the eight that get keys.
    for (int i = 0; i < 10; ++i)
        files
            << QStringLiteral("model%1.%2").arg(i).arg(i % 2 ? QStringLiteral("bip") : QStringLiteral("obj"));
    for (const QString& name : files)
        writeFile(QStringLiteral("resources/Vistrel 5/Models/") + name, "x");
    start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"))),
          [root](VConfigurationContext& configuration) { configuration.resourceRootFolder = root; });

    QMenu* add = entry(topMenu(*window, QStringLiteral("&Edit")), QStringLiteral("Add Geometry"))->menu();
    ASSERT_NE(add, nullptr);
    // Built at construction: the keys work before the menu is opened.
    const QList<QAction*> entries = add->actions();
    // The sum follows the menu's layout: the ground plane, two backdrops, a separator and ten
    // models.
    ASSERT_EQ(entries.size(), 1 + 2 + 1 + 10);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Ground Plane"));
    // Compared as a set, so the order of the two backdrops is left open. One file has its prefix
    // and extension in other letter case and still has to count as a backdrop.
    EXPECT_EQ((QSet<QString>{entries[1]->text(), entries[2]->text()}),
              (QSet<QString>{QStringLiteral("backdrop_plain"), QStringLiteral("Backdrop_Studio")}));
    EXPECT_TRUE(entries[3]->isSeparator());
    QSet<QString> modelNames;
    for (int i = 4; i < entries.size(); ++i) {
        modelNames << entries[i]->text();
        EXPECT_TRUE(entries[i]->data().toString().startsWith(models))
            << entries[i]->data().toString().toStdString();
        // The models start at index 4: entry 4 gets Ctrl+1 and entry 11 gets Ctrl+8, while entries
        // 12 and 13 get an empty key sequence.
        const QKeySequence expected =
            i - 4 < 8 ? QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i - 4)) : QKeySequence();
        EXPECT_EQ(entries[i]->shortcut(), expected) << i;
    }
    EXPECT_EQ(modelNames.size(), 10);
    EXPECT_TRUE(modelNames.contains(QStringLiteral("model9")));

    // Opened again, it is rebuilt the same way.
    open(add);
    EXPECT_EQ(add->actions().size(), entries.size());
}

TEST_F(MainWindowMenusTest, HidingAndDeletingTheSelectionAreOneUndoStepEach)
{
    start(optionsFor(copyFixture(QStringLiteral("models.bip"), QStringLiteral("models.bip"))));
    std::vector<VNode*> models;
    for (VNode* node : context->sceneManager()->top_nodes().front()->children)
        if (node->engineGroup())
            models.push_back(node);
    ASSERT_GE(models.size(), 2u);
    context->undo()->clear();
    context->selection()->clear(false);
    context->selection()->add(models[0], false);
    context->selection()->add(models[1], false);

    // Calls the command on the wiring directly. Both nodes are hidden by one call, so a single
    // undo has to show both again.
    wiring<VEditWiring>()->selectionHide();
    EXPECT_TRUE(models[0]->hidden);
    EXPECT_TRUE(models[1]->hidden);
    context->undo()->undo();
    EXPECT_FALSE(models[0]->hidden);
    EXPECT_FALSE(models[1]->hidden);

    // Unhide shows the most recently hidden node again.
    context->selection()->clear(false);
    context->selection()->add(models[1], false);
    wiring<VEditWiring>()->selectionHide();
    ASSERT_TRUE(models[1]->hidden);
    wiring<VEditWiring>()->selectionUnhide();
    EXPECT_FALSE(models[1]->hidden);

    context->selection()->clear(false);
    context->selection()->add(models[0], false);
    context->selection()->add(models[1], false);
    wiring<VEditWiring>()->selectionDelete();
    EXPECT_TRUE(models[0]->deleted);
    EXPECT_TRUE(models[1]->deleted);
    context->undo()->undo();
    EXPECT_FALSE(models[0]->deleted);
    EXPECT_FALSE(models[1]->deleted);
}

#include "MainWindowMenusTest.moc"

TEST_F(MainWindowMenusTest, MovingTheSelectionTakesItsTopNodesAndCancelPutsThemBack)
{
    start(optionsFor(copyFixture(QStringLiteral("models.bip"), QStringLiteral("models.bip"))));
    tvkScene_manager* scene = context->sceneManager();
    std::vector<VNode*> models;
    for (VNode* node : scene->top_nodes().front()->children)
        if (node->engineGroup())
            models.push_back(node);
    ASSERT_GE(models.size(), 2u);
    VNode* child = nullptr;
    // Takes a child that is a part the move tool could move on its own. That makes the test below
    // meaningful: the tool has to drop it in favour of its model.
    for (VNode* node : models[0]->children)
        if (node->type == NodeGroup || node->type == NodeObject || node->type == NodeInstance)
            child = node;
    ASSERT_NE(child, nullptr);
    VMoveTool* move = context->moveTool();
    VSelection* selection = context->selection();

    // Nothing selected: the tool stays idle.
    selection->clear(false);
    wiring<VEditWiring>()->selectionMove();
    EXPECT_EQ(move->mode(), int(VMoveTool::Idle));

    // A model and one of its parts: only the model moves, about its own centre.
    selection->add(child, false);
    // The part is added before its model, so the result cannot come from simply keeping the first
    // node selected. Moving both would shift the part twice, once by itself and once with its
    // model.
    selection->add(models[0], false);
    wiring<VEditWiring>()->selectionMove();
    EXPECT_EQ(move->mode(), int(VMoveTool::Moving));
    EXPECT_EQ(move->movedNodes(), std::vector<VNode*>{models[0]});
    EXPECT_FALSE(move->isSelectionMove());
    double centre[3];
    ASSERT_TRUE(scene->node_center(models[0], centre));
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_DOUBLE_EQ(move->pivot()[axis], centre[axis]);
    // Pausing the realtime render ends the move and the selection.
    emit shortcutFor(*window, QKeySequence(Qt::SHIFT | Qt::Key_P))->activated();
    EXPECT_EQ(move->mode(), int(VMoveTool::Idle));
    EXPECT_FALSE(selection->hasNodes());
    // The shortcut above paused rendering; the menu entry toggles the same state and resumes it
    // before the next move.
    entry(topMenu(*window, QStringLiteral("&Render")), QStringLiteral("Pause Realtime Render"))->trigger();

    // Two models move together in global axes about the centre of their common box.
    selection->add(models[0], false);
    selection->add(models[1], false);
    wiring<VEditWiring>()->selectionMove();
    EXPECT_TRUE(move->isSelectionMove());
    EXPECT_TRUE(move->isGlobal());
    ASSERT_EQ(move->movedNodes().size(), 2u);
    // The boxes start inverted, with the low corner far above the high one, so that any real bound
    // replaces them.
    double low[2][3] = {{1e20, 1e20, 1e20}, {1e20, 1e20, 1e20}};
    double high[2][3] = {{-1e20, -1e20, -1e20}, {-1e20, -1e20, -1e20}};
    ASSERT_TRUE(models[0]->bounds(low[0], high[0]));
    ASSERT_TRUE(models[1]->bounds(low[1], high[1]));
    // The pivot is the middle of the box around both models, not the mean of their centres. With
    // extents 0 to 2 and 4 to 10 on one axis it lies at (0 + 10) / 2 = 5, whereas the centres 1
    // and 7 would give 4.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_DOUBLE_EQ(move->pivot()[axis],
                         (std::min(low[0][axis], low[1][axis]) + std::max(high[0][axis], high[1][axis])) /
                             2.0);

    // Cancel puts both back where the move found them.
    tvkMatrix world[2], local[2];
    for (int i = 0; i < 2; ++i) {
        // The matrices are read after the move has begun but before anything is shifted, so they
        // are the placement the tool has to restore.
        scene->node_matrices(models[i], world[i], local[i]);
        tvkMatrix shiftedWorld = world[i];
        tvkMatrix shiftedLocal = local[i];
        shiftedWorld.translate(1.0, 2.0, 3.0);
        shiftedLocal.translate(1.0, 2.0, 3.0);
        scene->set_node_matrices(models[i], shiftedWorld, shiftedLocal);
        // Makes sure the shift really changed the node; otherwise the comparison after the cancel
        // would hold without any restoring.
        EXPECT_NE(models[i]->localMatrix, local[i]);
    }
    move->cancelMove();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(models[i]->matrix, world[i]);
        EXPECT_EQ(models[i]->localMatrix, local[i]);
    }
    EXPECT_EQ(move->mode(), int(VMoveTool::Idle));
    EXPECT_TRUE(move->movedNodes().empty());
}

TEST_F(MainWindowMenusTest, TheProjectWindowsPageEntriesStayEnabledWhateverSwitchesTheKeys)
{
    startOnBox();
    QMenu* windowMenu = topMenu(*window, QStringLiteral("Window"));
    QMenu* project = entry(windowMenu, QStringLiteral("Project"))->menu();
    ASSERT_NE(project, nullptr);
    VProjectWindow* dock = child<VProjectWindow>();
    ASSERT_NE(dock, nullptr);
    struct Case {
        const char* text;
        VProjectWindow::PAGETYPE page;
    };
    // The Material page comes last, so that it is the one left shown.
    const Case cases[] = {{"Scene...", VProjectWindow::Scene},
                          {"Environment...", VProjectWindow::Environment},
                          {"Camera...", VProjectWindow::Camera},
                          {"Realtime Settings...", VProjectWindow::Settings},
                          {"Material...", VProjectWindow::Material}};
    // A built entry with a twin key switches as before.
    QAction* fullscreen = entry(topMenu(*window, QStringLiteral("&View")), QStringLiteral("Show Fullscreen"));
    QShortcut* f = shortcutFor(*window, QKeySequence(Qt::Key_F));
    ASSERT_TRUE(fullscreen && f);

    // Checks all five entries and names the moment in the failure text, since the same check runs
    // in five different states of the window.
    auto expectAllOn = [&](const char* when) {
        for (const Case& c : cases) {
            QAction* action = entry(project, QLatin1String(c.text));
            ASSERT_NE(action, nullptr) << c.text;
            EXPECT_TRUE(action->isEnabled()) << c.text << " " << when;
        }
    };
    expectAllOn("at start");
    window->setMenuBarShown(false);
    // The fullscreen entry does switch when the menu bar is hidden. It proves that the keys were
    // really handed over while the page entries stayed enabled.
    EXPECT_FALSE(fullscreen->isEnabled());
    EXPECT_TRUE(f->isEnabled());
    expectAllOn("with the menu bar hidden");
    window->setMenuBarShown(true);
    EXPECT_TRUE(fullscreen->isEnabled());
    EXPECT_FALSE(f->isEnabled());
    expectAllOn("with the menu bar shown again");
    window->showPresentationMode();
    expectAllOn("in presentation mode");
    window->showPresentationMode();
    expectAllOn("after presentation mode");

    // Each entry shows its page, the Material page among them, whatever page was shown before.
    for (const Case& c : cases) {
        // Hidden before each trigger, so that the entry has to open the window as well as choose
        // the page.
        dock->hide();
        entry(project, QLatin1String(c.text))->trigger();
        EXPECT_TRUE(dock->isVisible()) << c.text;
        EXPECT_EQ(dock->currentPage(), int(c.page)) << c.text;
    }
    EXPECT_TRUE(dock->page(VProjectWindow::Material)->isVisible());

    // Nothing else was opened on the way.
    EXPECT_EQ(child<VRenderDialog>(), nullptr);
    EXPECT_EQ(child<VVRWizard>(), nullptr);
    EXPECT_EQ(child<VMaterialTemplateDialog>(), nullptr);
    EXPECT_FALSE(child<VTimelineWindow>()->isVisible());
}

TEST_F(MainWindowMenusTest, AFeaturesEntriesAndDocksGoThroughTheRegistryIntoTheirGroups)
{
    startOnBox();
    VMenuRegistry* menus = window->menuRegistry();
    ASSERT_NE(menus, nullptr);
    // The project window's Environment menu, and a later feature's entry in its ground group.
    QMenu* environment = topMenu(*window, QStringLiteral("Environment"));
    ASSERT_EQ(menus->menu(VMenuIds::Environment), environment);
    // The entry is placed by its group and not by a position: it must land behind the last entry
    // of the ground group and before the separator that follows.
    QAction* added = menus->addAction(VMenuIds::EnvironmentGround, QStringLiteral("Ground Fog"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(entryTexts(environment),
              (QStringList{"HDRI Editor...", "-", "Background", "-", "Ground Shadows", "Ground Reflections",
                           "Ground Fog", "-", "Flatten Ground"}));
    // An entry in the Camera menu's first group lands before its first separator.
    QMenu* camera = topMenu(*window, QStringLiteral("&Camera"));
    // This group is the first of its menu and has no separator in front, so the entry goes in
    // behind "Lock Camera".
    menus->addAction(VMenuIds::CameraActive, QStringLiteral("Frame All"));
    EXPECT_EQ(entryTexts(camera).mid(0, 4), (QStringList{"Cameras", "Lock Camera", "Frame All", "-"}));
    // The File menu's groups sit around the plug-in insertion points.
    QMenu* file = topMenu(*window, QStringLiteral("&File"));
    menus->addAction(VMenuIds::FileSave, QStringLiteral("Save Copy..."));
    // The last group has no separator behind it, so the new entry simply ends the menu. The two
    // neighbouring separators of the empty plug-in point must stay as they are.
    menus->addAction(VMenuIds::FileExit, QStringLiteral("Close"));
    EXPECT_EQ(entryTexts(file),
              (QStringList{"&New...", "&Import...", "-", "&Open...", "Open Recent", "-", "&Save",
                           "Save As...", "Save Package...", "Save Copy...", "-", "Revision Manager...", "-",
                           "Export", "-", "-", "E&xit", "Close"}));

    // A dock of a feature: shown in the Window menu's group of windows, and docked back to its
    // home by "Dock Windows" and "Enable Docking" like the window's own docks.
    auto* dock = new QDockWidget(QStringLiteral("Notes"), window.get());
    dock->setObjectName(QStringLiteral("NotesDock"));
    // Docked on the left on purpose, although its home given to the registry below is the right
    // side. Ending up on the right then proves that the registered home was used.
    window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    menus->addDock(dock, Qt::RightDockWidgetArea, Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea,
                   VMenuIds::WindowWindows);
    QMenu* windowMenu = topMenu(*window, QStringLiteral("Window"));
    EXPECT_EQ(entryTexts(windowMenu),
              (QStringList{"Show Toolbar", "Show Ribbon", "-", "Enable Docking", "Dock Windows", "-",
                           "Vistrel Cloud...", "-", "Project", "Library", "Animation...", "VistrelVR...",
                           "Notes", "-", "Material Templates...", "-", "Stylesheet Editor..."}));
    const std::vector<QDockWidget*> docks = menus->docks();
    EXPECT_EQ(docks.back(), dock);
    EXPECT_NE(std::find(docks.begin(), docks.end(), child<VProjectWindow>()), docks.end());

    // Switching docking off floats the registered dock and allows it no area. Switching it on
    // again must restore the areas passed to addDock() and not Qt's default of all four.
    window->enableDocking(false);
    EXPECT_TRUE(dock->isFloating());
    EXPECT_EQ(dock->allowedAreas(), Qt::NoDockWidgetArea);
    window->enableDocking(true);
    EXPECT_EQ(dock->allowedAreas(), Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    // The dock asking to be docked (as the features' docks do) goes to its home area.
    QObject::connect(dock, &QDockWidget::featuresChanged, window.get(), &VMainWindow::forceDocking);
    // A QDockWidget reports featuresChanged when its set of features really changes; here the set
    // is movable and floatable, without closable. That signal runs forceDocking(), which puts the
    // floating dock back into the window.
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    EXPECT_FALSE(dock->isFloating());
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
}
