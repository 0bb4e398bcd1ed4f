// The main window: construction and start scene, scene files, the save-changes question,
// revisions, closing, realtime resolution and screenshots.
#include "ScratchHomeApplication.h"
#include "GlDriverPin.h"
#include "MainWindowTestSupport.h"
#include "VHelpWiring.h"
#include "VImportSession.h"

#include "VAbstractProgressBar.h"
#include "VCentralWidget.h"
#include "VExportDialog.h"
#include "VExport_parm.h"
#include "VStyleSheetEditor.h"
#include "VUpdateCheck.h"
#include "VImagePreview.h"
#include "VLibraryWindow.h"
#include "VProjectWindow.h"
#include "VRenderContext.h"
#include "VTimelineWindow.h"
#include "VNode.h"
#include "VUndo.h"
#include "VCameraRecord.h"
#include "tvkImport_manager.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "tvkScene_manager.h"
#include "runtime/tvk_files.h"
#include "scene/tvk_group.h"
#include "scene/tvk_scene.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLocale>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QLibrary>
#include <QPointer>
#include <QPixmap>
#include <QSettings>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstring>

namespace
{

// Keeps one application object alive for the whole test run: googletest calls SetUp before the
// first test and TearDown after the last. The tests therefore share one application, while windows
// and contexts come and go inside it. In TearDown the driver call comes before the application
// stops, and that order must stay.
class WidgetsEnvironment : public testing::Environment
{
  public:
    void SetUp() override { application.start(); }
    void TearDown() override
    {
        keepGlDriversLoaded();
        application.stop();
    }

  private:
    ScratchHomeApplication application{"vistrel_main_window_test"};
};

// The initializer runs before main, which is early enough for googletest to know the environment
// when the tests start. Googletest takes ownership of the object, so it must not be deleted here.
// The variable exists for the side effect of its initialization.
const auto* registered = testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

// The unsaved-changes mark's place, then the build.
const QString kTitleTail = QStringLiteral("[*]  - 64 bit");

// Asks the context anew on each call instead of keeping a pointer, because the render API does not
// live as long as the context: after a confirmed quit the tests expect null here. Tests that want
// to know whether the API was replaced save the result and compare it later.
tvkRT_api* api()
{
    return VContext::instance()->realtimeApi();
}

// Returns up to count lines with their line ends, so two results can be compared byte for byte. A
// shorter file simply gives what it has, and a file that cannot be opened gives an empty array.
// Tests pass 1 to look at the header and 1000 to compare the contents before and after a save.
QByteArray firstLines(const QString& path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray lines;
    for (int i = 0; i < count && !file.atEnd(); ++i)
        lines += file.readLine();
    return lines;
}

// The mask RTSET_EXTRA asks for the extra value and RTX_REVISION says which one, so the number
// arrives in the integer member of extra. It is the revision the next backup would try: a scene at
// revision 1 is backed up as ".1" and then stands at 2.
int revisionOf(tvkRT_api* realtime)
{
    tvkRT_settings settings{};
    realtime->get_settings(&settings, RTSET_EXTRA, RTX_REVISION);
    return settings.extra.i;
}

} // namespace

// ---------------------------------------------------------------- construction and start scene

