// The import session without a window: its import thread over the real render API, the
// application's steps around it in their order, what it announces, a cancel through the
// progress factory that ends an importer program, and the CAD link's first and later transfers
// streamed by the stand-in CAD plug-in.
#include "ImportBench.h"
#include "VImportSession.h"
#include "ReservedPort.h"
#include "TestWaits.h"

#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QDeadlineTimer>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// A bench whose session runs on its manager and host.
struct SessionBench : ImportBench {
    explicit SessionBench(const std::string& scene = "", bool withRenderThread = false)
    {
        load(scene, withRenderThread);
        session.setProgressFactory(nullptr);
    }
    const std::string& modelFile(const std::string& name)
    {
        file = (folder / name).string();
        return file;
    }
    VImportSession session{&manager, &host};
};

} // namespace

TEST(ImportSession, AnImportRunsItsThreadRebuildsTheTreeOnceAndAnnouncesIt)
{
    SessionBench bench;
    const std::string path =
        bench.write("box.bip", boxObject("Box", kProgramBoxMin, kProgramBoxMax, "Paint", 1));
    QSignalSpy updated(&bench.session, &VImportSession::sceneUpdated);
    QSignalSpy finished(&bench.session, &VImportSession::importFinished);
    QSignalSpy errors(&bench.session, &VImportSession::importError);
    VImport_parm parm = keepRecord();
    parm.new_scene = true;
    parm.adjust_camera = true;
    parm.file = path.c_str();
    bench.session.setSceneWithoutModel(true);

    ASSERT_TRUE(bench.session.import(parm));
    // The camera is fitted on this thread, after the tree made the scene's camera the view's.
    EXPECT_EQ(bench.host.events, (std::vector<std::string>{"running", "clear selection and timeline",
                                                           "rebuild tree", "fit camera", "not running"}));
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_DOUBLE_EQ(bench.host.fitMin[axis], kProgramBoxMin[axis]);
        EXPECT_DOUBLE_EQ(bench.host.fitMax[axis], kProgramBoxMax[axis]);
    }
    EXPECT_EQ(updated.count(), 1);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_EQ(errors.count(), 0);
    EXPECT_FALSE(parm.running);
    EXPECT_FALSE(bench.api->is_busy());
    EXPECT_FALSE(bench.session.sceneWithoutModel()) << "the scene holds a model now";
    // The box is in the scene where the file put it.
    double min[3], max[3];
    bench.sceneBox(min, max);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_DOUBLE_EQ(min[axis], kProgramBoxMin[axis]);
        EXPECT_DOUBLE_EQ(max[axis], kProgramBoxMax[axis]);
    }
}

// A model the session frames is first drawn through the framed camera: the render thread stays
// paused from the import until the fit has been posted and renders again after it. An import
// without a fit resumes it all the same.
TEST(ImportSession, TheRenderThreadWaitsForTheCameraFitAndGoesOnAfterIt)
{
    for (const bool fit : {true, false}) {
        SCOPED_TRACE(fit ? "with a camera fit" : "without one");
        SessionBench bench("", true);
        const std::string path =
            bench.write("box.bip", boxObject("Box", kProgramBoxMin, kProgramBoxMax, "Paint", 1));
        std::vector<bool> pausedAtFit;
        bench.host.onFit = [&] {
            bench.api->wait_for_commands(); // what the import queued has run
            pausedAtFit.push_back(bench.api->is_paused());
        };
        VImport_parm parm = keepRecord();
        parm.new_scene = true;
        parm.adjust_camera = fit;
        parm.file = path.c_str();

        ASSERT_TRUE(bench.session.import(parm));
        EXPECT_EQ(pausedAtFit, fit ? std::vector<bool>{true} : std::vector<bool>{});
        bench.api->wait_for_commands();
        EXPECT_FALSE(bench.api->is_paused()) << "the view renders again";
    }
}

