// The turntable's render jobs, its work folders, the assembly of an animation turntable's
// frames and the removal of an earlier output.
#include "VFileHelpers.h"
#include "VVRSettings.h"

#include "render_api/types/VRender_parm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QtDebug>

#include <memory>

namespace
{

// Private folders under the system's temporary folder (unique names, owner-only access).
const QLatin1String kFramesPrefix("vistrel-vr-frames-");
const QLatin1String kGridPrefix("vistrel-vr-grid-");

QString makePrivateFolder(const QLatin1String& prefix)
{
    QTemporaryDir made(QDir::tempPath() + QLatin1Char('/') + prefix + QLatin1String("XXXXXX"));
    if (!made.isValid())
        return {};
    made.setAutoRemove(false);
    return made.path();
}

// A frames folder this program made for an animation turntable (possibly in a parent process).
bool isPrivateFramesFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.fileName().startsWith(kFramesPrefix) && QFileInfo(info.absolutePath()).canonicalFilePath() ==
                                                            QFileInfo(QDir::tempPath()).canonicalFilePath();
}

// A turntable shows beauty frames only: the still's passes (depth, normals, clown, render
// layers) would write pictures beside each frame that the viewer never shows.
void beautyOnly(VRender_parm& job)
{
    job.pass_depth = false;
    job.pass_normals = false;
    job.pass_clown = false;
    job.pass_render_layers = false;
}

void warnUnsafeName(const QString& name)
{
    qWarning().noquote() << QStringLiteral(
                                "The turntable output name \"%1\" is not a plain file name; nothing was "
                                "written")
                                .arg(name);
}

// The progress of copying frames, shown only when the program has windows.
class CopyProgress
{
  public:
    explicit CopyProgress(int frames)
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        dialog = std::make_unique<QProgressDialog>(QStringLiteral("Copying files.."), QString(), 0, frames);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumDuration(0);
        dialog->show();
        QCoreApplication::processEvents();
    }
    void setValue(int value)
    {
        if (!dialog)
            return;
        dialog->setValue(value);
        QCoreApplication::processEvents();
    }
    void busy(const QString& label)
    {
        if (!dialog)
            return;
        dialog->setLabelText(label);
        dialog->setRange(0, 0);
        QCoreApplication::processEvents();
    }

  private:
    std::unique_ptr<QProgressDialog> dialog;
};

} // namespace

bool VVRSettings::createTempFolder(QString& out) const
{
    if (folder.isEmpty())
        return false;
    // The output folder may not exist yet (a queued job's); the page is written there anyway.
    if (!QDir().mkpath(folder))
        return false;
    const QDir parent(folder);
    for (int i = 0; i < 100; ++i) {
        const QString name = QStringLiteral("_temp_VistrelVR_%1").arg(i);
        if (parent.mkdir(name)) { // fails when the folder exists
            out = parent.filePath(name);
            return true;
        }
    }
    return false;
}

bool VVRSettings::setupRenderJob(VRender_parm& job, const QString* outputFolder) const
{
    if (folder.isEmpty() || name.isEmpty() || width < 1 || height < 1 || !hasFrameCountsInRange())
        return false;
    if (!hasSafeName()) {
        warnUnsafeName(name);
        return false;
    }
    job.render_folder = outputFolder ? outputFolder->toUtf8().toStdString() : std::string();
    if (outputFolder) {
        job.file_name.clear();
        job.job_scene.clear();
    }
    job.width = width;
    job.height = height;
    // A grid is a frame sequence; a turntable never becomes a video.
    job.video_output = false;
    job.frames_output = true;
    job.animation_rendering = true;
    job.animation_begin_time = 0.0f;
    job.animation_end_time = 1.0f;
    // At most 3600 x 360 frames: the product fits, computed wide all the same.
    job.frame_count = int32_t(qint64(hFrames) * qint64(vFrames));
    job.first_frame = 0;
    job.last_frame = job.frame_count - 1;
    job.frame_files = job.output_type == VRENDER_PNG ? "%d.png" : "%d.jpg";
    beautyOnly(job);
    return true;
}

bool VVRSettings::setupAnimationRenderJob(VRender_parm& job)
{
    if (!name.isEmpty() && !hasSafeName()) {
        warnUnsafeName(name);
        return false;
    }
    const QString frames = makePrivateFolder(kFramesPrefix);
    if (frames.isEmpty()) {
        qWarning() << "Could not create a folder for the turntable frames";
        return false;
    }
    imageExtension = QStringLiteral("jpg");
    // The frames are the output (assembled into the page afterwards), never a video.
    job.video_output = false;
    job.frames_output = true;
    job.output_type = VRENDER_JPEG;
    job.animation_rendering = true;
    job.frame_files = "%d.jpg";
    job.width = width;
    job.height = height;
    job.frame_count = int32_t((job.animation_end_time - job.animation_begin_time) * job.fps);
    job.render_folder = frames.toUtf8().toStdString();
    beautyOnly(job);
    return true;
}

bool VVRSettings::createOutput(const QString& framesFolder, bool& iBooksWritten, bool openInstructions)
{
    iBooksWritten = false;
    bool written = false;
    CopyProgress progress(hFrames);
    QTemporaryDir grid(QDir::tempPath() + QLatin1Char('/') + kGridPrefix + QLatin1String("XXXXXX"));
    if (grid.isValid() && hFrames >= 1) {
        const auto frame = [this](const QString& in, int number) {
            return QStringLiteral("%1/%2.%3").arg(in).arg(number).arg(imageExtension);
        };
        int first = 0;
        while (first < hFrames && !QFile::exists(frame(framesFolder, first)))
            ++first;
        // The animation runs against the grid's column order: its first frame is the last column.
        for (int j = first, k = hFrames - 1; first < hFrames && k >= 0; ++j, --k) {
            QFile::copy(frame(framesFolder, j), frame(grid.path(), k));
            progress.setValue(j);
        }
        progress.busy(QStringLiteral("Creating VR.."));
        written = writeWebPage(grid.path(), openInstructions, 0.0f, 0.0f, iBooksWritten, true, true);
    } else if (!grid.isValid()) {
        qWarning() << "Could not create a folder to assemble the turntable frames";
    }
    removeAnimationFrames(framesFolder);
    return written;
}

void VVRSettings::removeAnimationFrames(const QString& framesFolder)
{
    if (isPrivateFramesFolder(framesFolder))
        removeDirectory(framesFolder);
}

void VVRSettings::removeFolder(const QString& path)
{
    QDir dir(path);
    if (path.isEmpty() || !dir.exists())
        return;
    for (const QString& file : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(file);
    QDir().rmdir(path);
}

void VVRSettings::deleteOutput() const
{
    if (name.isEmpty() || folder.isEmpty())
        return;
    if (!hasSafeName()) {
        warnUnsafeName(name);
        return;
    }
    const QString out = outputFolder();
    const QString frames = out + QLatin1Char('/') + name;
    QFile::remove(out + QLatin1Char('/') + name + QLatin1String(".html"));
    removeFolder(frames + QLatin1String("/files"));
    removeFolder(frames);
    QDir().rmdir(out); // only when nothing else is left in it
}