TEST_F(MainWindowTest, ComesUpOnTheStartFileWithItsTitleAndDocks)
{
    // The fixture is copied under another name, so the title, file name and recent list checked
    // below can take "cube.bip" only from the path given at start. Working on a copy also keeps
    // the shared fixture unchanged.
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    start(optionsFor(cube));

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vistrel 5.0  - cube.bip") + kTitleTail);
    EXPECT_TRUE(window->isVisible());
    // With false as second argument the call is used to read the changed mark; the tests that need
    // a changed scene pass true there to set it. A scene that was just loaded has to count as
    // unchanged, or closing would ask to save it.
    EXPECT_FALSE(api()->check_modified(false, false));
    EXPECT_EQ(context->fileName(), cube);
    EXPECT_TRUE(services.exitCodes.isEmpty());
    EXPECT_EQ(window->centralWidget(), window->centralView());
    ASSERT_NE(child<VProjectWindow>(), nullptr);
    ASSERT_NE(child<VLibraryWindow>(), nullptr);
    ASSERT_NE(child<VTimelineWindow>(), nullptr);
    // Without a saved state: project right and hidden, library left and shown, timeline hidden.
    EXPECT_EQ(window->dockWidgetArea(child<VProjectWindow>()), Qt::RightDockWidgetArea);
    EXPECT_TRUE(child<VProjectWindow>()->isHidden());
    EXPECT_EQ(window->dockWidgetArea(child<VLibraryWindow>()), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(child<VLibraryWindow>()->isHidden());
    EXPECT_TRUE(child<VTimelineWindow>()->isHidden());
    // "-nosplash": no progress display, and the start-up timer is stopped.
    EXPECT_EQ(window->progressBar(), nullptr);
    EXPECT_FALSE(window->startupProgressTimer()->isActive());
    // The open scene leads the recent list.
    ASSERT_FALSE(configuration()->recentFiles.isEmpty());
    EXPECT_EQ(configuration()->recentFiles.first(), QDir::toNativeSeparators(cube));
    EXPECT_EQ(window->recentActions().first()->text(), QDir::toNativeSeparators(cube));
}

// Builds the window by hand, in the steps initialize, construct and waitForStartup, because the
// splash has to be looked at between construction and the end of the start-up.
TEST_F(MainWindowTest, TheSplashShowsTheLoadAndGoesAtTheFirstFrame)
{
    VStartupOptions options = optionsFor(QString());
    options.showSplash = true;
    context->initialize();
    window = std::make_unique<VMainWindow>(QStringLiteral("vistrel"), options);
    auto* splash = dynamic_cast<QWidget*>(window->progressBar());
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(window->startupProgressTimer()->isActive());
    // A QPointer turns null when its widget is deleted, so the test can watch the splash disappear
    // without touching a dangling pointer. The raw pointer must not be used after waitForStartup.
    QPointer<QWidget> watched(splash);
    waitForStartup();
    EXPECT_EQ(window->progressBar(), nullptr);
    EXPECT_FALSE(window->startupProgressTimer()->isActive());
    // The window has already let go of the splash here, but the widget itself may still be waiting
    // for its deletion. The wait keeps the event loop turning for up to 5000 ms so that this can
    // happen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 5000)) << "the splash deleted itself";
}

// The settings are changed in the function handed to start, so that they are in place for the
// start itself. The ratio is height over width: 200 / 320 = 0.625, not the more usual width over
// height.
TEST_F(MainWindowTest, WithoutAFileTheUntitledSceneTakesTheConfiguredSizeAndFlags)
{
    start(optionsFor(QString()), [](VConfigurationContext& configuration) {
        configuration.defaultWidth = 320;
        configuration.defaultHeight = 200;
        configuration.defaultKeepAspectRatio = true;
        configuration.defaultLockResolution = true;
    });
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vistrel 5.0  - untitled.bip") + kTitleTail);
    EXPECT_EQ(window->centralView()->size(), QSize(320, 200));
    EXPECT_TRUE(context->keepAspect());
    EXPECT_TRUE(context->resolutionLocked());
    EXPECT_DOUBLE_EQ(context->aspectRatio(), 200.0 / 320.0);
    EXPECT_FALSE(context->noFileGiven());
    // Both flags reached the render API.
    tvkRT_settings settings{};
    // One call fetches two values: the mask bit RTSET_KEEP_ASPECT selects the first, and
    // RTSET_EXTRA together with RTX_LOCK_RESOLUTION selects the second. The context's own copies
    // were checked above; these come from the renderer's side.
    api()->get_settings(&settings, RTSET_KEEP_ASPECT | RTSET_EXTRA, RTX_LOCK_RESOLUTION);
    EXPECT_EQ(settings.keep_aspect, 1);
    EXPECT_EQ(settings.lock_resolution, 1);
}

// Runs one complete start per bad file and expects the same outcome each time: a message fitting
// the fault, then the untitled scene, with the bad path kept out of the recent list.
TEST_F(MainWindowTest, StartFilesThatCannotBeOpenedFallBackToTheStartScene)
{
    struct Case {
        const char* name;
        QByteArray text;
        QString message;
    };
    const Case cases[] = {
        {"notascene.bip", "this is plainly some text and not any scene at all\nsecond line\n",
         QStringLiteral("warning: Vistrel: This is not a valid BIP file.")},
        {"newer.bip", "//---tarvik:tsk:9---\n// from a newer version of the program\n",
         QStringLiteral(
             "warning: Vistrel: Unsupported version. You need a newer version of Vistrel to open this "
             "file.")},
        {"short.bip", "//---", QStringLiteral("warning: Vistrel: Cannot open file.")},
        // Not written: a file named on the command line that is not there.
        {"missing.bip", QByteArray(), QStringLiteral("warning: Vistrel: Cannot open file.")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A null byte array, unlike an empty one, marks the case without a file: its path is only
        // composed, nothing is written, and the start meets a name that does not exist.
        const QString path = each.text.isNull() ? QDir::current().filePath(QLatin1String(each.name))
                                                : writeFile(QLatin1String(each.name), each.text);
        prompts.log.clear();
        // Each case gets a new context, so the file name and the import state of the case before
        // cannot decide the checks. The application folder belongs to the instance and has to be
        // set again.
        VContext::destroyInstance();
        context = VContext::instance();
        context->setApplicationFolder(QStringLiteral(VISTREL_PROGRAM_DIR));
        window.reset();
        start(optionsFor(path));
        // The log is searched for the message rather than compared as a whole, so other messages
        // of the start do not matter here. On failure the complete log is printed.
        EXPECT_TRUE(prompts.log.contains(each.message)) << prompts.log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(context->fileName(), QStringLiteral("untitled.bip"));
        EXPECT_FALSE(configuration()->recentFiles.contains(QDir::toNativeSeparators(path)));
        // The program goes on as started without a file: the first import replaces the start
        // scene (and frames the model, not the start scene's ground).
        EXPECT_TRUE(context->importSession()->sceneWithoutModel());
        // The window goes at the end of the round, before the next round destroys the context that
        // the window was built on.
        window.reset();
    }
}

// Covers the request given at program start; a request opened later in a running window is covered
// by AnImportRequestIsImportedNotOpened. Here the import is expected to finish, so the scene keeps
// the untitled name while the cube's geometry turns up in it.
TEST_F(MainWindowTest, AnImportRequestAtStartIsImportedIntoTheStartSceneNotOpened)
{
    // A request: the cube scene marked for import.
    QFile cube(QStringLiteral(VISTREL_TEST_DATA "/cube.bip"));
    ASSERT_TRUE(cube.open(QIODevice::ReadOnly));
    // Dropping the first line lets the request carry its own header. The file written next
    // consists of a version line, the import line and then the rest of the cube scene, so it has
    // one version header and not two.
    cube.readLine(); // its own header line
    const QString request = writeFile(QStringLiteral("request.bip"),
                                      "//---tarvik:tsk:7---\n//---import:tsk:1 cube\n" + cube.readAll());
    start(optionsFor(request));
    EXPECT_EQ(context->fileName(), QStringLiteral("untitled.bip"));
    // The import ran with the request's path and ended without an error.
    QString error;
    EXPECT_FALSE(context->importManager()->error_text(error)) << error.toStdString();
    EXPECT_FALSE(window->startupOptions().importFile2);
    // The cube's box is in the scene tree and in the engine's scene as the last import.
    const std::vector<VNode*>& roots = context->sceneManager()->top_nodes();
    ASSERT_FALSE(roots.empty());
    // The tree is checked by name first; the engine's scene is checked separately below. Both have
    // to know the import, since the node tree and the engine hold their own view of the scene.
    EXPECT_NE(roots.front()->findByName(QByteArrayLiteral("Box")), nullptr);
    tvkScene* scene = api()->scene();
    tvk_scene_hierarchy_update_locations(scene);
    const tvkGroup* imported = tvk_scene_hierarchy_last_import(scene);
    ASSERT_NE(imported, nullptr);
    // The 2-unit cube, sized automatically, keeps its proportions.
    const double width = imported->box_max[0] - imported->box_min[0];
    // The width must be positive for the next check to mean anything: a collapsed box would have
    // width 0 and height 0 and would pass a comparison whose tolerance is a fraction of the width.
    EXPECT_GT(width, 0.0);
    EXPECT_NEAR(imported->box_max[1] - imported->box_min[1], width, 1e-4 * width);
}

// The window is built without start(), because the pending package can be seen only between
// construction and the first frame. The two bytes written are no complete package; the test
// follows the path and the names, not the contents. The extension is in capitals, so it also has
// to be recognised regardless of case.
TEST_F(MainWindowTest, AStartPackageWaitsForTheFirstFrameUnderTheUntitledName)
{
    const QString package = writeFile(QStringLiteral("car.VSP"), "PK");
    context->initialize();
    window = std::make_unique<VMainWindow>(QStringLiteral("vistrel"), optionsFor(package));
    EXPECT_EQ(window->startPackage(), package);
    waitForStartup();
    EXPECT_EQ(context->fileName(), QStringLiteral("untitled.bip"));
    // The start scene stood in for the package: no scene file was missing.
    EXPECT_FALSE(prompts.log.contains(QStringLiteral("warning: Vistrel: Cannot open file.")))
        << prompts.log.join(QLatin1Char('\n')).toStdString();
    // Taken (and handed to the package opener) at the first frame.
    EXPECT_TRUE(window->startPackage().isEmpty());
}

TEST_F(MainWindowTest, AFailedStartLoadRestartsOnTheStartScene)
{
    // The header line is valid, so the file gets past the check that turns away files which are no
    // scenes. The unclosed blocks then make the load itself fail, which takes another way out: a
    // restart, not a warning and a fallback inside the same process.
    const QString broken =
        writeFile(QStringLiteral("broken.bip"),
                  "//---tarvik:tsk:7---\n// header fine, body not\ngroup \"x\" { object {\n");
    start(optionsFor(broken));
    // The service object records the restart and the exit code instead of acting on them, so the
    // test process lives on and can look at both. The restart names startup.bip and not the broken
    // file, which would fail again.
    ASSERT_EQ(services.restarts.size(), 1);
    EXPECT_EQ(services.restarts.first(), QStringList{QStringLiteral("startup.bip")});
    EXPECT_EQ(services.exitCodes, QList<int>{-1});
    EXPECT_FALSE(window->startupDone());
}

// The position lies far outside any desktop. The test does not say where the window goes instead,
// as that depends on the system it runs on; it demands only that the configured point was not
// taken.
TEST_F(MainWindowTest, AConfiguredPositionOutsideTheDesktopIsIgnored)
{
    start(optionsFor(QString()), [](VConfigurationContext& configuration) {
        configuration.mainwindowPosition = QPoint(-50000, -50000);
    });
    EXPECT_NE(window->pos(), QPoint(-50000, -50000));
}

// Asks for a left edge 10 pixels before the right end of the usable screen area, so a window of
// normal width has to be moved left. The vertical position fits and must stay as configured.
TEST_F(MainWindowTest, AWindowThatWouldReachPastTheScreenEdgeMovesBackOntoIt)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    start(optionsFor(QString()), [&](VConfigurationContext& configuration) {
        configuration.mainwindowPosition = QPoint(available.right() - 10, available.top() + 10);
    });
    const QRect frame = window->frameGeometry();
    // A QRect's right() is left plus width minus 1, and the frame's last column is computed in the
    // same way. On an area ending at 1919, a frame 1000 pixels wide has to begin at 920, as 920 +
    // 1000 - 1 = 1919.
    EXPECT_EQ(frame.left() + frame.width() - 1, available.right());
    EXPECT_EQ(frame.top(), available.top() + 10);
}

TEST_F(MainWindowTest, AMissingFolderIsAskedForAndTheAnswerKept)
{
    const QString renderings = scratch.filePath(QStringLiteral("resources/Vistrel 5/Renderings"));
    ASSERT_TRUE(QDir(renderings).removeRecursively());
    const QString chosen = scratch.filePath(QStringLiteral("my shots"));
    QDir().mkpath(chosen);
    // Queued before the start because the question comes up during it. The queue answers one
    // chooser; without an entry the chooser counts as cancelled, which is the case the next test
    // uses.
    prompts.files.push_back({chosen});
    start(optionsFor(QString()));
    EXPECT_TRUE(prompts.log.contains(QStringLiteral(
        "warning: Invalid folder: Screenshot folder is invalid. Please choose another folder.")))
        << prompts.log.join(QLatin1Char('\n')).toStdString();
    // The answer has to end up in the configuration, not just in the running window, or the
    // question would return at the next start.
    EXPECT_EQ(configuration()->screenshotFolder, chosen);
    EXPECT_TRUE(services.exitCodes.isEmpty());
}

TEST_F(MainWindowTest, WithoutResourcesOrAnAnswerTheProgramEnds)
{
    ASSERT_TRUE(QDir(scratch.filePath(QStringLiteral("resources/Vistrel 5/Renderings"))).removeRecursively());
    context->initialize();
    // No folder chosen for the missing one: set up wrongly, the process ends with -1.
    window = std::make_unique<VMainWindow>(QStringLiteral("vistrel"), optionsFor(QString()));
    EXPECT_TRUE(prompts.log.contains(
        QStringLiteral("critical: Vistrel Error: Vistrel is not set up correctly.\nPlease reinstall.")));
    // The ASSERT guards the first() below, which must not be called on an empty list. The code was
    // recorded by the services object, so the constructor returned and the checks can run.
    ASSERT_FALSE(services.exitCodes.isEmpty());
    EXPECT_EQ(services.exitCodes.first(), -1);
}

// Goes through three states: every dock forced to float, one dock brought back at its own request,
// then all docked again. The docks are shown first, as two of them start hidden.
TEST_F(MainWindowTest, DockingIsForcedPerDockOrForAllAndCanBeSwitchedOff)
{
    start(optionsFor(QString()));
    VProjectWindow* project = child<VProjectWindow>();
    VTimelineWindow* timeline = child<VTimelineWindow>();
    project->show();
    timeline->show();
    window->enableDocking(false);
    EXPECT_TRUE(project->isFloating());
    EXPECT_TRUE(timeline->isFloating());
    EXPECT_TRUE(child<VLibraryWindow>()->isFloating());
    // Floating alone would not be enough: with an allowed area left, the user could drag the dock
    // back in. Switching docking off therefore takes the areas away, and the last check of the
    // test sees them restored.
    EXPECT_EQ(project->allowedAreas(), Qt::NoDockWidgetArea);
    EXPECT_FALSE(configuration()->enableWindowDocking);

    // A dock asking for it is docked alone, in its home area.
    emit timeline->forceDocking();
    EXPECT_FALSE(timeline->isFloating());
    EXPECT_EQ(window->dockWidgetArea(timeline), Qt::BottomDockWidgetArea);
    // The signal of one dock must not pull the others in with it, although docking as a whole is
    // still switched off at this point.
    EXPECT_TRUE(project->isFloating());

    window->enableDocking(true);
    window->forceDocking();
    EXPECT_FALSE(project->isFloating());
    EXPECT_FALSE(child<VLibraryWindow>()->isFloating());
    EXPECT_EQ(window->dockWidgetArea(project), Qt::RightDockWidgetArea);
    EXPECT_EQ(window->dockWidgetArea(child<VLibraryWindow>()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(project->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
}

// ---------------------------------------------------------------- opening

TEST_F(MainWindowTest, AnImportRequestIsImportedNotOpened)
{
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    start(optionsFor(cube));
    const QString request =
        writeFile(QStringLiteral("request.bip"), "//---tarvik:tsk:7---\n//---import:tsk:1 model.obj\n");
    // The pointer is kept to be compared after the call. The same API object afterwards shows that
    // the running scene was not torn down for the request.
    tvkRT_api* before = api();
    // The import options dialog comes up; it is cancelled.
    bool dialogShown = false;
    // Queued before openBIP, because that call does not return while the modal dialog is open. The
    // timer then fires inside the dialog's own event loop and closes it. If no dialog is up, the
    // flag stays false and the test fails below instead of hanging.
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialogShown = true;
            dialog->close();
        }
    });
    EXPECT_FALSE(window->openBIP(request));
    EXPECT_TRUE(dialogShown);
    // Nothing of the open sequence ran.
    EXPECT_EQ(context->fileName(), cube);
    EXPECT_EQ(api(), before);
}

// Three calls in a row show the rule by which the older version's folders are added. A scene
// outside the old installation adds nothing, nor does the old installation's startup.bip; another
// scene from its folder adds the backplate folder and the folder below it.
TEST_F(MainWindowTest, OlderVersionsFoldersAreSearchedOnlyForTheirOwnScenes)
{
    start(optionsFor(QString()));
    // An installation of version 4 with a backplate folder (and one below it).
    const QString root = scratch.filePath(QStringLiteral("v4/Vistrel 4"));
    const QString backplates = root + QStringLiteral("/Backplates");
    QDir().mkpath(backplates + QStringLiteral("/Studio"));
    // The variable leads the lookup of version 4 to the scratch folder. It belongs to the whole
    // process, so it is removed again right after the last call that needs it and cannot influence
    // later tests.
    qputenv("VISTREL4", scratch.filePath(QStringLiteral("v4")).toUtf8());
    {
        // The old configuration lives in its own block: it is filled, saved and destroyed before
        // the window looks for it, so what the window finds can only come from the disk.
        VConfigurationContext old(4, QCoreApplication::applicationDirPath());
        old.resourceRootFolder = root;
        VFolderEntry entry;
        entry.path = backplates;
        entry.isDefault = true;
        old.backplateFolders = {entry};
        ASSERT_TRUE(old.save());
    }
    // Walks the engine's search paths from index 0 until the engine returns null, which ends the
    // list. The folder is converted to native separators first, because the comparison is by text.
    auto searched = [](const QString& folder) {
        for (int i = 0; const char* path = tvk_get_path(i); ++i)
            if (QString::fromUtf8(path) == QDir::toNativeSeparators(folder))
                return true;
        return false;
    };
    window->addOldVersionSearchPaths(scratch.filePath(QStringLiteral("elsewhere/car.bip")), 4);
    window->addOldVersionSearchPaths(root + QStringLiteral("/Scenes/startup.bip"), 4);
    // Checked between the second and third call on purpose. After the third call the folder is in
    // the list, and it could no longer be told which call had put it there.
    EXPECT_FALSE(searched(backplates));
    window->addOldVersionSearchPaths(root + QStringLiteral("/Scenes/car.bip"), 4);
    qunsetenv("VISTREL4");
    EXPECT_TRUE(searched(backplates));
    EXPECT_TRUE(searched(backplates + QStringLiteral("/Studio")));
}

TEST_F(MainWindowTest, OpenRefusesFilesThatAreNoScenesWithTheirMessageAndKeepsTheScene)
{
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    start(optionsFor(cube));
    struct Case {
        QString path;
        QString message;
    };
    const QString missing = scratch.filePath(QStringLiteral("missing.bip"));
    // Three bytes, too few for a header, so this case ends in the reading step. The text file
    // below is long enough to be read and fails on its contents instead.
    const QString shortFile = writeFile(QStringLiteral("short.bip"), "//-");
    const QString newer = writeFile(QStringLiteral("newer.bip"), "//---tarvik:tsk:9---\n// newer\n");
    const QString text = writeFile(QStringLiteral("text.bip"), "no scene here, only some words\nand more\n");
    const Case cases[] = {
        {missing, QStringLiteral("Cannot open ") + missing},
        {shortFile, QStringLiteral("Cannot read data from") + shortFile},
        {newer, QStringLiteral("Unsupported version. You need a newer version of Vistrel to open ") + newer},
        {text, text + QStringLiteral(" is not a valid BIP file.")},
    };
    for (const Case& each : cases) {
        prompts.log.clear();
        EXPECT_FALSE(window->openBIP(each.path));
        // The whole log is compared, so a refused file must give exactly one message and no other
        // prompt, for instance no question about saving. The log is cleared at the top of each
        // round for this reason.
        EXPECT_EQ(prompts.log, QStringList{QStringLiteral("warning: Vistrel: ") + each.message});
        EXPECT_EQ(context->fileName(), cube);
    }
}

TEST_F(MainWindowTest, OpenLoadsTheSceneAndNewGivesAnUntitledScene)
{
    start(optionsFor(QString()));
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    ASSERT_TRUE(window->openBIP(cube));
    EXPECT_EQ(context->fileName(), cube);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vistrel 5.0  - cube.bip") + kTitleTail);
    EXPECT_EQ(configuration()->lastOpenFolder, QFileInfo(cube).absolutePath());
    EXPECT_FALSE(window->newSceneFlag());
    EXPECT_FALSE(api()->check_modified(false, false));
    // Both flags are set back only if the open sequence reached its end. A flag left standing
    // would make the program treat the finished scene as still being loaded.
    EXPECT_FALSE(context->loading());
    EXPECT_FALSE(context->importRunning());

    window->newFile();
    EXPECT_EQ(context->fileName(), QStringLiteral("untitled.bip"));
    EXPECT_TRUE(window->newSceneFlag());
    // The open above moved the folder to that of the cube. A new scene has no place of its own
    // yet, so the folder goes back to the configured scene folder.
    EXPECT_EQ(configuration()->lastOpenFolder, configuration()->sceneFolder);
}

TEST_F(MainWindowTest, CancelInTheSaveChangesQuestionLeavesSceneNameAndUndo)
{
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    start(optionsFor(cube));
    // Marks the scene as changed without a real edit, which is what makes the open below ask.
    // Without it the file would be opened straight away and there would be nothing to cancel.
    api()->check_modified(false, true);
    // Gives the undo stack an entry that would be lost if the scene were replaced. Its depth is
    // recorded afterwards and not assumed, since the start may have left entries of its own.
    context->undo()->beginGroup();
    context->undo()->push(UndoResolution, 0, nullptr);
    context->undo()->endGroup();
    const int undoDepth = context->undo()->count();
    ASSERT_GT(undoDepth, 0);
    tvkRT_api* before = api();

    prompts.answers.push_back(VPromptService::Cancel);
    EXPECT_FALSE(window->openBIP(copyFixture(QStringLiteral("box.bip"), QStringLiteral("other.bip"))));
    EXPECT_EQ(prompts.log.last(),
              QStringLiteral("question: Save changes: Do you want to save your changes?"));
    EXPECT_EQ(context->fileName(), cube);
    EXPECT_EQ(api(), before);
    EXPECT_EQ(context->undo()->count(), undoDepth);
    // Cancel must leave the changed mark standing as well. If it were cleared by the question, the
    // next attempt to open or quit would drop the changes without asking.
    EXPECT_TRUE(api()->check_modified(false, false));
}

// ---------------------------------------------------------------- saving

TEST_F(MainWindowTest, SaveAsWritesTheSceneAndRenamesTheWindow)
{
    start(optionsFor(QString()));
    const QString target = scratch.filePath(QStringLiteral("saved/scene.bip"));
    // The target's folder is created beforehand, so the save has a place to write to and the test
    // is about the naming, not about missing folders.
    QDir().mkpath(QFileInfo(target).absolutePath());
    prompts.files.push_back({target});
    ASSERT_TRUE(window->saveasFile());
    // The start of the first line is enough to tell that a scene was written. The version number
    // after it is left out, so the check survives a change of the format version.
    EXPECT_TRUE(firstLines(target, 1).startsWith("//---tarvik:tsk:"));
    EXPECT_EQ(context->fileName(), target);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vistrel 5.0  - scene.bip") + kTitleTail);
    EXPECT_EQ(configuration()->recentFiles.first(), QDir::toNativeSeparators(target));
    EXPECT_EQ(configuration()->lastOpenFolder, QFileInfo(target).absolutePath());
}

// Calls the plain save, not "save as". As the untitled scene has no file yet, the call has to turn
// into a name question, and with no answer queued it is cancelled and returns false.
TEST_F(MainWindowTest, AnUntitledSceneAlwaysAsksForAName)
{
    start(optionsFor(QString()));
    ASSERT_EQ(context->fileName(), QStringLiteral("untitled.bip"));
    EXPECT_FALSE(window->saveFile(true)); // the chooser is cancelled
    ASSERT_FALSE(prompts.log.isEmpty());
    EXPECT_EQ(prompts.log.last(), QStringLiteral("save file: Save BIP file as: BIP files (*.bip)"));
    EXPECT_EQ(context->fileName(), QStringLiteral("untitled.bip"));
}

// Follows the number through three saves: 1 becomes file ".1" and revision 2, then ".2" and 3.
// With ".3" taken, the third save moves on to ".4" and the scene stands at 5, one above the number
// really used.
TEST_F(MainWindowTest, BackupRevisionsTakeTheNextFreeNumber)
{
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    start(optionsFor(cube),
          [](VConfigurationContext& configuration) { configuration.enableBackupVersions = true; });
    ASSERT_EQ(revisionOf(api()), 1);
    const QByteArray original = firstLines(cube, 1000);

    ASSERT_TRUE(window->saveFile(true));
    // The backup must hold the contents from before the save. The original text was read at the
    // start, because afterwards the scene's own file has been written anew.
    EXPECT_EQ(firstLines(cube + ".1", 1000), original);
    EXPECT_EQ(revisionOf(api()), 2);
    ASSERT_TRUE(window->saveFile(true));
    EXPECT_TRUE(QFileInfo::exists(cube + ".2"));
    EXPECT_EQ(revisionOf(api()), 3);

    // A revision 3 already there (a revert left it): it is kept and 4 is used.
    writeFile(QStringLiteral("cube.bip.3"), "kept");
    ASSERT_TRUE(window->saveFile(true));
    EXPECT_EQ(firstLines(cube + ".3", 1), QByteArray("kept"));
    EXPECT_TRUE(QFileInfo::exists(cube + ".4"));
    EXPECT_EQ(revisionOf(api()), 5);
    EXPECT_TRUE(firstLines(cube, 1).startsWith("//---tarvik:tsk:"));
}

// The counter and the backup files are independent of each other: with backups off, a save passed
// true still raises the revision from 1 to 2, and a save passed false leaves it at 2.
TEST_F(MainWindowTest, WithoutBackupsNothingMovesButTheRevisionGrows)
{
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    start(optionsFor(cube));
    ASSERT_TRUE(window->saveFile(true));
    EXPECT_FALSE(QFileInfo::exists(cube + ".1"));
    EXPECT_EQ(revisionOf(api()), 2);
    // Without a revision the number stays.
    ASSERT_TRUE(window->saveFile(false));
    EXPECT_EQ(revisionOf(api()), 2);
}

TEST_F(MainWindowTest, RevisionsBeyondTheDepthArePrunedOldestFirst)
{
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    start(optionsFor(cube), [](VConfigurationContext& configuration) {
        configuration.enableBackupVersions = true;
        configuration.backupVersionCount = 5;
    });
    // With the new backup there are seven files, numbered 1 and 10 to 15, and a depth of 5 leaves
    // 11 to 15. Age is judged by the number in the name, so the backup just written, number 1, is
    // among those removed.
    for (int revision : {10, 11, 12, 13, 14, 15})
        writeFile(QStringLiteral("cube.bip.%1").arg(revision), "old");
    ASSERT_TRUE(window->saveFile(true));
    // Six old ones plus the new backup (1): the two lowest go.
    EXPECT_FALSE(QFileInfo::exists(cube + ".1"));
    EXPECT_FALSE(QFileInfo::exists(cube + ".10"));
    for (int revision : {11, 12, 13, 14, 15})
        EXPECT_TRUE(QFileInfo::exists(cube + "." + QString::number(revision))) << revision;
}

// Two failing saves in one test: first a "save as" onto a folder, then the save that a quit asks
// for. Both must leave the scene in memory and its first file as they were.
TEST_F(MainWindowTest, AFailedSaveIsReportedKeepsTheOldFileAndStopsTheQuit)
{
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    start(optionsFor(cube),
          [](VConfigurationContext& configuration) { configuration.enableBackupVersions = true; });
    const QByteArray original = firstLines(cube, 1000);

    // A folder where the file should be makes the write fail.
    const QString blocked = scratch.filePath(QStringLiteral("blocked.bip"));
    // The folder gets a subfolder so that it is not empty. An empty one could be removed and
    // replaced by a file; this one stands in the way of any replacement.
    QDir().mkpath(blocked + QStringLiteral("/inside"));
    prompts.files.push_back({blocked});
    EXPECT_FALSE(window->saveasFile());
    EXPECT_TRUE(
        prompts.log.last().startsWith(QStringLiteral("critical: Vistrel: The scene could not be saved")))
        << prompts.log.last().toStdString();

    // The scene changed; quitting asks, the save fails (the scene's file now lies under a
    // regular file), and the window stays.
    EXPECT_EQ(context->fileName(), cube);
    // Points the scene at a path below a regular file, where nothing can be created. The quit
    // question is then answered with Save, so the result of the save decides whether the window
    // may go.
    context->setFileName(writeFile(QStringLiteral("plain"), "not a folder") + QStringLiteral("/cube.bip"));
    api()->check_modified(false, true);
    prompts.answers.push_back(VPromptService::Save);
    EXPECT_FALSE(window->confirmQuit(true));
    // The quit has to stop before anything is torn down: the render API is still there, the
    // context is not marked as quitting, and the changes still count as unsaved, so the user can
    // try again elsewhere.
    EXPECT_NE(api(), nullptr);
    EXPECT_FALSE(context->quitting());
    EXPECT_TRUE(api()->check_modified(false, false));
    // The original scene file was not touched.
    EXPECT_EQ(firstLines(cube, 1000), original);
}

// An edit marks the title as its frame shows it; a save takes the mark away.
TEST_F(MainWindowTest, TheTitleMarksUnsavedChangesUntilASave)
{
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    start(optionsFor(cube));
    // Reads the title from the native window, where Qt has already resolved the "[*]" placeholder
    // into a star or nothing. windowTitle() would return the text with the placeholder in both
    // states and could not show the difference.
    const auto shown = [this] {
        return window->windowHandle() ? window->windowHandle()->title() : QString();
    };
    EXPECT_EQ(shown(), QStringLiteral("Vistrel 5.0  - cube.bip  - 64 bit"));
    api()->check_modified(false, true);
    // The mark does not appear in the call that sets the change, so the test waits and keeps the
    // event loop running. The same goes for its removal after the save below.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown() == QStringLiteral("Vistrel 5.0  - cube.bip*  - 64 bit"); }, 20000))
        << shown().toStdString();
    ASSERT_TRUE(window->saveFile(false));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown() == QStringLiteral("Vistrel 5.0  - cube.bip  - 64 bit"); }, 20000))
        << shown().toStdString();
}

