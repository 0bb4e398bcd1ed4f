/*
 * Prepares and runs an ffmpeg job that joins numbered frames into a video, and removes files
 * afterwards. encodeVideo() creates the folders, finds the encoder, picks the frames that fit the
 * name template, sorts them by number, copies them to a temporary folder as 0, 1, 2 and so on, and
 * builds the arguments. runVideoEncoder() must then run in that folder, because both the input
 * pattern and the video name are relative to it. The removal functions delete files and links, and
 * a folder only once it is empty.
 */
#include "VVideoEncoding.h"

#include <QFile>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>

#include "render_api/tvkRT_output_naming.h"

namespace
{

struct EncoderFormat {
    QString container;
    QString codec;
};

// The container is passed with -f, so it sets the file format whatever suffix the video name has.
EncoderFormat encoderFormat(int format)
{
    switch (format) {
    case VideoAviUncompressed:
        return {QStringLiteral("avi"), QStringLiteral("rawvideo")};
    case VideoMp4:
        return {QStringLiteral("mp4"), QStringLiteral("mpeg4")};
    case VideoMov:
        return {QStringLiteral("mov"), QStringLiteral("qtrle")};
    case VideoFlv:
        return {QStringLiteral("flv"), QStringLiteral("flv")};
    default:
        return {QStringLiteral("avi"), QStringLiteral("mpeg4")};
    }
}

// The frames a template writes: the texts around the number as they stand, the number as the
// writer prints it (its flags may put a '+' or spaces around the digits).
struct FrameNames {
    QRegularExpression expression; // captures the number's digits
    QString suffix;                // of every frame's file name
};

// False when the template writes no numbered frames.
bool frameNames(const QString& framePattern, FrameNames& names)
{
    const tvkRT_frame_template read = tvkRT_read_frame_template(framePattern.toStdString());
    if (!read.valid || !read.numbered)
        return false;
    const QString before = QString::fromStdString(read.before);
    const QString after = QString::fromStdString(read.after);
    // Escaping makes the dots and brackets of a name match literally, and anchoring demands the
    // whole name: with "img_" before and ".png" after, "img_0012.png" and "img_+12.png" match, but
    // "img_12.png.bak" does not.
    names.expression = QRegularExpression(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(before) + QStringLiteral(" *\\+?(\\d+) *") +
        QRegularExpression::escape(after)));
    // Any digit will do here, since only the text after the last dot is wanted: "img_0.png" gives
    // "png".
    names.suffix = QFileInfo(before + QLatin1Char('0') + after).suffix();
    return true;
}

QList<QFileInfo> matchingFrames(const QString& framesFolder, const FrameNames& names)
{
    const QDir folder(framesFolder);
    const QFileInfoList candidates = folder.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    QList<QPair<int, QFileInfo>> numbered;
    for (const QFileInfo& candidate : candidates) {
        const QRegularExpressionMatch match = names.expression.match(candidate.fileName());
        if (match.hasMatch())
            numbered.append({frameNumberAt(int(match.capturedStart(1)), candidate.fileName()), candidate});
    }
    // Sorting by number is needed because name order puts frame 10 before frame 2. The sort is
    // stable, so names with equal numbers, such as "img_01.png" and "img_1.png", stay in name
    // order.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QFileInfo> frames;
    for (const auto& entry : std::as_const(numbered))
        frames.append(entry.second);
    return frames;
}

// Order matters to ffmpeg: -r before -i sets the rate at which the frames are read, and the
// options after -i apply to the video. The input pattern "%d." has to match the names made by
// copyFramesInOrder(). Six significant digits turn the float 29.97 back into "29.97".
QStringList encoderArguments(float fps, const QString& frameSuffix, int format, const QString& tempVideoName)
{
    const EncoderFormat chosen = encoderFormat(format);
    QStringList args{QStringLiteral("-r"),      QString::number(double(fps), 'g', 6),
                     QStringLiteral("-i"),      QStringLiteral("%d.") + frameSuffix,
                     QStringLiteral("-b"),      QStringLiteral("10000000"),
                     QStringLiteral("-f"),      chosen.container,
                     QStringLiteral("-vcodec"), chosen.codec};
    if (format == VideoAviUncompressed)
        args << QStringLiteral("-pix_fmt") << QStringLiteral("bgr24");
    // With -y ffmpeg overwrites an existing file instead of asking.
    args << QStringLiteral("-y") << tempVideoName;
    return args;
}

