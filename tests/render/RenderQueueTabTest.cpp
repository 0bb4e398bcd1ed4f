// The queue page over a scratch queue folder: listing, take-over of "q.ext", clean-up on show,
// edits, processing with a fake render program, and the network records.
#include "RenderQueueTestSupport.h"
#include "VRenderQueueFile.h"
#include "VRenderQueueTab.h"
#include "VRenderQueueTreeWidget.h"
#include "QueueJob.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <QToolButton>

namespace
{

// The output is the file name without its last suffix, "ok.1.jpg" for "ok.1.jpg.ext", which is the
// name the log checks look for.
VRenderQueueJob job(const QString& file, bool enabled = true)
{
    VRenderQueueJob j;
    j.file = file;
    j.output = QFileInfo(file).completeBaseName();
    j.enabled = enabled;
    return j;
}

// What the dialog's cancel button does, once the event loop runs.
void pressCancel(QProgressDialog* dialog)
{
    // The dialog is also the timer's context object, so the call is dropped if the dialog is
    // destroyed before the event loop gets to it.
    QTimer::singleShot(0, dialog, [dialog] { emit dialog->canceled(); });
}

// The names keep their number and suffixes and stay in queue order, so comparing them checks the
// order of the jobs as well.
QStringList baseNames(const QList<VRenderQueueJob>& jobs)
{
    QStringList names;
    for (const VRenderQueueJob& j : jobs)
        names << QFileInfo(j.file).fileName();
    return names;
}

} // namespace

class RenderQueueTabTest : public RenderQueueTest
{
  protected:
    // Reads the queue from disk instead of asking the tab, so a change that reached the list but
    // was not saved makes a test fail. The read result is ignored: a damaged file gives the jobs
    // before the damage.
    QList<VRenderQueueJob> stored() const
    {
        QList<VRenderQueueJob> jobs;
        VRenderQueueFile::read(state.folder, jobs);
        return jobs;
    }
    // The counterpart of stored(): what the widget shows, row by row, taken from the name column.
    QStringList itemNames(const VRenderQueueTab& tab) const
    {
        QStringList names;
        for (int row = 0; row < tab.list()->topLevelItemCount(); ++row)
            names << tab.list()->topLevelItem(row)->text(1);
        return names;
    }
};

TEST_F(RenderQueueTabTest, ListShowsTypeNameAndCheckStateOfEachJob)
{
    VRenderQueueJob animation = job(jobScene("car.3.jpg.ext"), false);
    animation.type = VRenderQueueJob::Animation;
    VRenderQueueJob turntable = job(jobScene("spin.1.png.ext"));
    turntable.type = VRenderQueueJob::Turntable;
    ASSERT_TRUE(
        VRenderQueueFile::write(state.folder, {job(jobScene("bike.1.jpg.ext")), animation, turntable}));
    VRenderQueueTab tab(services());
    // Nothing is pending in "q.ext" here; the tests that want such a list taken over pass true.
    tab.updateList(false);
    ASSERT_EQ(tab.list()->topLevelItemCount(), 3);
    const QString types[] = {"Image", "Animation", "VistrelVR"};
    // The list shows the name without number and suffixes, "car" for "car.3.jpg.ext".
    const QString names[] = {"bike", "car", "spin"};
    const Qt::CheckState checks[] = {Qt::Checked, Qt::Unchecked, Qt::Checked};
    for (int row = 0; row < 3; ++row) {
        const QTreeWidgetItem* item = tab.list()->topLevelItem(row);
        EXPECT_EQ(item->text(0), types[row]);
        EXPECT_EQ(item->text(1), names[row]);
        EXPECT_EQ(item->checkState(0), checks[row]);
    }
    // Building the items wrote nothing back.
    EXPECT_TRUE(prompts.log.isEmpty());
}