// A "save as" may take over the new name only after the file has been written. Title, file name
// and recent list are recorded before the failing attempt and have to be identical after it.
TEST_F(MainWindowTest, AFailedSaveAsKeepsTheSceneNameTitleAndRecentList)
{
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    start(optionsFor(cube));
    const QString title = window->windowTitle();
    const QStringList recent = configuration()->recentFiles;
    ASSERT_EQ(title, QStringLiteral("Vistrel 5.0  - cube.bip") + kTitleTail);

    // A path under a regular file cannot be written, whoever runs the test.
    const QString plain = writeFile(QStringLiteral("plain"), "not a folder");
    const QString unwritten = plain + QStringLiteral("/scene.bip");
    prompts.files.push_back({unwritten});
    EXPECT_FALSE(window->saveasFile());
    EXPECT_TRUE(
        prompts.log.last().startsWith(QStringLiteral("critical: Vistrel: The scene could not be saved")))
        << prompts.log.last().toStdString();
    EXPECT_EQ(context->fileName(), cube);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(configuration()->recentFiles, recent);

    // The next Save goes to the scene's own file.
    writeFile(QStringLiteral("cube.bip"), "old");
    // The scene's file was just overwritten with a few letters, so a valid header in it afterwards
    // proves that this save wrote there. Had the failed name stuck, the letters would still be in
    // place.
    ASSERT_TRUE(window->saveFile(true));
    EXPECT_TRUE(firstLines(cube, 1).startsWith("//---tarvik:tsk:"));
    EXPECT_EQ(firstLines(plain, 1), QByteArray("not a folder"));
}