// Copies the frames as 0.<suffix>, 1.<suffix>, ...; false (with the message) when one failed.
bool copyFramesInOrder(const QList<QFileInfo>& frames, const QDir& tempDir, const QString& suffix,
                       QString& error)
{
    // Numbers without gaps let ffmpeg read the frames as one sequence: frames 5, 10 and 20 become
    // 0, 1 and 2. A failure does not end the loop, so error names the last frame that failed.
    bool allCopied = true;
    for (int k = 0; k < frames.size(); ++k) {
        const QString destination = tempDir.absoluteFilePath(QString::number(k) + QLatin1Char('.') + suffix);
        // QFile::copy does not overwrite, so an existing destination has to go first.
        QFile::remove(destination);
        QFile source(frames[k].absoluteFilePath());
        if (!source.copy(destination)) {
            error = QStringLiteral("Could not copy %1 to %2! Error code %3")
                        .arg(source.fileName(), destination)
                        .arg(int(source.error()));
            allCopied = false;
        }
    }
    return allCopied;
}

} // namespace

// The path returned is absolute, which matters because runVideoEncoder() starts the program in
// another working folder. shippedPath is filled in either case; encodeVideo() names it in its
// message when no encoder is found.
QString findVideoEncoder(const QString& appFolder, QString* shippedPath)
{
    const QString shippedName = appFolder + QStringLiteral("/ffmpeg");
    if (shippedPath)
        *shippedPath = shippedName;
    const QFileInfo shipped(shippedName);
    if (shipped.isFile() && shipped.isExecutable())
        return shipped.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

bool runVideoEncoder(const QString& program, const QStringList& args, const QString& folder, int timeoutMs,
                     QString& error)
{
    // The encoder's banner and statistics are long: the end says what went wrong.
    constexpr qsizetype kShownOutput = 4000;
    QProcess encoder;
    encoder.setWorkingDirectory(folder);
    // ffmpeg writes its messages to standard error; merging the channels puts them into what
    // readAll() returns below.
    encoder.setProcessChannelMode(QProcess::MergedChannels);
    encoder.start(program, args);
    if (!encoder.waitForStarted()) {
        error = QStringLiteral("Could not run %1: %2").arg(program, encoder.errorString());
        return false;
    }
    if (!encoder.waitForFinished(timeoutMs)) {
        // waitForFinished() also returns false for errors other than a timeout; only a process
        // that is still running has timed out.
        const bool timedOut = encoder.state() != QProcess::NotRunning;
        if (timedOut) {
            encoder.kill();
            // Waits for the killed process to end, so the QProcess is not destroyed while it still
            // runs.
            encoder.waitForFinished();
            error = QStringLiteral("The video encoder did not finish within %1 s and was stopped.")
                        .arg(timeoutMs / 1000);
        } else {
            error = QStringLiteral("Could not run %1: %2").arg(program, encoder.errorString());
        }
        return false;
    }
    // The exit code means nothing after a crash, so the exit status is tested first.
    if (encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0) {
        error = QStringLiteral("The video encoder failed:\n%1")
                    .arg(QString::fromLocal8Bit(encoder.readAll().right(kShownOutput)));
        return false;
    }
    return true;
}

// The results are filled in step by step, so args and tempVideoName are set only for EncodeReady
// and EncodeCopyFailed. The temporary folder already exists for EncodeNoFrames and
// EncodeCopyFailed and is left to the caller. With the earlier failures tempDir keeps the value
// passed in, and a default QDir is the current folder, so it must not be cleaned up then.
int encodeVideo(QStringList& args, QList<QFileInfo>& frames, QString& program, QDir& tempDir,
                QString& tempVideoName, QString& error, const QString& outputFolder, const QString& videoPath,
                const QString& appFolder, const QString& tempName, const QString& framesFolder,
                const QString& framePattern, float fps, int format)
{
    const QDir output(outputFolder);
    if (!QDir().mkpath(output.absolutePath())) {
        error = QStringLiteral("Cannot create animation output folder: %1").arg(output.absolutePath());
        return EncodeFolderFailed;
    }
    // The video's folder is made where the video goes, relative paths counting from the output folder.
    const QFileInfo video(output.absoluteFilePath(videoPath));
    if (!QDir().mkpath(video.absolutePath())) {
        error = QStringLiteral("Cannot create animation output folder: %1").arg(output.absolutePath());
        return EncodeFolderFailed;
    }

    QString shippedEncoder;
    program = findVideoEncoder(appFolder, &shippedEncoder);
    if (program.isEmpty()) {
        error = QStringLiteral("Could not find FFMPEG executable %1").arg(shippedEncoder);
        return EncodeNoEncoder;
    }

    const QString scratchPath = QDir(QDir::tempPath()).absoluteFilePath(tempName);
    QTemporaryDir scratch(scratchPath + QStringLiteral("-XXXXXX"));
    if (!scratch.isValid()) {
        error = QStringLiteral("Cannot create temporary folder: %1").arg(scratchPath);
        return EncodeFolderFailed;
    }
    // The callers run the encoder in it and remove it afterwards.
    scratch.setAutoRemove(false);
    tempDir = QDir(scratch.path());

    FrameNames names;
    if (frameNames(framePattern, names))
        frames = matchingFrames(framesFolder, names);
    const QString frameSuffix = names.suffix;
    if (frames.isEmpty()) {
        error = QStringLiteral("Could not find any frames to process in %1")
                    .arg(QDir(framesFolder).absolutePath());
        return EncodeNoFrames;
    }

    // Keeps the suffix of the requested video: "out.mp4" is first written as "tmpvideo.mp4" in the
    // temporary folder.
    tempVideoName = QStringLiteral("tmpvideo.") + video.suffix();
    args = encoderArguments(fps, frameSuffix, format, tempVideoName);
    return copyFramesInOrder(frames, tempDir, frameSuffix, error) ? EncodeReady : EncodeCopyFailed;
}

void removeFileList(const QList<QFileInfo>& files, const QString& folder)
{
    for (const QFileInfo& file : files)
        QFile::remove(file.absoluteFilePath());
    // Not recursive: a sub-folder is left alone, and the folder then stays as well because it is
    // not empty.
    clearAndRemoveFolder(QDir(folder).absolutePath(), false);
}

void removeFolderFiles(const QString& path, const QList<QFileInfo>& files)
{
    if (path.isEmpty())
        return;
    const QString folder = QDir(path).absolutePath();
    for (const QFileInfo& file : files) {
        // Paths are compared as absolute text without resolving links, so a file listed through a
        // link to the folder does not match and stays. isDir() follows links, hence the extra test
        // that still lets a link to a folder be removed.
        const QFileInfo entry(file.absoluteFilePath());
        // A listed name outside the folder, or a folder, is not this render's frame.
        if (entry.absolutePath() != folder || (entry.isDir() && !entry.isSymLink()))
            continue;
        QFile::remove(entry.absoluteFilePath());
    }
    // rmdir removes only an empty folder, which is what protects files that were not listed.
    QDir().rmdir(folder);
}

void clearAndRemoveFolder(const QString& path, bool recursive)
{
    if (path.isEmpty())
        return;
    QDir folder(path);
    if (!folder.exists())
        return;
    // Hidden and system entries, which include broken links on Unix, must be listed too; any left
    // behind would make the final rmdir fail.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Without the link test the recursion would enter the target of a link and delete files
        // outside the folder.
        if (entry.isDir() && !entry.isSymLink()) {
            if (recursive)
                clearAndRemoveFolder(entry.absoluteFilePath(), true);
        } else {
            QFile::remove(entry.absoluteFilePath());
        }
    }
    folder.rmdir(folder.absolutePath());
}

// Leading zeros do not matter: "img_0012.png" at position 4 gives 12. A position inside the number
// reads only the remaining digits, so "120" at position 1 gives 20.
int frameNumberAt(int position, const QString& path)
{
    const auto isDigitAt = [&path](qsizetype i) {
        return path.at(i) >= QLatin1Char('0') && path.at(i) <= QLatin1Char('9');
    };
    if (position < 0 || position >= path.size() || !isDigitAt(position))
        return -1;
    long long number = 0;
    // Capping at every step keeps the product within long long however many digits follow:
    // 99999999999 gives 2147483647.
    for (qsizetype i = position; i < path.size() && isDigitAt(i); ++i)
        number = std::min<long long>(number * 10 + (path.at(i).unicode() - '0'), INT_MAX);
    return int(number);
}