TEST_F(RenderQueueTabTest, TakingOverTheHandOverListDescribesJobsFromTheCurrentRecord)
{
    // Each value set here shows up in one of the job's fields below. Both end frames count, so 2
    // to 11 makes 11 - 2 + 1 = 10 frames, and a render time above zero turns on the maximum time
    // mode. The texture listed twice is stored once, at its first place.
    state.record.render_folder = scratch.filePath("renders").toStdString();
    state.record.file_name = "car.7.jpg";
    state.record.animation_rendering = true;
    state.record.first_frame = 2;
    state.record.last_frame = 11;
    state.record.video_output = true;
    state.record.frames_output = false;
    state.record.max_render_time = 5.0f;
    state.textures = {"/t/a.png", "/t/b.png", "/t/a.png"};
    const QString scene = jobScene("car.7.jpg.ext");
    // The second line names no scene and must not become a job, hence the single job below.
    writeFile(queuePath("q.ext"), "name: " + scene.toUtf8() + "\nname:\n");
    VRenderQueueTab tab(services());
    tab.updateList(true);
    // The list is gone once its jobs are stored, so the next take-over does not find them again.
    EXPECT_FALSE(QFileInfo::exists(queuePath("q.ext")));
    const QList<VRenderQueueJob> jobs = stored();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].file, scene);
    EXPECT_EQ(jobs[0].type, VRenderQueueJob::Animation);
    EXPECT_EQ(jobs[0].total_frames, 10);
    EXPECT_EQ(jobs[0].output, scratch.filePath("renders/car.7.jpg"));
    EXPECT_EQ(jobs[0].video_output, scratch.path());
    EXPECT_TRUE(jobs[0].create_video);
    EXPECT_FALSE(jobs[0].save_frames);
    EXPECT_TRUE(jobs[0].use_max_time);
    EXPECT_EQ(jobs[0].textures, QStringList({"/t/a.png", "/t/b.png"}));
    EXPECT_EQ(itemNames(tab), QStringList({"car"}));
}

// A still job taken over names its image and no video: the queue file holds no video output.
TEST_F(RenderQueueTabTest, ATakenOverStillJobRecordsNoVideoOutput)
{
    state.record.render_folder = scratch.filePath("renders").toStdString();
    state.record.file_name = "car.7.jpg";
    state.record.animation_rendering = false;
    state.record.video_output = true; // left over from an animation set up before
    const QString scene = jobScene("car.7.jpg.ext");
    writeFile(queuePath("q.ext"), "name: " + scene.toUtf8() + "\n");
    VRenderQueueTab tab(services());
    tab.updateList(true);
    const QList<VRenderQueueJob> jobs = stored();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].type, VRenderQueueJob::Image);
    EXPECT_EQ(jobs[0].output, scratch.filePath("renders/car.7.jpg"));
    // The record still asks for a video, so an empty path here shows that the job's type decides
    // and not the flag alone.
    EXPECT_TRUE(jobs[0].video_output.isEmpty()) << jobs[0].video_output.toStdString();
    EXPECT_FALSE(jobs[0].create_video);
    // The attribute must be missing altogether; one with an empty value would read back the same
    // and pass the check above.
    EXPECT_FALSE(readFile(queuePath("q.xml")).contains("video_output"));
}

TEST_F(RenderQueueTabTest, TakenOverTurntableJobGetsTheConfiguredFtpTargetButNoStoredPassword)
{
    // This switch makes the scene a turntable job. Its output then comes from the turntable's
    // folder and name instead of the record's, and its 36 frames are counted from 0 to 35
    // inclusive.
    state.turntable.vr_enabled = true;
    state.turntable.name = "spin";
    state.turntable.folder = scratch.filePath("vr");
    state.record.first_frame = 0;
    state.record.last_frame = 35;
    state.ftp.host = "ftp.example.com";
    state.ftp.port = 2121;
    state.ftp.username = "anna";
    state.ftp.password = "from-store";
    const QString scene = jobScene("spin.1.png.ext");
    writeFile(queuePath("q.ext"), "name: " + scene.toUtf8() + "\n");
    VRenderQueueTab tab(services());
    tab.updateList(true);
    ASSERT_EQ(tab.jobs().size(), 1);
    EXPECT_EQ(tab.jobs()[0].type, VRenderQueueJob::Turntable);
    EXPECT_EQ(tab.jobs()[0].total_frames, 36);
    EXPECT_EQ(tab.jobs()[0].output, scratch.filePath("vr/spin.png"));
    // The port is a number in the settings but text in the job.
    EXPECT_EQ(tab.jobs()[0].vrFTPPort, "2121");
    const QByteArray written = readFile(queuePath("q.xml"));
    EXPECT_TRUE(written.contains("vrFTPHost=\"ftp.example.com\""));
    // The stored password stays in the settings; the deployment test below shows it being fetched
    // from there when the job is processed.
    EXPECT_FALSE(written.contains("from-store"));
}

