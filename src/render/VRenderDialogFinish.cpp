// The render dialog's turntable frames and what follows a render in this process: the video
// of an animation, the web output of a turntable.
#include "VRenderDialog.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VRenderMainTab.h"
#include "VRenderMovieDialog.h"
#include "VRenderRegionTab.h"
#include "VRenderRecord.h"
#include "VTimelineContext.h"
#include "VTurntableServices.h"
#include "VVideoEncoding.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "tvkScene_manager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cmath>

namespace
{

// One opener serves the whole process. It is returned by reference, so setFolderOpener can replace
// the very object that encodeMovie calls later.
VRenderDialog::FolderOpener& folderOpener()
{
    static VRenderDialog::FolderOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

// Runs the encoder under the progress dialog, which tells the user itself when encoding fails
// or is cancelled: the error stays empty then.
bool runEncoderWithProgress(QWidget* parent, const QString& program, const QStringList& args,
                            const QString& folder, QString& error)
{
    // exec() blocks until the dialog closes, and only Accepted counts as an encoded video.
    VRenderMovieDialog dialog(program, args, folder, parent);
    if (dialog.exec() == QDialog::Accepted)
        return true;
    // An empty error is what keeps encodeMovie from showing a second warning after the dialog's
    // own.
    error.clear();
    return false;
}

// The horizontal or vertical range spans more than a full turn (single precision).
bool beyondFullTurn(float begin, float end)
{
    // The direction of the range does not matter. From -180 to 180 the difference is 0 and the
    // range passes; from -180 to 181 it is 1 and the range counts as beyond a turn.
    return std::fabs(end - begin) - 360.00001f > 0.00001f;
}

} // namespace

void VRenderDialog::setFolderOpener(FolderOpener opener)
{
    // Takes effect for every dialog of the process, since the opener is not a member.
    folderOpener() = std::move(opener);
}

// Lets finishAnimation go on to the video although the render did not end well. Without a scene
// the answer is no.
bool VRenderDialog::saveRequested() const
{
    const tvkScene_manager* scene = context->sceneManager();
    return scene && scene->save_requested();
}

// Returns true when rendering may go on. The page looked for is named after the output file
// without its image extension: with the folder /out and the file chair.png it is
// /out/chair/chair.html.
bool VRenderDialog::confirmVROverwrite()
{
    const VVRSettings& turntable = context->renderContext()->turntableSettings();
    QString name = QFileInfo(QString::fromStdString(settings().file_name)).fileName();
    // The search runs from the end and ignores case, and .png is tried only when no .jpg was
    // found. A name with neither is used whole.
    qsizetype suffix = name.lastIndexOf(QLatin1String(".jpg"), -1, Qt::CaseInsensitive);
    if (suffix < 0)
        suffix = name.lastIndexOf(QLatin1String(".png"), -1, Qt::CaseInsensitive);
    if (suffix >= 0)
        name.truncate(suffix);
    const QString page =
        QDir(turntable.folder).filePath(name) + QLatin1Char('/') + name + QStringLiteral(".html");
    if (!QFileInfo::exists(page))
        return true;
    VPromptService::Question question;
    question.title = tr("Vistrel 5");
    question.text = tr("Overwrite") + QStringLiteral("\n\n") +
                    tr("%1 already exists.\nDo you want to overwrite it?").arg(name);
    question.buttons = VPromptService::Yes | VPromptService::No;
    question.buttonTexts = {{VPromptService::Yes, tr("Overwrite")}};
    if (VPromptService::current().ask(question, this) == VPromptService::No)
        return false;
    // The old output goes as soon as the user agrees, before any frame is rendered.
    if (VTurntableServices* services = VTurntableServices::current())
        services->deleteOutput(turntable);
    return true;
}

// Runs the checks before a turntable render and returns false as soon as one fails or the user
// declines. It also changes settings on the way: the record passed in loses its animation and
// region flags.
bool VRenderDialog::checkTurntable(VRender_parm& parm)
{
    const VVRSettings& turntable = context->renderContext()->turntableSettings();
    parm.animation_rendering = false;
    // simplified() strips white space, so a name made of blanks counts as missing.
    if (turntable.name.simplified().isEmpty()) {
        VPromptService::warning(tr("Please specify a name for VistrelVR."), this, tr("Render"));
        return false;
    }
    if (!confirmVROverwrite())
        return false;
    // The region flag is cleared in the caller's record and in the stored settings, and the check
    // box is brought in line. Clearing only one would leave the page and the job disagreeing.
    if (parm.region_rendering) {
        parm.region_rendering = false;
        setRenderSetting(context, &VRender_parm::region_rendering, false);
        regionTab->syncRegionCheckBox();
    }
    const std::pair<bool, const char*> ranges[] = {
        {beyondFullTurn(turntable.uAngleBegin, turntable.uAngleEnd),
         "The delta between the horizontal angles is larger than 360.0 degrees."},
        {beyondFullTurn(turntable.vAngleBegin, turntable.vAngleEnd),
         "The delta between the vertical angles is larger than 360.0 degrees."}};
    // Each range that is too wide gets its own question, and one refusal ends the check. No is the
    // default here, while creating the folder below defaults to Yes.
    for (const auto& [beyond, text] : ranges) {
        if (beyond &&
            VPromptService::question(tr(text) + QStringLiteral("\n") + tr("Do you wish to continue?"),
                                     VPromptService::Yes | VPromptService::No, VPromptService::No, this,
                                     tr("Vistrel 5")) != VPromptService::Yes)
            return false;
    }
    if (QFileInfo::exists(turntable.folder))
        return true;
    if (VPromptService::question(
            tr("The output folder does not exist.") + QStringLiteral("\n") +
                tr("Do you wish to create the output folder at \"%1?\"").arg(turntable.folder),
            VPromptService::Yes | VPromptService::No, VPromptService::Yes, this,
            tr("Vistrel 5")) != VPromptService::Yes)
        return false;
    // mkpath also creates missing parent folders.
    if (QDir().mkpath(turntable.folder))
        return true;
    VPromptService::warning(tr("Unable to create the output folder."), this, tr("Vistrel 5"));
    return false;
}

// Prepares the work folder, the scene's animations and the job, in that order, then starts the
// render. finishVR is the counterpart that takes the animations and the folder away again.
bool VRenderDialog::renderVR()
{
    VVRSettings& turntable = context->renderContext()->turntableSettings();
    VTurntableServices* services = VTurntableServices::current();
    tvkScene_manager* scene = context->sceneManager();
    // Creating the folder comes last in the condition, so nothing is left on disk when the
    // services or the scene are missing.
    if (!services || !scene || !services->createWorkFolder(turntable, turntableWorkFolder))
        return false;
    // A copy: what setupRenderJob changes in it for the turntable does not reach the stored
    // settings.
    VRender_parm job = settings();
    scene->remove_vr_animations();
    scene->setup_vr_animations(turntable.hFrames, turntable.vFrames, turntable.uAngleBegin,
                               turntable.uAngleEnd, turntable.vAngleBegin, turntable.vAngleEnd);
    // A job that could not be set up takes back both earlier steps, as the render that would lead
    // to finishVR is not started.
    if (!services->setupRenderJob(turntable, job, &turntableWorkFolder)) {
        scene->remove_vr_animations();
        services->removeWorkFolder(turntableWorkFolder);
        return false;
    }
    // Kept in a member because the job ends with this method, while finishVR still needs the type
    // to name the frames' extension.
    turntableOutputType = job.output_type;
    kind = TurntableKind;
    return scene->render_output(&job);
}

// Cleans up after a turntable render whether it worked or not; the web page is written only when
// it did. The result is true in both cases, so it does not tell whether the output was written.
bool VRenderDialog::finishVR(bool ok)
{
    VRenderContext* render = context->renderContext();
    VVRSettings& turntable = render->turntableSettings();
    VTurntableServices* services = VTurntableServices::current();
    setRenderSetting(context, &VRender_parm::animation_rendering, false);
    if (tvkScene_manager* scene = context->sceneManager())
        scene->remove_vr_animations();
    if (VTimelineContext* timeline = context->timeline())
        timeline->setCurrentSec(0.0f);
    if (ok && services) {
        // The mask asks for the background colour alone. If the call fails, the turntable keeps
        // the colour it had.
        tvkRT_settings settings{};
        tvkRT_api* api = render->currentApi();
        if (api && api->get_settings(&settings, tvkRT_settings_mask(RTSET_BACKGROUND_COLOR), 0))
            std::copy(std::begin(settings.background_color), std::end(settings.background_color),
                      std::begin(turntable.backgroundColor));
        // Any type other than PNG is named jpg.
        turntable.imageExtension =
            turntableOutputType == VRENDER_PNG ? QStringLiteral("png") : QStringLiteral("jpg");
        const VCameraContext* camera = context->camera();
        bool iBooksWritten = false;
        const bool written =
            services->writeWebPage(turntable, turntableWorkFolder, true, camera ? camera->azimuth() : 0.0f,
                                   camera ? camera->inclination() : 0.0f, iBooksWritten);
        // The frames stay in the work folder until the output is published.
        publishTurntable(*services, turntable, written, iBooksWritten);
    }
    // This also runs after a failed render, so its frames do not pile up on disk.
    if (services && !turntableWorkFolder.isEmpty())
        services->removeWorkFolder(turntableWorkFolder);
    // With the name emptied, a later call cannot remove the same folder twice.
    turntableWorkFolder.clear();
    return true;
}

// The common ending of finishVR and finishAnimationTurntable. A failed write is reported and stops
// here, so nothing incomplete is deployed.
void VRenderDialog::publishTurntable(VTurntableServices& services, VVRSettings& turntable, bool written,
                                     bool iBooksWritten)
{
    if (!written) {
        VPromptService::warning(tr("The turntable output could not be written to %1.")
                                    .arg(QDir::toNativeSeparators(turntable.outputFolder())),
                                this, tr("Vistrel 5"));
        return;
    }
    if (iBooksWritten && turntable.iBooksShowDialog)
        services.showIBooksNotice(turntable, this);
    services.deployAttended(turntable, this);
}

// Hands back the render's own result; whether the video could be made does not change it.
bool VRenderDialog::finishAnimation(bool ok)
{
    if (VTimelineContext* timeline = context->timeline())
        timeline->setCurrentSec(0.0f);
    // A copy, so the values stay the same while events are processed and dialogs are open below.
    const VRender_parm parm = settings();
    VVRSettings& turntable = context->renderContext()->turntableSettings();
    // Checked before the result, because a failed animation turntable still has its frames folder
    // to remove.
    if (turntable.vr_enabled && turntable.vrType == VVRSettings::Animation) {
        finishAnimationTurntable(ok, QString::fromStdString(parm.render_folder));
        return ok;
    }
    // A render that ended early still gets its video if saving was requested, made from the frames
    // there are.
    if (!ok && !saveRequested())
        return ok;
    if (!parm.video_output)
        return ok;
    QCoreApplication::processEvents();
    encodeMovie(parm);
    return ok;
}

void VRenderDialog::finishAnimationTurntable(bool ok, const QString& framesFolder)
{
    VTurntableServices* services = VTurntableServices::current();
    if (!services)
        return;
    if (!ok) {
        // Nothing to assemble: the private frames folder goes all the same.
        VVRSettings::removeAnimationFrames(framesFolder);
        return;
    }
    QCoreApplication::processEvents();
    VVRSettings& turntable = context->renderContext()->turntableSettings();
    bool iBooksWritten = false;
    // The assembly removes the private frames folder.
    const bool written = services->createOutput(turntable, framesFolder, iBooksWritten);
    publishTurntable(*services, turntable, written, iBooksWritten);
}

// Encodes in a temporary folder and moves the finished file to its target, so an encoding that
// fails leaves an existing video alone. Frames are deleted last, and only when the video is in
// place and they were not wanted themselves.
void VRenderDialog::encodeMovie(const VRender_parm& parm)
{
    const QString videoFolder = mainTab->videoFolder();
    const QString framesFolder = QString::fromStdString(parm.render_folder);
    // The seconds since 1970 at the end give renders made at different times different folders.
    const QString tempName =
        QStringLiteral("vistrel%1-video-files_%2").arg(5).arg(QDateTime::currentSecsSinceEpoch());
    QStringList args;
    QList<QFileInfo> frames;
    QString program;
    QDir tempDir;
    QString tempVideoName;
    QString error;
    const int prepared = encodeVideo(args, frames, program, tempDir, tempVideoName, error, videoFolder,
                                     mainTab->videoName(), context->applicationFolder(), tempName,
                                     framesFolder, QString::fromStdString(parm.frame_files),
                                     float(mainTab->timelineFps()), mainTab->videoFormat());
    // Only these results mean that the temporary folder was created; after any other, tempDir must
    // not be deleted.
    const bool madeTempFolder =
        prepared == EncodeReady || prepared == EncodeNoFrames || prepared == EncodeCopyFailed;
    bool written = false;
    if (prepared != EncodeReady) {
        VPromptService::warning(error, this, tr("Vistrel 5"));
    } else {
        // A runner that was set takes the place of the progress dialog. It has to follow the same
        // rule: an error left empty means the user already knows.
        const EncoderRunner run = encoderRunner
                                      ? encoderRunner
                                      : EncoderRunner([this](const QString& program, const QStringList& args,
                                                             const QString& folder, QString& error) {
                                            return runEncoderWithProgress(this, program, args, folder, error);
                                        });
        if (run(program, args, tempDir.absolutePath(), error)) {
            const QString target = QDir(videoFolder).filePath(mainTab->videoName());
            // QFile::rename does not replace an existing file, so the old video has to go first.
            if (QFileInfo::exists(target))
                QFile::remove(target);
            written = QFile::rename(tempDir.absoluteFilePath(tempVideoName), target);
            if (written) {
                VPromptService::Question question;
                question.title = tr("Vistrel 5");
                question.text = tr("Saved movie to %1").arg(QDir::toNativeSeparators(videoFolder));
                question.buttons = VPromptService::Ok | VPromptService::Yes;
                question.defaultButton = VPromptService::Ok;
                // The Yes button carries the "Open directory" text; the default Ok just closes the
                // message.
                question.buttonTexts = {{VPromptService::Yes, tr("Open directory")}};
                if (VPromptService::current().ask(question, this) == VPromptService::Yes)
                    folderOpener()(QUrl::fromLocalFile(QDir(videoFolder).absolutePath()));
            } else {
                VPromptService::warning(tr("Could not move the video to %1").arg(target), this,
                                        tr("Vistrel 5"));
            }
        } else if (!error.isEmpty()) {
            VPromptService::warning(error, this, tr("Vistrel 5"));
        }
    }
    if (madeTempFolder)
        removeFileList({}, tempDir.absolutePath());
    // The frames are all there is of the animation until its video is written.
    if (written && !parm.frames_output)
        removeFramesFolder(framesFolder, frames);
}

// Deletes the listed frames, then tries the folder above.
void VRenderDialog::removeFramesFolder(const QString& framesFolder, const QList<QFileInfo>& frames)
{
    removeFolderFiles(framesFolder, frames);
    // QDir drops a trailing slash first; with one, QFileInfo would give the folder itself and not
    // its parent.
    const QString parent = QFileInfo(QDir(framesFolder).absolutePath()).absolutePath();
    // The parent is tried only when the frames folder is really gone, and rmdir removes it only if
    // it is empty, so other files there survive.
    if (!QFileInfo::exists(framesFolder))
        QDir().rmdir(parent);
}
