// Turning numbered animation frames into a video with the external encoder: the frames are
// copied under consecutive numbers into a private temporary folder, and the encoder's
// argument list is built for the chosen video format. The callers run the encoder there,
// move the video to its place and clean up with removeFileList.
#pragma once
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

// The render settings' video format numbers; any other number encodes like Avi.
enum VVideoFormat { VideoAvi = 0, VideoAviUncompressed = 1, VideoMp4 = 2, VideoMov = 3, VideoFlv = 4 };

// encodeVideo results.
enum VEncodeVideoResult {
    EncodeReady = 0,
    EncodeFolderFailed = 1,
    EncodeNoEncoder = 2,
    EncodeNoFrames = 3,
    EncodeCopyFailed = 4
};

// The encoder shipped beside the program (appFolder/ffmpeg), else the one on the search path;
// empty when neither. shippedPath, when given, receives the name looked for beside the program.
QString findVideoEncoder(const QString& appFolder, QString* shippedPath = nullptr);

// Runs the encoder (no shell) in folder and waits for it, at most timeoutMs milliseconds (-1:
// no limit; an encoder still running then is killed). True when it exited normally with code 0;
// otherwise false with the reason, and the end of what the encoder printed, in error.
bool runVideoEncoder(const QString& program, const QStringList& args, const QString& folder, int timeoutMs,
                     QString& error);

// Prepares one encoder run; returns a VEncodeVideoResult and, for a non-zero result, the
// message in error. A relative videoPath counts from outputFolder. tempName names the private
// temporary folder (made fresh under the system's temporary folder; the caller removes it).
int encodeVideo(QStringList& args, QList<QFileInfo>& frames, QString& program, QDir& tempDir,
                QString& tempVideoName, QString& error, const QString& outputFolder, const QString& videoPath,
                const QString& appFolder, const QString& tempName, const QString& framesFolder,
                const QString& framePattern, float fps, int format);

// Deletes the listed files, then the folder with whatever files are left directly in it.
void removeFileList(const QList<QFileInfo>& files, const QString& folder);

// Deletes the listed files that lie directly in path (a render's own frames; a link is removed
// as a link, never followed), then path when nothing else is left in it. Files of the folder
// that are not listed stay. An empty path does nothing.
void removeFolderFiles(const QString& path, const QList<QFileInfo>& files);

// Deletes the entries of a folder (sub-folders only when recursive), then the folder itself
// when it is empty. Links are removed, never followed.
void clearAndRemoveFolder(const QString& path, bool recursive);

// The decimal number whose digits start at position in path; -1 when no digit is there.
// Digits beyond the range of int count as the largest int.
int frameNumberAt(int position, const QString& path);