TEST(ImportSession, FailuresAreAnnouncedWithTheirReason)
{
    const struct {
        const char* name;
        const char* contents;
        std::string error;
        bool treeRebuilt; // the thread ran (and may have cleared the scene)
    } cases[] = {
        {"notes.txt", "words", "Unknown file format", false},
        {"broken.bip", "not a scene", "Cannot read data from", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionBench bench;
        std::ofstream(bench.modelFile(c.name)) << c.contents;
        QSignalSpy updated(&bench.session, &VImportSession::sceneUpdated);
        QSignalSpy errors(&bench.session, &VImportSession::importError);
        VImport_parm parm = keepRecord();
        parm.file = bench.file.c_str();
        EXPECT_FALSE(bench.session.import(parm));
        ASSERT_EQ(errors.count(), 1);
        const QString text = errors.front().front().toString();
        EXPECT_TRUE(text.contains(QString::fromStdString(c.error))) << text.toStdString();
        EXPECT_EQ(updated.count(), c.treeRebuilt ? 1 : 0);
        EXPECT_EQ(bench.host.events.back(), "not running");
        EXPECT_FALSE(bench.api->is_busy());
    }
}

TEST(ImportSession, AThreadThatEndedBeforeTheWaitIsNotWaitedForAndItsLateNewsEndsNoLaterWait)
{
    SessionBench bench;
    const double laterMin[3] = {-9, -8, -7}, laterMax[3] = {-6, -5, -4};
    const std::string first =
        bench.write("first.bip", boxObject("First", kProgramBoxMin, kProgramBoxMax, "Paint", 1));
    const std::string later = bench.write("later.bip", boxObject("Later", laterMin, laterMax, "Paint", 1));
    VImport_parm parm = keepRecord();
    // The first import's thread ends while the session is still clearing the core: its end is
    // announced before the wait begins, and the announcement is delivered only afterwards.
    bool endedBeforeWait = false;
    bench.host.onClearForImport = [&] {
        QDeadlineTimer deadline(60000);
        while (parm.running && !deadline.hasExpired())
            std::this_thread::yield();
        endedBeforeWait = !parm.running;
    };
    QSignalSpy finished(&bench.session, &VImportSession::importFinished);
    parm.file = first.c_str();
    ASSERT_TRUE(bench.session.import(parm));
    EXPECT_TRUE(endedBeforeWait);
    // The next import waits for its own thread although the first one's news comes first.
    bench.host.onClearForImport = nullptr;
    parm.file = later.c_str();
    ASSERT_TRUE(bench.session.import(parm));
    ASSERT_EQ(finished.count(), 2);
    EXPECT_TRUE(finished.back().front().toBool());
    EXPECT_FALSE(parm.running);
    EXPECT_FALSE(bench.api->is_busy());
    // Both boxes are in the scene: the second read ran to its end before the import returned.
    double min[3], max[3];
    bench.sceneBox(min, max);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_DOUBLE_EQ(min[axis], laterMin[axis]);
        EXPECT_DOUBLE_EQ(max[axis], kProgramBoxMax[axis]);
    }
}

TEST(ImportSession, ACancelInTheProgressDialogEndsTheProgramAndTheImportStillGoesThrough)
{
    SessionBench bench;
    const fs::path programs = bench.folder / "programs";
    fs::create_directories(programs);
    bench.manager.set_importer_folder(programs.string());
    // The program opens a FIFO (returning once the test opens the other end) and never writes.
    const fs::path fifo = bench.folder / "started";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path program = programs / "tarvik_geometry_stl";
    std::ofstream(program) << "#!/bin/sh\nexec 3>'" << fifo.string() << "'\nexec sleep 100000\n";
    ::chmod(program.c_str(), 0755);
    int started = -1;
    bool busyWhileShown = false;
    bench.session.setProgressFactory([&](tvkImport_manager&, tvkRT_api* api) {
        started = ::open(fifo.c_str(), O_RDONLY);
        busyWhileShown = api->is_busy();
        return true; // the user confirmed the cancel
    });
    QSignalSpy errors(&bench.session, &VImportSession::importError);
    VImport_parm parm = keepRecord();
    parm.file = bench.modelFile("never.stl").c_str();
    EXPECT_TRUE(bench.session.import(parm));
    ::close(started);
    EXPECT_GE(started, 0);
    EXPECT_TRUE(busyWhileShown);
    EXPECT_TRUE(bench.manager.was_cancelled());
    EXPECT_EQ(errors.count(), 0) << "a cancel is no error";
    EXPECT_FALSE(parm.running);
    EXPECT_FALSE(bench.api->is_busy());
    EXPECT_FALSE(bench.api->is_paused());
    EXPECT_FALSE(bench.api->stop_requested());
    EXPECT_FALSE(hasChildren()) << "the program is ended and reaped";
    EXPECT_EQ(bench.host.events.back(), "not running");
}

