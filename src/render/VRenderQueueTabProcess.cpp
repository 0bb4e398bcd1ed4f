// The queue page's work on jobs: taking over the hand-over list, processing the queue with one
// child process per job, and building the records sent to the network queue.
#include "VRenderQueueFile.h"
#include "VRenderQueueServices.h"
#include "VRenderQueueTab.h"
#include "VRenderQueueTreeWidget.h"
#include "VTurntableServices.h"
#include "VVRSettings.h"
#include "VistrelVersion.h"
#include "QueueJob.h"

#include "VPromptService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QTreeWidgetItem>

namespace
{

// Levels handed to the log service: the information level covers saved results and deployments,
// the critical one failed jobs.
constexpr int kLevelInformation = 1;
constexpr int kLevelCritical = 3;
// Upper bound for the wait on a killed child, 30 seconds, so a process that will not end cannot
// block the page for good.
constexpr int kKillWaitMs = 30000;

// Copies one complete set of FTP settings into a job, so host, user and password come from the
// same source and are not mixed. The job keeps the port as text: 21 becomes "21".
void takeFtp(VRenderQueueJob& job, const QString& host, quint16 port, const QString& user,
             const QString& password, const QString& root)
{
    job.vrFTPHost = host;
    job.vrFTPPort = QString::number(port);
    job.vrFTPUsername = user;
    job.vrFTPPassword = password;
    job.vrFTPRemoteRoot = root;
}

} // namespace

// The hand-over list names only the job scene, so the rest is taken from the settings current at
// the time of the import. An enabled turntable wins over an animation, and an animation over a
// still image.
VRenderQueueJob VRenderQueueTab::describeImportedJob(const QString& file) const
{
    VRenderQueueJob job;
    job.file = file;
    const VRender_parm record = services->currentRecord();
    VVRSettings turntable;
    services->currentTurntableSettings(turntable);
    if (turntable.vr_enabled) {
        // The path is made absolute from the turntable folder: folder "/out" and name "chair" give
        // "/out/chair.png" for both the output and the video output.
        job.output = job.video_output =
            QDir(turntable.folder).absoluteFilePath(turntable.name + QStringLiteral(".png"));
        job.type = VRenderQueueJob::Turntable;
        // Both ends of the frame range are rendered, hence the added one: frames 0 to 99 are 100
        // frames.
        job.total_frames = record.last_frame - record.first_frame + 1;
        job.create_video = false;
        job.save_frames = true;
        // The scene's own FTP host has precedence and the preferences are used only when it is
        // empty. With neither set, the job's FTP fields keep their initial values.
        const VVRFtpSettings configured = services->configuredFtp();
        if (!turntable.ftpHost.isEmpty()) {
            qDebug() << "loaded ftp settings from BIP:" << turntable.ftpHost;
            takeFtp(job, turntable.ftpHost, turntable.ftpPort, turntable.ftpUsername, turntable.ftpPassword,
                    turntable.ftpRemoteRoot);
        } else if (!configured.host.isEmpty()) {
            qDebug() << "loaded ftp settings from preferences:" << configured.host;
            takeFtp(job, configured.host, configured.port, configured.username, configured.password,
                    configured.remoteRoot);
        }
    } else {
        const QString folder = QString::fromStdString(record.render_folder);
        job.output = QDir(folder).filePath(QString::fromStdString(record.file_name));
        if (record.animation_rendering) {
            // Only an animation has a video; a still job names none.
            job.video_output = QFileInfo(folder).absolutePath();
            job.type = VRenderQueueJob::Animation;
            job.total_frames = record.last_frame - record.first_frame + 1;
        } else {
            job.type = VRenderQueueJob::Image;
            job.total_frames = 1;
        }
        job.create_video = record.animation_rendering && record.video_output;
        job.save_frames = record.animation_rendering && record.frames_output;
    }
    job.turntable_frames = -1;
    // A limit of zero or less means no maximum time. A job with this flag set is later refused by
    // buildNetworkJobs.
    job.use_max_time = record.max_render_time > 0.0f;
    job.textures = services->currentTextureFiles();
    job.textures.removeDuplicates();
    return job;
}

// Adds to the queue in memory only. The check runs against the growing queue, so a scene listed
// twice is added once and a scene already queued keeps its existing entry.
void VRenderQueueTab::importVRJobList(const QString& path)
{
    const QStringList scenes = VRenderQueueFile::readHandOverList(path);
    for (const QString& scene : scenes)
        if (indexOf(scene) < 0)
            queue.append(describeImportedJob(scene));
}

