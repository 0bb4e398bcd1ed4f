/*
 * Turns the finished frames of a command-line render into one video file. encode_frames_to_video
 * has the frames gathered and the encoder call prepared, runs the encoder in a temporary folder,
 * and lets moveVideo put the result in its final place. Frames are deleted only once that move has
 * succeeded, so a failed encode or move leaves them on disk.
 */
#include "VHeadlessVideo.h"

#include "VPromptService.h"
#include "VRender_parm.h"
#include "VVideoEncoding.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

namespace
{

bool moveVideo(const QString& from, const QString& to, QString& error)
{
    // The new video replaces an earlier one of the same name.
    if (QFile::exists(to))
        QFile::remove(to);
    if (QFile::rename(from, to))
        return true;
    error = QStringLiteral("Could not move the video to %1").arg(to);
    return false;
}

} // namespace

bool encode_frames_to_video(const VRender_parm& parm, const QString& appFolder)
{
    QCoreApplication::processEvents();
    const QString outputFolder = QString::fromStdString(parm.render_folder);
    const QString videoPath = QString::fromStdString(parm.video_file);
    const QString tempName =
        QStringLiteral("vistrel%1-video-files_%2").arg(5).arg(QDateTime::currentSecsSinceEpoch());
    QStringList args;
    QList<QFileInfo> frames;
    QString program;
    QDir tempDir;
    QString tempVideoName;
    QString error;
    const int prepared = encodeVideo(args, frames, program, tempDir, tempVideoName, error, outputFolder,
                                     videoPath, appFolder, tempName, outputFolder,
                                     QString::fromStdString(parm.frame_files), parm.fps, parm.video_format);
    bool written = false;
    if (prepared == EncodeReady && runVideoEncoder(program, args, tempDir.absolutePath(), -1, error)) {
        // An absolute video path is kept as it is, while a relative one lands in the output
        // folder: "a.mp4" with the folder "out" becomes out/a.mp4 below the current folder.
        const QString target = QDir(outputFolder).absoluteFilePath(videoPath);
        written = moveVideo(tempDir.absoluteFilePath(tempVideoName), target, error);
        if (written && !parm.frames_output) {
            // Only this render's frames go; the folder itself only when nothing else is left in it.
            for (const QFileInfo& frame : frames)
                QFile::remove(frame.absoluteFilePath());
            QDir().rmdir(QDir(outputFolder).absolutePath());
        }
    }
    // Preparation, encoder and move share one error text, so this single message serves whichever
    // of them stopped the work.
    if (!written)
        VPromptService::critical(error, nullptr, QStringLiteral("Vistrel"));
    // The private folder exists from the frame search on.
    const bool madeTempFolder =
        prepared == EncodeReady || prepared == EncodeNoFrames || prepared == EncodeCopyFailed;
    // A default QDir stands for the current folder, so the cleanup must not run for results where
    // tempDir may never have been set.
    if (madeTempFolder)
        removeFileList({}, tempDir.absolutePath());
    return written;
}