TEST(ImportSession, TheCadLinkPlacesItsFirstTransferAndUpdatesWithTheNext)
{
    SessionBench bench;
    VImport_parm defaults;
    int transfers = 0;
    bench.host.liveLink = [&] {
        ++transfers;
        return bench.session.liveLinkImport(defaults);
    };
    QSignalSpy finished(&bench.session, &VImportSession::importFinished);
    const ReservedPort reserved;
    const int port = reserved.port();
    ASSERT_GT(port, 0);
    bench.manager.set_live_link(true, port);
    bench.session.setSceneWithoutModel(true);

    struct Transfer {
        const char* half; // the box's half edge
        bool first;
    };
    for (const Transfer& t : {Transfer{"0.5", true}, Transfer{"1", false}}) {
        SCOPED_TRACE(t.half);
        const int before = finished.count();
        QProcess peer;
        peer.start(QStringLiteral(LINK_PEER), {QString::number(port), QLatin1String(t.half)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > before; }, 60000));
        ASSERT_TRUE(peer.state() == QProcess::NotRunning || peer.waitForFinished(TestWaits::kProgramEndMs));
        EXPECT_EQ(peer.exitCode(), 0);
        EXPECT_TRUE(finished.back().front().toBool());
        EXPECT_EQ(defaults.keep_scene, !t.first);
        EXPECT_EQ(defaults.update_geometry, !t.first);
        EXPECT_EQ(defaults.adjust_camera, t.first);
        EXPECT_FALSE(bench.session.sceneWithoutModel());
        // The box as streamed: a cube of the half edge standing on y = 0 (the first one placed
        // there, the update keeping the first one's placement, which was none).
        const double h = std::stod(t.half);
        double min[3], max[3];
        bench.sceneBox(min, max);
        EXPECT_NEAR(max[0] - min[0], 2 * h, 1e-5);
        EXPECT_NEAR(max[1] - min[1], 2 * h, 1e-5);
    }
    EXPECT_EQ(transfers, 2);
    EXPECT_EQ(bench.host.fits, 1) << "only the first transfer frames the camera";
    bench.manager.set_live_link(false, -1);
}

TEST(ImportSession, ACadLinkStreamWithACameraThatIsNotANumberIsRefusedWithItsReason)
{
    SessionBench bench(
        "camera \"active\" {\n  \"position\" vector 0 1.5 -5\n  \"direction\" vector 0 0 1\n}\n");
    VImport_parm defaults;
    bench.host.liveLink = [&] { return bench.session.liveLinkImport(defaults); };
    QSignalSpy finished(&bench.session, &VImportSession::importFinished);
    QSignalSpy errors(&bench.session, &VImportSession::importError);
    const ReservedPort reserved;
    const int port = reserved.port();
    ASSERT_GT(port, 0);
    bench.manager.set_live_link(true, port);
    bench.session.setSceneWithoutModel(true);
    const tvkCamera* camera = tvk_camera_get(bench.scene(), "active");
    ASSERT_NE(camera, nullptr);
    const std::vector<double> before(camera->position, camera->position + 3);

    QProcess peer;
    peer.start(QStringLiteral(LINK_PEER), {QString::number(port), QStringLiteral("0.5"), QStringLiteral("-"),
                                           QStringLiteral("nan-camera")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 60000));
    ASSERT_TRUE(peer.state() == QProcess::NotRunning || peer.waitForFinished(TestWaits::kProgramEndMs));
    EXPECT_FALSE(finished.back().front().toBool()) << "the stream is refused";
    ASSERT_GE(errors.count(), 1);
    const QString text = errors.back().front().toString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"position\" is not a finite number"))) << text.toStdString();
    camera = tvk_camera_get(bench.scene(), "active");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(std::vector<double>(camera->position, camera->position + 3), before)
        << "the camera keeps its place";
    bench.manager.set_live_link(false, -1);
}