// Backups are switched on to make sure that a failed write does not use up a revision: the number
// stays 1, the changed mark stays, and no backup or partly written file is left behind.
TEST_F(MainWindowTest, AFailedSaveUnderARegularFileKeepsRevisionAndChanges)
{
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    start(optionsFor(cube),
          [](VConfigurationContext& configuration) { configuration.enableBackupVersions = true; });
    // The scene's file lies under a regular file: the write fails without any permission
    // change, so the test runs the same for every user, root included.
    const QString plain = writeFile(QStringLiteral("plain"), "not a folder");
    const QString unwritable = plain + QStringLiteral("/cube.bip");
    context->setFileName(unwritable);
    api()->check_modified(false, true);

    EXPECT_FALSE(window->saveFile(true));
    EXPECT_EQ(prompts.log.last(), QStringLiteral("critical: Vistrel: The scene could not be saved to ") +
                                      QDir::toNativeSeparators(unwritable) + QLatin1Char('.'));
    EXPECT_EQ(revisionOf(api()), 1);
    EXPECT_TRUE(api()->check_modified(false, false));
    EXPECT_EQ(firstLines(plain, 1), QByteArray("not a folder"));
    // The filters match the blocking file, the first scene file and anything whose name begins
    // like either. The list must hold exactly these two, so a leftover such as "cube.bip.1" would
    // show up as a third entry. The result is sorted by name, which fixes the order expected here.
    EXPECT_EQ(
        QDir(scratch.path()).entryList({QStringLiteral("plain*"), QStringLiteral("cube.bip*")}, QDir::Files),
        (QStringList{QStringLiteral("cube.bip"), QStringLiteral("plain")}));
    EXPECT_EQ(context->fileName(), unwritable);
}

// Checks that saving cannot be interrupted from within. The save shows a progress box and lets
// events run, so menu actions can arrive while the scene is being written; quit, open and new must
// then be turned down, with a message each.
TEST_F(MainWindowTest, WhileASaveRunsTheWindowStaysUpAndRefusesQuitOpenAndNew)
{
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    start(optionsFor(cube));
    const QString other = copyFixture(QStringLiteral("box.bip"), QStringLiteral("other.bip"));
    api()->check_modified(false, true);
    QAction* exitAction = nullptr;
    // Finds the menu action by its visible text, mnemonic included, so that the quit goes the same
    // way as the user's click. The ASSERT below catches a renamed entry.
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text() == QStringLiteral("E&xit"))
            exitAction = action;
    ASSERT_NE(exitAction, nullptr);
    // Were the requests let through, these answers would quit without saving.
    prompts.answers = {VPromptService::Discard, VPromptService::Discard, VPromptService::Discard};

    // The progress box's first turn of the event loop runs what waits in the queue.
    bool ranDuringSave = false;
    bool boxModal = false;
    // Queued before the save and therefore run inside it. The window is the timer's context
    // object, so the function would be dropped if the window were gone by then.
    QTimer::singleShot(0, window.get(), [&] {
        ranDuringSave = true;
        for (QProgressDialog* box : window->findChildren<QProgressDialog*>())
            boxModal = box->isVisible() && box->windowModality() == Qt::WindowModal;
        exitAction->trigger();
        EXPECT_FALSE(window->openBIP(other));
        window->newFile();
    });
    ASSERT_TRUE(window->saveFile(true));
    // An ASSERT, because the checks that follow say nothing unless the three requests really came
    // during the save. Were the timer to fire later, the refusals would not have been tested.
    ASSERT_TRUE(ranDuringSave);
    EXPECT_TRUE(boxModal);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(context->quitting());
    ASSERT_NE(api(), nullptr);
    EXPECT_EQ(context->fileName(), cube);
    EXPECT_TRUE(firstLines(cube, 1).startsWith("//---tarvik:tsk:"));
    const QString refusal = QStringLiteral(
        "information: Vistrel: Vistrel is saving the scene. Please wait until the save has finished.");
    // Three requests, three refusals and nothing else: no save question was asked, so the queued
    // Discard answers were not used up. They are replaced below, where one quit question is
    // expected.
    EXPECT_EQ(prompts.log, (QStringList{refusal, refusal, refusal}));

    // Once written, quitting goes on as ever.
    prompts.answers = {VPromptService::Yes};
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(context->quitting());
}

