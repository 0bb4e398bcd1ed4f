// Importing into an open scene through the main window: File > Import... of a scene file with
// the import dialog's "Import file" and "Add to Scene", a model through this build's importer
// programs, a format this version does not import, and a cancel from the progress dialog that
// ends the importer program.
#include "MainWindowTestSupport.h"
#include "VCentralWidget.h"
#include "VCameraContext.h"
#include "VImportProgressDialog.h"
#include "VImport_parm.h"
#include "VNode.h"
#include "VRealtimeScene.h"
#include "tvkImport_manager.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"
#include "scene/tvk_group.h"
#include "scene/tvk_scene.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGraphicsView>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVector3D>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The match is on the exact text, mnemonic ampersand included, so the caller passes "&Import..."
// and not "Import...". Entries of nested submenus are not searched; with no match the result is
// null.
QAction* fileEntry(QMainWindow* window, const QString& text)
{
    for (QAction* top : window->menuBar()->actions())
        if (top->menu() && top->text() == QLatin1String("&File"))
            for (QAction* action : top->menu()->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

// Runs act on the first modal widget of type T once it shows (the event loop keeps running).
template <typename T> void whenModal(std::function<void(T*)> act)
{
    // Polls every 10 ms: a try that finds no active modal widget, or one of another type, arms the
    // next timer. Call it before the statement that opens the dialog, since that statement blocks
    // in the dialog's own event loop and the timer fires inside it. If no T ever shows, act does
    // not run, so a caller needs its own sign that it did. Whatever act captures by reference must
    // still be alive when it runs.
    QTimer::singleShot(10, [act] {
        if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget()))
            act(dialog);
        else
            whenModal<T>(act);
    });
}

// Matching the beginning is enough to pick the choice, so the rest of a label may vary. Returns
// null when no radio button below the dialog fits.
QRadioButton* radioStartingWith(QWidget* dialog, const QString& text)
{
    for (QRadioButton* radio : dialog->findChildren<QRadioButton*>())
        if (radio->text().startsWith(text))
            return radio;
    return nullptr;
}

// What the view shows on the screen, painted now.
QImage importedViewPixels(QOpenGLWidget* view)
{
    // The repaint and the event round come first so that the grab does not pick up an older frame.
    view->repaint();
    QCoreApplication::processEvents();
    // Grabs the window from the screen, so the pixels are the ones really presented, then cuts out
    // the view's rectangle in window coordinates. A pixel of the result is therefore addressed in
    // the view's own coordinates.
    return view->screen()
        ->grabWindow(view->window()->winId())
        .copy(QRect(view->mapTo(view->window(), QPoint(0, 0)), view->size()))
        .toImage();
}

// Whether every corner of the box lies in front of the camera and inside its view cone (half
// the field of view around the view direction).
bool boxInView(const VCameraRecord& camera, const double min[3], const double max[3])
{
    // The camera record holds plain float arrays; they become vectors here. The direction has to
    // be of unit length, because its dot product with another unit vector is read below as the
    // cosine of the angle between them.
    const QVector3D position(camera.position[0], camera.position[1], camera.position[2]);
    const QVector3D direction =
        QVector3D(camera.direction[0], camera.direction[1], camera.direction[2]).normalized();
    // Degrees to radians, and half of the full angle: a field of view of 45 gives 22.5 degrees,
    // about 0.393.
    const double halfAngle = camera.fieldOfView * 0.5 * M_PI / 180.0;
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the corner number choose between min and max for x, y and z. Corner 5,
        // binary 101, takes the max of x, the min of y and the max of z.
        const QVector3D p(float(corner & 1 ? max[0] : min[0]), float(corner & 2 ? max[1] : min[1]),
                          float(corner & 4 ? max[2] : min[2]));
        const QVector3D toCorner = (p - position).normalized();
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives
        // NaN. NaN compares false with halfAngle, so without the clamp such a corner would pass
        // untested. A corner behind the camera is more than 90 degrees off the direction and fails
        // like one outside the cone.
        if (std::acos(std::clamp(double(QVector3D::dotProduct(toCorner, direction)), -1.0, 1.0)) > halfAngle)
            return false;
    }
    return true;
}