TEST_F(RenderQueueTabTest, ShowingThePageTakesOverAPendingListAndRemovesOnlyOrphans)
{
    // The three scenes differ in where they are named: the first in "q.xml", the second in "q.ext"
    // alone and the third in neither.
    const QString queued = jobScene("car.1.jpg.ext");
    const QString pending = jobScene("bike.1.jpg.ext");
    const QString orphan = jobScene("car.2.jpg.ext");
    writeFile(queuePath("notes.ext"), "hello\n");
    writeFile(queuePath("plain.1.jpg.ext"), "no header\n");
    ASSERT_TRUE(VRenderQueueFile::write(state.folder, {job(queued)}));
    writeFile(queuePath("q.ext"), "name: " + pending.toUtf8() + "\n");
    VRenderQueueTab tab(services());
    // Showing the page has to take the list over before it cleans up. Until then the pending scene
    // is missing from "q.xml" and would be deleted as an orphan.
    tab.show();
    // Jobs taken over go behind those already queued.
    EXPECT_EQ(baseNames(stored()), QStringList({"car.1.jpg.ext", "bike.1.jpg.ext"}));
    EXPECT_FALSE(QFileInfo::exists(queuePath("q.ext")));
    EXPECT_FALSE(QFileInfo::exists(orphan));
    for (const char* kept : {"car.1.jpg.ext", "bike.1.jpg.ext", "notes.ext", "plain.1.jpg.ext"})
        EXPECT_TRUE(QFileInfo::exists(queuePath(kept))) << kept;
}

TEST_F(RenderQueueTabTest, ShowingThePageAfterAReadErrorKeepsTheFileAsideAndDeletesNothing)
{
    const QString first = jobScene("car.1.jpg.ext");
    const QString unlisted = jobScene("bike.1.jpg.ext");
    // The second entry is not closed, so reading ends with damage and the first job alone. The
    // scene of the second exists but looks like an orphan to anyone holding that short list, which
    // is why no clean-up may follow a failed read.
    writeFile(queuePath("q.xml"),
              "<queue><model file=\"" + first.toUtf8() + "\"/><model file=\"" + unlisted.toUtf8() + "\">");
    VRenderQueueTab tab(services());
    tab.show();
    EXPECT_EQ(prompts.log,
              QStringList({"critical: Error reading the queue: Failed to read the queue file.\nThe "
                           "queue will be reset."}));
    // The damaged file is kept under another name, so its remaining entries are not lost when the
    // queue is written again.
    EXPECT_TRUE(QFileInfo::exists(queuePath("q.xml.bad")));
    EXPECT_TRUE(QFileInfo::exists(unlisted));
    EXPECT_EQ(itemNames(tab), QStringList({"car"}));
}