TEST_F(MainWindowTest, SavesReachThePlugInsThatFollowThem)
{
    // The host's test plug-ins, in a plug-in folder of this test.
    const QString folder = scratch.filePath(QStringLiteral("plugins"));
    QDir().mkpath(folder + QStringLiteral("/64"));
    // The plug-ins are copied into the subfolder "64" of the scratch folder, the place this test
    // expects them to be loaded from. The folder has to be filled and handed to the services
    // before start().
    for (const char* name : {"libsavelistener.so", "libenvironment.so"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/") + QLatin1String(name),
                                folder + QStringLiteral("/64/") + QLatin1String(name)));
    services.pluginFolder = folder;
    start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"))));
    // Opening the same path again gives the library that is already loaded, so the resolved
    // function returns the log the running plug-in writes to. A missing symbol yields the text
    // "not loaded" and the checks fail with a readable reason. The QLibrary object's end does not
    // unload the library.
    auto callsOf = [&](const char* name) {
        QLibrary library(folder + QStringLiteral("/64/") + QLatin1String(name));
        auto log = reinterpret_cast<QStringList* (*)()>(library.resolve("testPluginLog"));
        return log ? *log() : QStringList{QStringLiteral("not loaded")};
    };

    ASSERT_TRUE(window->saveFile(true));
    EXPECT_EQ(callsOf("libsavelistener.so").count(QStringLiteral("handleEvent 1")), 1);
    // The environment plug-in's data went to the scene, then it was told to commit.
    EXPECT_TRUE(callsOf("libenvironment.so").contains(QStringLiteral("commit")));
    tvkRT_settings settings{};
    ASSERT_TRUE(api()->get_settings(&settings, RTSET_PLUGIN_DATA, RTX_NONE));
    // The pointer is checked with an ASSERT before the text comparison, so missing data ends the
    // test here with a clear message.
    ASSERT_NE(settings.plugin_data, nullptr);
    EXPECT_STREQ(settings.plugin_data, "environment data");

    // A package save carries its own notice; the scene save inside it sends none.
    window->setPackageSaving(true);
    // The flag is set around this one save only. The count is still 1 afterwards, the notice from
    // the first save, so the save inside the package sent no second one.
    ASSERT_TRUE(window->saveFile(true));
    window->setPackageSaving(false);
    EXPECT_EQ(callsOf("libsavelistener.so").count(QStringLiteral("handleEvent 1")), 1);

    // Closing the window closes the plug-ins' windows.
    prompts.answers.push_back(VPromptService::Yes);
    ASSERT_TRUE(window->close());
    EXPECT_TRUE(callsOf("libenvironment.so").contains(QStringLiteral("closeWindow")));
}

// ---------------------------------------------------------------- closing

TEST_F(MainWindowTest, QuittingAsksAndCancelKeepsEverythingRunning)
{
    // The scene is unchanged, so the question is the plain one about quitting. Cancel keeps the
    // render API, and a second attempt answered with Yes takes it down, which is why api() is null
    // at the end.
    start(optionsFor(QString()));
    prompts.answers.push_back(VPromptService::Cancel);
    EXPECT_FALSE(window->confirmQuit(true));
    EXPECT_EQ(prompts.log.last(),
              QStringLiteral("question: Quit Vistrel?: Are you sure you want to quit Vistrel?"));
    EXPECT_NE(api(), nullptr);

    prompts.answers.push_back(VPromptService::Yes);
    EXPECT_TRUE(window->confirmQuit(true));
    EXPECT_TRUE(context->quitting());
    EXPECT_EQ(api(), nullptr);
}

// With unsaved changes the save question takes the place of the quit question. The log is compared
// as a whole, so a second question after Discard would fail the test.
TEST_F(MainWindowTest, QuittingWithChangesAsksToSaveAndDiscardGoesOn)
{
    start(optionsFor(QString()));
    api()->check_modified(false, true);
    prompts.answers.push_back(VPromptService::Discard);
    EXPECT_TRUE(window->confirmQuit(true));
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral("question: Save changes: Do you want to save your changes?")});
}

TEST_F(MainWindowTest, ClosingSavesTheWindowState)
{
    start(optionsFor(QString()));
    // The stored state is removed first. A value left by an earlier run or test would otherwise
    // satisfy the check even if closing stored nothing.
    QSettings().remove(QStringLiteral("VMainWindowState"));
    prompts.answers.push_back(VPromptService::Yes);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(QSettings().value(QStringLiteral("VMainWindowState")).toByteArray().isEmpty());
}

TEST_F(MainWindowTest, TheConfigurationIsSavedWhenTheApplicationEnds)
{
    start(optionsFor(QString()));
    // The path is copied now, because the configuration it belongs to is gone after
    // destroyInstance, and the file is read only then.
    const QString file = configuration()->filePath;
    configuration()->renderDpi = 321;
    prompts.answers.push_back(VPromptService::Yes);
    ASSERT_TRUE(window->close());
    // As at the end of main: the window goes, then the context, which saves the configuration.
    window.reset();
    VContext::destroyInstance();
    QFile xml(file);
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    EXPECT_TRUE(xml.readAll().contains("<render_dpi>321</render_dpi>"));
}

// ---------------------------------------------------------------- resolution and screenshots

TEST_F(MainWindowTest, FittingToTheDesktopKeepsTheAspectRatio)
{
    start(optionsFor(QString()));
    context->setDesktopSize(QSize(1920, 1080));
    context->setAspectRatio(0.75);
    uint width = 4000;
    uint height = 3000;
    uint heightOut = 0;
    // The result tells whether the size had to be reduced, and the two sizes are changed in place.
    // With a ratio of 0.75, a height of 1080 goes with a width of 1440, well inside 1920, so the
    // height is the side that limits.
    ASSERT_TRUE(window->adjust_resolution(width, height, heightOut, true));
    EXPECT_EQ(heightOut, height);
    // Both limits hold and the ratio is the context's, up to the rounding of one side.
    const int overheadX = window->frameGeometry().width() - window->width();
    EXPECT_LE(int(width) + overheadX, 1920);
    EXPECT_LE(int(height), 1080);
    // The tolerance is one pixel of height: rounding the height to a whole number can shift height
    // / width by less than 1 / width. At a width of 1200 that is about 0.0008.
    EXPECT_NEAR(double(height) / double(width), 0.75, 1.0 / width);
    // The height limit was the tighter one: it is used to the last pixel.
    EXPECT_GT(height, 1080u - 200u);

    uint small = 400;
    uint smallHeight = 300;
    // A size that already fits is not enlarged to the desktop. The call returns false and leaves
    // the width alone, but it still fills in heightOut, so callers can use that value in both
    // cases.
    EXPECT_FALSE(window->adjust_resolution(small, smallHeight, heightOut, true));
    EXPECT_EQ(small, 400u);
    EXPECT_EQ(heightOut, 300u);
    uint large = 4000;
    uint largeHeight = 3000;
    // With false as last argument the same oversized request as above is left as it is, so the
    // reduction depends on this argument and not just on the size.
    EXPECT_FALSE(window->adjust_resolution(large, largeHeight, heightOut, false));
    EXPECT_EQ(large, 4000u);
}

TEST_F(MainWindowTest, SetResolutionSizesTheViewAndIsUndone)
{
    start(optionsFor(QString()));
    int oldWidth = 0;
    int oldHeight = 0;
    // The old size is read from the renderer before the change, and the undo stack is emptied, so
    // the one entry found afterwards must be the one made by setResolution.
    api()->get_resolution(&oldWidth, &oldHeight);
    context->undo()->clear();
    window->setResolution(320, 240);
    EXPECT_EQ(window->centralView()->size(), QSize(320, 240));
    ASSERT_EQ(context->undo()->count(), 1);
    const VUndo_elem* element = context->undo()->element(0);
    EXPECT_EQ(element->type, int(UndoResolution));
    // The entry stores the size from before the change, width in valueA and height in valueB. Undo
    // can therefore restore it without knowing the new size.
    EXPECT_EQ(element->valueA, oldWidth);
    EXPECT_EQ(element->valueB, oldHeight);
    // Undoing asks the window for the old size again.
    context->undo()->undo();
    EXPECT_EQ(window->centralView()->size(), QSize(oldWidth, oldHeight));
}

// A preset resizes the view, and the resize events that follow could add undo entries of their
// own. If they did, Ctrl+Z would keep undoing resizes and not get back to the earlier edit. The
// test makes one edit, picks a preset and then undoes both with two key presses.
TEST_F(MainWindowTest, UndoReachesPastAResolutionPresetToTheEditBeforeIt)
{
    start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"))));
    window->activateWindow();
    // Runs what the layout and the window system posted (several rounds: handling one event
    // posts the next).
    auto settle = [] {
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    };
    settle();
    // Waits for the renderer to finish its queued commands before it reads the setting. Without
    // the wait the value from before the menu action might be returned.
    auto sharpShadows = [] {
        tvkRT_settings settings{};
        api()->wait_for_commands();
        api()->get_settings(&settings, tvkRT_settings_mask(RTSET_SHARP_SHADOWS), RTX_NONE);
        return settings.sharp_shadows != 0;
    };
    // Follows a path such as "Settings>Self Shadows" level by level through the menus. A part that
    // is not found gives null at once; an entry without a submenu leaves an empty list, so a path
    // that goes on below it gives null too.
    auto menuEntry = [this](const QString& path) -> QAction* {
        QList<QAction*> actions = window->menuBar()->actions();
        QAction* found = nullptr;
        for (const QString& part : path.split(QLatin1Char('>'))) {
            found = nullptr;
            for (QAction* action : actions)
                if (action->text() == part)
                    found = action;
            if (!found)
                return nullptr;
            actions = found->menu() ? found->menu()->actions() : QList<QAction*>();
        }
        return found;
    };
    context->undo()->clear();
    const bool sharp = sharpShadows();
    QAction* selfShadows = menuEntry(QStringLiteral("Settings>Self Shadows"));
    QAction* preset = menuEntry(QStringLiteral("Settings>Resolution Presets>800 x 600"));
    ASSERT_NE(selfShadows, nullptr);
    ASSERT_NE(preset, nullptr);

    selfShadows->trigger();
    ASSERT_EQ(sharpShadows(), !sharp);
    ASSERT_EQ(context->undo()->count(), 1);
    const QSize before = window->centralView()->size();
    // A precondition: if the view already had the preset's size, picking the preset would change
    // nothing and the undo count below would say nothing.
    ASSERT_NE(before, QSize(800, 600));
    preset->trigger();
    settle();
    ASSERT_NE(window->centralView()->size(), before);
    EXPECT_EQ(context->undo()->count(), 2) << "the preset and its resizes are one step";

    // Ctrl+Z twice: the size comes back, then the edit before it is undone.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->centralView()->size() == before; }));
    settle();
    // One entry is left after the first key press, and the next check shows it is the settings
    // edit. So the preset was undone as a whole and the edit was not touched along with it.
    ASSERT_EQ(context->undo()->count(), 1);
    EXPECT_EQ(context->undo()->topType(), int(UndoSettings));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(context->undo()->count(), 0);
}