bool hasChildProcesses()
{
    // WNOHANG makes waitpid return at once: 0 while a child still runs, its process id if it has
    // ended but was not yet collected, and -1 with ECHILD when there are no children. Only the
    // last case counts as none. An ended child found here is collected by this very call, so a
    // second call may answer differently.
    return ::waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD;
}

} // namespace

class MainWindowImportTest : public MainWindowTest
{
  protected:
    // Puts the sample scene and studio.hdr side by side in the scratch folder and starts the
    // program on that copy, so the tests work on it and not on the sample itself.
    void startOnShowroom()
    {
        const QString samples = QStringLiteral(VISTREL_TEST_DATA "/../../samples/");
        for (const char* name : {"showroom.bip", "studio.hdr"})
            ASSERT_TRUE(QFile::copy(samples + QLatin1String(name), scratch.filePath(QLatin1String(name))));
        start(optionsFor(scratch.filePath(QStringLiteral("showroom.bip"))));
    }

    // Searches below the first top node only, and gives null for a scene without top nodes. The
    // tests look a node up by name again after an import instead of keeping a pointer from before
    // it.
    VNode* node(const char* name) const
    {
        const std::vector<VNode*>& roots = context->sceneManager()->top_nodes();
        return roots.empty() ? nullptr : roots.front()->findByName(QByteArray(name));
    }

    // The view's pixels where the engine's pick finds the node's object.
    std::vector<QPoint> pixelsOf(const VNode* object) const
    {
        // One pick every 4 pixels in both directions: a scene of 800 x 600 takes 200 x 150 = 30000
        // picks. An object narrower than that grid can be missed. The points are in scene
        // coordinates, collected row by row from the top, so the middle of the list lies around
        // the middle rows of the object. Pass a node that carries an object id of its own, and
        // wait for the engine's commands first.
        std::vector<QPoint> found;
        const QSize size = window->centralView()->realtimeScene()->sceneSize();
        for (int y = 0; y < size.height(); y += 4)
            for (int x = 0; x < size.width(); x += 4) {
                int id = -1;
                if (context->sceneManager()->pick(x, y, &id, nullptr, nullptr) && id == object->objectId)
                    found.push_back(QPoint(x, y));
            }
        return found;
    }
};