TEST_F(RenderQueueTabTest, CheckBoxesAndMovesRewriteTheQueueFile)
{
    const QString a = jobScene("a.1.jpg.ext"), b = jobScene("b.1.jpg.ext"), c = jobScene("c.1.jpg.ext");
    ASSERT_TRUE(VRenderQueueFile::write(state.folder, {job(a), job(b), job(c)}));
    VRenderQueueTab tab(services());
    tab.updateList(false);
    // Changing the check box saves at once, with no further call on the tab.
    tab.list()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(stored()[1].enabled);

    // The selection is set once for three clicks, so it has to follow the job. From a, b, c the
    // first click gives a, c, b and the second c, a, b; the third finds c at the top and changes
    // nothing.
    tab.list()->topLevelItem(2)->setSelected(true);
    tab.button(VRenderQueueTab::UpButton)->click();
    EXPECT_EQ(baseNames(stored()), QStringList({"a.1.jpg.ext", "c.1.jpg.ext", "b.1.jpg.ext"}));
    tab.button(VRenderQueueTab::UpButton)->click();
    tab.button(VRenderQueueTab::UpButton)->click();
    EXPECT_EQ(baseNames(stored()), QStringList({"c.1.jpg.ext", "a.1.jpg.ext", "b.1.jpg.ext"}));
    EXPECT_EQ(itemNames(tab), QStringList({"c", "a", "b"}));

    tab.list()->clearSelection();
    // Now c and a are selected in c, a, b. Moving them down carries both past b as a block, giving
    // b, c, a with their own order kept.
    tab.list()->topLevelItem(0)->setSelected(true);
    tab.list()->topLevelItem(1)->setSelected(true);
    tab.button(VRenderQueueTab::DownButton)->click();
    EXPECT_EQ(baseNames(stored()), QStringList({"b.1.jpg.ext", "c.1.jpg.ext", "a.1.jpg.ext"}));
    // The job unchecked at the start is b, now in the first row: the state moves with the job and
    // does not stay with the row.
    EXPECT_FALSE(stored()[0].enabled);
}

TEST_F(RenderQueueTabTest, DeleteRemovesOnlyJobScenesInsideTheQueueFolder)
{
    ASSERT_TRUE(QDir(scratch.path()).mkpath("elsewhere"));
    const QString inside = jobScene("a.1.jpg.ext");
    const QString outside = jobScene("b.1.jpg.ext", "ok", scratch.filePath("elsewhere"));
    const QString kept = jobScene("c.1.jpg.ext");
    ASSERT_TRUE(VRenderQueueFile::write(state.folder, {job(inside), job(outside), job(kept)}));
    VRenderQueueTab tab(services());
    tab.updateList(false);
    tab.list()->topLevelItem(0)->setSelected(true);
    tab.list()->topLevelItem(1)->setSelected(true);
    // One answer is used per click. After No the three jobs are still stored and the selection
    // still stands, so the second click asks about the same two.
    prompts.answers = {VPromptService::No, VPromptService::Yes};
    tab.button(VRenderQueueTab::DeleteButton)->click();
    EXPECT_EQ(stored().size(), 3);
    tab.button(VRenderQueueTab::DeleteButton)->click();
    EXPECT_EQ(baseNames(stored()), QStringList({"c.1.jpg.ext"}));
    EXPECT_FALSE(QFileInfo::exists(inside));
    // The job outside the folder leaves the queue like the other, but its file is not deleted.
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(itemNames(tab), QStringList({"c"}));
}