// The counter goes up before the picture is saved and is taken back when saving fails. Starting
// from 2, a failed shot uses 3 for its name and returns to 2; a shot cancelled in the name prompt
// leaves 3.
TEST_F(MainWindowTest, ScreenshotFailuresAndCancelKeepTheirCounter)
{
    QDir().mkpath(scratch.filePath(QStringLiteral("shots")));
    start(optionsFor(QString()), [this](VConfigurationContext& configuration) {
        configuration.screenshotNumber = 2;
        configuration.screenshotFolder = scratch.filePath(QStringLiteral("shots"));
    });

    // Without a frame to grab: the message, and the number is given back.
    QByteArray bytes;
    QSize size;
    // Whether a frame is ready this early depends on the machine, so the case without one is
    // tested only if the grab fails here. The later cases do not rely on it.
    if (!window->centralView()->grabImage(bytes, size, "JPG")) {
        window->takeScreenshot();
        EXPECT_EQ(prompts.log.last(),
                  QStringLiteral("information: Vistrel: Could not save screenshot. Try to change "
                                 "the screenshot format to PNG."));
        EXPECT_EQ(configuration()->screenshotNumber, 2);
        EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("shots/untitled.3.jpg"))));
    }

    // A folder that cannot be written.
    configuration()->screenshotFolder = scratch.filePath(QStringLiteral("no/such/folder"));
    window->takeScreenshot();
    EXPECT_TRUE(prompts.log.last().startsWith(
        QStringLiteral("information: Vistrel: Screenshot could not be written to disk.")));
    EXPECT_EQ(configuration()->screenshotNumber, 2);

    // A cancelled name prompt keeps the number increased.
    configuration()->screenshotPromptFilename = true;
    // No file name is queued, so the prompt counts as cancelled. The unwritable folder from the
    // case before is still configured and does not matter, since nothing is written.
    window->takeScreenshot();
    EXPECT_EQ(prompts.log.last(),
              QStringLiteral("save file: Screenshot filename: JPEG (*.jpg);;PNG (*.png)"));
    EXPECT_EQ(configuration()->screenshotNumber, 3);
}

TEST_F(MainWindowTest, AScreenshotIsNamedAfterTheSceneAndItsNumberAndAddsACamera)
{
    const QString car = copyFixture(QStringLiteral("box.bip"), QStringLiteral("car.bip"));
    QDir().mkpath(scratch.filePath(QStringLiteral("shots")));
    start(optionsFor(car), [this](VConfigurationContext& configuration) {
        configuration.screenshotNumber = 2;
        configuration.screenshotFormat = 0;
        configuration.screenshotSaveCamera = true;
        configuration.screenshotFolder = scratch.filePath(QStringLiteral("shots"));
    });
    // The view shows the scene once the render threads delivered a frame (not the black start).
    auto showsScene = [this] {
        // Samples every fourth pixel in both directions and stops at the first one with a grey
        // value above 16. That is enough to tell a rendered frame from the black start image and
        // keeps the repeated check cheap.
        QByteArray bytes;
        if (!window->centralView()->grabImage(bytes, QSize(-1, -1), "PNG"))
            return false;
        const QImage shown = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shown.height(); y += 4)
            for (int x = 0; x < shown.width(); x += 4)
                if (qGray(shown.pixel(x, y)) > 16)
                    return true;
        return false;
    };
    // The screenshot must wait for a real frame: taken too early, it would be black and the colour
    // check below would fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitFor(showsScene, kLoadTimeoutMs));
    window->takeScreenshot();
    const QString shot = scratch.filePath(QStringLiteral("shots/car.3.jpg"));
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << prompts.log.join(QLatin1Char('\n')).toStdString();
    int width = 0;
    int height = 0;
    api()->get_resolution(&width, &height);
    EXPECT_EQ(image.size(), QSize(width, height));
    // The box scene's frame: ground, objects and environment give more than one colour.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    // The corner pixel is the reference. One sampled pixel whose grey value differs from it by
    // more than 16 shows that the picture has content; the margin absorbs small differences from
    // JPEG compression.
    const QRgb first = pixels.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < pixels.height() && !varied; y += 4)
        for (int x = 0; x < pixels.width() && !varied; x += 4)
            varied = qAbs(qGray(pixels.pixel(x, y)) - qGray(first)) > 16;
    EXPECT_TRUE(varied) << "a blank frame";
    EXPECT_EQ(configuration()->screenshotNumber, 3);
    EXPECT_EQ(context->statusMessage(),
              QStringLiteral("Saved screenshot to %1").arg(QDir::toNativeSeparators(shot)));
    VCameraRecord camera{};
    // The camera has the picture's name without its extension: number 2 is raised to 3, giving the
    // file car.3.jpg and the camera car.3.
    EXPECT_TRUE(api()->get_camera("car.3", &camera));

    // In stereo, a chosen PNG name becomes a JPEG side-by-side ".jps".
    configuration()->screenshotPromptFilename = true;
    configuration()->stereoModeEnable = true;
    context->renderContext()->toggleStereo();
    prompts.files.push_back({scratch.filePath(QStringLiteral("shots/shot.png"))});
    window->takeScreenshot();
    QFile stereo(scratch.filePath(QStringLiteral("shots/shot.jps")));
    ASSERT_TRUE(stereo.open(QIODevice::ReadOnly));
    // The first three bytes are looked at because the extension proves nothing: a PNG name was
    // chosen, and the contents must be JPEG all the same.
    EXPECT_TRUE(stereo.read(3) == QByteArray("\xff\xd8\xff", 3)) << "a JPEG stream";
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("shots/shot.png"))));
}

TEST_F(MainWindowTest, ASavedSceneCarriesTheViewAsItsIcon)
{
    start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"))));
    QByteArray bytes;
    // Waits until the view can deliver an image, because the icon is taken from the view. The
    // bytes themselves are not used further.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->centralView()->grabImage(bytes, QSize(-1, -1), "PNG"); },
                                kLoadTimeoutMs));
    const QString target = scratch.filePath(QStringLiteral("icon.bip"));
    prompts.files.push_back({target});
    ASSERT_TRUE(window->saveasFile());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looks for the icon in the first ten lines. Once it is found, the || no longer reads further
    // lines, so the flag cannot be lost again.
    bool iconLine = false;
    for (int i = 0; i < 10 && !file.atEnd(); ++i)
        iconLine = iconLine || file.readLine().startsWith("icon");
    EXPECT_TRUE(iconLine);
    const QPixmap icon = readEmbeddedThumbnail(target);
    ASSERT_FALSE(icon.isNull());
    EXPECT_LE(std::max(icon.width(), icon.height()), 256);
}