TEST_F(MainWindowImportTest, FileImportAddsASceneFileCentredOnTheFloorAndInSight)
{
    // The cube's path is queued for the file prompt and the dialog handler is armed before the
    // menu entry is triggered, because trigger() returns only after the whole import.
    startOnShowroom();
    const QString cube = copyFixture(QStringLiteral("cube.bip"), QStringLiteral("cube.bip"));
    QAction* import = fileEntry(window.get(), QStringLiteral("&Import..."));
    ASSERT_NE(import, nullptr);
    prompts.files.push_back({cube});
    bool dialogSeen = false;
    // Answers the import dialog from within its own event loop: both choices are made before Ok
    // closes it. The flag lets the test tell an import that asked from one that never showed the
    // dialog.
    whenModal<QDialog>([&](QDialog* dialog) {
        dialogSeen = true;
        radioStartingWith(dialog, QStringLiteral("Import file"))->click();
        radioStartingWith(dialog, QStringLiteral("Add to Scene"))->click();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    import->trigger();
    // Without this check an import that skipped the dialog could pass the rest, though neither
    // choice was made.
    ASSERT_TRUE(dialogSeen);
    QString error;
    EXPECT_FALSE(context->importManager()->error_text(error)) << error.toStdString();
    ASSERT_NE(node("Knob"), nullptr) << "the showroom stays";
    VNode* box = node("Box");
    ASSERT_NE(box, nullptr) << "the cube is in the scene tree";

    // Placed automatically: centred over the origin, standing on the floor.
    tvkScene* scene = context->realtimeApi()->scene();
    // The group's box is read only after this update, so that it reflects where the import placed
    // the model.
    tvk_scene_hierarchy_update_locations(scene);
    const tvkGroup* group = tvk_scene_hierarchy_last_import(scene);
    ASSERT_NE(group, nullptr);
    // Y is the up axis here, so a lowest y of 0 means standing on the floor. On x and z the two
    // ends must cancel out: a box from -0.5 to 0.5 adds up to 0, one from 0 to 1 adds up to 1 and
    // fails.
    EXPECT_NEAR(group->box_min[1], 0.0, 1e-4);
    EXPECT_NEAR(group->box_min[0] + group->box_max[0], 0.0, 1e-4);
    EXPECT_NEAR(group->box_min[2] + group->box_max[2], 0.0, 1e-4);

    // The engine takes its commands asynchronously; picking before they are done could still
    // search the scene without the cube.
    context->realtimeApi()->wait_for_commands();
    EXPECT_FALSE(pixelsOf(box).empty()) << "the cube is in sight";
    // Saving an image does not create missing folders, so the folder is made first.
    QDir().mkpath(QStringLiteral(MOVE_TOOL_GRAB_DIR));
    importedViewPixels(window->centralView()->glViewport())
        .save(QStringLiteral(MOVE_TOOL_GRAB_DIR "/import-cube.png"));
}

TEST_F(MainWindowImportTest, AModelGoesThroughItsImporterProgram)
{
    // The importers are separate programs that a build may leave out; the test is then skipped
    // rather than failed.
    if (!QFileInfo::exists(QStringLiteral(VISTREL_PROGRAM_DIR "/tarvik_geometry_obj")))
        GTEST_SKIP() << "the mesh importers are not built";
    startOnShowroom();
    // A closed tetrahedron of four vertices and four triangles. The name on its "o" line is the
    // one looked up in the tree afterwards.
    const QString obj =
        writeFile(QStringLiteral("wedge.obj"),
                  "o Wedge\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
    EXPECT_TRUE(window->importFile(obj, false));
    QString error;
    EXPECT_FALSE(context->importManager()->error_text(error)) << error.toStdString();
    VNode* wedge = node("Wedge");
    ASSERT_NE(wedge, nullptr);
    // The showroom's own node is still found, so the model was added to the open scene and did not
    // replace it.
    EXPECT_NE(node("Knob"), nullptr);
}

TEST_F(MainWindowImportTest, AStepAssemblyShowsItsPartsInTheTreeAndItsColoursInTheView)
{
    if (!QFileInfo::exists(QStringLiteral(VISTREL_PROGRAM_DIR "/tarvik_geometry")))
        GTEST_SKIP() << "the CAD importer is not built";
    startOnShowroom();
    // A box "Base" (red) with two cylinders "Pin" (blue) on it, written by OpenCASCADE.
    const QString step = copyFixture(QStringLiteral("assembly.stp"), QStringLiteral("assembly.stp"));
    ASSERT_TRUE(window->importFile(step, false));
    QString error;
    EXPECT_FALSE(context->importManager()->error_text(error)) << error.toStdString();
    VNode* base = node("Base");
    ASSERT_NE(base, nullptr);
    int pins = 0;
    // A std::function because the lambda calls itself. Only nodes named "Pin" that have children
    // are counted, so a leaf of the same name below such a node does not count a second time.
    std::function<void(const VNode*)> count = [&](const VNode* n) {
        pins += n->name == "Pin" && !n->children.empty();
        for (const VNode* child : n->children)
            count(child);
    };
    count(context->sceneManager()->top_nodes().front());
    EXPECT_EQ(pins, 2);

    // Where the engine sees the base, the view shows red.
    const VNode* baseObject = base;
    // A node that only groups others has a negative object id, which pick cannot be compared with.
    // The walk follows the first child until it meets a node with an id or one without children.
    while (baseObject && baseObject->objectId < 0 && !baseObject->children.empty())
        baseObject = baseObject->children.front();
    ASSERT_NE(baseObject, nullptr);
    context->realtimeApi()->wait_for_commands();
    const std::vector<QPoint> onBase = pixelsOf(baseObject);
    ASSERT_FALSE(onBase.empty()) << "the base is in sight";
    QOpenGLWidget* view = window->centralView()->glViewport();
    const auto* graphicsView = qobject_cast<QGraphicsView*>(view->parentWidget());
    ASSERT_NE(graphicsView, nullptr);
    // Picks are in scene coordinates and the grab is in view coordinates, so the point is mapped.
    // The middle entry of the list is taken, for example number 50 of 100, to stay clear of the
    // first and last rows, where the outline could mix in other colours.
    const QPoint inView = graphicsView->mapFromScene(QPointF(onBase[onBase.size() / 2]));
    QImage grab;
    // The picture may reach the screen later than the engine knows the model, so the pixel is
    // grabbed again until it is red or 20 seconds have passed. Red has to be more than twice green
    // and twice blue: 180, 60, 50 passes, 120, 70, 60 does not.
    const bool red = QTest::qWaitFor(
        [&] {
            grab = importedViewPixels(view);
            const QColor c = grab.pixelColor(inView);
            return c.red() > 2 * c.green() && c.red() > 2 * c.blue();
        },
        20000);
    QDir().mkpath(QStringLiteral(MOVE_TOOL_GRAB_DIR));
    // Saved before the check, so the last grab is there to look at when the colour is wrong.
    grab.save(QStringLiteral(MOVE_TOOL_GRAB_DIR "/import-step.png"));
    EXPECT_TRUE(red) << "pixel " << inView.x() << "," << inView.y();
}

TEST_F(MainWindowImportTest, ImportedModelsStandInTheTreeUnderTheirFileNames)
{
    if (!QFileInfo::exists(QStringLiteral(VISTREL_PROGRAM_DIR "/tarvik_geometry")) ||
        !QFileInfo::exists(QStringLiteral(VISTREL_PROGRAM_DIR "/tarvik_geometry_stl")))
        GTEST_SKIP() << "the importers are not built";
    startOnShowroom();
    const QStringList fixtures = {QStringLiteral("assembly.stp"), QStringLiteral("assembly.igs"),
                                  QStringLiteral("wedge.stl")};
    // All three go into the same scene one after another, and their nodes are looked up only at
    // the end, so a later import must not remove or rename an earlier one.
    for (const QString& fixture : fixtures)
        ASSERT_TRUE(window->importFile(copyFixture(fixture, fixture), false)) << fixture.toStdString();
    // The node carries the file name with its extension, such as "wedge.stl".
    for (const QString& fixture : fixtures)
        EXPECT_NE(node(fixture.toUtf8().constData()), nullptr) << fixture.toStdString();
    QStringList quoted;
    // Walks the whole tree and gathers the names that contain a double quote, so that a failure
    // lists them instead of only telling that there is one.
    std::function<void(const VNode*)> collect = [&](const VNode* n) {
        if (n->name.contains('"'))
            quoted << QString::fromUtf8(n->name);
        for (const VNode* child : n->children)
            collect(child);
    };
    collect(context->sceneManager()->top_nodes().front());
    EXPECT_TRUE(quoted.isEmpty()) << quoted.join(QLatin1String(", ")).toStdString();
}

TEST_F(MainWindowImportTest, ANewSceneImportFramesTheModelEveryTime)
{
    if (!QFileInfo::exists(QStringLiteral(VISTREL_PROGRAM_DIR "/tarvik_geometry_stl")))
        GTEST_SKIP() << "the mesh importers are not built";
    startOnShowroom();
    // The bytes are kept in a local for the whole test, because parm.file is set from a pointer
    // into them.
    const QByteArray wedge = copyFixture(QStringLiteral("wedge.stl"), QStringLiteral("wedge.stl")).toUtf8();
    tvkRT_api* api = context->realtimeApi();
    // The camera is turned away again in each round. Otherwise the second round would start with
    // the model already in view, and a framing that works only once would go unnoticed.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        // The view looks away from where the model will stand.
        VCameraRecord away;
        // From z = 60 looking along +Z, the origin is straight behind the camera, so the box check
        // can pass only if the import moves the view.
        const float position[3] = {0, 2, 60}, direction[3] = {0, 0, 1};
        std::copy(position, position + 3, away.position);
        std::copy(direction, direction + 3, away.direction);
        context->camera()->setCameraRecord(away);
        context->camera()->applyCamera(true);
        api->wait_for_commands();

        VImport_parm parm;
        parm.file = wedge.constData();
        // Asks for a new scene in place of the open one, unlike the imports above that add to it.
        parm.keep_scene = false;
        ASSERT_TRUE(window->import(parm));
        api->wait_for_commands();
        // The scene is asked for after the import in every round, never carried over from before
        // it.
        tvkScene* scene = api->scene();
        tvk_scene_hierarchy_update_locations(scene);
        const tvkGroup* group = tvk_scene_hierarchy_last_import(scene);
        ASSERT_NE(group, nullptr);
        double min[3], max[3];
        for (int axis = 0; axis < 3; ++axis) {
            min[axis] = group->box_min[axis];
            max[axis] = group->box_max[axis];
        }
        EXPECT_TRUE(boxInView(context->camera()->record(), min, max)) << "the view's camera";
        // The view keeps its own camera record and the engine another. Both are checked, since a
        // correct record in the view does not show that the engine received it.
        VCameraRecord engine;
        ASSERT_TRUE(api->get_camera(nullptr, &engine));
        EXPECT_TRUE(boxInView(engine, min, max)) << "the camera the engine renders with";
    }
}

TEST_F(MainWindowImportTest, AFormatThisVersionDoesNotImportShowsWhy)
{
    startOnShowroom();
    const QString skp = writeFile(QStringLiteral("house.skp"), "not a model");
    // Emptied so that the last entry read below comes from this import and not from the start of
    // the program.
    prompts.log.clear();
    EXPECT_FALSE(window->importFile(skp, false));
    // An assertion, not an expectation, because last() must not be called on an empty list.
    ASSERT_FALSE(prompts.log.isEmpty());
    EXPECT_TRUE(prompts.log.last().contains(QLatin1String("This version cannot import .skp files.")))
        << prompts.log.last().toStdString();
    EXPECT_NE(node("Knob"), nullptr) << "the scene is kept";
}

TEST_F(MainWindowImportTest, CancelFromTheProgressDialogEndsTheImporterProgram)
{
    startOnShowroom();
    // An importer that opens a FIFO (returning once the test opens the other end) and then
    // never writes.
    const QString programs = scratch.filePath(QStringLiteral("programs"));
    QDir().mkpath(programs);
    const QString fifo = scratch.filePath(QStringLiteral("started"));
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const std::string program = (programs + QStringLiteral("/tarvik_geometry_stl")).toStdString();
    // The shell's redirection into the FIFO blocks until a reader opens it, which tells the test
    // that the program is running. The second exec replaces the shell with sleep, so there is one
    // process to end and no child of it left behind. It would sleep for almost 28 hours, so the
    // import cannot end by itself during the test.
    std::ofstream(program) << "#!/bin/sh\nexec 3>'" << fifo.toStdString() << "'\nexec sleep 100000\n";
    ::chmod(program.c_str(), 0755);
    context->importManager()->set_importer_folder(programs.toStdString());

    int started = -1;
    whenModal<VImportProgressDialog>([&](VImportProgressDialog* dialog) {
        // Opening for reading waits until the script has opened its end, so Cancel is pressed only
        // once the importer is surely running.
        started = ::open(fifo.toUtf8().constData(), O_RDONLY);
        // Queued before the click, which may ask for confirmation and needs the answer ready by
        // then.
        prompts.answers.push_back(VPromptService::Ok);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Cancel import"))
                button->click();
    });
    const QString model = writeFile(QStringLiteral("never.stl"), "solid never\n");
    window->importFile(model, false);
    // Still -1 if the progress dialog never showed or the FIFO could not be opened; in that case
    // nothing was cancelled.
    EXPECT_GE(started, 0);
    ::close(started);

    EXPECT_TRUE(context->importManager()->was_cancelled());
    EXPECT_FALSE(context->importRunning());
    EXPECT_FALSE(context->realtimeApi()->is_busy());
    // False only if the importer was ended and also waited for: one still running or ended but not
    // collected would be found here.
    EXPECT_FALSE(hasChildProcesses()) << "the importer is ended and reaped";
    EXPECT_NE(node("Knob"), nullptr);
}

// A STEP file names no up axis: the fixture's assembly is modelled Z-up (its pins point along
// +Z) and lies on its side when read with the default Y-up. Whichever way the view looked
// before, the new scene's first framing looks down on the model from above the ground it
// stands on, with all of it in view; a view that already looks down keeps its direction.
TEST_F(MainWindowImportTest, AZUpStepModelIsFirstFramedFromAboveTheGround)
{
    if (!QFileInfo::exists(QStringLiteral(VISTREL_PROGRAM_DIR "/tarvik_geometry")))
        GTEST_SKIP() << "the CAD importer is not built";
    startOnShowroom();
    const QByteArray step =
        copyFixture(QStringLiteral("assembly.stp"), QStringLiteral("assembly.stp")).toUtf8();
    tvkRT_api* api = context->realtimeApi();
    struct Case {
        const char* view;
        QVector3D direction;
        bool kept;
    };
    // The third value tells whether the import must leave the direction alone. A positive y looks
    // up, and only the last case, with y at -0.6, already looks down.
    const Case cases[] = {{"looking up from below", {0.3f, 0.5f, 1.0f}, false},
                          {"looking level", {-1.0f, 0.0f, 0.2f}, false},
                          {"looking straight up", {0.0f, 1.0f, 0.0f}, false},
                          {"looking down", {0.2f, -0.6f, 1.0f}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        VCameraRecord before;
        // Unit length is needed both for the test against 0.99 and for the dot product that
        // compares the directions after the import.
        const QVector3D direction = c.direction.normalized();
        const float position[3] = {0, 0.5f, -30}, up[3] = {0, 0, 1};
        std::copy(position, position + 3, before.position);
        for (int axis = 0; axis < 3; ++axis)
            before.direction[axis] = direction[axis];
        // Looking straight along Y, an up vector on the same axis would leave the camera's roll
        // undefined, so +Z is used. Only the "looking straight up" case gets here: "looking up
        // from below" has a normalized y of about 0.43.
        if (direction.y() > 0.99f)
            std::copy(up, up + 3, before.up);
        context->camera()->setCameraRecord(before);
        context->camera()->applyCamera(true);
        api->wait_for_commands();

        VImport_parm parm;
        parm.file = step.constData();
        parm.keep_scene = false;
        ASSERT_TRUE(window->import(parm));
        api->wait_for_commands();
        tvkScene* scene = api->scene();
        tvk_scene_hierarchy_update_locations(scene);
        const tvkGroup* group = tvk_scene_hierarchy_last_import(scene);
        ASSERT_NE(group, nullptr);
        double min[3], max[3];
        for (int axis = 0; axis < 3; ++axis) {
            min[axis] = group->box_min[axis];
            max[axis] = group->box_max[axis];
        }
        // Guards the premise of the test: a model built along Z but read as Y-up is longer in z
        // than in y. A fixture that stood upright would make the checks below meaningless.
        ASSERT_GT(max[2] - min[2], max[1] - min[1]) << "the model lies on its side";
        // The ground is the floor the model stands on: the camera is above all of the model.
        const VCameraRecord camera = context->camera()->record();
        // The camera has to be higher than the top of the model, not merely above the floor, and
        // look downwards from there.
        EXPECT_GT(camera.position[1], max[1]);
        EXPECT_LT(camera.direction[1], 0.0f);
        EXPECT_TRUE(boxInView(camera, min, max));
        if (c.kept) {
            const QVector3D now =
                QVector3D(camera.direction[0], camera.direction[1], camera.direction[2]).normalized();
            // A dot product of 0.9999 allows a turn of about 0.8 degrees, enough for rounding but
            // not for a new direction.
            EXPECT_GT(QVector3D::dotProduct(now, direction), 0.9999f) << "the direction is kept";
        }
        VCameraRecord engine;
        ASSERT_TRUE(api->get_camera(nullptr, &engine));
        EXPECT_GT(engine.position[1], max[1]) << "the camera the engine renders with";
    }
    // The view shows the base where the engine sees it, in its colour: lit from above.
    const VNode* base = node("Base");
    // Walks down to a node with an object id, as pixelsOf needs. The scene is the one the last
    // case, "looking down", left behind.
    while (base && base->objectId < 0 && !base->children.empty())
        base = base->children.front();
    ASSERT_NE(base, nullptr);
    const std::vector<QPoint> onBase = pixelsOf(base);
    ASSERT_FALSE(onBase.empty()) << "the base is in sight";
    QOpenGLWidget* view = window->centralView()->glViewport();
    const auto* graphicsView = qobject_cast<QGraphicsView*>(view->parentWidget());
    ASSERT_NE(graphicsView, nullptr);
    const QPoint inView = graphicsView->mapFromScene(QPointF(onBase[onBase.size() / 2]));
    // Repeated for up to 20 seconds, since the screen may lag behind the engine. A base lit only
    // from the other side would stay too dark to pass the test for red.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QColor c = viewPixels(view).pixelColor(inView);
            return c.red() > 2 * c.green() && c.red() > 2 * c.blue();
        },
        20000))
        << "pixel " << inView.x() << "," << inView.y();
}