namespace
{

// The first placed object of that name anywhere below the group.
const tvkObject* findObject(const tvkGroup* group, const std::string& name)
{
    for (const tvkGroup_item* item = group ? group->first : nullptr; item; item = item->next) {
        if (item->object && item->name == name)
            return item->object;
        if (const tvkObject* found = findObject(item->group, name))
            return found;
    }
    return nullptr;
}

} // namespace

// The CAD link passes the scene builder like every door: a camera with no direction refuses the
// stream naming the camera, and a box corner at infinity goes with its six triangles while the
// rest of the box comes in (its box the streamed one: every side keeps a corner).
TEST(ImportSession, ACadLinkCameraWithoutDirectionIsRefusedAndAnInfiniteCornerIsDropped)
{
    SessionBench bench(
        "camera \"active\" {\n  \"position\" vector 0 1.5 -5\n  \"direction\" vector 0 0 1\n}\n");
    VImport_parm defaults;
    bench.host.liveLink = [&] { return bench.session.liveLinkImport(defaults); };
    QSignalSpy finished(&bench.session, &VImportSession::importFinished);
    QSignalSpy errors(&bench.session, &VImportSession::importError);
    const ReservedPort reserved;
    const int port = reserved.port();
    ASSERT_GT(port, 0);
    bench.manager.set_live_link(true, port);
    bench.session.setSceneWithoutModel(true);
    const auto stream = [&](const QString& spoiled) {
        const int before = finished.count();
        QProcess peer;
        peer.start(QStringLiteral(LINK_PEER),
                   {QString::number(port), QStringLiteral("0.5"), QStringLiteral("-"), spoiled});
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() > before; }, 60000));
        EXPECT_TRUE(peer.state() == QProcess::NotRunning || peer.waitForFinished(TestWaits::kProgramEndMs));
        return finished.count() > before && finished.back().front().toBool();
    };

    EXPECT_FALSE(stream(QStringLiteral("zero-direction-camera"))) << "the stream is refused";
    ASSERT_GE(errors.count(), 1);
    const QString text = errors.back().front().toString();
    EXPECT_TRUE(text.contains(QStringLiteral("Camera \"active\": its direction is zero")))
        << text.toStdString();
    const tvkCamera* camera = tvk_camera_get(bench.scene(), "active");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(std::vector<double>(camera->direction, camera->direction + 3), (std::vector<double>{0, 0, 1}))
        << "the camera keeps its direction";
    EXPECT_EQ(findObject(bench.scene()->root(), "LinkedBox"), nullptr);

    EXPECT_TRUE(stream(QStringLiteral("inf-vertex")));
    const tvkObject* box = findObject(bench.scene()->root(), "LinkedBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->polygon_count(), 6);
    double min[3], max[3];
    bench.sceneBox(min, max);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(max[axis] - min[axis], 1.0, 1e-5) << axis;
    bench.manager.set_live_link(false, -1);
}

TEST(ImportRecord, TheRunningFlagIsClearedByOneThreadAndSeenByAnother)
{
    // The import thread clears the flag while the GUI thread polls it (a data race on a plain
    // bool, which ThreadSanitizer reports); copies of the record carry the value.
    VImport_parm parm;
    parm.running = true;
    const VImport_parm copy = parm;
    EXPECT_TRUE(copy.running);
    std::thread clearing([&parm] { parm.running = false; });
    while (parm.running) {
    }
    clearing.join();
    EXPECT_FALSE(parm.running);
    VImport_parm assigned;
    assigned = copy;
    EXPECT_TRUE(assigned.running);
}