// The dialogs offer only what the installation reads: an entry whose formats are all
// unreadable is left out, one partly readable names only the readable patterns.
TEST(MainWindowFileFilter, ListsOnlyTheReadableFormats)
{
    // Pairs the readable patterns with the complete filter text expected for them. The order in
    // the text is the function's own: *.igs and *.iges go in after *.dxf, yet come out in front of
    // it under "All Formats" and in reverse order to each other there. With just *.bip and *.vsp
    // readable, the IGES and DXF entries vanish.
    const struct {
        QStringList readable;
        QString filter;
    } cases[] = {
        {{"*.bip", "*.vsp"},
         "All Formats (*.bip *.vsp);;Vistrel (*.bip)(*.bip);;Vistrel Package (*.vsp)(*.vsp);;All Files "
         "(*.*)(*.*)"},
        {{"*.bip", "*.vsp", "*.dxf", "*.igs", "*.iges"},
         "All Formats (*.bip *.vsp *.iges *.igs *.dxf);;AutoCAD (*.dxf)(*.dxf);;Vistrel (*.bip)(*.bip);;"
         "Vistrel Package (*.vsp)(*.vsp);;IGES (*.igs, *.iges)(*.igs *.iges);;All Files (*.*)(*.*)"},
        // Compressed STEP files are among "All Formats" and the STEP entry.
        {{"*.bip", "*.vsp", "*.stp", "*.step", "*.stpz"},
         "All Formats (*.bip *.vsp *.stp *.step *.stpz);;Vistrel (*.bip)(*.bip);;Vistrel Package "
         "(*.vsp)(*.vsp);;"
         "STEP AP203/214 (*.stp, *.step, *.stpz)(*.stp *.step *.stpz);;All Files (*.*)(*.*)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VMainWindow::file_filter_for(c.readable), c.filter);
}

namespace
{

// Triggers Edit > Preferences... and lets `act` work the dialog once it shows.
void runPreferences(VMainWindow& window, const std::function<void(QWidget*)>& act)
{
    QAction* entry = nullptr;
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == QStringLiteral("Preferences..."))
            entry = action;
    ASSERT_NE(entry, nullptr);
    // The timer is set before the action, since trigger() does not return while the modal dialog
    // is open. The function passed in has to close the dialog, or the test would wait forever. It
    // is copied into the lambda, so it does not depend on the caller's object.
    QTimer::singleShot(0, [act] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        act(dialog);
    });
    entry->trigger();
}

// Clicks the first button with this text and returns. A missing button is recorded as a failure
// naming the text, which points to a renamed button faster than the checks that follow would.
void pressButton(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

} // namespace

TEST_F(MainWindowTest, PreferencesSavedWithoutEditsWriteTheConfigurationAndChangeNothing)
{
    start(optionsFor(QString()));
    const QString title = window->windowTitle();
    // The file is removed first, so its existence after the dialog proves that saving wrote it,
    // even though no setting was changed.
    ASSERT_TRUE(QFile::remove(configuration()->filePath));
    runPreferences(*window, [](QWidget* dialog) { pressButton(dialog, QStringLiteral("Save changes")); });
    EXPECT_TRUE(QFileInfo::exists(configuration()->filePath));
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join('\n').toStdString();
    EXPECT_TRUE(services.restarts.isEmpty());
    EXPECT_TRUE(services.exitCodes.isEmpty());
    EXPECT_EQ(window->windowTitle(), title);
}

TEST_F(MainWindowTest, PreferencesThatAskForARestartRestartTheProgram)
{
    start(optionsFor(QString()));
    // The restart goes ahead; should the start scene count as changed, its changes are discarded.
    prompts.answers = {VPromptService::Yes, VPromptService::Discard};
    runPreferences(*window, [](QWidget* dialog) {
        // The check box is found by its object name, which does not change with the interface
        // language. Toggling it, whatever its present state, makes the dialog differ from the
        // configuration, and this setting is one that needs a restart.
        dialog->findChild<QCheckBox*>(QStringLiteral("experimental"))->toggle();
        pressButton(dialog, QStringLiteral("Save changes"));
    });
    // One restart with the single argument "-first" and a regular exit code of 0. A failed start
    // load is different: it restarts with a scene file and ends with -1.
    EXPECT_EQ(services.restarts, (QList<QStringList>{{QStringLiteral("-first")}}));
    EXPECT_EQ(services.exitCodes, QList<int>{0});
}

// ---------------------------------------------------------------- command line

TEST_F(MainWindowTest, TheThreadCountOfTheCommandLineReachesTheRenderer)
{
    const QString cube = copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"));
    VStartupOptions options;
    // Goes through the real parser, program name first as in argv, so the way from the option text
    // to the engine is covered. The value 2 is checked in the options and again in the engine's
    // own report.
    parse_command_line({QStringLiteral("vistrel"), QStringLiteral("-nosplash"), QStringLiteral("-T"),
                        QStringLiteral("2"), cube},
                       options);
    ASSERT_EQ(options.threads, 2);
    start(options);
    ASSERT_NE(api(), nullptr);
    int threads = 0;
    ASSERT_TRUE(tvk_info(api()->scene(), tvkINFO_THREADS, &threads));
    EXPECT_EQ(threads, 2) << "the engine renders with the threads asked for";
}

namespace
{

// A binary STL's facet count and the smallest and largest corner coordinate of each axis.
struct StlSummary {
    uint32_t facets = 0;
    qint64 size = 0;
    // The start values lie outside any coordinate expected here, so the first corner replaces them
    // on both sides. If no facet was read, low stays above high and the size checks fail.
    float low[3] = {1e30f, 1e30f, 1e30f};
    float high[3] = {-1e30f, -1e30f, -1e30f};
};

// Returns a summary with zero facets if the file cannot be opened or is shorter than the 84 bytes
// in front of the first facet. The facet count comes from the file's own field and is not derived
// from the length, so a test can compare the two.
StlSummary readStl(const QString& path)
{
    StlSummary stl;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return stl;
    const QByteArray data = file.readAll();
    stl.size = data.size();
    if (data.size() < 84)
        return stl;
    std::memcpy(&stl.facets, data.constData() + 80, 4);
    // A facet takes 50 bytes and begins with its normal, so corners are counted from 1 to skip
    // those 12 bytes. The z value of the first facet's last corner lies at 84 + 36 + 8 = 128. An
    // incomplete facet at the end is ignored. The values are copied with memcpy because they are
    // not aligned.
    for (qsizetype at = 84; at + 50 <= data.size(); at += 50)
        for (int corner = 1; corner <= 3; ++corner)
            for (int k = 0; k < 3; ++k) {
                float f;
                std::memcpy(&f, data.constData() + at + 12 * corner + 4 * k, 4);
                stl.low[k] = std::min(stl.low[k], f);
                stl.high[k] = std::max(stl.high[k], f);
            }
    return stl;
}

} // namespace

TEST_F(MainWindowTest, ExportToStlWritesTheCubesTwelveFacetsAndKeepsTheImportFolder)
{
    start(optionsFor(copyFixture(QStringLiteral("cube.bip"), QStringLiteral("cube.bip"))));
    // A made-up folder serves as a marker: it must still be there after the export, since a 3d
    // print export does not count as a use of the import folder.
    configuration()->lastImportFolder = QStringLiteral("/elsewhere");
    const QString path = scratch.filePath(QStringLiteral("cube.stl"));
    prompts.files.push_back({path});
    // The export dialog runs modally: choose metres and confirm it once it is up.
    QTimer::singleShot(0, window.get(), [this] {
        auto* dialog = window->findChild<VExportDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->extentLabel(0)->text(), QStringLiteral("2.000000"));
        dialog->unitsBox()->setCurrentIndex(3);
        dialog->accept();
    });
    window->exportToSTL();
    EXPECT_EQ(prompts.log.last(), QStringLiteral("save file: Export to 3d print: STL (*.stl)"));
    const StlSummary stl = readStl(path);
    EXPECT_EQ(stl.facets, 12u);
    // Twelve facets, two for each of the cube's six sides: 84 + 12 * 50 = 684 bytes. An exact size
    // also rules out extra data after the last facet.
    EXPECT_EQ(stl.size, 84 + 12 * 50);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(stl.low[k], -1.0f) << k;
        EXPECT_FLOAT_EQ(stl.high[k], 1.0f) << k;
    }
    EXPECT_EQ(configuration()->lastImportFolder, QStringLiteral("/elsewhere"));
    EXPECT_FALSE(context->renderContext()->isPaused());

    // Model scale 2 in millimetres: every corner 2000 times as far out.
    VExport_parm parm;
    parm.units = 1;
    parm.scale = 2;
    // Writes straight to the file without dialog or chooser, over the first export. The factor is
    // 2 for the scale times 1000 for millimetres, so a corner at 1 lands at 2000.
    ASSERT_TRUE(window->writePrintExport(path, parm));
    const StlSummary scaled = readStl(path);
    EXPECT_EQ(scaled.facets, 12u);
    EXPECT_FLOAT_EQ(scaled.high[0], 2000.0f);
    EXPECT_FLOAT_EQ(scaled.low[1], -2000.0f);

    // ZPR is not available.
    window->exportToZPR();
    EXPECT_EQ(prompts.log.last(), QStringLiteral("information: Vistrel: Export to ZPR is not available."));
}

TEST_F(MainWindowTest, ExportToObjWritesTheFilesAndRemembersTheFolder)
{
    start(optionsFor(copyFixture(QStringLiteral("cube.bip"), QStringLiteral("cube.bip"))));
    QDir().mkpath(scratch.filePath(QStringLiteral("objs")));
    const QString path = scratch.filePath(QStringLiteral("objs/cube.obj"));
    prompts.files.push_back({path});
    window->exportToOBJ();
    EXPECT_EQ(prompts.log.last(), QStringLiteral("save file: Export to OBJ File: OBJ (*.obj)"));
    EXPECT_EQ(configuration()->lastImportFolder, scratch.filePath(QStringLiteral("objs")));
    QFile obj(path);
    ASSERT_TRUE(obj.open(QIODevice::ReadOnly));
    // Counts the face lines. The line break in the pattern keeps it from matching an "f " inside
    // another line, and twelve triangles make up the cube's six sides.
    EXPECT_EQ(obj.readAll().count("\nf "), 12);
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath(QStringLiteral("objs/cube.mtl"))));

    // A cancelled chooser writes nothing and keeps the folder.
    configuration()->lastImportFolder = QStringLiteral("/kept");
    // The queue of file names is empty after the first export, so this chooser is cancelled and
    // the folder set just before has to survive.
    window->exportToOBJ();
    EXPECT_EQ(configuration()->lastImportFolder, QStringLiteral("/kept"));
}

// The editor is made once and then kept: closing hides it, and the menu entry brings the same
// object back. Text that was typed but not applied is therefore still there.
TEST_F(MainWindowTest, TheStyleSheetEditorIsKeptWithItsEditedTextAfterClose)
{
    start(optionsFor(QString()));
    const QString sheet = writeFile(QStringLiteral("look.style"), "QWidget { color: green; }");
    configuration()->stylesheet = sheet;
    menuEntry(QStringLiteral("Window"), QStringLiteral("Stylesheet Editor..."))->trigger();
    auto* editor = qobject_cast<VStyleSheetEditor*>(child<VStyleSheetEditor>());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->isModal());
    EXPECT_EQ(editor->textEditor()->toPlainText(), QStringLiteral("QWidget { color: green; }"));

    editor->textEditor()->setPlainText(QStringLiteral("edited"));
    editor->reject();
    EXPECT_FALSE(editor->isVisible());
    menuEntry(QStringLiteral("Window"), QStringLiteral("Stylesheet Editor..."))->trigger();
    // Compares the pointers, because a newly made editor would show the configured sheet from the
    // file and lose the edited text.
    EXPECT_EQ(child<VStyleSheetEditor>(), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->textEditor()->toPlainText(), QStringLiteral("edited"));
}