// Replaces any dialog still open. Callers must read the old dialog's maximum before the call, as
// confirmCancel does in the arguments, because the dialog is deleted first.
void VRenderQueueTab::openProgress(int maximum, int value, bool framed)
{
    delete progress;
    progress = new QProgressDialog(tr("Render queue"), tr("Stop render queue processing"), 0, maximum, this);
    progress->setWindowModality(Qt::WindowModal);
    // With automatic reset and close left on, the dialog would reset and hide itself as soon as
    // the value reached the maximum.
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    // Shows the dialog at once instead of after Qt's default delay.
    progress->setMinimumDuration(0);
    if (framed) {
        progress->setFixedWidth(300);
        progress->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    }
    progress->setValue(value);
    progress->show();
    emit progressShown(progress);
}

// Returns true when the user confirms. A cancelled QProgressDialog hides itself and keeps its
// cancelled flag, so after any other answer a new dialog with the same maximum and value takes its
// place.
bool VRenderQueueTab::confirmCancel(int done)
{
    if (VPromptService::question(tr("Do you wish to cancel the processing of the render queue?"),
                                 VPromptService::Yes | VPromptService::No, VPromptService::NoButton, this,
                                 tr("Cancel render queue")) == VPromptService::Yes)
        return true;
    openProgress(progress ? progress->maximum() : 0, done, false);
    return false;
}