TEST_F(RenderQueueTabTest, ProcessingRemovesRenderedJobsAndKeepsFailedAndDisabledOnes)
{
    ASSERT_TRUE(QDir(scratch.path()).mkpath("elsewhere"));
    // The second argument is what the fake program acts on: "ok" succeeds, "fail" ends with code 3
    // and "abort" crashes.
    const QString rendered = jobScene("ok.1.jpg.ext", "ok");
    const QString failing = jobScene("fail.1.jpg.ext", "fail");
    const QString disabled = jobScene("off.1.jpg.ext", "ok");
    const QString aborting = jobScene("abort.1.jpg.ext", "abort");
    const QString outside = jobScene("out.1.jpg.ext", "fail", scratch.filePath("elsewhere"));
    ASSERT_TRUE(VRenderQueueFile::write(
        state.folder, {job(rendered), job(failing), job(disabled, false), job(aborting), job(outside)}));
    state.paused = false;
    VRenderQueueTab tab(services());
    tab.updateList(false);
    tab.processAction();

    // The one job that succeeded is gone and the others keep their order. A failure does not stop
    // the run, as the calls below go on to the last enabled job.
    EXPECT_EQ(baseNames(stored()),
              QStringList({"fail.1.jpg.ext", "off.1.jpg.ext", "abort.1.jpg.ext", "out.1.jpg.ext"}));
    EXPECT_EQ(itemNames(tab), QStringList({"fail", "off", "abort", "out"}));
    EXPECT_FALSE(QFileInfo::exists(rendered));
    // The disabled job has no call. The scene outside the queue folder is rendered without
    // "-remove", so the program is not told to delete a file there.
    EXPECT_EQ(calls(), QStringList({"-render -remove " + rendered, "-render -remove " + failing,
                                    "-render -remove " + aborting, "-render " + outside}));
    // Rendering is paused for the run and then put back as it was before. It was running here, so
    // the second call is false; the next test starts paused and expects true twice.
    EXPECT_EQ(state.pauseCalls, QList<bool>({true, false}));
    const QString log = state.log.join('\n');
    EXPECT_TRUE(state.log.contains("1:Queue result saved to: ok.1.jpg")) << log.toStdString();
    EXPECT_TRUE(log.contains("3:Queue job " + failing + " failed: the render process ended with code 3"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("3:Queue job " + aborting + " failed: the render process crashed"))
        << log.toStdString();
    // The progress dialog is given up by the time processing returns.
    EXPECT_EQ(tab.progressDialog(), nullptr);
}

TEST_F(RenderQueueTabTest, ProcessingAnEmptyQueueWritesAnEmptyQueueFile)
{
    state.paused = true;
    VRenderQueueTab tab(services());
    // There is no "q.xml" yet and no updateList came first, so the file checked below is written
    // by the processing itself.
    tab.processAction();
    EXPECT_EQ(VRenderQueueFile::toXml({}), readFile(queuePath("q.xml")));
    EXPECT_EQ(state.pauseCalls, QList<bool>({true, true}));
}

TEST_F(RenderQueueTabTest, ProgramThatCannotStartLeavesTheJobQueued)
{
    const QString scene = jobScene("a.1.jpg.ext");
    ASSERT_TRUE(VRenderQueueFile::write(state.folder, {job(scene)}));
    state.program = scratch.filePath("missing-program");
    VRenderQueueTab tab(services());
    // The list was not filled beforehand: processing reads the stored queue on its own.
    tab.processAction();
    EXPECT_EQ(baseNames(stored()), QStringList({"a.1.jpg.ext"}));
    // A failed start is reported once. What follows the fixed part of the message is not checked.
    ASSERT_EQ(state.log.size(), 1);
    EXPECT_TRUE(
        state.log[0].startsWith("3:Queue job " + scene + " failed: the render process did not start"));
}

TEST_F(RenderQueueTabTest, CancellingAHangingJobKeepsItAndTheRestAfterNoThenYes)
{
    const QString first = jobScene("first.1.jpg.ext", "ok");
    const QString hanging = jobScene("hang.1.jpg.ext", "hang");
    const QString later = jobScene("later.1.jpg.ext", "ok");
    ASSERT_TRUE(VRenderQueueFile::write(state.folder, {job(first), job(hanging), job(later)}));
    VRenderQueueTab tab(services());
    // The user presses the progress dialog's cancel button while the hanging job runs, answers No,
    // then presses it again on the new dialog and answers Yes.
    int shown = 0;
    // Both connections are made before processAction, which returns when the run is over. The
    // dialog is asked for when the job starts, since the one on screen changes during the run.
    QObject::connect(&tab, &VRenderQueueTab::jobStarted, &tab, [&](const QString& file) {
        if (file == hanging)
            pressCancel(tab.progressDialog());
    });
    QObject::connect(&tab, &VRenderQueueTab::progressShown, &tab, [&](QProgressDialog* dialog) {
        // The first dialog is the one the run opens with. Pressing cancel on it would stop the
        // queue before the hanging job starts, so the press waits for the second, which appears
        // after the answer No.
        if (++shown == 2)
            pressCancel(dialog);
    });
    prompts.answers = {VPromptService::No, VPromptService::Yes};
    tab.processAction();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(prompts.log.filter("Cancel render queue").size(), 2);
    // The first job had finished before the cancel and is gone. The cancelled job stays queued
    // together with the one that had not started.
    EXPECT_EQ(baseNames(stored()), QStringList({"hang.1.jpg.ext", "later.1.jpg.ext"}));
    EXPECT_TRUE(QFileInfo::exists(later));
    EXPECT_FALSE(calls().join('\n').contains("later")) << "no job starts after a cancel";
}

TEST_F(RenderQueueTabTest, ProcessedTurntableJobIsDeployedWithThePasswordFromTheStore)
{
    const QString scene = jobScene("spin.1.png.ext", "ok");
    VRenderQueueJob turntable = job(scene);
    turntable.type = VRenderQueueJob::Turntable;
    ASSERT_TRUE(VRenderQueueFile::write(state.folder, {turntable}));
    // The turntable settings are looked up by the job's scene. They supply the name and the user
    // name, which is not set in state.ftp here, while the password is set in state.ftp alone, so
    // the deployed target has to combine the two.
    VVRSettings stored;
    stored.name = "spin";
    stored.ftpHost = "ftp.example.com";
    stored.ftpUsername = "anna";
    state.jobTurntables[scene] = stored;
    state.ftp.host = "ftp.example.com";
    state.ftp.password = "from-store";
    // Makes the deployment fail, which leads to the log line checked at the end.
    state.deployAnswer = false;
    VRenderQueueTab tab(services());
    tab.processAction();
    ASSERT_EQ(state.deployed.size(), 1);
    EXPECT_EQ(state.deployed[0].first, "spin");
    EXPECT_EQ(state.deployed[0].second.username, "anna");
    EXPECT_EQ(state.deployed[0].second.password, "from-store");
    EXPECT_TRUE(state.log.contains("1:Queue VR FTP deployment failed"));
}

TEST_F(RenderQueueTabTest, NetworkJobsTakeTheirFlagsFromTheCurrentRecord)
{
    VRenderQueueJob image = job(jobScene("image.1.jpg.ext"));
    VRenderQueueJob animation = job(jobScene("anim.1.jpg.ext"));
    animation.type = VRenderQueueJob::Animation;
    // Both flags are set on the job and stay set, so the case below in which the record has
    // neither shows that the job's own flags are not used.
    animation.create_video = true;
    animation.save_frames = true;
    animation.total_frames = 10;
    animation.textures = {"/t/a.png"};
    VRenderQueueJob turntable = job(jobScene("spin.1.png.ext"));
    turntable.type = VRenderQueueJob::Turntable;
    turntable.vrFTPHost = "ftp.example.com";
    VRenderQueueJob slow = job(jobScene("slow.1.jpg.ext"));
    slow.use_max_time = true;
    slow.output = "/renders/slow.jpg";
    ASSERT_TRUE(VRenderQueueFile::write(state.folder, {image, animation, turntable, slow}));
    // The helper is used here just to put a file of that name on disk; the turntable job has to
    // list it as its texture.
    const QString icon = jobScene("loading.gif");
    state.turntable.loadingIcon = icon;
    state.ftp.host = "ftp.example.com";
    state.ftp.password = "from-store";
    VRenderQueueTab tab(services());
    tab.updateList(false);

    struct Case {
        bool video;
        bool frames;
        qint32 animationFlags;
    };
    // An animation starts at 2, the record's video output adds 4 and its frames output adds 8.
    // With both that makes 2 + 4 + 8 = 14.
    for (const Case& c :
         {Case{false, false, 2}, Case{true, false, 6}, Case{false, true, 10}, Case{true, true, 14}}) {
        state.record.video_output = c.video;
        state.record.frames_output = c.frames;
        tab.list()->topLevelItem(0)->setSelected(true);
        tab.list()->topLevelItem(1)->setSelected(true);
        tab.list()->topLevelItem(2)->setSelected(true);
        const QList<QueueJobExtended> jobs = tab.buildNetworkJobs();
        ASSERT_EQ(jobs.size(), 3);
        EXPECT_EQ(jobs[0].typeFlags, 1);
        EXPECT_EQ(jobs[1].typeFlags, c.animationFlags);
        EXPECT_EQ(jobs[1].textures, QStringList({"/t/a.png"}));
        EXPECT_EQ(jobs[1].totalFrames, 10);
        // The image and turntable values are the same in all four cases: the record's two flags
        // affect the animation alone.
        EXPECT_EQ(jobs[2].typeFlags, 24);
        EXPECT_EQ(jobs[2].textures, QStringList({icon}));
        // The password is filled in from the settings, as the queue file does not hold it.
        EXPECT_EQ(jobs[2].ftpPassword, "from-store");
        EXPECT_EQ(jobs[0].version, "5.0.80");
    }
    EXPECT_TRUE(prompts.log.isEmpty());

    tab.list()->clearSelection();
    // The second job selected is in maximum time mode. It is left out with a warning while the
    // image beside it is still built, so one unsuitable job does not hold back the rest.
    tab.list()->topLevelItem(0)->setSelected(true);
    tab.list()->topLevelItem(3)->setSelected(true);
    const QList<QueueJobExtended> jobs = tab.buildNetworkJobs();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(QFileInfo(jobs[0].file).fileName(), "image.1.jpg.ext");
    EXPECT_EQ(prompts.log,
              QStringList({"warning: Incompatible Mode: Job \"/renders/slow.jpg\" cannot be sent to "
                           "network rendering because it is in maximum time mode and maximum time "
                           "mode can only be rendered locally."}));
    // The refused job is also deselected. Jobs that were sent are removed through the selection,
    // so one that stayed selected would leave the queue without having been sent.
    EXPECT_FALSE(tab.list()->topLevelItem(3)->isSelected());
}

TEST_F(RenderQueueTabTest, RemovingSentJobsKeepsTheirScenes)
{
    const QString a = jobScene("a.1.jpg.ext"), b = jobScene("b.1.jpg.ext");
    ASSERT_TRUE(VRenderQueueFile::write(state.folder, {job(a), job(b)}));
    VRenderQueueTab tab(services());
    tab.updateList(false);
    tab.selectLastJob();
    // Unlike the delete button, this removes the job from the queue and leaves its scene on disk,
    // although it lies in the queue folder.
    tab.removeSelected();
    EXPECT_EQ(baseNames(stored()), QStringList({"a.1.jpg.ext"}));
    EXPECT_TRUE(QFileInfo::exists(b));
}

TEST_F(RenderQueueTabTest, HoveringAnItemShowsItsTipAfterTheShowTimerAndHidesItAfterTheHideTimer)
{
    const QString a = jobScene("a.1.jpg.ext");
    ASSERT_TRUE(VRenderQueueFile::write(state.folder, {job(a)}));
    // The timers are made here and handed in so that the test can read their state and interval.
    // They get their parent after the list exists, and the list then destroys them along with
    // itself.
    auto* showTimer = new QTimer;
    auto* hideTimer = new QTimer;
    VRenderQueueTreeWidget list(nullptr, showTimer, hideTimer);
    showTimer->setParent(&list);
    hideTimer->setParent(&list);
    list.addTopLevelItem(new QTreeWidgetItem(QStringList({"Image", "a"})));
    // The list is given a size and shown before the item's rectangle is asked for, so that the
    // item has a place in the layout.
    list.resize(300, 200);
    list.show();
    QList<QTreeWidgetItem*> shows;
    int hides = 0;
    QObject::connect(&list, &VRenderQueueTreeWidget::showToolTip, &list,
                     [&](QTreeWidgetItem* i) { shows << i; });
    QObject::connect(&list, &VRenderQueueTreeWidget::hideToolTip, &list, [&] { ++hides; });
    const QPoint onItem = list.visualItemRect(list.topLevelItem(0)).center();
    list.hoverAt(onItem);
    EXPECT_TRUE(showTimer->isActive());
    EXPECT_EQ(showTimer->interval(), 200);
    // Moving by one pixel stays on the same item and must not lead to a second tip.
    list.hoverAt(onItem + QPoint(1, 0));
    // Called directly instead of waiting out the 200 ms; the tip is then shown and the 4000 ms for
    // hiding it begin.
    list.showToolTipTimeout();
    ASSERT_EQ(shows.size(), 1);
    EXPECT_EQ(shows[0], list.topLevelItem(0));
    EXPECT_TRUE(hideTimer->isActive());
    EXPECT_EQ(hideTimer->interval(), 4000);
    // With one item at the top of a list 200 high, this point near the bottom has no item under
    // it. Leaving the item hides the tip at once, without waiting for the hide timer, which is
    // stopped so that it cannot hide a second time.
    list.hoverAt(QPoint(5, 190));
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(hideTimer->isActive());
    EXPECT_EQ(list.hoveredItem(), nullptr);
}