TEST_F(MainWindowTest, AHugeViewKeepsTheRealtimeImageBoundedAndAHugeSheetIsUndoneFromTheEditor)
{
    start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"))));
    VCentralWidget* central = window->centralView();
    VRenderContext* render = context->renderContext();

    // The view drawn at 4000 x 3200 (as a style sheet can force it): the realtime image keeps
    // to the largest offered size, 2560 x 1600, with the view's shape.
    central->setImageSize(4000, 3200, true);
    const QSize view = central->graphicsView()->size();
    ASSERT_GE(view.height(), 3000);
    // The smaller of the two factors keeps both sides within their limits. For a view of 4000 x
    // 3200 they are 0.64 and 0.5, so 0.5 is taken and the image becomes 2000 x 1600.
    const double scale = std::min(2560.0 / view.width(), 1600.0 / view.height());
    const QSize bounded(int(std::lround(view.width() * scale)), int(std::lround(view.height() * scale)));
    EXPECT_EQ(bounded.height(), 1600);
    EXPECT_EQ(QSize(render->realtimeWidth(), render->realtimeHeight()), bounded);
    int width = 0;
    int height = 0;
    // The size is handed to the renderer as a command, so the test waits for the queue to drain
    // before it asks the API for the result.
    api()->wait_for_commands();
    api()->get_resolution(&width, &height);
    EXPECT_EQ(QSize(width, height), bounded);
    central->setImageSize(640, 480, true);
    EXPECT_EQ(render->realtimeWidth(), 640);
    EXPECT_EQ(render->realtimeHeight(), 480);

    // A sheet that makes text fields absurdly large leaves the editor's own at its size, so
    // the sheet can be taken back from it.
    menuEntry(QStringLiteral("Window"), QStringLiteral("Stylesheet Editor..."))->trigger();
    auto* editor = qobject_cast<VStyleSheetEditor*>(child<VStyleSheetEditor>());
    ASSERT_NE(editor, nullptr);
    editor->textEditor()->setPlainText(
        QStringLiteral("QPlainTextEdit { min-width: 6000px; min-height: 5000px; }"));
    editor->accept();
    QCoreApplication::processEvents();
    // A fresh text field without a parent stands for any field outside the editor. It is not
    // shown, so ensurePolished() is needed to have the style sheet applied before its minimum
    // width is read.
    QPlainTextEdit elsewhere;
    elsewhere.ensurePolished();
    EXPECT_GE(elsewhere.minimumWidth(), 6000) << "the sheet applies outside the editor";
    EXPECT_LT(editor->textEditor()->minimumWidth(), 6000);
    EXPECT_LT(editor->sizeHint().width(), 2000);
    EXPECT_LT(editor->sizeHint().height(), 2000);
    // Takes the sheet back by the same way a user would. It applies to the whole application,
    // which outlives this test, so it also has to be gone for the tests that follow.
    editor->textEditor()->clear();
    editor->accept();
    EXPECT_EQ(qApp->styleSheet(), QString());
}

TEST_F(MainWindowTest, TheAutomaticUpdateCheckKeepsItsScheduleAndTheExplicitOneAlwaysRuns)
{
    const int now = VUpdateCheck::hoursSince2000(QDateTime::currentSecsSinceEpoch());
    // Automatic updates off: the start checks nothing and the schedule stays.
    start(optionsFor(QString()), [now](VConfigurationContext& configuration) {
        configuration.enableAutoUpdate = false;
        configuration.nextUpdateCheck = now - 10;
        configuration.proxyType = -1;
    });
    EXPECT_TRUE(services.started.isEmpty());
    EXPECT_EQ(configuration()->nextUpdateCheck, now - 10);

    // Due at the current hour: not yet; one hour earlier: checked, automatic ("1").
    configuration()->enableAutoUpdate = true;
    // The hour is read again rather than taken from the start of the test, as the hour may have
    // changed in between. The check is due only once the current hour is past the stored one.
    configuration()->nextUpdateCheck = VUpdateCheck::hoursSince2000(QDateTime::currentSecsSinceEpoch());
    wiring<VHelpWiring>()->check_for_updates();
    EXPECT_TRUE(services.started.isEmpty());
    configuration()->nextUpdateCheck -= 1;
    wiring<VHelpWiring>()->check_for_updates();
    ASSERT_EQ(services.started.size(), 1);
    EXPECT_EQ(services.started[0][0], QDir(context->applicationFolder()).filePath(QStringLiteral("tvk_upd")));
    EXPECT_EQ(services.started[0][2], QStringLiteral("1"));
    const int next = configuration()->nextUpdateCheck - now;
    // A performed check sets the next one at least 144 hours, or 6 days, ahead. The upper bound of
    // 160 leaves 16 hours of room, so the test does not depend on the exact delay chosen.
    EXPECT_GE(next, 144);
    EXPECT_LE(next, 160);

    // On request, whatever the schedule: "0", and a proxy type of -1 passes "0".
    configuration()->enableAutoUpdate = false;
    configuration()->proxyPassword = QStringLiteral("pw-secret");
    configuration()->enableProxyAuthentication = false;
    wiring<VHelpWiring>()->check_for_updates_explicit();
    ASSERT_EQ(services.started.size(), 2);
    EXPECT_EQ(services.started[1][2], QStringLiteral("0"));
    EXPECT_EQ(services.started[1][3], QStringLiteral("0"));
    // The password must not appear on the updater's command line, where other programs could read
    // it. Authentication is switched off here, so it has no reason to be passed at all.
    EXPECT_FALSE(services.started[1].join(QLatin1Char(' ')).contains(QStringLiteral("pw-secret")));
    // The updater's answer is shown; the automatic check above showed nothing.
    EXPECT_EQ(prompts.log.filter(QStringLiteral("Check for Updates")),
              QStringList{QStringLiteral("information: Check for Updates: No update available.")});
}

TEST_F(MainWindowTest, TheCredentialsFileIsLeftForTheUpdaterOnlyWhenItStarted)
{
    start(optionsFor(QString()), [](VConfigurationContext& configuration) {
        configuration.enableAutoUpdate = false;
        configuration.proxyType = 3;
        configuration.enableProxyAuthentication = true;
        configuration.proxyUsername = QStringLiteral("someone");
        configuration.proxyPassword = QStringLiteral("pw-secret");
    });
    // Returns the path behind the option's name, or an empty string if the option is missing or
    // given more than once. The caller then stops at its ASSERT.
    const auto credentialsOf = [](const QStringList& arguments) {
        const QStringList named = arguments.filter(QStringLiteral("--credentials="));
        return named.size() == 1 ? named[0].mid(int(qstrlen("--credentials="))) : QString();
    };
    for (const bool starts : {true, false}) {
        services.startSucceeds = starts;
        wiring<VHelpWiring>()->check_for_updates_explicit();
        ASSERT_FALSE(services.started.isEmpty());
        const QString credentials = credentialsOf(services.started.last());
        ASSERT_FALSE(credentials.isEmpty()) << starts;
        // If the updater started, the file has to stay for it to read; if not, nobody would pick
        // it up, so it must be gone. The recorded arguments give the path in both cases.
        EXPECT_EQ(QFileInfo::exists(credentials), starts) << credentials.toStdString();
        // No real updater runs in the test, so the file left for it is removed here. Otherwise the
        // password would stay on disk and could disturb the next round.
        QFile::remove(credentials);
        // Either way the user gets an answer.
        EXPECT_TRUE(prompts.log.last().startsWith(
            starts ? QStringLiteral("information: Check for Updates: No update available.")
                   : QStringLiteral("warning: Check for Updates: The update check could not start: ")))
            << prompts.log.last().toStdString();
    }
}

TEST_F(MainWindowTest, TheLanguageIsDetectedOnlyWhenNoneIsConfigured)
{
    const std::pair<QLocale::Language, const char*> table[] = {
        {QLocale::German, "german"},  {QLocale::Chinese, "chinese"}, {QLocale::Spanish, "spanish"},
        {QLocale::Korean, "korean"},  {QLocale::Czech, "czech"},     {QLocale::Dutch, "english"},
        {QLocale::English, "english"}};
    // Dutch stands for a language without a name of its own in the program: it falls back to
    // "english", the same as English itself.
    for (const auto& [language, name] : table)
        EXPECT_EQ(VMainWindow::localeLanguageName(language), QLatin1String(name)) << name;

    start(optionsFor(QString()),
          [](VConfigurationContext& configuration) { configuration.language.clear(); });
    EXPECT_EQ(configuration()->language, VMainWindow::localeLanguageName(QLocale::system().language()));
    window->setLanguage(QStringLiteral("polish"));
    EXPECT_EQ(configuration()->language, QStringLiteral("polish"));
    // A second detection in the same run must not replace the language chosen just before. The
    // first detection ran at the start, as the configured language was empty.
    window->detectLanguage(); // once per run
    EXPECT_EQ(configuration()->language, QStringLiteral("polish"));
}

TEST_F(MainWindowTest, AShippedLanguageTranslatesTheMenusAtStart)
{
    // As after choosing German and restarting: the language library beside the program
    // loads the translation built beside it.
    start(optionsFor(QString()),
          [](VConfigurationContext& configuration) { configuration.language = QStringLiteral("german"); });
    QStringList titles;
    for (QAction* action : window->menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"&Datei", "&Bearbeiten", "Umgebung", "&Kamera", "&Rendern",
                                   "Einstellungen", "&Ansicht", "Fenster", "&Hilfe"}));
    QStringList file;
    // Separators are actions as well, but have no title, so they are left out. The names are then
    // searched, not compared as a list, which leaves room for new menu entries.
    for (QAction* action : window->menuBar()->actions().first()->menu()->actions())
        if (!action->isSeparator())
            file << action->text();
    EXPECT_TRUE(file.contains(QStringLiteral("Ö&ffnen..."))) << file.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("&Beenden"))) << file.join(QLatin1Char('|')).toStdString();
    // The translated menus and the absence of this message belong together: the message is logged
    // when a language could not be loaded, as the next test shows for Polish.
    EXPECT_FALSE(
        logTexts().join(QLatin1Char('\n')).contains(QStringLiteral("the interface stays in English")));
}

TEST_F(MainWindowTest, ALanguageThatCannotBeLoadedSaysSoInTheLog)
{
    // No Polish translation ships: the menus stay English and the log says why.
    start(optionsFor(QString()),
          [](VConfigurationContext& configuration) { configuration.language = QStringLiteral("polish"); });
    EXPECT_EQ(window->menuBar()->actions().first()->text(), QStringLiteral("&File"));
    EXPECT_TRUE(logTexts().contains(QStringLiteral(
        "The interface language \"polish\" is not available; the interface stays in English.")))
        << logTexts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainWindowTest, AConfiguredLanguageIsKept)
{
    // No check of the menus here: the configured name has to survive the start unchanged, so
    // detection from the system's locale must not overwrite it.
    start(optionsFor(QString()),
          [](VConfigurationContext& configuration) { configuration.language = QStringLiteral("italian"); });
    EXPECT_EQ(configuration()->language, QStringLiteral("italian"));
}