// Runs one job to its end and returns only then, while a local event loop keeps the window
// responsive. Only a normal exit with code 0 counts as rendered; a cancelled child is killed and
// gets no failure entry in the log.
VRenderQueueTab::ChildResult VRenderQueueTab::runChild(const VRenderQueueJob& job, int done)
{
    QStringList arguments{QStringLiteral("-render")};
    // The child deletes the scene after a good render: only a job scene of the queue folder.
    if (VRenderQueueFile::isInsideFolder(job.file, services->queueFolder()))
        arguments << QStringLiteral("-remove");
    arguments << job.file;
    QProcess child;
    // The child writes straight to this program's own output channels, so no pipe has to be read
    // here.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(services->renderProgram(), arguments);
    if (!child.waitForStarted()) {
        services->log(tr("Queue job %1 failed: the render process did not start (%2)")
                          .arg(job.file, child.errorString()),
                      kLevelCritical);
        return ChildResult::Failed;
    }
    emit jobStarted(job.file);
    QEventLoop loop;
    connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    // Each round first deals with a pending cancel, then sleeps until the child finishes or the
    // user presses cancel. Refusing the cancel leads back to waiting for the same child.
    while (child.state() != QProcess::NotRunning) {
        if (progress && progress->wasCanceled()) {
            if (confirmCancel(done)) {
                child.kill();
                // kill() only requests the end; waiting lets the process go before its QProcess
                // object is destroyed on return.
                child.waitForFinished(kKillWaitMs);
                return ChildResult::Cancelled;
            }
        }
        // Connected anew in each round because confirmCancel may have replaced the dialog, and a
        // connection to the old one ended with it.
        const QMetaObject::Connection cancelled =
            connect(progress, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
        // Checked again right before sleeping: the child may have ended while the question was
        // open, and a quit sent to a loop that is not yet running is lost, which would leave
        // exec() waiting.
        if (child.state() != QProcess::NotRunning && !progress->wasCanceled())
            loop.exec();
        disconnect(cancelled);
    }
    // The exit code means something only after a normal exit, so both are tested.
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return ChildResult::Rendered;
    const QString reason = child.exitStatus() == QProcess::CrashExit
                               ? tr("the render process crashed")
                               : tr("the render process ended with code %1").arg(child.exitCode());
    services->log(tr("Queue job %1 failed: %2").arg(job.file, reason), kLevelCritical);
    return ChildResult::Failed;
}

// Removes a rendered job from the list and the queue, deploying a turntable in between. The job
// must be a copy and not a reference into the queue, since its entry is removed here.
void VRenderQueueTab::finishJob(const VRenderQueueJob& job)
{
    if (QTreeWidgetItem* item = itemOf(job.file)) {
        services->log(tr("Queue result saved to: %1").arg(job.output), kLevelInformation);
        delete item;
    }
    if (job.type == VRenderQueueJob::Turntable)
        deployTurntable(job);
    const qsizetype index = indexOf(job.file);
    if (index >= 0)
        queue.removeAt(index);
}

void VRenderQueueTab::deployTurntable(const VRenderQueueJob& job)
{
    // Without readable turntable settings there is nothing to deploy, and the job still leaves the
    // queue in finishJob.
    VVRSettings turntable;
    if (!services->readJobTurntableSettings(job.file, turntable))
        return;
    const VVRFtpSettings configured = services->configuredFtp();
    bool fromScene = false;
    VVRFtpSettings target = VTurntableServices::sceneOrConfiguredFtp(turntable, configured, fromScene);
    // Scenes and "q.xml" keep no passwords: the password comes from an older queue entry or the
    // password store, for the host it was given for.
    if (target.password.isEmpty() && job.vrFTPHost == target.host)
        target.password = job.vrFTPPassword;
    // Tried last, after the target's own password and the job's. With no match the password stays
    // empty.
    if (target.password.isEmpty() && configured.host == target.host)
        target.password = configured.password;
    // The result has three states: true and false are logged as success and failure, an empty one
    // ends without a log entry.
    const std::optional<bool> deployed = services->deployTurntable(turntable, target);
    if (!deployed)
        return;
    services->log(*deployed ? tr("Queue VR FTP deployment successful") : tr("Queue VR FTP deployment failed"),
                  kLevelInformation);
}

void VRenderQueueTab::processAction()
{
    // Without a queue folder there is no queue to process (and none to write).
    if (services->queueFolder().isEmpty())
        return;
    // Rendering in the program is paused while the children work. The earlier state is put back at
    // the end, so a user's own pause survives.
    const bool wasPaused = services->renderPaused();
    services->setRenderPaused(true);
    reload(false);
    openProgress(int(queue.size()), 0, true);
    int done = 0;
    // The loop walks a copy because finishJob removes entries from the queue while it runs.
    const QList<VRenderQueueJob> pending = queue;
    for (const VRenderQueueJob& job : pending) {
        if (!job.enabled) {
            progress->setValue(done);
            QCoreApplication::processEvents();
            continue;
        }
        const ChildResult result = runChild(job, done);
        // Failed and cancelled jobs advance the bar as well.
        ++done;
        if (progress)
            progress->setValue(done);
        QCoreApplication::processEvents();
        // A job leaves the queue only when its child rendered it; a failed one stays for another try.
        if (result == ChildResult::Rendered)
            finishJob(job);
        // Tested after finishJob, so a job rendered just before the cancel is still taken out. A
        // cancel pressed between two jobs stops the queue without a question.
        if (result == ChildResult::Cancelled || (progress && progress->wasCanceled()))
            break;
    }
    delete progress;
    // Stores what is left: the disabled, failed, cancelled and unreached jobs.
    writeQueueFile();
    services->setRenderPaused(wasPaused);
}

// Matches selected rows to jobs by the file name kept in column 1 and leaves the queue unchanged.
// Refused jobs are deselected so that a following removeSelected does not drop them.
QList<QueueJobExtended> VRenderQueueTab::buildNetworkJobs()
{
    QList<QueueJobExtended> built;
    const VRender_parm record = services->currentRecord();
    const VVRFtpSettings configured = services->configuredFtp();
    // A copy of the selection, so deselecting an item inside the loop does not disturb the
    // iteration.
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    for (QTreeWidgetItem* item : selected) {
        const QString key = item->data(1, Qt::UserRole).toString();
        for (const VRenderQueueJob& job : std::as_const(queue)) {
            if (job.file != key)
                continue;
            if (job.use_max_time) {
                VPromptService::warning(
                    tr("Job \"%1\" cannot be sent to network rendering because it is in maximum "
                       "time mode and maximum time mode can only be rendered locally.")
                        .arg(job.output),
                    this, tr("Incompatible Mode"));
                item->setSelected(false);
                continue;
            }
            QueueJobExtended network;
            network.file = key;
            network.output = job.output;
            network.videoOutput = job.video_output;
            network.textures = job.textures;
            network.totalFrames = job.total_frames;
            network.ftpHost = job.vrFTPHost;
            network.ftpPort = job.vrFTPPort;
            network.ftpRemoteRoot = job.vrFTPRemoteRoot;
            network.ftpUsername = job.vrFTPUsername;
            network.ftpPassword = job.vrFTPPassword;
            // The stored password is added only when its host is the job's host; otherwise it
            // would go to a different server.
            if (network.ftpPassword.isEmpty() && !job.vrFTPHost.isEmpty() && configured.host == job.vrFTPHost)
                network.ftpPassword = configured.password;
            network.version = QString::fromLatin1(kVistrelVersionText);
            // The job type is the base and further bits are added by kind: 1 for an image, 4 for
            // video and 8 for frames of an animation, so both give 12, and 24 for a turntable.
            network.typeFlags = job.type;
            if (job.type == VRenderQueueJob::Image) {
                network.typeFlags |= 1;
            } else if (job.type == VRenderQueueJob::Animation) {
                network.typeFlags |= (record.video_output ? 4 : 0) | (record.frames_output ? 8 : 0);
            } else if (job.type == VRenderQueueJob::Turntable) {
                network.typeFlags |= 24;
                VVRSettings turntable;
                services->currentTurntableSettings(turntable);
                // The loading icon is sent along with the textures, and left out when its file no
                // longer exists.
                if (!turntable.loadingIcon.isEmpty() && QFileInfo::exists(turntable.loadingIcon))
                    network.textures.append(turntable.loadingIcon);
            }
            built.append(network);
        }
    }
    return built;
}
